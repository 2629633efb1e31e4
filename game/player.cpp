#include "game/player.h"

#include <allegro.h>

#include <cstring>

#include "persist/settings.h"
#include "shell/random.h"

static const char *const DEFAULT_NAME = "Player";
static constexpr int32_t START_X = 5;
static constexpr int32_t START_Y = 5;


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
    x = START_X;
    y = START_Y;
    heading = DIR_RIGHT;
}

Player::Player(const Player &other)
    : x(other.x), y(other.y), heading(other.heading), colour(other.colour),
      key_up(other.key_up), key_left(other.key_left),
      key_right(other.key_right), key_down(other.key_down),
      control(other.control), dead(other.dead), active(other.active),
      turn_sound(other.turn_sound), wins(other.wins), losses(other.losses),
      name(copy_text(other.name))
{
}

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

bool Player::write_record(FILE *out) const
{
    size_t length = std::strlen(name);
    unsigned char head[4];
    put_le32(head, static_cast<int32_t>(length));
    unsigned char tail[PLAYER_RECORD_FIXED_BYTES - 4];
    const int32_t before_active[] = {colour, turn_sound, control, key_up,
                                     key_left, key_right, key_down};
    unsigned char *at = tail;
    for (int32_t value : before_active) {
        put_le32(at, value);
        at += 4;
    }
    *at++ = active;
    put_le32(at, wins);
    put_le32(at + 4, losses);
    fwrite(head, 1, sizeof head, out);
    fwrite(name, 1, length, out);
    fwrite(tail, 1, sizeof tail, out);
    return !ferror(out);
}

size_t Player::read_record(const unsigned char *data, size_t size)
{
    if (size < PLAYER_RECORD_FIXED_BYTES)
        return 0;
    int32_t length = get_le32(data);
    // Compared without adding to length, so no huge value can wrap around.
    if (length < 0 || static_cast<size_t>(length) > size - PLAYER_RECORD_FIXED_BYTES)
        return 0;

    const unsigned char *at = data + 4;
    char *new_name = new char[length + 1];
    std::memcpy(new_name, at, length);
    new_name[length] = '\0';
    delete[] name;
    name = new_name;
    at += length;

    int32_t *const before_active[] = {&colour, &turn_sound, &control, &key_up,
                                      &key_left, &key_right, &key_down};
    for (int32_t *field : before_active) {
        *field = get_le32(at);
        at += 4;
    }
    active = *at++;
    wins = get_le32(at);
    losses = get_le32(at + 4);

    dead = 0;
    set_position(START_X, START_Y, DIR_RIGHT);
    return PLAYER_RECORD_FIXED_BYTES + length;
}
