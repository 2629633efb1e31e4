// How often one address may ask a coordinator something: look-ups of codes
// (and the punches, relays and list pages asked by code) and new
// registrations, each a count in a window of COORD_LIMIT_WINDOW_MS. So no
// one address can walk the code space, or fill it, faster than the counts
// allow. The table of addresses is bounded; when it is full of addresses
// still counting, a new one is refused until some window closes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>

constexpr uint32_t COORD_LIMIT_WINDOW_MS = 10000;
constexpr uint32_t COORD_LOOKUPS_PER_WINDOW = 20;
constexpr uint32_t COORD_REGISTERS_PER_WINDOW = 5;
constexpr size_t COORD_LIMIT_SOURCES_MAX = 65536;

enum CoordLimitKind { COORD_LIMIT_LOOKUP, COORD_LIMIT_REGISTER, COORD_LIMIT_KINDS };

class CoordLimit {
public:
    // True when ipv4 may ask one more of kind at now_ms (and counts it).
    bool take(uint32_t ipv4, CoordLimitKind kind, uint32_t now_ms);

private:
    struct Window {
        uint32_t since_ms;
        uint32_t counts[COORD_LIMIT_KINDS];
    };
    void sweep(uint32_t now_ms);
    std::unordered_map<uint32_t, Window> sources_;
};
