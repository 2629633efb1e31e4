// One well-formed packet of every kind, for the tests of the packet reader
// and the seeds of its fuzzer.
#pragma once
#include <vector>

#include "net/wire.h"

// A player's values follow from the machine number alone: machine 0 gives 0x1234 and 0, machine 1
// gives 0x1235 and 9. Two players on one machine therefore differ only in name.
inline NetPlayer net_test_player(const char *name, uint8_t machine)
{
    return {name, 0x1234 + machine, 2, machine == 0 ? 0 : 9, machine};
}

inline NetRoundStart net_test_round_start()
{
    NetRoundStart s;
    s.round = 3;
    s.settings = {5, 800, 600, 1, 75};
    s.random_state = 0x01020304;
    s.mortar_countdown = 75;
    s.input_delay = 2;
    // Bo and Cy share machine 1, so a player's place in this list and its machine number differ
    // from Cy on. The match below has four entries too.
    s.players = {net_test_player("Ann", 0), net_test_player("Bo", 1), net_test_player("Cy", 1),
                 net_test_player("Di", 2)};
    s.options = {10, MATCH_WINS, true, true, true};
    s.match = {{1, 1, 4}, {0, 0, 2}, {2, 0, 0}, {0, 0, 1}};
    s.joined_step = 200;
    return s;
}

// One packet object is refilled and copied into the list, so later entries still carry what
// earlier kinds set. Only kind tells which member counts.
inline std::vector<NetPacket> net_test_packets()
{
    std::vector<NetPacket> all;
    NetPacket p;
    p.kind = NET_HELLO;
    p.hello = {NET_PROTOCOL_VERSION, "1.0", "replay 1", 0x1122334455667788ull,
               {net_test_player("Bo", 0), net_test_player("Cy", 0)},
               "Bo's laptop"};
    all.push_back(p);
    p.kind = NET_WELCOME;
    p.welcome_machine = 3;
    all.push_back(p);
    p.kind = NET_REFUSE;
    p.refuse_reason = "Version 0.3.0 cannot play with 0.2.0";
    all.push_back(p);
    p.kind = NET_LOBBY;
    p.lobby = {{5, 800, 600, 1, 75}, 2,
               {{0, 0, 0, {net_test_player("Ann", 0)}, "Ann", true},
                {1, 40, 10, {net_test_player("Bo", 1), net_test_player("Cy", 1)}, "Bo's", false,
                 NET_PATH_PUNCHED},
                {2, 80, 30, {}, "Watcher", true, NET_PATH_RELAYED}}};
    // This and the lines after it must follow the assignment of the whole lobby, which would
    // overwrite them.
    p.lobby.options = {5, MATCH_POINTS, false, true};
    p.lobby.open = true;
    p.lobby.server = true;
    p.lobby.countdown_ms = 4321;
    // Cy's colour was too close to Ann's: gold (the table's first) instead.
    p.lobby.colour_notes = {{1, 1, 0, 0, 0}};
    all.push_back(p);
    p.kind = NET_ROUND_START;
    p.round_start = net_test_round_start();
    all.push_back(p);
    p.kind = NET_COMMANDS;
    // Each command's step lies within its group's two bounds: 10 and 12 in 10 to 14, 9 and 11 in 9
    // to 12.
    p.commands = {3,
                  {{0, 10, 14, {{10, 0, STEER_NONE}, {12, 0, STEER_UP}}},
                   {1, 9, 12, {{9, 1, STEER_LEFT}, {9, 2, STEER_NONE}, {11, 1, STEER_DOWN},
                               {11, 2, STEER_RIGHT}}}}};
    all.push_back(p);
    p.kind = NET_ACK;
    p.ack = {3, 0x102, 5, {{0, 14}, {2, 7}}};
    all.push_back(p);
    p.kind = NET_CHECK;
    p.check = {3, 64, 0xfedcba9876543210ull, 4096, {1, 2, 3, 0, 255}};
    all.push_back(p);
    p.kind = NET_DROP;
    p.drop = {3, 2, 1500};
    all.push_back(p);
    p.kind = NET_LEAVE;
    p.leave = {NET_LEAVE_DISAGREE, 96};
    all.push_back(p);
    p.kind = NET_QUERY;
    p.query_protocol = NET_PROTOCOL_VERSION;
    p.query_token = 0x89abcdef;
    all.push_back(p);
    p.kind = NET_ANSWER;
    // The last value repeats the token of the query above.
    p.answer = {NET_PROTOCOL_VERSION, NET_DEFAULT_PORT, 3, "1.0", "Ann's game", 5, 4, true,
                0x89abcdef};
    all.push_back(p);
    p.kind = NET_READY;
    p.ready = true;
    all.push_back(p);
    p.kind = NET_CHAT;
    // The literal is split because c is a hex digit and would otherwise be read as part of the
    // \xbc escape.
    p.chat = {2, "Gl\xc3\xbc""ck auf, one more round?"};
    all.push_back(p);
    return all;
}
