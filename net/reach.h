// How a joiner reaches its host across the internet, as the lobby names it:
// the path a link took and the host's address as the internet sees it. A
// value, filled in by whoever learns it (the router's port mapping, the
// coordinator's answers) and shown by the lobby; nothing here talks to the
// network.
#pragma once
#include <cstdint>
#include <string>

#include "net/wire.h" // NetPath

struct NetReach {
    NetPath path = NET_PATH_NONE;
    // "A.B.C.D:PORT" as the internet reaches the host; may be empty.
    std::string public_address;
};

// "Direct", "Mapped", "Punched", "Relayed"; "" for NET_PATH_NONE.
const char *net_path_name(NetPath path);
// The lobby's line: "Mapped 203.0.113.7:7310", the path's name alone
// without an address, "" while unknown.
std::string net_reach_text(const NetReach &reach);
