// The round engine: the start prompt, the arena, random placement, the timed
// tick loop with steering and pixel collisions, mortar fire, and the result
// of each round. The screen bitmap is the whole playfield.
#pragma once
#include <atomic>

class PlayerList;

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
// yields the processor while no tick is pending.
extern const RoundClock REAL_CLOCK;
// The clock run_rounds uses; REAL_CLOCK unless a test swaps it.
extern RoundClock round_clock;

// Timer callback: adds one to tick_count.
void tick_callback();

// Plays rounds with the roster's players (at least two, all active) in the
// play mode until the players leave with ESC or the window's close button.
void run_rounds(PlayerList &roster);

// Polls ENTER, ESC and every joystick's first button until one is down.
// Returns true to play a round, false to leave.
bool wait_for_start();
// Clears the screen and draws the grey border.
void draw_arena();
// Gives every player a random heading and place, and revives it.
void place_players(PlayerList &roster);
// Counts the mortar down and, when due, lands a shell with its ring.
void mortar_step();
// One pass of the tick loop's body without the wait: joysticks, mortar,
// then every living worm in roster order. Returns the worms that crashed.
int round_step(PlayerList &roster);
// Names the winner or the tie and scores the win; nothing after ESC.
void show_round_result(PlayerList &roster, int crashed);
