// The shown round: what this machine's screen shows of a round played in
// lockstep across machines, running ahead of the agreed round (the one
// every machine plays on every worm's real command, which alone is scored,
// checked, recorded and heard). The shown round plays each step as soon as
// this machine's own commands for it are made, guessing every other worm's
// command as the last one known of it. When a real command comes that
// differs from the guess a step was played on, or the agreed round plays a
// step on other input (a worm that left), the shown round goes back to that
// step over its journal (game/round_journal.h) and plays on to where it
// stood, in the same pass. The shown round is drawn on a picture of its
// own kept in memory, and the screen is mended only where that picture
// changed: the cells of the steps played and gone back over whose colour
// differs from the screen's. Meanwhile the agreed round draws off the
// screen, so that going back reads from it what the screen held before.
//
// At the round's end the shown round goes back to the agreed round and the
// screen shows the agreed round's picture exactly, for the result to be
// drawn on. With the shown round off, the agreed round draws on the screen
// as without it.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "game/round.h"
#include "game/round_journal.h"
#include "session/command_pipe.h"
#include "session/picture.h"

class Player;
struct BITMAP;
struct RoundRun;

// The longest the shown round runs ahead of the agreed one; past it the
// screen waits for the agreed round as lockstep does.
constexpr uint32_t SHOWN_AHEAD_MAX_MS = 250;

// A rectangle of the picture a step drew on, corners included.
struct MendBox {
    int x0, y0, x1, y1;
};

// What the shown round did in a round, for the figures.
struct ShownFigures {
    uint32_t steps = 0;         // steps played, those played again included
    uint32_t rollbacks = 0;     // times it went back
    uint32_t longest_steps = 0; // the most steps gone back over at once
    uint32_t longest_us = 0;    // the longest a going back and playing on took
    uint64_t total_us = 0;      // the time of every going back and playing on
    uint64_t mended = 0;        // screen pixels written after going back
    uint32_t most_ahead = 0;    // the most steps it stood ahead of the agreed round
    // Pixels of the play field where the screen, mended at the round's end,
    // differs from the agreed round's picture: 0 unless the mending is wrong.
    uint32_t unmended = 0;
};

// One step the agreed round played: its input.
struct AgreedStep {
    uint32_t step;
    std::vector<SteerCommand> commands;
    std::vector<int> leaving;
};

struct ShownRound {
    bool on = false;
    Round round;
    RoundJournal journal;
    std::deque<std::vector<MendBox>> drawn; // per step in the journal: where it drew
    std::deque<AgreedStep> agreed;           // the agreed steps not yet compared
    std::vector<SteerCommand> guess;         // per worm: its last command known
    std::vector<uint32_t> compared;          // per worm: known commands compared below this
    std::vector<Player *> players;
    uint32_t ahead_max = 1;            // steps
    BITMAP *screen = nullptr;          // where the shown round is seen
    BITMAP *agreed_picture = nullptr;  // the agreed round's picture, off the screen
    Picture picture = {};              // the shown round's own picture, in memory
    std::vector<MendBox> touched;     // the cells of this pass to mend
    ShownFigures figures;
};

// Starts showing run's round ahead of it: the shown round a copy of the
// agreed one as it stands, the screen's picture copied twice (the shown
// round's and the agreed round's, which from now on draws there). False,
// nothing changed, when the pictures' memory cannot be had: the round is
// then shown as lockstep shows it.
bool shown_begin(ShownRound &shown, RoundRun &run);
// The agreed round played step on run's input (round_run_step): noted, to
// be compared with what the shown round played it on.
void shown_agreed_step(ShownRound &shown, const RoundRun &run, uint32_t step);
// One pass: the shown round gone back to the earliest step played on input
// that turned out wrong, then played on, as far as the pipe's own commands
// go (shown_to) but at most ahead_max steps past the agreed round, and at
// least as far as the agreed round; the screen mended.
void shown_follow(ShownRound &shown, const RoundRun &run, const CommandPipe &pipe);
// The round ends: the shown round brought to the agreed round, the screen
// mended to the agreed round's picture, run drawing on the screen again,
// the pictures freed. Nothing when the shown round is off.
void shown_end(ShownRound &shown, RoundRun &run);
