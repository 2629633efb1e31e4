// The player's record in the settings file: its bytes are written and read
// here, with the rest of the file format, and nowhere in the game itself.
#include <cstring>

#include "game/player.h"
#include "persist/record.h"

bool Player::write_record(FILE *out) const
{
    size_t length = std::strlen(name);
    unsigned char head[4];
    put_le32(head, static_cast<int32_t>(length));
    unsigned char tail[PLAYER_RECORD_FIXED_BYTES - 4];
    const int32_t before_active[] = {colour,   turn_sound, control, key_up,
                                     key_left, key_right,  key_down};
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

    int32_t *const before_active[] = {&colour,   &turn_sound, &control, &key_up,
                                      &key_left, &key_right,  &key_down};
    for (int32_t *field : before_active) {
        *field = get_le32(at);
        at += 4;
    }
    active = *at++;
    wins = get_le32(at);
    losses = get_le32(at + 4);

    dead = 0;
    set_position(PLAYER_START_X, PLAYER_START_Y, DIR_RIGHT);
    return PLAYER_RECORD_FIXED_BYTES + length;
}
