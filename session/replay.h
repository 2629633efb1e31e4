// Watching a recorded round again: a round of its own is begun from the
// recording's start and played through the recording's pipe (its commands,
// and its drops as worms that leave at their step), on the screen at the
// recording's play size, at the recording's speed on round_clock. It scores
// nothing and records nothing, and the program's random source and the
// settings are never touched; the window's title is put back after it.
// The arena is never marked: the window's title says that a replay runs.
#pragma once
#include <cstdint>
#include <string>

#include "game/recording.h"
#include "game/settings.h"
#include "session/round_run.h"

class PlayerList;

// The key that asks for a replay at a round's result, and the keys of a
// replay running: ESC ends it, PAUSE_KEY pauses and resumes, SPEED_KEY
// toggles double speed (two steps a tick).
extern const int REPLAY_KEY;
extern const int REPLAY_PAUSE_KEY;
extern const int REPLAY_SPEED_KEY;
// The window's title while a replay runs.
extern const char *const REPLAY_WINDOW_TITLE;
// The prompt's last line after a replay that ran to its end (below the
// round's result and prompt), and the prompt after one ended with ESC.
extern const char *const REPLAY_OVER_NOTE;
extern const char *const REPLAY_STOPPED_PROMPT;

enum ReplayEnd {
    REPLAY_RUNNING,    // not ended yet
    REPLAY_PLAYED_OUT, // every step played; the result is drawn
    REPLAY_STOPPED,    // ESC ended it
    REPLAY_CLOSED      // the window's close button or an end request ended it
};

// A key's presses: down now and up at the last look, or tapped since the
// last take_key_taps (a press shorter than a tick).
class KeyPresses {
public:
    explicit KeyPresses(int scancode = 0);
    bool pressed();

private:
    int scancode_;
    bool was_down_;
};

struct ReplayRun {
    RoundRecording recording; // the copy played
    RecordedPipe pipe{recording};
    RoundRun run;
    bool paused = false;
    bool fast = false;
    KeyPresses pause;
    KeyPresses speed;
    std::string title_before;
    ReplayEnd end = REPLAY_RUNNING;
};

// Starts replay of recording with roster, which must hold the recording's
// players in order (the round's own, or ones made by
// fill_roster_from_recording): the window's title REPLAY_WINDOW_TITLE, the
// arena drawn at the recording's play size, the players placed,
// the clock started. Returns false (nothing started, nothing changed) when
// the round's arena cannot be had.
bool replay_begin(ReplayRun &replay, PlayerList &roster, const RoundRecording &recording);
// One pass: ESC, the close button, the pause and speed keys (a key held
// from before counts only when pressed again), then one step a tick, two at
// double speed, none while paused, then the wait for the next tick. Sets
// replay.end and returns false once the recorded steps are done or at most
// one worm lives (the result of a round played to its end is then drawn
// and its cue played, unscored; a round that was left shows none), or ESC
// or the close button ended it; the title is back then.
bool replay_pass(ReplayRun &replay);

// Ends a replay that runs, at once and without drawing: the title put
// back, replay.end REPLAY_STOPPED. Nothing for one that ended.
void replay_stop(ReplayRun &replay);

// The whole of a replay: replay_begin, then replay_pass until it ends.
// REPLAY_CLOSED also when it could not begin. The players stand where the
// replay left them.
ReplayEnd play_recording(PlayerList &roster, const RoundRecording &recording);

// What follows a replay at a result prompt on picture: REPLAY_OVER_NOTE
// below the result after one that ran to its end, or after ESC (once it is
// released) REPLAY_STOPPED_PROMPT.
void note_replay_end(const Picture &picture, ReplayEnd end);

// Watching a saved round, with the key taps installed: play_recording,
// then after a replay that ran to its end the result with REPLAY_OVER_NOTE
// until REPLAY_KEY (watch again), or ENTER, a trigger, ESC or the close
// button (leave). Returns after ESC or the close button during a replay at
// once.
void watch_recording(PlayerList &roster, const RoundRecording &recording);

// How a recorded round ended, worked out by its rules alone (no drawing,
// no sound, nothing global read or set): played out to one worm (the
// winner's place) or none (a tie), or left while two or more lived.
enum RecordedEnd {
    RECORDED_WON,
    RECORDED_TIE,
    RECORDED_LEFT,
    RECORDED_UNPLAYABLE // its play size is below the smallest, above
                        // RECORDED_PIXELS_MAX, or its arena cannot be had;
                        // or it would play more than RECORDED_STEPS_MAX steps
};
constexpr uint64_t RECORDED_PIXELS_MAX = 16u << 20;
constexpr uint32_t RECORDED_STEPS_MAX = 16u << 20;
struct RecordedOutcome {
    RecordedEnd end;
    int winner; // the winner's place for RECORDED_WON, else -1
};
RecordedOutcome recorded_outcome(const RoundRecording &recording);

// Appends new players made from the recording's (name, colour, turn sound,
// control), in its order, to an empty roster.
void fill_roster_from_recording(PlayerList &roster, const RoundRecording &recording);
