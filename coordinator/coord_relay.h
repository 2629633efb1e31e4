// The relay's rule, apart from its sockets: a fixed number of pairs, each
// heard on a port of its own. The coordinator opens a pair for a host and
// a joiner and gives both its ticket; each end binds its side by sending
// COORD_RELAY_BIND with the ticket from the address it plays on (again,
// until answered). Once both sides are bound both ends are told
// COORD_RELAY_BOUND at once (and an end that binds again is told again), so
// that the first datagram after it passes. From then on a datagram from one bound end goes to the other as it came, and
// nothing from any third address goes anywhere: a side once bound cannot
// be taken over, and the relay never answers a stranger. Each pair may pass
// at most its bytes a second (both ways together); a pair that passes
// nothing for COORD_RELAY_IDLE_MS is closed. Time is the caller's.
#pragma once
#include <cstdint>
#include <vector>

#include "coord/coord_wire.h"

constexpr uint32_t COORD_RELAY_IDLE_MS = 30000;
constexpr uint32_t COORD_RELAY_BYTES_PER_SECOND = 256 * 1024;

struct CoordRelayCounts {
    uint64_t passed = 0;   // datagrams sent on to the other end
    uint64_t over = 0;     // left out: the pair's bytes a second were spent
    uint64_t strangers = 0; // from no bound end, or a bind that did not fit
};

class CoordRelay {
public:
    CoordRelay(size_t pairs, uint32_t bytes_per_second);
    // A free pair for ticket; -1 when every pair is in use.
    int open(uint64_t ticket, uint32_t now_ms);
    // What the relay sends from a pair's port: bytes to an address.
    struct Send {
        CoordAddress to;
        std::vector<uint8_t> bytes;
    };
    // A datagram that came to pair's port from `from`; what to send is
    // added to out: the datagram itself to the other end, or
    // COORD_RELAY_BOUND to both ends once both are bound.
    void take(int pair, const CoordAddress &from, const uint8_t *data, size_t size,
              uint32_t now_ms, std::vector<Send> &out);
    // Closes the pairs that passed nothing for COORD_RELAY_IDLE_MS.
    void lapse(uint32_t now_ms);
    size_t pairs() const { return pairs_.size(); }
    size_t in_use() const;
    const CoordRelayCounts &counts() const { return counts_; }

private:
    struct Pair {
        bool open = false;
        uint64_t ticket = 0;
        CoordAddress ends[2];
        bool bound[2] = {false, false};
        uint32_t heard_ms = 0;
        uint32_t second_ms = 0; // the start of the second being counted
        uint32_t bytes = 0;     // passed in it
    };
    bool bind(Pair &pair, const CoordAddress &from, const uint8_t *data, size_t size,
              std::vector<Send> &out);
    std::vector<Pair> pairs_;
    uint32_t bytes_per_second_;
    CoordRelayCounts counts_;
};
