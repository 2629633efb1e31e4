// The games on the local network as the Network dialog lists them: where
// the LAN query goes, one row of text for each game found, and the name a
// host's game takes. The queries and answers themselves are NetDiscovery's
// (net/transport.h); this is their policy and their words.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/transport.h"

class PlayerList;

// The port every host answers the LAN query on: NET_QUERY_PORT, or the
// port in COILRUNNER_QUERY_PORT when that holds one (the tests keep their
// hosts apart with it).
uint16_t lan_query_port();

// Where one round of the query goes: the broadcast address of every
// interface with one and loopback's, on port; or the ADDRESS[:PORT] in
// COILRUNNER_LAN_QUERY alone when that is set.
struct LanTarget {
    std::string address;
    uint16_t port;
};
std::vector<LanTarget> lan_query_targets(uint16_t port);

// Sends one query to every target, stamped with now_ms.
void lan_query_all(NetDiscovery &discovery, const std::vector<LanTarget> &targets, uint32_t now_ms);

// A game's row: "Cyd's game  2/8 in  3 ms  playing  10.99.0.1:7310", the
// name cut to 16 columns, machines in and the most it takes, the ping, "playing"
// while a round is in play ("waiting" else), the address to join, and
// "version V" at the end when the host's version (or protocol) is not
// own_version's (or this build's).
std::string lan_row_text(const NetDiscovery::Found &found, const std::string &own_version);

// A host's game's name when none is given: "NAME's game" for the first of
// own's players ("Coilrunner" without one), cut to NET_NAME_MAX bytes at a
// whole character.
std::string lan_default_game_name(const PlayerList &own);
