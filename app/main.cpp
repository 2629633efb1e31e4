// Coilrunner's entry: start-up, the alternation of menu and play, and the
// orderly shut-down that saves the roster; or, with --replay FILE, the
// watching of one saved round; or, with --server, the dedicated server.
#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/display_choice.h"
#include "app/network_options.h"
#include "app/options_keeper.h"
#include "app/server_config.h"
#include "frontend/main_menu.h"
#include "frontend/replays_dialog.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/recording.h"
#include "game/round.h"
#include "game/settings.h"
#include "net/transport.h"
#include "netplay/lan_list.h"
#include "netplay/net_dialogs.h"
#include "netplay/net_server.h"
#include "netplay/net_window.h"
#include "persist/atomic_file.h"
#include "persist/folder_lock.h"
#include "persist/options.h"
#include "persist/recent_addresses.h"
#include "persist/replay_file.h"
#include "persist/replay_folder.h"
#include "persist/settings.h"
#include "session/picture.h"
#include "session/replay.h"
#include "session/session.h"
#include "shell/background.h"
#include "shell/end_request.h"
#include "shell/out_of_memory.h"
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
// Where config.dat is a link, the folder of the file it leads to is held
// too, so that two folders whose files are one never run two games.
// Returns true, after telling why, when this run must end. A folder that
// cannot be locked at all (a file system without locks) is no reason to
// refuse the game.
static bool folder_taken()
{
    if (lock_folder(".") == FOLDER_BUSY) {
        allegro_message("Coilrunner is already running in this folder");
        return true;
    }
    std::string target;
    if (follow_links(CONFIG_FILE, target) &&
        lock_folder(folder_of(target).c_str()) == FOLDER_BUSY) {
        allegro_message("Coilrunner is already running with the file that %s leads to (%s)",
                        CONFIG_FILE, target.c_str());
        return true;
    }
    // What writes of this game's replays left when they were killed.
    remove_abandoned_replay_files(replay_folder_beside(CONFIG_FILE).c_str());
    return false;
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
// without its action and play is left, then the roster is saved as at Quit;
// a second signal changes nothing. Installed before Allegro starts, so that
// its exit puts these handlers back, and again over Allegro's own.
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

// The players of this run, for the save at an out-of-memory end: the
// roster, and while a play is on (split) the inactive players apart.
static PlayerList *session_roster = nullptr;
static PlayerList *session_inactive = nullptr;
static bool players_split = false;

static void split_players(PlayerList &roster, PlayerList &inactive)
{
    split_inactive(roster, inactive);
    players_split = true;
}

static void merge_players(PlayerList &roster, PlayerList &inactive)
{
    if (players_split)
        merge_back(roster, inactive);
    players_split = false;
}

// Saves the roster as Quit does; when the disk is full the oldest replays
// make room, and what went is told on standard error. Returns the save's
// result; removed gets the replays that went.
static bool save_roster(const PlayerList &roster, std::vector<std::string> &removed)
{
    const std::string replays = replay_folder_beside(CONFIG_FILE);
    const bool saved = save_settings_making_room(CONFIG_FILE, roster, replays.c_str(), removed);
    for (const std::string &name : removed)
        std::fprintf(stderr, "coilrunner: removed the replay %s/%s to make room for %s\n",
                     replays.c_str(), name.c_str(), CONFIG_FILE);
    return saved;
}

// The out-of-memory end: every player back in the roster and saved as at
// Quit, before the message; once the roster is loaded, never before.
static void save_at_out_of_memory()
{
    if (!session_roster)
        return;
    merge_players(*session_roster, *session_inactive);
    std::vector<std::string> removed;
    if (!save_roster(*session_roster, removed))
        std::fprintf(stderr, "Cannot save %s: %s\n", CONFIG_FILE, settings_save_error());
}

// Leaves after the menu mode could not be set again: the players are all
// back in the roster, so save them first and nothing of this run is lost.
static int fail_without_menu(PlayerList &roster)
{
    std::vector<std::string> removed;
    save_roster(roster, removed);
    return 1;
}

static bool has_computer_player(const PlayerList &roster)
{
    for (const PlayerNode *node = roster.head(); node; node = node->next)
        if (is_computer_control(node->player->get_control()))
            return true;
    return false;
}

// Refuses a play size whose memory cannot be had, before any mode change:
// the roster is merged back and the alert says how much was wanted.
// Returns true when it refused.
static bool refuse_play_size_memory(PlayerList &roster, PlayerList &inactive)
{
    const int width = game_settings.width, height = game_settings.height;
    const size_t bytes = play_memory_bytes(width, height, has_computer_player(roster));
    if (memory_available(bytes))
        return false;
    char size[64];
    char needed[64];
    std::snprintf(size, sizeof size, "Not enough memory for %d x %d", width, height);
    std::snprintf(needed, sizeof needed, "(%zu MiB needed)", bytes >> 20);
    merge_players(roster, inactive);
    draw_menu_backdrop();
    vx_alert("Graphics error", size, needed, "&OK", nullptr, 'o', VX_KEY_ESC);
    return true;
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
    merge_players(roster, inactive);
    draw_menu_backdrop();
    vx_alert("Graphics error", size, smallest, "&OK", nullptr, 'o', VX_KEY_ESC);
    return true;
}

// Play with fewer than two active players says so over the menu's backdrop,
// once the roster is merged back as after any Play, and changes nothing else.
static void refuse_too_few_players(PlayerList &roster, PlayerList &inactive)
{
    char active[64];
    std::snprintf(active, sizeof active, "Active players: %d", static_cast<int>(roster.count()));
    merge_back(roster, inactive);
    draw_menu_backdrop();
    vx_alert("Play", "Play needs at least two active players", active, "&OK", nullptr, 'o',
             VX_KEY_ESC);
}

// Plays with the active players; returns true when the program must end
// because the menu mode could not be restored.
static bool play(PlayerList &roster, PlayerList &inactive)
{
    if (roster.count() > 1) {
        if (refuse_small_play_size(roster, inactive) || refuse_play_size_memory(roster, inactive))
            return false;
        if (try_graphics_mode(PLAY_MODE, game_settings.width, game_settings.height)) {
            // A refused play size keeps the run going: the error is shown in
            // the menu and nothing is lost.
            std::string reason = allegro_error;
            merge_players(roster, inactive);
            if (select_menu_mode())
                return true;
            set_up_window();
            draw_menu_backdrop();
            vx_alert("Graphics error", reason.c_str(), nullptr, "&OK", nullptr, 'o', VX_KEY_ESC);
            return false;
        }
        set_up_window();
        run_rounds(roster, game_settings, play_options);
        if (select_menu_mode()) {
            merge_players(roster, inactive);
            return true;
        }
        set_up_window();
    } else {
        refuse_too_few_players(roster, inactive);
        return false;
    }
    merge_players(roster, inactive);
    return false;
}

// Keeps each round in the replays folder beside the settings file.
static bool keep_round_replay(const RoundRecording &recording, std::string &reason)
{
    std::string written;
    return save_round_replay(replay_folder_beside(CONFIG_FILE).c_str(), recording, time(nullptr),
                             written, reason);
}

// Keeps a round played across machines, marked as such for the Replays
// dialog.
static bool keep_network_round_replay(const RoundRecording &recording, std::string &reason)
{
    RoundRecording marked = recording;
    marked.across_machines = true;
    return keep_round_replay(marked, reason);
}

// A game across machines with the active players, asked for on the command
// line; what ended it is told over the menu. Returns true when the program
// must end because the menu mode could not be restored.
// The coordinator and a host's choices: options.cfg's [network], the
// command line's --coordinator over it.
static CoordChoice network_choice;

static bool play_across_machines(PlayerList &roster, PlayerList &inactive,
                                 const CommandLine &command)
{
    split_players(roster, inactive);
    round_keeper = keep_network_round_replay;
    // The name chosen in the Network dialog, kept in options.cfg.
    const std::string name = load_machine_name(OPTIONS_FILE);
    bool welcomed = false;
    const std::string told =
        command.network == NETWORK_HOST
            ? host_network_game(roster, static_cast<uint16_t>(command.network_port),
                                game_settings, play_options, network_choice, name)
            : join_network_game(roster, command.network_address, network_choice, name,
                                &welcomed);
    round_keeper = keep_round_replay;
    // An address the host welcomed this machine at is offered first in the
    // Network dialog from now on; a list that cannot be kept is no loss
    // worth a word.
    std::string unkept;
    if (welcomed)
        save_recent_addresses(RECENT_ADDRESSES_FILE,
                              recent_addresses_with(load_recent_addresses(RECENT_ADDRESSES_FILE),
                                                    command.network_address),
                              unkept);
    merge_players(roster, inactive);
    if (select_menu_mode())
        return true;
    set_up_window();
    if (!told.empty()) {
        draw_menu_backdrop();
        vx_alert("Network", told.c_str(), nullptr, "&OK", nullptr, 'o', VX_KEY_ESC);
    }
    return false;
}

// The menu's key n: the Network dialog, then hosting or joining as chosen.
// The program ends here when the menu mode cannot be set again after it.
static void network_from_menu(PlayerList &roster)
{
    CommandLine asked;
    const std::string before = load_machine_name(OPTIONS_FILE);
    std::string name = before;
    const NetworkChoice choice =
        run_network_dialog(asked.network_address, load_recent_addresses(RECENT_ADDRESSES_FILE),
                           name, network_choice.coordinator);
    std::string reason;
    if (choice != NETWORK_CHOICE_CANCEL && name != before &&
        !save_machine_name(OPTIONS_FILE, name, reason))
        std::fprintf(stderr, "Cannot keep the machine's name in %s: %s\n", OPTIONS_FILE,
                     reason.c_str());
    switch (choice) {
    case NETWORK_CHOICE_HOST:
        asked.network = NETWORK_HOST;
        break;
    case NETWORK_CHOICE_JOIN:
        asked.network = NETWORK_JOIN;
        break;
    case NETWORK_CHOICE_CANCEL:
        return;
    }
    if (play_across_machines(roster, *session_inactive, asked))
        std::exit(fail_without_menu(roster));
}

// Tells the user which replays gave their room to the roster's save.
static void report_replays_removed(const std::vector<std::string> &removed)
{
    if (removed.empty())
        return;
    char count[96];
    std::snprintf(count, sizeof count, "%zu old replay%s removed to make room", removed.size(),
                  removed.size() == 1 ? " was" : "s were");
    draw_menu_backdrop();
    vx_alert("Disk full", count, "(the names are on standard error)", "&OK", nullptr, 'o',
             VX_KEY_ESC);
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

// What ENTER does at the end of a saved round's replay: the program ends.
static const char *const VIEWER_PROMPT = "Press ENTER/trigger or ESC to quit";

// Sets the play mode of a saved round's size; "" when it is set, else why
// not (its size is below the smallest, its memory cannot be had or the
// driver refuses it).
static std::string play_mode_for_replay(const GameSettings &s)
{
    const std::string size = std::to_string(s.width) + " x " + std::to_string(s.height);
    if (!play_size_fits(s.width, s.height))
        return "the play size " + size + " is below the smallest, " +
               std::to_string(PLAY_WIDTH_MIN) + " x " + std::to_string(PLAY_HEIGHT_MIN);
    if (!memory_available(play_memory_bytes(s.width, s.height, false)))
        return "not enough memory for the play size " + size;
    if (try_graphics_mode(PLAY_MODE, s.width, s.height))
        return "the play size " + size + " is refused (" + allegro_error + ")";
    return "";
}

// What ENTER does at the end of a replay watched from the Replays dialog.
static const char *const SHELF_VIEWER_PROMPT = "Press ENTER/trigger or ESC to go back";

// The Replays dialog's shelf: the replays folder beside config.dat.
class FolderShelf : public ReplayShelf {
public:
    FolderShelf() : folder_(replay_folder_beside(CONFIG_FILE)) {}

    std::vector<ReplayListing> listing() override
    {
        saved_ = list_saved_replays(folder_.c_str());
        std::vector<ReplayListing> rows;
        for (const SavedReplay &replay : saved_)
            rows.push_back(listed(replay));
        return rows;
    }

    void watch(size_t index) override
    {
        if (index >= saved_.size())
            return;
        const RoundRecording &recording = saved_[index].recording;
        const std::string refused = play_mode_for_replay(recording.settings);
        if (!refused.empty()) {
            if (select_menu_mode())
                std::exit(fail_without_menu(*session_roster));
            set_up_window();
            draw_menu_backdrop();
            vx_alert("Watch Replay", "This replay cannot be played:", refused.c_str(), "&OK", nullptr,
                     'o', VX_KEY_ESC);
            return;
        }
        set_up_window();
        PlayerList players;
        fill_roster_from_recording(players, recording);
        const char *prompt_before = result_prompt;
        result_prompt = SHELF_VIEWER_PROMPT;
        watch_recording(players, recording);
        result_prompt = prompt_before;
        round_clock.stop();
        if (select_menu_mode())
            std::exit(fail_without_menu(*session_roster));
        set_up_window();
        draw_menu_backdrop();
    }

    bool remove(size_t index, std::string &reason) override
    {
        if (index >= saved_.size())
            return false;
        const std::string path = folder_ + "/" + saved_[index].name;
        if (std::remove(path.c_str()) == 0)
            return true;
        reason = std::strerror(errno);
        return false;
    }

private:
    static ReplayListing listed(const SavedReplay &replay)
    {
        ReplayListing row;
        row.when = replay_name_time(replay.name.c_str());
        if (!replay.readable) {
            row.damage = replay.damage;
            return row;
        }
        const RoundRecording &r = replay.recording;
        for (const RecordedPlayer &p : r.players)
            row.players.push_back({p.name, p.colour});
        row.length_ms = static_cast<int64_t>(uint64_t(r.steps) * uint64_t(r.settings.speed));
        row.network = r.across_machines || !r.drops.empty();
        const RecordedOutcome outcome = recorded_outcome(r);
        switch (outcome.end) {
        case RECORDED_WON:
            row.ended = outcome.winner;
            break;
        case RECORDED_TIE:
            row.ended = REPLAY_ENDED_TIE;
            break;
        case RECORDED_LEFT:
            row.ended = REPLAY_ENDED_LEFT;
            break;
        case RECORDED_UNPLAYABLE:
            row.ended = REPLAY_ENDED_UNKNOWN;
            break;
        }
        return row;
    }

    std::string folder_;
    std::vector<SavedReplay> saved_;
};

static void replays_from_menu()
{
    FolderShelf shelf;
    run_replays_dialog(shelf);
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
    const std::string refused = play_mode_for_replay(recording.settings);
    if (!refused.empty())
        return refuse_replay(file_name, refused);
    if (start_play_modules())
        return 1;
    set_up_window();
    PlayerList *roster = new PlayerList;
    fill_roster_from_recording(*roster, recording);
    result_prompt = VIEWER_PROMPT;
    watch_recording(*roster, recording);
    round_clock.stop();
    unload_sound_bank();
    allegro_exit();
    delete roster;
    return 0;
}

// Where the server keeps its rounds' replays: the state folder's replays/.
static std::string server_replays;

// Keeps a round the server ran; a failure is a line of its log.
static bool keep_server_replay(const RoundRecording &recording, std::string &reason)
{
    std::string written;
    if (save_round_replay(server_replays.c_str(), recording, time(nullptr), written, reason))
        return true;
    std::printf("replay not kept: %s\n", reason.c_str());
    std::fflush(stdout);
    return false;
}

// The dedicated server: Allegro without a display or sound, no roster, the
// options of the configuration file (exit 2 when it holds what no option
// can be), its replays under the state folder, its log on standard output.
static int serve(const CommandLine &command)
{
    ServerConfig config;
    if (command.network_port)
        config.port = static_cast<uint16_t>(command.network_port);
    config.query_port = lan_query_port();
    take_end_signals();
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "coilrunner: cannot start Allegro: %s\n", allegro_error);
        return 1;
    }
    take_end_signals();
    std::string problem;
    if (!command.server_config.empty() &&
        !load_server_config(command.server_config.c_str(), config, problem)) {
        std::fprintf(stderr, "coilrunner: %s: %s\n", command.server_config.c_str(),
                     problem.c_str());
        return 2;
    }
    // Its coordinator: the configuration's [network], the command line's
    // --coordinator over it.
    if (!command.server_config.empty())
        load_network_options(command.server_config.c_str(), config.coordinator);
    if (!command.coordinator.empty())
        config.coordinator.coordinator = command.coordinator;
    const std::string state = command.state_folder.empty() ? "." : command.state_folder;
    // Made when missing (systemd makes its own); one the server cannot
    // write to would lose every replay, so it refuses to start.
    if ((mkdir(state.c_str(), 0755) != 0 && errno != EEXIST) || access(state.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "coilrunner: cannot use the state folder %s: %s\n", state.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (lock_folder(state.c_str()) == FOLDER_BUSY) {
        std::fprintf(stderr, "coilrunner: a server runs with the state folder %s already\n",
                     state.c_str());
        return 1;
    }
    server_replays = state + "/replays";
    remove_abandoned_replay_files(server_replays.c_str());
    round_keeper = keep_server_replay;
    set_color_depth(16);
    random_seed(static_cast<int32_t>(time(nullptr)));
    round_clock = SLEEPING_CLOCK;
    const int code = run_server(config, stdout);
    round_keeper = nullptr;
    allegro_exit();
    return code;
}

// Reserved for the out-of-memory end's own save.
constexpr size_t OUT_OF_MEMORY_RESERVE = 16u << 20;

int main(int argc, char *argv[])
{
    // A closed pipe on standard output or error is no reason to die: the
    // writes fail and the game goes on.
    std::signal(SIGPIPE, SIG_IGN);
    install_out_of_memory_handler(nullptr, OUT_OF_MEMORY_RESERVE);
    CommandLine command = parse_command_line(argc, argv);
    if (command.action != CL_PLAY)
        return answer_command_line(command, stdout, stderr);
    // Out of descriptors, whatever fails first would be misread (no X
    // server, a shell's odd words): the cause is told before anything.
    const int free = free_descriptors(RUN_DESCRIPTORS_NEEDED);
    if (free < RUN_DESCRIPTORS_NEEDED) {
        std::fprintf(stderr, "coilrunner: Too many open files (%d descriptors free, %d needed)\n",
                     free, RUN_DESCRIPTORS_NEEDED);
        return 1;
    }
    // The host to join is looked up before any window: an address it
    // cannot reach is refused at once, as a word of the command line.
    uint32_t join_ipv4 = 0;
    uint16_t join_port = 0;
    std::string unreachable;
    // An invite code is looked up through the coordinator once it is known.
    if (command.network == NETWORK_JOIN && coord_code_normalise(command.network_address).empty() &&
        !net_resolve(command.network_address, NET_DEFAULT_PORT, join_ipv4, join_port,
                     unreachable)) {
        std::fprintf(stderr, "coilrunner: cannot join %s: %s\n", command.network_address.c_str(),
                     unreachable.c_str());
        return 2;
    }
    if (!command.replay_file.empty())
        return watch_replay_file(command.replay_file.c_str(), command.display);
    if (command.network == NETWORK_SERVER)
        return serve(command);
    random_seed(static_cast<int32_t>(time(nullptr)));
    install_background_manager();
    take_end_signals();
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
    load_play_options();
    load_network_options(OPTIONS_FILE, network_choice);
    if (!command.coordinator.empty())
        network_choice.coordinator = command.coordinator;
    session_roster = roster;
    session_inactive = inactive;
    install_out_of_memory_handler(save_at_out_of_memory, OUT_OF_MEMORY_RESERVE);

    network_menu_hook = network_from_menu;
    replays_menu_hook = replays_from_menu;
    if (command.network != NETWORK_NONE && play_across_machines(*roster, *inactive, command))
        return fail_without_menu(*roster);
    while (run_main_menu(*roster)) {
        split_players(*roster, *inactive);
        if (play(*roster, *inactive))
            return fail_without_menu(*roster);
    }

    int exit_code = 0;
    const bool options_failed = play_options_not_saved();
    std::vector<std::string> removed;
    if (save_roster(*roster, removed)) {
        // Everything is written: a game started again at once must not find
        // the folder taken during the goodbye.
        unlock_folder();
        report_replays_removed(removed);
        exit_code = options_failed ? 1 : say_goodbye();
    } else {
        report_save_failure();
        exit_code = 1;
    }
    session_roster = nullptr;
    unload_sound_bank();
    allegro_exit();
    delete inactive;
    delete roster;
    return exit_code;
}
END_OF_MAIN()
