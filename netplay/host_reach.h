// How the internet reaches this game's host, on the NetPlay: the hook every
// way of learning it calls (the router's port mapping here, a coordinator's
// answers elsewhere), and the host's router asked for its port. The lobby
// shows play.reach (net/reach.h) beside its headline.
#pragma once
#include <string>

#include "net/reach.h"
#include "netplay/net_play.h"
#include "portmap/port_map.h"

// The hook: the host is reached by path at public_address ("A.B.C.D:PORT",
// may be empty); the lobby is redrawn with it.
void netplay_note_reach(NetPlay &play, ReachPath path, const std::string &public_address);

// The host: asks its router for the port it hosts on, on the mapping's own
// thread; netplay_lobby_pass notes REACH_MAPPED once the router has
// mapped it. The mapping is removed when play ends (or at
// netplay_leave). False when play does not host or asks already.
bool netplay_map_port(NetPlay &play, const PortMapLimits &limits = PortMapLimits());
// What the router said so far (PORT_MAP_IDLE when nothing was asked).
PortMapResult netplay_port_map_result(const NetPlay &play);
// Called by the lobby's pass: a mapping just made becomes the reach.
void netplay_poll_port_map(NetPlay &play);
