// Coilrunner's entry: start-up, the alternation of menu and play, and the
// orderly shut-down that saves the roster; or, with --replay FILE, the
// watching of one saved round.
#include <allegro.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "app/command_line.h"
#include "app/display_choice.h"
#include "frontend/main_menu.h"
#include "game/player_list.h"
#include "game/recording.h"
#include "game/replay.h"
#include "game/round.h"
#include "game/settings.h"
#include "persist/folder_lock.h"
#include "persist/replay_file.h"
#include "persist/replay_folder.h"
#include "persist/settings.h"
#include "shell/background.h"
#include "shell/end_request.h"
#include "shell/random.h"
#include "shell/shell.h"
#include "shell/sound_bank.h"
#include "shell/wait.h"
#include "vexa/vexa.h"

static const char *const CONFIG_FILE = "config.dat";

// The toolkit's out-of-memory case ends the program as every other one does.
static void out_of_memory(const char *detail)
{
    fatal_if_null(nullptr, detail);
}

static bool select_menu_mode()
{
    return select_graphics_mode(MENU_MODE, 0, 0);
}

// Starts sound, the sound bank, keyboard, joysticks and the timer, in that
// order, once a graphics mode is set; returns true on a failure that has
// been reported to the user.
static bool start_play_modules()
{
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0) {
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        allegro_message("Cannot init sound: %s", allegro_error);
        return true;
    }
    if (load_sound_bank())
        return true;
    install_keyboard();
    install_joystick(JOY_TYPE_AUTODETECT);
    install_timer();
    return false;
}

// Sets the menu mode, then starts the play modules, the mouse and the
// toolkit, in that order; returns true on a failure that has been reported
// to the user.
static bool start_allegro_modules()
{
    if (select_menu_mode() || start_play_modules())
        return true;
    install_mouse();
    vx_out_of_memory_hook = out_of_memory;
    vx_idle_hook = wait_idle;
    vx_init();
    gui_mouse_focus = 0;
    return false;
}

// One game per folder: a second one would save over the first one's file.
// Returns true, after telling why, when this run must end. A folder that
// cannot be locked at all (a file system without locks) is no reason to
// refuse the game.
static bool folder_taken()
{
    if (lock_folder(".") != FOLDER_BUSY)
        return false;
    allegro_message("Coilrunner is already running in this folder");
    return true;
}

// Loads config.dat; returns true, after telling why, when the run must end:
// a file that is there but cannot be read is never saved over.
static bool load_failed(PlayerList &roster)
{
    switch (load_settings(CONFIG_FILE, roster)) {
    case SETTINGS_UNREADABLE:
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        allegro_message("Cannot read %s: %s", CONFIG_FILE, settings_load_error());
        return true;
    case SETTINGS_OUT_OF_MEMORY:
        fatal_if_null(nullptr, " \n Loading config.dat ran out of memory \n ");
        return true;
    default:
        return false;
    }
}

// SIGINT, SIGTERM and SIGHUP ask for the orderly end: every dialog closes
// without its action and play is left, then the roster is saved as at Quit.
// Installed over Allegro's own handlers, which a second signal gets back.
static void take_end_signals()
{
    if (install_end_signals())
        std::perror("Cannot handle end signals");
    vx_stop_hook = end_requested;
}

// The farewell after a successful save, skipped when a signal asked for the
// end; returns the exit code: 0, or 128 + the signal's number.
static int say_goodbye()
{
    if (end_requested())
        return 128 + end_signal();
    play_cue(CUE_GOODBYE);
    rest(2000);
    return 0;
}

// Leaves after the menu mode could not be set again: the players are all
// back in the roster, so save them first and nothing of this run is lost.
static int fail_without_menu(PlayerList &roster)
{
    save_settings(CONFIG_FILE, roster);
    return 1;
}

// Refuses a play size too small to place the worms in, before any mode
// change: the roster is merged back and the alert names the smallest size.
// Returns true when it refused.
static bool refuse_small_play_size(PlayerList &roster, PlayerList &inactive)
{
    const int width = game_settings.width, height = game_settings.height;
    if (play_size_fits(width, height))
        return false;
    char size[64];
    char smallest[64];
    std::snprintf(size, sizeof size, "Unsupported screen size %d x %d", width, height);
    std::snprintf(smallest, sizeof smallest, "The smallest play size is %d x %d", PLAY_WIDTH_MIN,
                  PLAY_HEIGHT_MIN);
    merge_back(roster, inactive);
    draw_menu_backdrop();
    vx_alert("Graphics error", size, smallest, "&OK", nullptr, 'o', VX_KEY_ESC);
    return true;
}

// Plays with the active players; returns true when the program must end
// because the menu mode could not be restored.
static bool play(PlayerList &roster, PlayerList &inactive)
{
    if (roster.count() > 1) {
        if (refuse_small_play_size(roster, inactive))
            return false;
        if (try_graphics_mode(PLAY_MODE, game_settings.width, game_settings.height)) {
            // A refused play size keeps the run going: the error is shown in
            // the menu and nothing is lost.
            std::string reason = allegro_error;
            merge_back(roster, inactive);
            if (select_menu_mode())
                return true;
            set_up_window();
            draw_menu_backdrop();
            vx_alert("Graphics error", reason.c_str(), nullptr, "&OK", nullptr, 'o', VX_KEY_ESC);
            return false;
        }
        set_up_window();
        run_rounds(roster);
        if (select_menu_mode()) {
            merge_back(roster, inactive);
            return true;
        }
        set_up_window();
    }
    merge_back(roster, inactive);
    return false;
}

// Tells the user that the quit-time save failed; the old file is whole.
static void report_save_failure()
{
    std::string line = std::string("Cannot save ") + CONFIG_FILE + ":";
    // Also where it can be read after an end by signal, whose alert closes
    // at once.
    std::fprintf(stderr, "%s %s\n", line.c_str(), settings_save_error());
    draw_menu_backdrop();
    vx_alert("Save error", line.c_str(), settings_save_error(), "&OK", nullptr, 'o', VX_KEY_ESC);
}

// Keeps each round in the replays folder beside the settings file.
static bool keep_round_replay(const RoundRecording &recording, std::string &reason)
{
    std::string written;
    return save_round_replay(replay_folder_beside(CONFIG_FILE).c_str(), recording, time(nullptr),
                             written, reason);
}

static int refuse_replay(const char *file_name, const std::string &reason)
{
    std::fprintf(stderr, "coilrunner: cannot play the replay %s: %s\n", file_name, reason.c_str());
    return 1;
}

// Watches one saved round in the play mode of its size, and writes nothing.
// Returns the program's exit code: 0 when it was shown, 1 when the file
// cannot be read or the driver refuses its size.
static int watch_replay_file(const char *file_name, DisplayChoice display)
{
    RoundRecording recording;
    std::string reason;
    if (!read_replay_file(file_name, recording, reason))
        return refuse_replay(file_name, reason);
    install_background_manager();
    if (start_allegro_system())
        return 1;
    apply_display_choice(display);
    const GameSettings &s = recording.settings;
    if (!play_size_fits(s.width, s.height)) {
        return refuse_replay(file_name, "the play size " + std::to_string(s.width) + " x " +
                                            std::to_string(s.height) + " is below the smallest, " +
                                            std::to_string(PLAY_WIDTH_MIN) + " x " +
                                            std::to_string(PLAY_HEIGHT_MIN));
    }
    if (try_graphics_mode(PLAY_MODE, s.width, s.height)) {
        return refuse_replay(file_name, "the play size " + std::to_string(s.width) + " x " +
                                            std::to_string(s.height) + " is refused (" +
                                            allegro_error + ")");
    }
    if (start_play_modules())
        return 1;
    set_up_window();
    PlayerList *roster = new PlayerList;
    fill_roster_from_recording(*roster, recording);
    watch_recording(*roster, recording);
    round_clock.stop();
    unload_sound_bank();
    allegro_exit();
    delete roster;
    return 0;
}

int main(int argc, char *argv[])
{
    CommandLine command = parse_command_line(argc, argv);
    if (command.action != CL_PLAY)
        return answer_command_line(command, stdout, stderr);
    if (!command.replay_file.empty())
        return watch_replay_file(command.replay_file.c_str(), command.display);
    random_seed(static_cast<int32_t>(time(nullptr)));
    install_background_manager();
    if (start_allegro_system())
        return 1;
    apply_display_choice(command.display);
    take_end_signals();
    if (folder_taken() || start_allegro_modules())
        return 1;
    set_up_window();

    PlayerList *roster = new PlayerList;
    PlayerList *inactive = new PlayerList;
    if (load_failed(*roster)) {
        delete inactive;
        delete roster;
        return 1;
    }
    round_keeper = keep_round_replay;

    while (run_main_menu(*roster)) {
        split_inactive(*roster, *inactive);
        if (play(*roster, *inactive))
            return fail_without_menu(*roster);
    }

    int exit_code = 0;
    if (save_settings(CONFIG_FILE, *roster)) {
        exit_code = say_goodbye();
    } else {
        report_save_failure();
        exit_code = 1;
    }
    unload_sound_bank();
    allegro_exit();
    delete inactive;
    delete roster;
    return exit_code;
}
END_OF_MAIN()
