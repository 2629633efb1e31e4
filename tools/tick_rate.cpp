// Measures how well the real round loop keeps its speed: sets a real play
// mode, installs the keyboard and Allegro's timer, and lets run_rounds play
// with N worms steered by a small pilot that keeps them away from walls and
// trails, or by the computer players at one level, for a given time. Each
// step of the loop ends in one wait for a tick, so counting the waits counts
// the steps; the clock's start marks the beginning of every round. ENTER is
// held so that a new round starts at once when one ends; ESC ends play when
// the time is up.
//
// Prints one JSON object: steps per second of round time against the tick
// rate 1000 / speed, and the processor time (all threads) per second of play.
//
// usage: tick_rate [--speed MS] [--worms N] [--seconds S] [--width W]
//                  [--height H] [--mortar 0|1] [--computer easy|normal|hard]
//                  [--stock-background 0|1]
// The program's own background thread is installed as in the game unless
// --stock-background 1 keeps Allegro's.
// Run it in a folder that holds sounds/ (the turn sounds play as in a game).
#include <allegro.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/round.h"
#include "game/play_options.h"
#include "game/settings.h"
#include "session/clock.h"
#include "session/session.h"
#include "shell/background.h"
#include "shell/random.h"
#include "shell/shell.h"
#include "shell/sound_bank.h"
#include "tools/measure.h"

namespace {

struct Options {
    int speed = DEFAULT_SPEED;
    int worms = 2;
    double seconds = 5.0;
    int width = DEFAULT_WIDTH;
    int height = DEFAULT_HEIGHT;
    int mortar = 0;
    // The control every worm gets: the keyboard (the pilot presses the
    // keys) or one of the computer's levels.
    ControlMethod control = CONTROL_KEYBOARD;
    int stock_background = 0;
};

// The names --computer takes, in the order of the computer's controls.
const char *const COMPUTER_LEVELS[] = {"easy", "normal", "hard"};

// The control named by a --computer value; CONTROL_KEYBOARD for none.
ControlMethod computer_control(const char *name)
{
    for (int i = 0; i < 3; ++i)
        if (!strcmp(name, COMPUTER_LEVELS[i]))
            return CONTROL_COMPUTER_EASY + i;
    return CONTROL_KEYBOARD;
}

// The four keys of one worm, in the order the pilot presses them by
// heading: Left, Up, Right, Down.
struct WormKeys {
    int by_heading[4];
};

Options options;
PlayerList *roster = nullptr;
std::vector<WormKeys> worm_keys;

double round_started = 0.0; // monotonic seconds at the current round's start
double last_step_end = 0.0; // when the latest wait returned
double round_seconds = 0.0; // time inside finished rounds
long round_steps = 0;       // steps of the current round
long total_steps = 0;       // steps of finished rounds
long rounds = 0;
double play_started = 0.0;
double play_ended = 0.0;
double cpu_started = 0.0;
double cpu_ended = 0.0;
std::vector<ThreadSample> threads_started;
std::vector<ThreadSample> threads_ended;
bool time_up = false;

bool parse_options(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *name = argv[i];
        const char *value = argv[i + 1];
        if (!strcmp(name, "--speed"))
            options.speed = atoi(value);
        else if (!strcmp(name, "--worms"))
            options.worms = atoi(value);
        else if (!strcmp(name, "--seconds"))
            options.seconds = atof(value);
        else if (!strcmp(name, "--width"))
            options.width = atoi(value);
        else if (!strcmp(name, "--height"))
            options.height = atoi(value);
        else if (!strcmp(name, "--mortar"))
            options.mortar = atoi(value);
        else if (!strcmp(name, "--stock-background"))
            options.stock_background = atoi(value);
        else if (!strcmp(name, "--computer")) {
            options.control = computer_control(value);
            if (options.control == CONTROL_KEYBOARD)
                return false;
        } else
            return false;
    }
    if (argc % 2 == 0)
        return false;
    return options.speed >= 1 && options.worms >= 2 && options.worms <= 8 && options.seconds > 0 &&
           options.width >= 200 && options.height >= 150;
}

// Pixels a worm at (x, y) could still move heading dir before it hits
// something, looking at most limit pixels ahead.
int free_run(int x, int y, int dir, int limit)
{
    static const int DX[4] = {-1, 0, 1, 0};
    static const int DY[4] = {0, -1, 0, 1};
    for (int run = 0; run < limit; ++run) {
        x += DX[dir];
        y += DY[dir];
        if (x < 0 || y < 0 || x >= screen->w || y >= screen->h || getpixel(screen, x, y) != 0)
            return run;
    }
    return limit;
}

// Presses, for each living worm, the key that keeps it alive longest: none
// while the way ahead is open, else the side with more room.
void pilot_worms()
{
    const int LOOK_AHEAD = 64;
    const int TURN_WITHIN = 4;
    int index = 0;
    for (PlayerNode *node = roster->head(); node; node = node->next, ++index) {
        const WormKeys &keys = worm_keys[index];
        for (int k : keys.by_heading)
            key[k] = 0;
        Player *worm = node->player;
        if (worm->is_dead() || is_computer_control(worm->get_control()))
            continue;
        int heading = worm->get_heading() & 3;
        int x = worm->get_x();
        int y = worm->get_y();
        int ahead = free_run(x, y, heading, LOOK_AHEAD);
        if (ahead > TURN_WITHIN)
            continue;
        int left_turn = (heading + 3) & 3;
        int right_turn = (heading + 1) & 3;
        int left_room = free_run(x, y, left_turn, LOOK_AHEAD);
        int right_room = free_run(x, y, right_turn, LOOK_AHEAD);
        int best = left_room >= right_room ? left_turn : right_turn;
        if ((best == left_turn ? left_room : right_room) > ahead)
            key[keys.by_heading[best]] = 1;
    }
}

void close_round(double end)
{
    if (round_steps == 0)
        return;
    round_seconds += end - round_started;
    total_steps += round_steps;
    round_steps = 0;
}

// Holds ENTER down until the first round starts: the window's first focus
// event may clear the key table after the program set it.
void press_enter()
{
    key[KEY_ENTER] = 1;
}

void counting_start(int speed_ms)
{
    double now = now_seconds();
    if (rounds == 0) {
        remove_int(press_enter);
        play_started = now;
        cpu_started = cpu_seconds();
        threads_started = sample_threads();
    } else {
        close_round(last_step_end);
    }
    ++rounds;
    round_started = now;
    REAL_CLOCK.start(speed_ms);
}

void counting_stop()
{
    REAL_CLOCK.stop();
}

// One call per step of the loop: count it, aim the worms for the next step,
// end play when the time is up, then the real wait.
void counting_wait()
{
    ++round_steps;
    if (!time_up) {
        pilot_worms();
        key[KEY_ENTER] = 1;
        if (now_seconds() - play_started >= options.seconds) {
            time_up = true;
            key[KEY_ENTER] = 0;
            key[KEY_ESC] = 1;
        }
    }
    REAL_CLOCK.wait_tick();
    last_step_end = now_seconds();
    if (time_up && play_ended == 0.0) {
        play_ended = last_step_end;
        cpu_ended = cpu_seconds();
        threads_ended = sample_threads();
    }
}

// Gives every worm four keys of its own and a bright colour.
void build_roster()
{
    roster = new PlayerList;
    worm_keys.resize(options.worms);
    // Scancodes 1 .. 32 are the letters and digits: never ENTER or ESC.
    int next_key = KEY_A;
    for (int i = options.worms - 1; i >= 0; --i) {
        WormKeys &keys = worm_keys[i];
        for (int &k : keys.by_heading)
            k = next_key++;
        Player *worm = new Player;
        worm->set_keys(keys.by_heading[DIR_UP], keys.by_heading[DIR_LEFT],
                       keys.by_heading[DIR_RIGHT], keys.by_heading[DIR_DOWN]);
        worm->set_colour(makecol(64 + 24 * i, 255 - 20 * i, 128));
        worm->set_control(options.control);
        roster->push_front(worm);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (!parse_options(argc, argv)) {
        fprintf(stderr, "usage: tick_rate [--speed MS] [--worms 2..8] [--seconds S] "
                        "[--width W] [--height H] [--mortar 0|1] "
                        "[--computer easy|normal|hard] [--stock-background 0|1]\n");
        return 2;
    }
    // A hung timer or display must not hang a benchmark run.
    alarm(static_cast<unsigned>(options.seconds) + 60);

    random_seed(static_cast<int32_t>(time(nullptr)));
    if (!options.stock_background)
        install_background_manager();
    install_allegro(SYSTEM_AUTODETECT, &errno, atexit);
    // The windowed driver: a full-screen mode would grab the display.
    set_config_string("graphics", "gfx_card", "XWIN");
    game_settings.speed = options.speed;
    game_settings.width = options.width;
    game_settings.height = options.height;
    game_settings.mortar_fire = options.mortar;
    game_settings.mortar_delay = DEFAULT_MORTAR_DELAY;
    if (select_graphics_mode(PLAY_MODE, game_settings.width, game_settings.height))
        return 1;
    set_up_window();
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0 || load_sound_bank())
        return 1;
    install_keyboard();
    install_timer();
    // The menu leaves texts transparent before play; do the same.
    text_mode(-1);
    build_roster();

    round_clock = RoundClock{counting_start, counting_stop, counting_wait};
    key[KEY_ENTER] = 1;
    install_int(press_enter, 10);
    run_rounds(*roster, game_settings, play_options);
    close_round(last_step_end);

    double tick_rate = 1000.0 / options.speed;
    double steps_per_second = round_seconds > 0 ? total_steps / round_seconds : 0;
    double play_seconds = play_ended - play_started;
    double cpu = cpu_ended - cpu_started;
    const char *steering = is_computer_control(options.control)
                               ? COMPUTER_LEVELS[options.control - CONTROL_COMPUTER_EASY]
                               : "keys";
    printf("{\"speed_ms\": %d, \"worms\": %d, \"steering\": \"%s\", \"mortar\": %d, "
           "\"width\": %d, \"height\": %d, "
           "\"rounds\": %ld, \"steps\": %ld, \"round_seconds\": %.4f, "
           "\"play_seconds\": %.4f, \"tick_rate\": %.4f, "
           "\"steps_per_second\": %.4f, \"ratio\": %.5f, "
           "\"cpu_seconds\": %.4f, \"cpu_share\": %.5f, ",
           options.speed, options.worms, steering, options.mortar, options.width, options.height,
           rounds, total_steps, round_seconds, play_seconds, tick_rate, steps_per_second,
           steps_per_second / tick_rate, cpu, play_seconds > 0 ? cpu / play_seconds : 0.0);
    print_threads(threads_started, threads_ended, play_seconds);
    printf(", \"peak_kib\": %ld}\n", peak_memory_kib());
    fflush(stdout);

    unload_sound_bank();
    delete roster;
    allegro_exit();
    return 0;
}
END_OF_MAIN()
