// The byte codec of the settings file and the size of a player's record.
// Every number in the file is a 32-bit signed value, least significant byte
// first, whatever the host's own order.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes of a player's record besides its name: the name length, seven
// numbers, the active byte, wins and losses.
constexpr size_t PLAYER_RECORD_FIXED_BYTES = 41;

// put_le32 fills four bytes at to; get_le32 reads four at from.
void put_le32(unsigned char *to, int32_t value);
int32_t get_le32(const unsigned char *from);
