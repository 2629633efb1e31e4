// The round engine: the start prompt, the arena, random placement, the timed
// tick loop with steering and pixel collisions, mortar fire, and the result
// of each round. The screen bitmap is the whole playfield.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "game/steering.h"

class Player;
class PlayerList;
struct RoundRecording;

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
    void (*start)();     // installs the tick timer at game_settings.speed
    void (*stop)();      // removes it
    void (*wait_tick)(); // returns once tick_count was above 0, after taking one
};

// The real clock: Allegro's timer calling tick_callback, and a wait that
// sleeps until the callback rings WAIT_TICK (or input arrives) while no
// tick is pending (a backlog is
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
typedef SteerCommand (*CommandSource)(PlayerList &roster, int worm, uint32_t step);
// Each worm's own source: its keys or joystick (read_controls), or the
// computer for the computer's controls.
SteerCommand live_command(PlayerList &roster, int worm, uint32_t step);
// The source round_step asks; live_command unless something else (a replay,
// a test) puts its own here.
extern CommandSource command_source;

// Keeps the recording of each round played (saves it, for instance) right
// after its last step. Returns false with reason set when it could not.
typedef bool (*RoundKeeper)(const RoundRecording &recording, std::string &reason);
// Called by play_round when set; null (nothing kept) unless the program's
// entry or a test puts one here. Its first failure in a run of rounds is
// shown below that round's result as "Replay not saved: " and the reason.
extern RoundKeeper round_keeper;

// No tick pending, the mortar countdown at 0, round_clock back to
// REAL_CLOCK, command_source to live_command and no round_keeper (for
// tests).
void reset_round_state();

// Timer callback: adds one to tick_count and rings WAIT_TICK, which wakes
// the real clock's wait.
// Safe in Allegro's timer thread.
void tick_callback();

// Plays rounds with the roster's players (at least two, all active) in the
// play mode until the players leave with ESC or the window's close button,
// or an end is requested (a round in play then ends as with ESC);
// a close request is used up before it returns. Scores the wins and losses
// and leaves the last round's positions in the players. At each result
// prompt REPLAY_KEY watches the round again (answer_result_prompt).
// Reads game_settings, key[], joy[], close_requested and round_clock; sets
// mortar_countdown, tick_count, random_state and the screen.
void run_rounds(PlayerList &roster);

// One round: the arena, the recording's start, placement, then steps at
// the clock's ticks until at most one worm lives or the players leave, then
// round_keeper and the result.
void play_round(PlayerList &roster);

// The player's wish at a round's result.
enum ResultAnswer { RESULT_LEAVE, RESULT_PLAY_ON, RESULT_REPLAY };
// Waits at a round's result for ENTER or a joystick's trigger (play on),
// ESC or a close request (leave), as wait_for_start reads them, or for
// REPLAY_KEY pressed while the prompt shows (held from before, it counts
// only once released and pressed again; a tap noted by the key taps counts
// however short). Sleeps between passes until new input (wait_for_prompt).
ResultAnswer wait_for_result();
// wait_for_result, where REPLAY_KEY replays the last round
// (replay_last_round) and waits again. Returns true to play on, false to
// leave.
bool answer_result_prompt(PlayerList &roster);

// One look at the start keys: 1 for ENTER or a joystick's first button, 0
// for ESC, -1 for none; a joystick button overrides ESC, ESC overrides
// ENTER. Polls the joysticks.
int poll_start_keys();
// Polls ENTER, ESC and every joystick's first button until one is down,
// sleeping between passes until new input arrives (wait_for_prompt: with
// joysticks installed, at most WAIT_JOYSTICK_POLL_MS).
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
// Names the winner or the tie with the prompt below, and plays the win or
// tie cue; crashed is the number of worms that crashed this round. Draws
// nothing when two or more are still alive (the round was left). Scores
// nothing; returns the winner, null for a tie or a round left.
Player *draw_round_result(PlayerList &roster, int crashed);
// draw_round_result, then the winner's win.
void show_round_result(PlayerList &roster, int crashed);
// Draws text (a format with one string) centred on the play field, row 0
// the result's headline, each further row 8 pixels lower.
void draw_centred(int row, const char *format, const char *text);
// draw_centred of the plain text on its own, between acquire_screen and
// release_screen: a note under a result.
void draw_note(int row, const char *text);
