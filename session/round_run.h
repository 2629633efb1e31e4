// A round played on the screen: the round itself, each worm's player, the
// command pipe its steps come through, and the step that takes the step's
// input, advances the round, and draws, sounds, records and scores what
// happened. A round in play, a replay and a round across machines are each
// one of these.
#pragma once
#include <memory>
#include <vector>

#include "game/recording.h"
#include "game/round.h"
#include "session/command_pipe.h"
#include "session/picture.h"
#include "session/sources.h"

class Player;
class PlayerList;

struct RoundRun {
    Round round;
    std::vector<Player *> players; // worm i's player, in roster order
    // The pipe of the steps; null for local, this machine's own sources.
    CommandPipe *pipe = nullptr;
    LocalPipe local;
    Picture picture = {};  // where the round is drawn: the screen unless out of sight
    bool scored = false;   // crashes add losses and the winner a win, to the players
    bool recorded = false; // each step's commands and drops go into recorder
    RoundRecorder recorder; // the round's recording, when recorded
    bool sounded = true;   // each step's sounds are played
    std::vector<SteerCommand> commands;
    std::vector<int> leaving;
    std::vector<RoundEvent> events; // the last step's
};

// The pipe run's steps come through.
CommandPipe &round_run_pipe(RoundRun &run);

// Starts run with the roster's players in order: the arena drawn on the
// screen at the settings' play size, the round begun (round_begin) from
// settings, random and countdown (placed by fair starts when asked) and the
// round's colours, each player given its worm's place and heading and
// revived, and the pipe (run.pipe, set before, or the local one) told. The
// round's colours are colours, one per worm, where given (the network's, in
// its one layout for every machine), else the players' own; a worm of
// colour 0 marks nothing. With recorded, the recorder starts from
// the same values, the round's colours with them. Returns false when the
// round's arena cannot be had (nothing is drawn then).
bool round_run_begin(RoundRun &run, PlayerList &roster, const GameSettings &settings,
                     uint32_t random, int32_t countdown, bool recorded, bool scored,
                     bool fair_starts = false, const std::vector<int32_t> &colours = {});
// The place of the first living worm whose local source cannot answer for
// the next step yet; -1 when every one can. A pipe of its own answers as a
// whole: 0 while it is not ready.
int round_run_waiting_for(const RoundRun &run);
// One step: the joysticks polled and the key taps taken, the step's input
// from the pipe (recorded when run.recorded: the leaving worms first, then
// the commands of a step that was played), the round advanced, the step
// drawn and its sounds played (with run.sounded), and with run.scored a
// loss for each worm out and a win at the end. The players follow their
// worms; the pipe is told of the step. Returns the worms out in the step.
int round_run_step(RoundRun &run);
// The winner's player, null while two or more live or after a tie.
Player *round_run_winner(const RoundRun &run);
