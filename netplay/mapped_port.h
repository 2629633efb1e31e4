// The host's port as its router maps it for the internet (UPnP-IGD or
// NAT-PMP), for the coordinator to hand joiners as the "Mapped" path.
#pragma once
#include <cstdint>

#include "coord/coord_wire.h"

// The public address and port the host's router forwards to the game's
// UDP port game_port, or none (all zeros) when no mapping is held. Asked
// again at each registration, so a mapping made later is told then.
CoordAddress netplay_mapped_address(uint16_t game_port);
