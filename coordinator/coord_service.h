// A coordinator's answers, apart from its sockets and its clock: each
// datagram that comes in, with the address it came from, becomes the
// datagrams to send. Registrations, codes and the public list are in a
// store (coordinator/coord_store.h); look-ups and new registrations are
// limited per address (coordinator/coord_limit.h); the relay's pairs are
// opened here and passed by coordinator/coord_relay.h. The address a host
// or joiner is known by is always the one its datagram came from, never
// one it names.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "coord/coord_wire.h"
#include "coordinator/coord_limit.h"
#include "coordinator/coord_relay.h"
#include "coordinator/coord_store.h"

// A datagram to send: from the coordinator's port (socket -1) or from the
// port of relay pair `socket`.
struct CoordOut {
    int socket;
    CoordAddress to;
    std::vector<uint8_t> bytes;
};

struct CoordServiceCounts {
    uint64_t registered = 0; // new codes given
    uint64_t refreshed = 0;
    uint64_t lookups = 0;    // look-ups, punches, relays and list pages asked
    uint64_t slowed = 0;     // refused for the limit
    uint64_t unknown = 0;    // datagrams that are no coordinator packet for us
};

class CoordService {
public:
    // id names this coordinator among those on one store; draw gives
    // 64-bit random numbers (tokens, codes and tickets: the program's
    // comes from the system's source); relay may be null (no relay runs).
    // relay_ports[i] is pair i's port, relay_ipv4 the address the ends
    // reach it at (0: the coordinator's own, as each end knows it).
    CoordService(CoordStore &store, CoordRelay *relay, std::vector<uint16_t> relay_ports,
                 uint32_t relay_ipv4, uint64_t id, std::function<uint64_t()> draw);

    void handle(const CoordAddress &from, const uint8_t *data, size_t size, uint32_t now_ms,
                std::vector<CoordOut> &out);
    // A datagram that came to relay pair's port.
    void handle_relay(int pair, const CoordAddress &from, const uint8_t *data, size_t size,
                      uint32_t now_ms, std::vector<CoordOut> &out);
    // What other coordinators asked this one to send, and the relay's
    // idle pairs closed.
    void pass(uint32_t now_ms, std::vector<CoordOut> &out);
    const CoordServiceCounts &counts() const { return counts_; }

private:
    void registration(const CoordAddress &from, const CoordRegister &reg, uint32_t now_ms,
                      std::vector<CoordOut> &out);
    // Sends packet to the host of entry: from here, or through its home.
    void to_host(const CoordEntry &entry, const CoordPacket &packet, std::vector<CoordOut> &out);
    void relay_pair(const CoordAddress &from, const CoordAsk &ask, const CoordEntry &entry,
                    uint32_t now_ms, std::vector<CoordOut> &out);
    uint64_t nonzero_draw();

    CoordStore &store_;
    CoordRelay *relay_;
    std::vector<uint16_t> relay_ports_;
    uint32_t relay_ipv4_;
    uint64_t id_;
    std::function<uint64_t()> draw_;
    CoordLimit limit_;
    CoordServiceCounts counts_;
};
