// The session: the start prompt, the rounds, the result prompt, a replay
// of the last round and the keeping of each round's recording, as states
// that one call advances, pass by pass. The session gives each worm its
// command source, scores the players from the round's events, and carries
// the random source and the mortar countdown from round to round.
#pragma once
#include <cstdint>
#include <string>

#include "game/match.h"
#include "game/play_options.h"
#include "game/recording.h"
#include "game/standings_view.h"
#include "session/clock.h"
#include "session/replay.h"
#include "session/round_run.h"
#include "shell/wait.h"

class Player;
class PlayerList;

// Ticks left until the next shell, carried from round to round: the
// session starts it at game_settings.mortar_delay and each round ends it
// where its countdown stood.
extern int32_t mortar_countdown;

// Keeps the recording of each round played (saves it, for instance) right
// after its last step. Returns false with reason set when it could not.
typedef bool (*RoundKeeper)(const RoundRecording &recording, std::string &reason);
// Called at each round's end when set; null (nothing kept) unless the
// program's entry or a test puts one here. Its first failure in a session
// is shown below that round's result as "Replay not saved: " and the
// reason.
extern RoundKeeper round_keeper;

// No tick pending, the mortar countdown at 0, round_clock back to
// REAL_CLOCK, choose_source to choose_local_source and no round_keeper
// (for tests).
void reset_round_state();

// One look at the start keys: 1 for ENTER or a joystick's first button, 0
// for ESC, -1 for none; a joystick button overrides ESC, ESC overrides
// ENTER. Polls the joysticks.
int poll_start_keys();
// Polls ENTER, ESC and every joystick's first button until one is down,
// sleeping between passes until new input arrives (wait_for_prompt: with
// joysticks installed, at most WAIT_JOYSTICK_POLL_MS).
// Returns true to play a round, false to leave; false at once while a
// close request or an end request is pending. Reads key[], joy[],
// num_joysticks, close_requested and end_requested().
bool wait_for_start();

// The player's wish at a round's result.
enum ResultAnswer { RESULT_LEAVE, RESULT_PLAY_ON, RESULT_REPLAY };
// Waits at a round's result for ENTER or a joystick's trigger (play on),
// ESC or a close request (leave), as wait_for_start reads them, or for
// REPLAY_KEY pressed while the prompt shows (held from before, it counts
// only once released and pressed again; a tap noted by the key taps counts
// however short). Sleeps between passes until new input (wait_for_prompt).
ResultAnswer wait_for_result();

enum SessionState {
    SESSION_START_PROMPT, // waiting for ENTER or ESC before the first round
    SESSION_GET_READY,    // fair starts: the worms shown before the first step
    SESSION_PLAYING,      // a round at the clock's ticks
    SESSION_RESULT,       // the result prompt
    SESSION_REPLAYING,    // the last round watched again
    SESSION_OVER          // left; nothing more to do
};

struct Session {
    explicit Session(PlayerList &roster_) : roster(roster_), run(), replay() {}
    PlayerList &roster;
    SessionState state = SESSION_START_PROMPT;
    RoundRun run;     // the round in play, or the last one played
    ReplayRun replay; // the replay in progress
    bool replay_key_was_up = true;
    bool keeping_failure_shown = false;
    PlayOptions options = DEFAULT_PLAY_OPTIONS; // play_options at the session's start
    Match match;                                // the match and the session's round wins
    std::vector<ShownPlayer> shown;             // the players as the pictures show them
    bool match_over = false;                    // a match was won at the last round's end
    int64_t ready_until_ms = 0;                 // the get-ready picture's end
    bool enter_was_up = false;                  // ENTER released since the get-ready began
    WaitMark mark;                              // taken at the start of each pass
};

// Starts session: the start prompt drawn, the mortar countdown set, the key
// taps installed, the options of play taken from play_options (a match to
// their target, the standings, fair starts) for the whole session.
void session_begin(Session &session);
// One pass of the session's state: at a prompt, one look at the keys and a
// sleep until input; with fair starts, the get-ready picture for
// GET_READY_MS or until ENTER is pressed anew; in play, a step (when every
// source is ready) and the wait for the next tick; in a replay, its pass.
// A round's crashes and end count in the match; at a round's end the
// standings are drawn below the result when a match is on or the option
// asks for them, and after a won match ENTER starts a new one. Returns
// false once the session is over.
bool session_advance(Session &session);
// Ends session: the tick timer stopped, the key taps removed, a close
// request used up.
void session_end(Session &session);

// Plays rounds with the roster's players (at least two, all active) in the
// play mode until the players leave with ESC or the window's close button,
// or an end is requested (a round in play then ends as with ESC): a
// session from session_begin to session_end. Scores the wins and losses
// and leaves the last round's positions in the players. At each result
// prompt REPLAY_KEY watches the round again. Reads game_settings, key[],
// joy[], close_requested and round_clock; sets mortar_countdown,
// tick_count, random_state and the screen.
void run_rounds(PlayerList &roster);
