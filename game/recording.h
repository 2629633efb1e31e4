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

struct RoundRecording {
    GameSettings settings;
    uint32_t random_state;    // random_state before placement
    int32_t mortar_countdown; // mortar_countdown before placement
    std::vector<RecordedPlayer> players;
    std::vector<RecordedCommand> commands;
    uint32_t steps; // loop passes the round ran before it ended or was left
};
