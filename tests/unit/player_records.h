// Builds config.dat player records and headers byte by byte, independently
// of the code under test, for the player and settings file tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

inline void append_le32(Bytes &out, int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

struct RecordFields {
    std::string name = "Player";
    int32_t colour = 0;
    int32_t turn_sound = 0;
    int32_t control = 0;
    int32_t up = 84, left = 82, right = 83, down = 85;
    unsigned char active = 1;
    int32_t wins = 0;
    int32_t losses = 0;
};

inline Bytes record_bytes(const RecordFields &f)
{
    Bytes out;
    append_le32(out, static_cast<int32_t>(f.name.size()));
    out.insert(out.end(), f.name.begin(), f.name.end());
    for (int32_t v : {f.colour, f.turn_sound, f.control, f.up, f.left, f.right, f.down})
        append_le32(out, v);
    out.push_back(f.active);
    append_le32(out, f.wins);
    append_le32(out, f.losses);
    return out;
}

// The five settings and a player count.
inline Bytes header_bytes(const std::vector<int32_t> &settings, int32_t count)
{
    Bytes out;
    for (int32_t v : settings)
        append_le32(out, v);
    append_le32(out, count);
    return out;
}

inline void append(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}
