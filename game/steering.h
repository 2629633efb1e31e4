// Steering as data: in every step each living worm is given one command,
// made by its source (the keyboard, a joystick, the computer, a recording),
// and the round engine applies it.
#pragma once
#include <cstdint>

// What a worm is told in one step: no turn, or the direction asked for.
// A command is the first control found down in the order up, down, right,
// left; a turn along the worm's current line is refused when it is applied.
enum SteerCommand : uint8_t {
    STEER_NONE = 0,
    STEER_UP = 1,
    STEER_DOWN = 2,
    STEER_LEFT = 3,
    STEER_RIGHT = 4
};

// One past the largest command; a stored byte at or above it is damaged.
constexpr int STEER_COMMAND_END = 5;
