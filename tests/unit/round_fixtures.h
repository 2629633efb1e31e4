// The rounds kept in tests/rounds: how each was made, and what playing it
// again must give. tools/record_rounds makes the files from this table;
// test_checked_in_rounds plays them and compares.
#pragma once
#include <cstdint>

#include "game/arena.h"
#include "game/player.h"

struct RoundFixture {
    const char *name;      // tests/rounds/<name>.replay
    int people;            // players steered by a seeded script of turns
    ControlMethod computer; // the control of the computer players (0: none)
    int computers;
    int32_t mortar_fire;
    int32_t width;
    int32_t height;
    int32_t seed;           // the random source's seed before placement
    uint32_t steps;         // what playing it gives: the steps,
    int winner;             // the winner's place, -1 for a tie
    uint64_t arena_hash;    // and the final arena's hash (Arena::hash)
    uint64_t lit_hash;      // FNV-1a of the lit map, one byte 0/1 a pixel
                            // row by row: as the screen of the version
                            // before the arena showed it
};

// The lit_hash of an arena.
inline uint64_t lit_map_hash(const Arena &arena)
{
    uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < arena.height(); ++y) {
        for (int x = 0; x < arena.width(); ++x) {
            h ^= arena.lit(x, y) ? 1u : 0u;
            h *= 1099511628211ull;
        }
    }
    return h;
}

// clang-format off
//                            name          people computer               n  mortar   w    h    seed  steps  winner  arena hash              lit hash
const RoundFixture ROUND_FIXTURES[] = {
    {"two_people",             2, 0,                      0, 0,     320, 240,  11,   177,   0,  0x09a29a365f53fcf5ull, 0x66fcc26d3cb419baull},
    {"eight_with_mortar",      8, 0,                      0, 1,     400, 300,  23,   248,   7,  0x24c6e67d26450cc9ull, 0x9506a4c790bf31e7ull},
    {"tie",                    2, 0,                      0, 0,     200, 150, 149,    67,  -1,  0x24da019ebcae4593ull, 0x50348db67e7b8bbdull},
    {"computers",              1, CONTROL_COMPUTER_HARD,  2, 1,     400, 300,  47, 26949,   1,  0x3b4cccec2da88799ull, 0xf4f4601323094baaull},
};
// clang-format on
