// One well-formed coordinator packet of every kind, for the tests of its
// reader and the seeds of its fuzzer.
#pragma once
#include <cstring>
#include <vector>

#include "coord/coord_wire.h"

// Builds fixed sample packets from shared address and game helpers, so every call yields the same
// values in the same order. The list builder fills one packet object again and again and appends a
// copy after each change of kind.
inline CoordAddress coord_test_address(uint8_t last, uint16_t port)
{
    CoordAddress a;
    const uint8_t bytes[4] = {127, 0, 0, last};
    // Copying bytes rather than assigning a number keeps 127 first in memory on any byte order;
    // last = 9 gives 127.0.0.9.
    std::memcpy(&a.ipv4, bytes, 4);
    a.port = port;
    return a;
}

inline CoordGameInfo coord_test_game()
{
    CoordGameInfo g;
    g.name = "Ann's game";
    g.version = "1.0";
    g.players = 3;
    g.capacity = 8;
    g.in_play = true;
    g.is_public = true;
    g.relay_allowed = false;
    return g;
}

inline std::vector<CoordPacket> coord_test_packets()
{
    std::vector<CoordPacket> all;
    // Reused throughout, so later copies still carry members set for earlier kinds; only those
    // belonging to kind matter.
    CoordPacket p;
    p.kind = COORD_REGISTER;
    p.reg = {0x1122334455667788ull, coord_test_game(), coord_test_address(9, 40000)};
    all.push_back(p);
    p.kind = COORD_REGISTERED;
    p.registered = {"ABC2345", 0x8877665544332211ull, coord_test_address(2, 7310)};
    all.push_back(p);
    p.kind = COORD_UNREGISTER;
    p.unregister = {"ABC2345", 77};
    all.push_back(p);
    // These three kinds share the ask member, so one body serves them all.
    for (CoordKind kind : {COORD_LOOKUP, COORD_PUNCH_ASK, COORD_RELAY_ASK}) {
        p.kind = kind;
        p.ask = {"XYZ98765", 0xdeadbeef};
        all.push_back(p);
    }
    p.kind = COORD_FOUND;
    p.found = {5, "ABC2345", coord_test_address(2, 7310), CoordAddress(),
               coord_test_address(3, 5000), coord_test_game()};
    all.push_back(p);
    p.kind = COORD_REFUSED;
    // Six characters here, against seven and eight in other packets, varies the code's length.
    p.refused = {5, COORD_WHY_NO_GAME, "ABC234"};
    all.push_back(p);
    p.kind = COORD_PUNCH;
    p.punch = {"ABC2345", coord_test_address(3, 5000)};
    all.push_back(p);
    p.kind = COORD_HOLE;
    p.hole = {"ABC2345"};
    all.push_back(p);
    p.kind = COORD_RELAY_OFFER;
    p.offer = {5, "ABC2345", coord_test_address(1, 7321), 0x0102030405060708ull, 1,
               coord_test_address(2, 7310)};
    all.push_back(p);
    for (CoordKind kind : {COORD_RELAY_BIND, COORD_RELAY_BOUND}) {
        p.kind = kind;
        p.bind = {0x0102030405060708ull, 0};
        all.push_back(p);
    }
    p.kind = COORD_LIST_ASK;
    p.list_ask = {16};
    all.push_back(p);
    p.kind = COORD_LIST;
    // A partial page: offset 16 plus two entries reaches 18 of 20, and the offset matches the
    // list_ask above.
    p.list.total = 20;
    p.list.offset = 16;
    p.list.entries = {{"ABC2345", coord_test_game()}, {"QRS6789", coord_test_game()}};
    all.push_back(p);
    return all;
}
