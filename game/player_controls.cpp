// The controls half of Player: the command a person's keys or joystick give.
#include "game/player.h"

#include <cstdint>

#include <allegro.h>


namespace {

// The controls are looked at in this order; only the first one down counts.
const int32_t STEER_ORDER[4] = {DIR_UP, DIR_DOWN, DIR_RIGHT, DIR_LEFT};

// A scancode from a damaged settings file may lie outside key[]; such a key
// simply never reads as pressed.
bool scancode_down(int32_t scancode)
{
    return scancode >= 0 && scancode < KEY_MAX && key[scancode] != 0;
}

// The digital flag of the first stick that stands for direction.
bool stick_down(const JOYSTICK_INFO &pad, int32_t direction)
{
    const JOYSTICK_STICK_INFO &stick = pad.stick[0];
    switch (direction) {
    case DIR_UP:
        return stick.axis[1].d1 != 0;
    case DIR_DOWN:
        return stick.axis[1].d2 != 0;
    case DIR_RIGHT:
        return stick.axis[0].d2 != 0;
    case DIR_LEFT:
        return stick.axis[0].d1 != 0;
    }
    return false;
}

} // namespace

SteerCommand Player::read_controls() const
{
    const JOYSTICK_INFO *pad = nullptr;
    if (control != CONTROL_KEYBOARD) {
        // A joystick that is not there (unplugged, or a control number from
        // a damaged file) leaves the worm going straight; so does a control
        // that no person holds.
        if (control < 1 || control > CONTROL_LAST_JOYSTICK || control > num_joysticks)
            return STEER_NONE;
        pad = &joy[control - 1];
    }
    // Indexed by Direction.
    const int32_t scancodes[4] = {key_left, key_up, key_right, key_down};
    for (int32_t direction : STEER_ORDER) {
        const int32_t scancode = scancodes[direction];
        const bool down =
            pad ? stick_down(*pad, direction) : scancode_down(scancode) || key_tapped(scancode);
        if (down)
            return steer_command_for(direction);
    }
    return STEER_NONE;
}

