// The session: the start prompt, the rounds, the result prompt, a replay
// of the last round and the keeping of each round's recording, as states
// that one call advances, pass by pass. It is the one round cycle of every
// way of playing: the rounds come through a command pipe (this machine's
// own players, or the network's, session/command_pipe.h), which also says
// what the prompts do and when a round begins elsewhere. The session
// scores the players this machine scores from the round's events, keeps
// the match, and carries the random source and the mortar countdown from
// round to round.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "game/match.h"
#include "game/play_options.h"
#include "game/recording.h"
#include "game/standings_view.h"
#include "session/clock.h"
#include "session/command_pipe.h"
#include "session/replay.h"
#include "session/round_run.h"
#include "session/shown_round.h"
#include "shell/wait.h"

class Player;
class PlayerList;
struct BITMAP;

// Keeps the recording of each round played (saves it, for instance) right
// after its last step. Returns false with reason set when it could not.
typedef bool (*RoundKeeper)(const RoundRecording &recording, std::string &reason);
// Called at each round's end when set; null (nothing kept) unless the
// program's entry or a test puts one here. Its first failure in a session
// is shown below that round's result as "Replay not saved: " and the
// reason.
extern RoundKeeper round_keeper;

// No tick pending, round_clock back to REAL_CLOCK, choose_source to
// choose_local_source and no round_keeper (for tests).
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

// How the last round ended.
enum RoundEndKind {
    ROUND_END_PLAYED_OUT, // played to its end: scored (also when left after its end)
    ROUND_END_LEFT,       // left here, or ended for another round: unscored
    ROUND_END_HOST_GONE   // the host left: unscored, and the game is over
};

// The session's own clock, in milliseconds (a steady clock's, wrapping at
// 2^32: the network's too).
uint32_t session_now_ms();

struct Session {
    explicit Session(PlayerList &roster_, CommandPipe *pipe_ = nullptr)
        : roster(roster_), pipe(pipe_), run(), shown_round(), replay()
    {}
    PlayerList &roster; // this machine's players; the rounds' own where it starts them
    CommandPipe *pipe;  // where the rounds come from; null for this machine's players alone
    PipeRules rules;
    SessionState state = SESSION_START_PROMPT;
    RoundRun run;     // the round in play, or the last one played: the agreed round
    ShownRound shown_round; // what the screen shows of it, ahead, where the pipe predicts
    ReplayRun replay; // the replay in progress
    GameSettings settings = {};   // this machine's: the prompt's play size, its own rounds'
    int32_t mortar_countdown = 0; // carried from round to round
    PlayOptions options = DEFAULT_PLAY_OPTIONS; // the round's (this machine's at the start)
    Match match;                                // the match and the session's round wins
    std::vector<ShownPlayer> shown;             // the players as the pictures show them
    bool match_over = false;                    // a match was won at the last round's end
    PlayerList *round_players = nullptr;        // the last round's players, in worm order
    std::vector<Player *> scored;               // per worm: the player scored here, or null
    std::vector<int> losses;                    // per worm: counted for the round's end
    // The last round's end.
    RoundEndKind end = ROUND_END_PLAYED_OUT;
    std::string end_text; // why a round not played out ended ("" for one played out)
    uint32_t begun = 0;   // rounds begun
    uint32_t rounds = 0;  // rounds ended
    uint32_t waited = 0;  // passes of the rounds whose step was not there
    std::string title;    // the window's title as the pipe would have it ("" for no change)
    std::string over;     // why the session is over, when something ended it elsewhere
    // Readies the screen for a round of these settings before it begins
    // (a play size of its own); false with reason when it cannot.
    std::function<bool(const GameSettings &, std::string &)> fit_screen;
    uint32_t (*now_ms)() = session_now_ms;
    // A round joined while it was played runs its steps at once, silent and
    // drawn off the screen, until it has caught up.
    bool catching_up = false;
    uint32_t catch_up_to = 0;
    BITMAP *catch_bitmap = nullptr;
    uint32_t ready_until_ms = 0; // the get-ready picture's end
    bool enter_was_up = false;   // ENTER released since the get-ready began
    bool start_was_up = false;   // the start key released since the last start
    bool replay_key_was_up = true;
    bool keeping_failure_shown = false;
    std::string live_note; // the pipe's live note as drawn last ("" for none)
    WaitMark mark; // taken at the start of each pass
};

// Starts session: the start prompt drawn at settings' play size (unless the
// pipe has a round on its way), the mortar countdown set from settings, the
// key taps installed, the options of play for the whole session (a match
// to their target, the standings, fair starts), the pipe's rules taken.
void session_begin(Session &session, const GameSettings &settings, const PlayOptions &options);
// One pass of the session's state: the pipe's service and its notices
// first; at a prompt, one look at the keys and a sleep until input; with
// fair starts, the get-ready picture for GET_READY_MS or until ENTER is
// pressed anew (where the pipe allows); in play, a step (when the pipe has
// its input) and the wait for the next tick; in a replay, its pass. A
// round's crashes and end count in the match; at a round's end the
// standings are drawn below the result when a match is on or the option
// asks for them, and after a won match ENTER starts a new one. Returns
// false once the session is over.
bool session_advance(Session &session);
// What the session carries into its next round, for a pipe that starts it.
SessionCarry session_carry(const Session &session);
// At a result: watches the last round again, as REPLAY_KEY does. False,
// nothing started, elsewhere or when it cannot begin.
bool session_watch_last_round(Session &session);
// Ends session: the tick timer stopped, a replay or a round in play ended,
// the key taps removed, a close request used up.
void session_end(Session &session);

// Plays rounds with the roster's players (at least two, all active) in the
// play mode with settings and options until the players leave with ESC or
// the window's close button, or an end is requested (a round in play then
// ends as with ESC): a session from session_begin to session_end. Scores
// the wins and losses and leaves the last round's positions in the
// players. At each result prompt REPLAY_KEY watches the round again. Reads
// key[], joy[], close_requested and round_clock; sets tick_count,
// random_state and the screen. Returns the mortar countdown the last round
// left.
int32_t run_rounds(PlayerList &roster, const GameSettings &settings, const PlayOptions &options);
