// A round played on the screen: the round itself, each worm's player and
// command source, and the step that asks the sources, advances the round,
// and draws, sounds, records and scores what happened. Both a round in
// play and a replay are one of these.
#pragma once
#include <memory>
#include <vector>

#include "game/round.h"
#include "session/sources.h"

class Player;
class PlayerList;

struct RoundRun {
    Round round;
    std::vector<Player *> players;                       // worm i's player, in roster order
    std::vector<std::unique_ptr<CommandSource>> sources; // worm i's source
    bool scored = false;                                 // crashes add losses and the winner a win
    bool recorded = false; // each step's commands go into last_round_recording
    bool sounded = true;   // each step's sounds are played
    std::vector<SteerCommand> commands;
    std::vector<RoundEvent> events; // the last step's
};

// Starts run with the roster's players in order: the arena drawn on the
// screen, the round begun (round_begin) from settings, random and
// countdown (placed by fair starts when asked), each player given its
// worm's place and heading and revived.
// With recorded, last_round_recording starts from the same values. The
// caller gives every worm its source afterwards. Returns false when the
// round's arena cannot be had (nothing is drawn then).
bool round_run_begin(RoundRun &run, PlayerList &roster, const GameSettings &settings,
                     uint32_t random, int32_t countdown, bool recorded, bool scored,
                     bool fair_starts = false);
// The place of the first living worm whose source cannot answer for the
// next step yet; -1 when every one can.
int round_run_waiting_for(const RoundRun &run);
// One step: the joysticks polled and the key taps taken, a command from
// every living worm's source (recorded when run.recorded), the round
// advanced, the step drawn and its sounds played (with run.sounded), and with run.scored a
// loss for each crash and a win at the end. The players follow their
// worms. Returns the worms that crashed in the step.
int round_run_step(RoundRun &run);
// Takes worm (alive) out of the round before the next step: it crashes
// there, outside the round's rules (its machine was dropped), and with
// run.recorded the drop is recorded (record_drop). Nothing is drawn.
void round_run_drop(RoundRun &run, int worm);
// The winner's player, null while two or more live or after a tie.
Player *round_run_winner(const RoundRun &run);
