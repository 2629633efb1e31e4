// The worm half of Player: commands from keys or a joystick and how they
// turn the worm, the one-pixel move with its collision test against the
// screen, and the head pixel.
#include "game/player.h"

#include <cstdint>

#include <allegro.h>

#include "shell/sound_bank.h"

namespace {

// The controls are looked at in this order; only the first one down counts.
const int32_t STEER_ORDER[4] = {DIR_UP, DIR_DOWN, DIR_RIGHT, DIR_LEFT};

// A scancode from a damaged settings file may lie outside key[]; such a key
// simply never reads as pressed.
bool scancode_down(int32_t scancode)
{
    return scancode >= 0 && scancode < KEY_MAX && key[scancode] != 0;
}

bool is_vertical(int32_t direction)
{
    return direction == DIR_UP || direction == DIR_DOWN;
}

bool is_horizontal(int32_t direction)
{
    return direction == DIR_LEFT || direction == DIR_RIGHT;
}

// Turning along the current line would either repeat the heading or run
// straight back onto the worm's own trail.
bool along_line(int32_t direction, int32_t heading)
{
    return (is_vertical(direction) && is_vertical(heading)) ||
           (is_horizontal(direction) && is_horizontal(heading));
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

void Player::apply_command(SteerCommand command)
{
    const int direction = steer_direction(command);
    if (direction < 0 || along_line(direction, heading))
        return;
    heading = direction;
    play_cue(static_cast<SoundCue>(turn_sound));
}

void Player::steer()
{
    apply_command(read_controls());
}

bool Player::move_and_collide()
{
    switch (heading) {
    case DIR_LEFT:
        --x;
        break;
    case DIR_UP:
        --y;
        break;
    case DIR_RIGHT:
        ++x;
        break;
    case DIR_DOWN:
        ++y;
        break;
    default:
        break;
    }
    // The screen itself is the arena: any lit pixel is an obstacle. Its own
    // size is used because SCREEN_W and SCREEN_H are 0 without a driver.
    acquire_screen();
    const bool crashed =
        x < 0 || x >= screen->w || y < 0 || y >= screen->h || getpixel(screen, x, y) != 0;
    release_screen();
    dead = crashed ? 1 : 0;
    // A count at the 32-bit limit (only a damaged file holds one) stays there.
    if (crashed && losses < INT32_MAX)
        ++losses;
    return crashed;
}

void Player::draw()
{
    acquire_screen();
    putpixel(screen, x, y, colour);
    release_screen();
}
