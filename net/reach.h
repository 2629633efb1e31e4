// How a joiner reaches its host across the internet, as the lobby names it:
// the path a link took and the host's address as the internet sees it. A
// value, filled in by whoever learns it (the router's port mapping, the
// coordinator's answers) and shown by the lobby; nothing here talks to the
// network.
#pragma once
#include <cstdint>
#include <string>

// In the order a joiner tries them, numbered as the lobby's paths.
enum ReachPath : uint8_t {
    REACH_NONE = 0, // nothing learnt yet: the lobby shows no path
    REACH_DIRECT,   // the host's own address answers
    REACH_MAPPED,   // the host's router forwards the port it asked for
    REACH_PUNCHED,  // both ends punched through their routers
    REACH_RELAYED,  // through a relay
};

struct NetReach {
    ReachPath path = REACH_NONE;
    // "A.B.C.D:PORT" as the internet reaches the host; may be empty.
    std::string public_address;
};

// "Direct", "Mapped", "Punched", "Relayed"; "" for REACH_NONE.
const char *reach_path_name(ReachPath path);
// The lobby's line: "Mapped 203.0.113.7:7310", the path's name alone
// without an address, "" while none is known.
std::string net_reach_text(const NetReach &reach);
