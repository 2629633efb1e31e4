// Asks the home router to forward the game's UDP port to this machine, so
// that machines on the internet reach a host behind it: UPnP-IGD
// (miniupnpc) and NAT-PMP (libnatpmp) at once, each on a thread of its
// own, the same port outside as inside. The first way that maps the port
// is used (a NAT-PMP router answers while UPnP's search still waits out
// its discover_ms); the other asks for nothing more, and a mapping it made
// all the same is removed at once. Every wait is bounded, so that a router
// that never answers holds nothing up: the game's loop looks at result()
// whenever it likes. While the PortMap lives, the mapping's lease is
// renewed at half its lifetime; stop() or the destructor removes it,
// waiting at most PortMapLimits::stop_ms for the router (a thread still
// talking to a dead router then ends by itself).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

enum PortMapState {
    PORT_MAP_IDLE = 0, // not started, or stopped
    PORT_MAP_ASKING,   // the thread is looking for a router
    PORT_MAP_MAPPED,   // the router forwards the port: the address below
    PORT_MAP_FAILED,   // no router would: reason says why
};

enum PortMapVia { PORT_MAP_VIA_NONE = 0, PORT_MAP_VIA_UPNP, PORT_MAP_VIA_NATPMP };

struct PortMapResult {
    PortMapState state = PORT_MAP_IDLE;
    PortMapVia via = PORT_MAP_VIA_NONE;
    std::string public_address; // "A.B.C.D", the router's side to the internet
    uint16_t public_port = 0;
    uint32_t lease_s = 0;  // the lifetime the router granted, renewed at half
    uint32_t renewals = 0; // leases renewed so far
    std::string reason;    // PORT_MAP_FAILED: "No router answers UPnP or NAT-PMP", ...
};

struct PortMapLimits {
    bool upnp = true;
    bool natpmp = true;
    int discover_ms = 2000;  // UPnP's search for a gateway on the local network
    int natpmp_ms = 2000;    // each NAT-PMP answer
    uint32_t lease_s = 3600; // asked of the router; 0 is refused by NAT-PMP
    int stop_ms = 2000;      // the longest stop() waits for the removal
};

struct PortMapWork;

class PortMap {
public:
    PortMap();
    ~PortMap();
    PortMap(const PortMap &) = delete;
    PortMap &operator=(const PortMap &) = delete;

    // Starts asking for UDP port (the same number outside). False when it
    // asks or holds a mapping already.
    bool start(uint16_t port, const PortMapLimits &limits = PortMapLimits());
    // What the thread has learnt so far (a copy).
    PortMapResult result() const;
    // Removes the mapping (if any) and ends the thread; the result is
    // PORT_MAP_IDLE after it. True when the router was told in time.
    bool stop();

private:
    std::shared_ptr<PortMapWork> work_; // shared with the thread
};

const char *port_map_via_name(PortMapVia via); // "UPnP", "NAT-PMP", ""
