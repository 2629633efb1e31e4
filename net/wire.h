// The packets machines exchange, as values and as bytes. One reader parses
// every kind; every count and length in a packet is bounded below, and the
// reader checks each bound before it allocates, so no packet can ask a
// machine for more memory than its own bytes and these bounds allow. Every
// number is least significant byte first; a string is a one-byte length and
// its bytes. The layout of each kind is in docs/network.md.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/match.h"
#include "game/play_options.h"
#include "game/settings.h"
#include "game/steering.h"

// The protocol this build speaks; a machine with another one is refused.
constexpr uint16_t NET_PROTOCOL_VERSION = 4;
// The UDP port a host listens on unless told otherwise; the LAN query is
// answered on it too.
constexpr uint16_t NET_DEFAULT_PORT = 7310;
// The UDP port every host of a machine answers the LAN query on, whatever
// port it plays on: each binds it shared (SO_REUSEADDR, SO_REUSEPORT), and
// a query broadcast to it reaches every one of them.
constexpr uint16_t NET_QUERY_PORT = 7309;

// The host and up to seven machines that join it.
constexpr int NET_MACHINES_MAX = 8;
// Players one machine brings, and worms in one round.
constexpr int NET_MACHINE_PLAYERS_MAX = 16;
constexpr int NET_WORMS_MAX = NET_MACHINES_MAX * NET_MACHINE_PLAYERS_MAX;
// Bytes of a player's name, and of a version, build identity or reason.
constexpr size_t NET_NAME_MAX = 32;
constexpr size_t NET_TEXT_MAX = 200;
// A line of chat: at most NET_CHAT_CHARS characters, and never more than
// NET_CHAT_BYTES bytes of UTF-8.
constexpr size_t NET_CHAT_CHARS = 120;
constexpr size_t NET_CHAT_BYTES = 240;
// Command changes in one batch, batches in one packet, steps one batch
// covers, bytes of arena in one check.
constexpr size_t NET_BATCH_ENTRIES_MAX = 200;
constexpr size_t NET_BATCHES_MAX = NET_MACHINES_MAX;
constexpr uint32_t NET_BATCH_STEPS_MAX = 65535;
constexpr size_t NET_SLICE_MAX = 256;
// The longest countdown to a round a lobby carries: ten minutes.
constexpr uint32_t NET_COUNTDOWN_MAX_MS = 10 * 60 * 1000;
// No packet of any kind is longer; a longer one is refused unread.
constexpr size_t NET_PACKET_MAX = 8192;
// The longest answer to the LAN query (its version and game name at most
// NET_NAME_MAX bytes each), and the length of every query: padded with
// zeros to the longest answer, so that no answer is larger than the query
// that asked for it and the query cannot make a host a flood's amplifier.
// The query's and the answer's layouts stay as they are from protocol 4
// on, so that a machine lists a host of another version too.
constexpr size_t NET_ANSWER_MAX = 19 + 2 * NET_NAME_MAX;
constexpr size_t NET_QUERY_BYTES = NET_ANSWER_MAX;
// The bytes of a query before its padding: kind, magic, protocol, token.
constexpr size_t NET_QUERY_HEAD_BYTES = 11;
// What a host's answer names when nobody named its game.
constexpr const char *NET_GAME_NAME = "Coilrunner";

enum NetKind : uint8_t {
    NET_HELLO = 1,       // a joining machine introduces itself
    NET_WELCOME = 2,     // the host takes it in as machine N
    NET_REFUSE = 3,      // the host (or a joiner) says no, with the reason
    NET_LOBBY = 4,       // the host's view: machines, players, links, settings
    NET_ROUND_START = 5, // the host starts a round
    NET_COMMANDS = 6,    // command batches, one per machine whose worms they steer
    NET_ACK = 7,         // the steps held of each machine's commands
    NET_CHECK = 8,       // a hash of the round state and a slice of the arena
    NET_DROP = 9,        // a machine's worms crash at a step
    NET_LEAVE = 10,      // a machine leaves, the host ends, or a machine's check disagreed
    NET_QUERY = 11,      // the LAN query for hosts (plain UDP, not ENet), NET_QUERY_BYTES long
    NET_ANSWER = 12,     // a host's answer to the query
    NET_READY = 13,      // a joiner sets or clears its ready mark
    NET_CHAT = 14,       // a line of chat: to the host, and from it to every machine
    NET_KIND_END
};

// A player as a round or the lobby knows it: the recording's fields and the
// machine whose commands steer it (0 is the host).
struct NetPlayer {
    std::string name; // at most NET_NAME_MAX bytes, none below 0x20
    int32_t colour;
    int32_t turn_sound;
    int32_t control;
    uint8_t machine;
};

struct NetHello {
    uint16_t protocol;
    std::string version;            // the game's version, e.g. "1.0"
    std::string build;              // everything else that decides the same round
    uint64_t machine_id;            // drawn once per program run: tells a second join
    std::vector<NetPlayer> players; // this machine's active players, machine ignored
    std::string name = {};          // the machine's own name, at most NET_NAME_MAX bytes
};

// How a machine's link to the host came, as its coordinator's paths number
// them: none (the host itself, or a game without a coordinator), the host's
// address, its router's mapped port, a hole punch, the relay.
enum NetPath : uint8_t { NET_PATH_NONE, NET_PATH_DIRECT, NET_PATH_MAPPED, NET_PATH_PUNCHED,
                         NET_PATH_RELAYED, NET_PATH_END };

struct NetLobbyMachine {
    uint8_t machine;
    uint16_t round_trip_ms;
    uint16_t jitter_ms;
    std::vector<NetPlayer> players;
    std::string name = {}; // the machine's name, as the host took it (told apart from the rest)
    bool ready = false;    // the machine's ready mark
    uint8_t path = NET_PATH_NONE; // NetPath
};

// The host gave a player a colour for the session only: its own was hard
// to tell from a player of another machine. Players are named by machine
// and their place among its players; shade is an index of the table of
// NET_SHADE_COUNT named colours in net/lobby_colours.h.
constexpr int NET_SHADE_COUNT = 12;
struct NetColourNote {
    uint8_t machine, player;
    uint8_t rival_machine, rival_player;
    uint8_t shade;
};

struct NetLobby {
    GameSettings settings;
    uint8_t input_delay; // steps
    std::vector<NetLobbyMachine> machines;
    PlayOptions options = DEFAULT_PLAY_OPTIONS; // the host's: they govern every round
    bool open = false; // the host opened the play mode: every machine shows the start prompt
    // Machine 0 is a dedicated server: it plays no worm, marks no ready and
    // starts the rounds by its countdown.
    bool server = false;
    // The host starts the next round this long after it sent this lobby
    // (a count from the send, not a clock: the machines' clocks differ);
    // 0: no round is counted down to.
    uint32_t countdown_ms = 0;
    // The players whose colours the host changed for the session (their
    // colours in machines already hold the new one), in machine order.
    std::vector<NetColourNote> colour_notes = {};
};

struct NetRoundStart {
    uint32_t round; // counts up from 1 within a session; tags every later packet
    GameSettings settings;
    uint32_t random_state;
    int32_t mortar_countdown;
    uint8_t input_delay;                        // D steps, 1 or more
    std::vector<NetPlayer> players;             // roster order: worm i is players[i]
    PlayOptions options = DEFAULT_PLAY_OPTIONS; // the host's, for this round
    // The match before this round, by worm: empty for a new match, else
    // one score for each player.
    std::vector<MatchScore> match = {};
    // The steps the host had run when it sent this start: 0 at the round's
    // start, more for a machine that joins while the round is played.
    uint32_t joined_step = 0;
    // The receiver begins the round this long after the start arrives, so
    // that every machine begins it at once (the host: after the longest
    // way a start travels).
    uint16_t lead_ms = 0;
};

// One command change: from step on (until the next entry for the same worm)
// worm's command is command.
struct NetCommandEntry {
    uint32_t step;
    uint8_t worm;
    SteerCommand command;
};

// Machine's commands for the steps first..end-1: every change in the range,
// and for each of its worms an entry at first (the command in force there).
// Entries are in step order and in worm order within a step.
struct NetBatch {
    uint8_t machine;
    uint32_t first;
    uint32_t end; // first < end <= first + NET_BATCH_STEPS_MAX
    std::vector<NetCommandEntry> entries;
};

struct NetCommands {
    uint32_t round;
    std::vector<NetBatch> batches; // at most one per machine, in machine order
};

// held[i].steps: every command of machine held[i].machine for the steps
// below it is held.
struct NetHeld {
    uint8_t machine;
    uint32_t steps;
};

// Each machine numbers the acknowledgements it sends to another from 1 in
// each round (sequence, wrapping at 2^16); lost is how many of the
// receiver's own numbers this machine has found missing in the round
// (the datagrams of the receiver's link to it that it saw lost, up to
// 65535): the receiver sends its datagrams twice from then on.
struct NetAck {
    uint32_t round;
    uint16_t sequence;
    uint16_t lost;
    std::vector<NetHeld> held; // at most one per machine, in machine order
};

struct NetCheck {
    uint32_t round;
    uint32_t step;
    uint64_t hash;
    uint32_t slice_offset;
    std::vector<uint8_t> slice; // at most NET_SLICE_MAX bytes
};

struct NetDrop {
    uint32_t round;
    uint8_t machine;
    uint32_t step; // the machine's worms crash at this step
};

enum NetLeaveWhy : uint8_t {
    NET_LEAVE_MACHINE = 0,    // the sender leaves the session
    NET_LEAVE_HOST_ENDED = 1, // the host ends the session for everyone
    NET_LEAVE_DISAGREE = 2,   // to a machine whose check differs from the host's at step: it
                              // leaves the game (the others see it dropped)
    NET_LEAVE_SERVER_CLOSED = 3, // the dedicated server ends the session for everyone
    NET_LEAVE_WHY_END
};

struct NetLeave {
    uint8_t why;
    uint32_t step;
};

// A host's answer to the LAN query: its game as a row of the list shows it.
struct NetAnswer {
    uint16_t protocol;
    uint16_t port;       // the game's (the query's may be another)
    uint8_t machines;    // machines in the session, the host included
    std::string version; // at most NET_NAME_MAX bytes
    std::string name;    // the game's name ("Cyd's game"), at most NET_NAME_MAX bytes
    uint8_t capacity = NET_MACHINES_MAX; // machines it takes at most, the host included
    uint8_t players = 0;                 // players in the session
    bool in_round = false;               // a round is played now
    uint32_t token = 0;                  // the query's, sent back: the asker's clock when it asked
    // Not sent: false while the host answers no query (not listed).
    bool listed = true;
};

// A line of chat. From a joiner to the host machine is ignored (the host
// knows its link); from the host it says whose line it is.
struct NetChat {
    uint8_t machine = 0;
    std::string text; // at most NET_CHAT_BYTES bytes, no control character
};

// The data of the host's ENet disconnect of a machine it dropped from a
// round: that machine's word of the drop should the drop packet before it
// not reach it.
constexpr uint32_t NET_DISCONNECT_DROPPED = 1;

// A packet of any kind: kind says which member holds it; the others stay
// as they were.
struct NetPacket {
    NetKind kind;
    NetHello hello;
    uint8_t welcome_machine;
    std::string refuse_reason;
    NetLobby lobby;
    NetRoundStart round_start;
    NetCommands commands;
    NetAck ack;
    NetCheck check;
    NetDrop drop;
    NetLeave leave;
    uint16_t query_protocol;
    uint32_t query_token; // the asker's, sent back in the answer
    NetAnswer answer;
    bool ready = false; // NET_READY: the mark set (true) or cleared
    NetChat chat;
};

// The bytes of packet (its kind's member only). The bytes read back into
// the same packet when it keeps the bounds above; nothing is checked.
std::vector<uint8_t> net_write_packet(const NetPacket &packet);

// Reads one packet of size bytes at data. True fills packet.kind and its
// member when the bytes are exactly one well-formed packet: a known kind,
// every length and count within its bound, names of printable bytes,
// settings with a speed of at least 1, known commands and leave reasons,
// batches and held lists in machine order, entries in order inside their
// batch's range with an entry at first for each worm the batch steers.
// False leaves packet as it was and sets reason to a short text ("empty",
// "unknown kind 99", "cut short (...)", "too long", "damaged: ...").
bool net_read_packet(const uint8_t *data, size_t size, NetPacket &packet, std::string &reason);

// The reason a host with host_version gives a machine with joiner_version:
// "Version 0.3.0 cannot play with 0.2.0".
std::string net_version_refusal(const std::string &joiner_version, const std::string &host_version);
