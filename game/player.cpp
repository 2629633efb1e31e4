/*
 * Builds, copies and frees a roster player and changes its stored fields. Each player owns its
 * name as a heap array made by copy_text, which the destructor and set_name release. Default
 * construction takes three draws from the shared random source, so creating a player shifts what
 * later draws give; copying one draws nothing.
 */
#include "game/player.h"

#include <allegro.h>

#include <cstring>

#include "shell/random.h"

static const char *const DEFAULT_NAME = "Player";
// The caller owns the result and must delete[] it; null gives a one-byte empty text, never a null
// pointer.
static char *copy_text(const char *text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    char *copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

Player::Player()
{
    name = copy_text(DEFAULT_NAME);
    // The channels are drawn blue first; the order fixes which colour a
    // given random state produces.
    int blue = random_next() % 256;
    int green = random_next() % 256;
    int red = random_next() % 256;
    // makecol packs for the colour depth in force, so that depth must be set before a player is
    // created, and get_rgb must run under the same one.
    colour = makecol(red, green, blue);
    key_up = KEY_UP;
    key_left = KEY_LEFT;
    key_right = KEY_RIGHT;
    key_down = KEY_DOWN;
    control = CONTROL_KEYBOARD;
    turn_sound = 0;
    dead = 0;
    active = 1;
    wins = 0;
    losses = 0;
    x = PLAYER_START_X;
    y = PLAYER_START_Y;
    heading = DIR_RIGHT;
}

// The name is duplicated, not shared, because both destructors will delete[] their own.
Player::Player(const Player &other)
    : x(other.x), y(other.y), heading(other.heading), colour(other.colour), key_up(other.key_up),
      key_left(other.key_left), key_right(other.key_right), key_down(other.key_down),
      control(other.control), dead(other.dead), active(other.active), turn_sound(other.turn_sound),
      wins(other.wins), losses(other.losses), name(copy_text(other.name))
{}

Player::~Player()
{
    delete[] name;
}

void Player::set_position(int32_t new_x, int32_t new_y, int32_t new_heading)
{
    x = new_x;
    y = new_y;
    heading = new_heading;
}

void Player::revive()
{
    dead = 0;
}

void Player::set_name(const char *text)
{
    // Copy first: text may be the current name itself.
    char *copy = copy_text(text);
    delete[] name;
    name = copy;
}

void Player::get_rgb(int *red, int *green, int *blue) const
{
    *red = getr(colour);
    *green = getg(colour);
    *blue = getb(colour);
}

void Player::get_keys(int *up, int *left, int *right, int *down) const
{
    *up = key_up;
    *left = key_left;
    *right = key_right;
    *down = key_down;
}

void Player::set_keys(int up, int left, int right, int down)
{
    key_up = up;
    key_left = left;
    key_right = right;
    key_down = down;
}
