/*
 * Turns 32-bit numbers into four bytes and back by shifting unsigned copies, so the host's byte
 * order plays no part.
 */
#include "persist/record.h"

void put_le32(unsigned char *to, int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        to[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int32_t get_le32(const unsigned char *from)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(from[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}
