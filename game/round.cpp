// The round engine: start prompt, arena, placement, the tick loop, mortar
// fire and the result of each round, all drawn straight onto the screen.
#include "game/round.h"

#include <allegro.h>

#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/recording.h"
#include "game/replay.h"
#include "game/settings.h"
#include "shell/end_request.h"
#include "shell/random.h"
#include "shell/shell.h"
#include "shell/sound_bank.h"
#include "shell/wait.h"

std::atomic<int> tick_count{0};
int mortar_countdown = 0;

void tick_callback()
{
    ++tick_count;
    wait_ring(WAIT_TICK);
}
END_OF_FUNCTION(tick_callback)

namespace {

const char *const START_PROMPT = "Press ENTER/trigger to start or ESC";
const char *const CONTINUE_PROMPT = "Press ENTER/trigger to continue or ESC";
const char *const WIN_TEXT = "%s is Such a Bastard!";
const char *const TIE_TEXT = "There was an EXACT tie!  EVERYBODY LOSES! HAHAHAHA!";

void real_start()
{
    LOCK_VARIABLE(tick_count);
    LOCK_FUNCTION(tick_callback);
    install_int(tick_callback, game_settings.speed);
}

void real_stop()
{
    remove_int(tick_callback);
}

// The longest the tick wait sleeps before it looks at the close button and
// the end request again; longer than the slowest tick, so a round wakes
// only for its ticks and its input.
constexpr int CLOSE_CHECK_MS = 50;

// Sleeps until the timer ticks rather than resting in slices, so a round
// wakes once per tick. A backlog of ticks is taken one per call without
// sleeping, which lets slow steps catch up. The close button ends the wait
// too, so the window can always be closed, and so does an end request. The
// mark is taken before the first look, so a tick that lands between the
// look and the sleep ends the sleep at once.
void real_wait_tick()
{
    WaitMark mark = wait_mark();
    while (tick_count.load() <= 0) {
        if (close_requested || end_requested())
            return;
        wait_for(mark, WAIT_TICK | WAIT_INPUT | WAIT_DESCRIPTOR, CLOSE_CHECK_MS);
    }
    --tick_count;
}

// ESC, the window's close button, or an end asked from outside.
bool leave_requested()
{
    return key[KEY_ESC] || close_requested || end_requested();
}

int white()
{
    return makecol(255, 255, 255);
}

} // namespace

void draw_centred(int row, const char *format, const char *text)
{
    // Transparent whatever text_mode the menu left, so that the trails
    // under the text show the same in play and when a saved round is
    // watched without the menu.
    textprintf_centre_ex(screen, font, game_settings.width / 2, game_settings.height / 2 + 8 * row,
                         white(), -1, format, text);
}

void draw_note(int row, const char *text)
{
    acquire_screen();
    draw_centred(row, "%s", text);
    release_screen();
}

namespace {

// The headline (format with the one string text) and the prompt below it.
void draw_result(const char *format, const char *text)
{
    acquire_screen();
    draw_centred(0, format, text);
    draw_centred(1, "%s", CONTINUE_PROMPT);
    release_screen();
}

void draw_start_prompt()
{
    acquire_screen();
    clear(screen);
    draw_centred(0, "%s", START_PROMPT);
    release_screen();
}

// The ticks until the next shell: delay scaled by a factor in 0.5..1.5
// taken from v. Clamped before truncation because a delay from a damaged
// settings file can scale past the range of int.
int next_interval(int v, int32_t delay)
{
    const double ticks = (v * (1.0 / 2147483648.0) + 0.5) * delay;
    if (ticks >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (ticks <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(ticks);
}

Player *first_survivor(PlayerList &roster)
{
    roster.rewind();
    for (int i = 0, n = roster.count(); i < n; ++i, roster.advance()) {
        if (!roster.current()->is_dead())
            return roster.current();
    }
    return nullptr;
}

} // namespace

ResultAnswer wait_for_result()
{
    WaitMark mark = wait_mark();
    bool replay_key_was_up = !key[REPLAY_KEY];
    forget_key_taps();
    for (;;) {
        const int start = poll_start_keys();
        if (close_requested || end_requested() || start == 0)
            return RESULT_LEAVE;
        if (start == 1)
            return RESULT_PLAY_ON;
        // A tap too short for key[] to show between two passes counts too.
        take_key_taps();
        if ((key[REPLAY_KEY] && replay_key_was_up) || key_tapped(REPLAY_KEY))
            return RESULT_REPLAY;
        replay_key_was_up = !key[REPLAY_KEY];
        wait_for_prompt(mark);
    }
}

namespace {

// Whether saving a round has failed in this run of rounds; the first
// failure is shown in its result prompt, later ones are not.
bool keeping_failure_shown = false;

// Hands the round just played to round_keeper; on its first failure in
// this run of rounds, returns the note for the result prompt ("" else).
std::string keep_round()
{
    std::string reason;
    if (!round_keeper || round_keeper(last_round_recording, reason) || keeping_failure_shown)
        return "";
    keeping_failure_shown = true;
    return "Replay not saved: " + reason;
}

} // namespace

const RoundClock REAL_CLOCK = {real_start, real_stop, real_wait_tick};
RoundClock round_clock = {real_start, real_stop, real_wait_tick};
CommandSource command_source = live_command;
RoundKeeper round_keeper = nullptr;

SteerCommand live_command(PlayerList &roster, int worm, uint32_t step)
{
    (void)step;
    const Player *player = roster.at(worm);
    if (!player)
        return STEER_NONE;
    const ControlMethod control = player->get_control();
    if (is_computer_control(control))
        return computer_command(roster, worm,
                                static_cast<ComputerLevel>(control - CONTROL_COMPUTER_EASY));
    return player->read_controls();
}

void play_round(PlayerList &roster)
{
    draw_arena();
    begin_round_recording(roster);
    place_players(roster);
    const int n = roster.count();
    int crashed = 0;
    tick_count = 0;
    round_clock.start();
    while (n - crashed > 1 && !leave_requested()) {
        crashed += round_step(roster);
        round_clock.wait_tick();
    }
    const std::string note = keep_round();
    show_round_result(roster, crashed);
    if (!note.empty() && n - crashed < 2)
        draw_note(2, note.c_str());
}

bool answer_result_prompt(PlayerList &roster)
{
    for (;;) {
        switch (wait_for_result()) {
        case RESULT_LEAVE:
            return false;
        case RESULT_PLAY_ON:
            return true;
        case RESULT_REPLAY:
            replay_last_round(roster);
            break;
        }
    }
}

void reset_round_state()
{
    tick_count = 0;
    mortar_countdown = 0;
    round_clock = REAL_CLOCK;
    command_source = live_command;
    round_keeper = nullptr;
}

void run_rounds(PlayerList &roster)
{
    draw_start_prompt();
    mortar_countdown = game_settings.mortar_delay;
    keeping_failure_shown = false;
    install_key_taps();
    if (wait_for_start()) {
        do
            play_round(roster);
        while (answer_result_prompt(roster));
    }
    round_clock.stop();
    remove_key_taps();
    take_close_request();
}

int poll_start_keys()
{
    int answer = -1;
    if (key[KEY_ENTER])
        answer = 1;
    if (key[KEY_ESC])
        answer = 0;
    poll_joystick();
    for (int i = 0; i < num_joysticks && i < MAX_JOYSTICKS; ++i) {
        if (joy[i].button[0].b)
            answer = 1;
    }
    return answer;
}

bool wait_for_start()
{
    WaitMark mark = wait_mark();
    for (;;) {
        const int answer = poll_start_keys();
        if (close_requested || end_requested())
            return false;
        if (answer >= 0)
            return answer == 1;
        // Nothing is down yet: sleep until new input or, for the joysticks,
        // which are polled, a short while. A held button lasts far longer.
        wait_for_prompt(mark);
    }
}

bool play_size_fits(int width, int height)
{
    return width >= PLAY_WIDTH_MIN && height >= PLAY_HEIGHT_MIN;
}

void draw_arena()
{
    const int grey = makecol(128, 128, 128);
    const int right = game_settings.width - 1;
    const int bottom = game_settings.height - 1;
    acquire_screen();
    clear(screen);
    line(screen, 0, 0, right, 0, grey);
    line(screen, 0, 0, 0, bottom, grey);
    line(screen, right, 0, right, bottom, grey);
    line(screen, 0, bottom, right, bottom, grey);
    release_screen();
}

void place_players(PlayerList &roster)
{
    roster.rewind();
    for (int i = 0, n = roster.count(); i < n; ++i, roster.advance()) {
        const int heading = random_between(0, 3);
        const int y = random_between(50, game_settings.height - 50);
        const int x = random_between(100, game_settings.width - 50);
        Player *player = roster.current();
        player->set_position(x, y, heading);
        player->revive();
    }
}

void mortar_step()
{
    // Counting down to below 0 fires; a countdown of N lands on step N + 1.
    if (mortar_countdown > 0) {
        --mortar_countdown;
        return;
    }
    play_cue(CUE_BLAST);
    const int cx = random_between(50, game_settings.width - 50);
    const int cy = random_between(50, game_settings.height - 50);
    const int r = random_between(5, game_settings.width / 50);
    const int blue = random_next() % 255;
    const int green = random_next() % 255;
    const int red = random_next() % 255;
    circlefill(screen, cx, cy, r, makecol(red, green, blue));
    // The black disc inside the ring clears whatever lay there.
    circlefill(screen, cx, cy, static_cast<int>(r * 0.75), 0);
    mortar_countdown = next_interval(random_next(), game_settings.mortar_delay);
}

int round_step(PlayerList &roster)
{
    if (num_joysticks != 0)
        poll_joystick();
    take_key_taps();
    // Every command is made before any worm moves, so each source sees the
    // arena as the last step left it.
    static std::vector<SteerCommand> commands;
    const int n = roster.count();
    commands.assign(static_cast<size_t>(n), STEER_NOT_ASKED);
    const uint32_t step = last_round_recording.steps;
    roster.rewind();
    for (int i = 0; i < n; ++i, roster.advance()) {
        if (!roster.current()->is_dead())
            commands[i] = command_source(roster, i, step);
    }
    record_step(commands.data(), n);
    if (game_settings.mortar_fire != 0)
        mortar_step();
    int crashed = 0;
    roster.rewind();
    for (int i = 0; i < n; ++i, roster.advance()) {
        Player *player = roster.current();
        if (player->is_dead())
            continue;
        player->apply_command(commands[i]);
        if (player->move_and_collide())
            ++crashed;
        else
            player->draw();
    }
    return crashed;
}

Player *draw_round_result(PlayerList &roster, int crashed)
{
    const int n = roster.count();
    if (n - crashed == 1) {
        Player *winner = first_survivor(roster);
        if (!winner)
            return nullptr;
        draw_result(WIN_TEXT, winner->get_name());
        play_cue(CUE_WIN);
        return winner;
    }
    if (crashed == n) {
        draw_result("%s", TIE_TEXT);
        play_cue(CUE_TIE);
    }
    return nullptr;
}

void show_round_result(PlayerList &roster, int crashed)
{
    if (Player *winner = draw_round_result(roster, crashed))
        winner->add_win();
}
