// How often one address may ask a coordinator something: look-ups of codes
// (and the punches, relays and list pages asked by code) and new
// registrations, each counted in windows of COORD_LIMIT_WINDOW_MS that
// begin for every address at once. So no one address can walk the code
// space, or fill it, faster than the counts allow. The table of addresses
// is bounded: once it holds COORD_LIMIT_SOURCES_MAX in one window, an
// address not in it is refused until the window ends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

constexpr uint32_t COORD_LIMIT_WINDOW_MS = 10000;
constexpr uint32_t COORD_LOOKUPS_PER_WINDOW = 20;
constexpr uint32_t COORD_REGISTERS_PER_WINDOW = 5;
constexpr size_t COORD_LIMIT_SOURCES_MAX = 262144;

enum CoordLimitKind { COORD_LIMIT_LOOKUP, COORD_LIMIT_REGISTER, COORD_LIMIT_KINDS };

class CoordLimit {
public:
    // True when ipv4 may ask one more of kind at now_ms (and counts it).
    bool take(uint32_t ipv4, CoordLimitKind kind, uint32_t now_ms);

private:
    struct Counts {
        uint32_t of[COORD_LIMIT_KINDS];
    };
    bool begun_ = false;
    uint32_t window_ms_ = 0; // when the window began
    std::unordered_map<uint32_t, Counts> sources_;
};
