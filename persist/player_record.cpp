// The player's record in the settings file: its bytes are written and read
// here, with the rest of the file format, and nowhere in the game itself.
#include <algorithm>
#include <cstring>
#include <string>

#include "game/player.h"
#include "persist/record.h"

// The bytes after the name: seven numbers, the active byte, wins and losses.
static constexpr size_t FIELD_BYTES = PLAYER_RECORD_FIXED_BYTES - 4;

void Player::put_fields(unsigned char *to) const
{
    const int32_t before_active[] = {colour,   turn_sound, control, key_up,
                                     key_left, key_right,  key_down};
    unsigned char *at = to;
    for (int32_t value : before_active) {
        put_le32(at, value);
        at += 4;
    }
    *at++ = active;
    put_le32(at, wins);
    put_le32(at + 4, losses);
}

void Player::take_fields(const unsigned char *from)
{
    int32_t *const before_active[] = {&colour,   &turn_sound, &control, &key_up,
                                      &key_left, &key_right,  &key_down};
    const unsigned char *at = from;
    for (int32_t *field : before_active) {
        *field = get_le32(at);
        at += 4;
    }
    active = *at++;
    wins = get_le32(at);
    losses = get_le32(at + 4);
}

bool Player::write_record(FILE *out) const
{
    size_t length = std::strlen(name);
    unsigned char head[4];
    put_le32(head, static_cast<int32_t>(length));
    unsigned char tail[FIELD_BYTES];
    put_fields(tail);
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
    take_fields(at + length);

    dead = 0;
    set_position(PLAYER_START_X, PLAYER_START_Y, DIR_RIGHT);
    return PLAYER_RECORD_FIXED_BYTES + length;
}

void Player::read_cut_record(const unsigned char *data, size_t size)
{
    dead = 0;
    set_position(PLAYER_START_X, PLAYER_START_Y, DIR_RIGHT);
    if (size < 4) {
        set_name("");
        return;
    }
    const int32_t length = get_le32(data);
    if (length < 0)
        return;
    const size_t after_length = size - 4;
    const size_t name_bytes = std::min(after_length, static_cast<size_t>(length));
    // The name ends at its first zero byte, as a complete one does.
    set_name(std::string(reinterpret_cast<const char *>(data + 4), name_bytes).c_str());
    if (after_length <= name_bytes)
        return;
    // The player's own field bytes, overwritten by as many as the file has.
    unsigned char fields[FIELD_BYTES];
    put_fields(fields);
    std::memcpy(fields, data + 4 + name_bytes, std::min(after_length - name_bytes, FIELD_BYTES));
    take_fields(fields);
}
