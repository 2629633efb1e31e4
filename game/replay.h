// Watching a recorded round again: the recording's start is put back, the
// round engine plays it with the recording as its command source, and
// whatever a replay touched (the random source, the mortar countdown, the
// settings, the scores, the last round's recording) is put back after it.
// The arena is never marked: the window's title says that a replay runs.
#pragma once
#include "game/recording.h"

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
    REPLAY_PLAYED_OUT, // every step played; the result is drawn
    REPLAY_STOPPED,    // ESC ended it
    REPLAY_CLOSED      // the window's close button or an end request ended it
};

// Plays recording on the screen through the round engine, at its own speed
// on round_clock, with its settings, random state and mortar countdown:
// the arena, placement, then the recorded steps (fewer when the worms have
// crashed first), then the round's result drawn and its cue played without
// scoring it. roster must hold the recording's players in order (the
// round's own, or ones made by fill_roster_from_recording). Afterwards
// game_settings, random_state, mortar_countdown, command_source, the
// players' scores, last_round_recording and the window title are as they
// were before; the players stand where the replay left them. Reads key[]
// and the key taps for ESC and the pause and speed keys (a key held from
// before counts only when pressed again) and close_requested.
ReplayEnd play_recording(PlayerList &roster, const RoundRecording &recording);

// The result prompt's replay: play_recording of last_round_recording, then
// REPLAY_OVER_NOTE below the result, or after ESC (once it is released)
// REPLAY_STOPPED_PROMPT.
void replay_last_round(PlayerList &roster);

// Watching a saved round, with the key taps installed and the recording's
// settings in force (game_settings is put back after): play_recording,
// then after a replay that ran to
// its end the result with REPLAY_OVER_NOTE until REPLAY_KEY (watch again),
// or ENTER, a trigger, ESC or the close button (leave). Returns after ESC
// or the close button during a replay at once.
void watch_recording(PlayerList &roster, const RoundRecording &recording);

// Appends new players made from the recording's (name, colour, turn sound,
// control), in its order, to an empty roster.
void fill_roster_from_recording(PlayerList &roster, const RoundRecording &recording);
