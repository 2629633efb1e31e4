// What a round needs to be played again exactly: the settings in force, the
// random source and the mortar countdown at its start (before placement),
// the players in roster order, and each worm's steering commands, stored
// only where they change.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/settings.h"
#include "game/steering.h"

struct RecordedPlayer {
    std::string name;
    int32_t colour;
    int32_t turn_sound;
    int32_t control;
};

// From step on (0 is the round's first step) worm's command is command,
// until the next entry for the same worm. Entries are in step order, and in
// roster order within a step.
struct RecordedCommand {
    uint32_t step;
    uint16_t worm;
    SteerCommand command;
};

// From step on, worm is out of the round: its machine was dropped from a
// round across machines, and the worm crashes before step runs (a step at
// most the round's steps). In step order, then worm order; a worm at most
// once.
struct RecordedDrop {
    uint32_t step;
    uint16_t worm;
};

struct RoundRecording {
    GameSettings settings;
    uint32_t random_state;    // random_state before placement
    int32_t mortar_countdown; // mortar_countdown before placement
    std::vector<RecordedPlayer> players;
    std::vector<RecordedCommand> commands;
    uint32_t steps;                       // loop passes the round ran before it ended or was left
    bool fair_starts = false;             // placed by fair starts (game/fair_start.h)
    std::vector<RecordedDrop> drops = {}; // worms dropped, in a round across machines
    bool across_machines = false;         // played over the network
};

class PlayerList;

// In a recorder's step: a worm that was not asked for a command this step
// (it has crashed); its last command stays as it was.
constexpr SteerCommand STEER_NOT_ASKED = static_cast<SteerCommand>(STEER_COMMAND_END);

// Makes the recording of one round as it is played: begun before
// placement, then each step's commands and drops added. A value: each
// round played keeps its own.
class RoundRecorder {
public:
    // Starts afresh: the round's settings, random source and mortar
    // countdown before placement, whether it places by fair starts, the
    // roster's players in order, no commands, no steps. Every worm's
    // command counts as STEER_NONE until its first entry.
    void begin(PlayerList &roster, const GameSettings &settings, uint32_t random,
               int32_t mortar_countdown, bool fair_starts = false);
    // Notes the commands of the current step (recording().steps), one for
    // each worm in roster order (at most 65536 are kept), each stored only
    // where it differs from that worm's last command; then ends the step:
    // steps goes up by one. One call a step, so that a step without changes
    // costs a single pass over count bytes.
    void step(const SteerCommand *commands, int count);
    // Notes that worm is dropped before the current step (recording().steps)
    // runs. Worms must be noted in step order and worm order, each at most
    // once.
    void drop(int worm);
    const RoundRecording &recording() const { return recording_; }
    RoundRecording &recording() { return recording_; }

private:
    RoundRecording recording_ = {};
    // Each worm's last command, by place in roster order (STEER_NOT_ASKED
    // once it has crashed).
    std::vector<SteerCommand> last_;
};

// Reads a recording's commands back in step order, for a command source
// that plays a round again. The recording must outlive the reader.
class RecordedCommands {
public:
    explicit RecordedCommands(const RoundRecording &recording);
    // The command worm was given at step: the recording's last entry for the
    // worm at or before step, STEER_NONE before its first. Steps must be
    // asked for in an order that never goes back; an earlier step than one
    // asked before gives the answer for the later one.
    SteerCommand at(int worm, uint32_t step);

private:
    const RoundRecording &recording_;
    size_t next_;
    std::vector<SteerCommand> current_;
};
