// The round engine: the start prompt, the arena, random placement, the timed
// tick loop with steering and pixel collisions, mortar fire, and the result
// of each round. The screen bitmap is the whole playfield.
#pragma once
#include <atomic>
#include <cstdint>

#include "game/steering.h"

class PlayerList;

// The smallest play size in which place_players keeps every worm inside
// the border with room to move.
constexpr int PLAY_WIDTH_MIN = 150;
constexpr int PLAY_HEIGHT_MIN = 100;

// True when a play field of width x height is at least the smallest size.
bool play_size_fits(int width, int height);

// Ticks passed and not yet consumed; the timer adds, the loop takes.
extern std::atomic<int> tick_count;
// Ticks left until the next shell; carried from round to round.
extern int mortar_countdown;

// The three things a test bed replaces: starting and stopping the tick
// timer, and waiting for the next tick (which must consume exactly one).
struct RoundClock {
    void (*start)();      // installs the tick timer at game_settings.speed
    void (*stop)();       // removes it
    void (*wait_tick)();  // returns once tick_count was above 0, after taking one
};

// The real clock: Allegro's timer calling tick_callback, and a wait that
// sleeps until the callback rings while no tick is pending (a backlog is
// taken at once, one tick per call). The wait also ends, taking nothing,
// when the window's close button has been pressed or an end is requested
// (end_requested); it looks at both at least every 50 ms.
extern const RoundClock REAL_CLOCK;
// The clock run_rounds uses; REAL_CLOCK unless a test swaps it.
extern RoundClock round_clock;

// Where a living worm's command for a step comes from: worm is its place in
// roster order, step the round's pass (0 first, last_round_recording.steps).
// Called for every living worm before any of them moves; it may read the
// roster through at() and head() but must leave its cursor alone.
typedef SteerCommand (*CommandSource)(PlayerList &roster, int worm,
                                      uint32_t step);
// Each worm's own source: its keys or joystick (read_controls), or the
// computer for the computer's controls.
SteerCommand live_command(PlayerList &roster, int worm, uint32_t step);
// The source round_step asks; live_command unless something else (a replay,
// a test) puts its own here.
extern CommandSource command_source;

// No tick pending, the mortar countdown at 0, round_clock back to
// REAL_CLOCK and command_source to live_command (for tests).
void reset_round_state();

// Timer callback: adds one to tick_count and wakes the real clock's wait.
// Safe in Allegro's timer thread.
void tick_callback();

// Plays rounds with the roster's players (at least two, all active) in the
// play mode until the players leave with ESC or the window's close button,
// or an end is requested (a round in play then ends as with ESC);
// a close request is used up before it returns. Scores the wins and losses
// and leaves the last round's positions in the players.
// Reads game_settings, key[], joy[], close_requested and round_clock; sets
// mortar_countdown, tick_count, random_state and the screen.
void run_rounds(PlayerList &roster);

// One round: the arena, the recording's start, placement, then steps at
// the clock's ticks until at most one worm lives or the players leave, then
// the result.
void play_round(PlayerList &roster);

// Polls ENTER, ESC and every joystick's first button until one is down,
// sleeping between passes until new input arrives or 20 ms have passed.
// Returns true to play a round, false to leave; within one pass ESC
// overrides ENTER and a joystick button overrides ESC.
// Returns false at once while a close request or an end request is pending.
// Reads key[], joy[], num_joysticks, close_requested and end_requested().
bool wait_for_start();
// Clears the screen and draws the grey border.
void draw_arena();
// Gives every player a random heading and place, and revives it.
void place_players(PlayerList &roster);
// Counts the mortar down and, when due, lands a shell with its ring and
// sets the countdown to the next one (half to one and a half mortar_delay).
void mortar_step();
// One pass of the tick loop's body without the wait: joysticks and key
// taps, then a command from command_source for every living worm (recorded
// in last_round_recording), mortar, then every living worm in roster order
// turns as told, moves and is drawn. Returns the worms that crashed.
// Reads game_settings, key[], joy[] and the screen; sets mortar_countdown
// and random_state (through the shells and the sounds).
int round_step(PlayerList &roster);
// Names the winner or the tie and scores the win; crashed is the number of
// worms that crashed this round. Draws and scores nothing when two or more
// are still alive (the round was left).
void show_round_result(PlayerList &roster, int crashed);
