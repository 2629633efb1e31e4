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

// The direction (a Direction of game/player.h) a turning command asks for;
// -1 for STEER_NONE and for any value at or above STEER_COMMAND_END.
int steer_direction(SteerCommand command);
// The command that asks for direction (DIR_LEFT..DIR_DOWN); STEER_NONE for
// anything else.
SteerCommand steer_command_for(int direction);

// Key taps: a key pressed and released between two steps would be missed by
// key[] alone, which is read once a step. While installed, Allegro's
// keyboard_lowlevel_callback notes every press; take_key_taps moves the
// presses noted since its last call into the step's view, where key_tapped
// reads them. A key held at the step reads down through key[] as before.

// Puts the note-taker into keyboard_lowlevel_callback, keeping what was
// there to put back, and forgets any notes.
void install_key_taps();
// Puts the earlier keyboard_lowlevel_callback back.
void remove_key_taps();
// Ends the view of the last step: the presses noted since the last call
// become the view, and the notes start empty. Called once a step, before
// the commands are read.
void take_key_taps();
// Forgets every tap noted so far and empties the view (take_key_taps
// twice).
void forget_key_taps();
// The number of presses noted since the taps were installed (it wraps): a
// wait that should end for a key ends when it differs from the number at
// the wait's start.
unsigned key_presses_noted();
// True when scancode was pressed in the time the current view covers.
// Scancodes outside 0..KEY_MAX-1 are never tapped.
bool key_tapped(int scancode);
