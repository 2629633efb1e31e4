// What the host and a joiner share (net/net_host.h, net/net_joiner.h):
// what the session is told, who a machine is, its ticks, and the round it
// plays: the start taken and its moment, the lockstep of the commands, and
// the command packets to each machine it sends to. Nothing here reads a
// clock: every time is the caller's millisecond count.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/lockstep.h"
#include "net/transport.h"
#include "net/wire.h"

// What the session is told, in the order it happened.
enum NetNoticeKind {
    NET_NOTICE_WELCOMED,     // a joiner is in as machine (the lobby follows)
    NET_NOTICE_REFUSED,      // a joiner was refused (text is the host's reason), or it left
                             // at a round start it cannot play (text says why)
    NET_NOTICE_LOBBY,        // the lobby changed: lobby() has it
    NET_NOTICE_ROUND_START,  // a round starts: round_start() has it (on the host too)
    NET_NOTICE_DROPPED,      // machine's worms crash at step; the round goes on (DROPPED_HERE
                             // follows when machine is this one). On the host, text says
                             // why when its check disagreed ("The machine of NAME
                             // disagreed at step N")
    NET_NOTICE_HOST_ENDED,   // "The host ended the game" ("The server closed")
    NET_NOTICE_HOST_LEFT,    // "The host left"
    NET_NOTICE_DROPPED_HERE, // "The host dropped this machine" (told so, or its link gone
                             // after this machine stood still past the drop), or "This
                             // machine disagreed at step N" (its check differed from the
                             // host's): the game ends here, the round unscored; it may
                             // join again
    NET_NOTICE_LEFT,         // machine left the session (the host's notice)
    NET_NOTICE_CHAT          // a line of machine's chat (text, as net_chat_line made it)
};

struct NetNotice {
    NetNoticeKind kind;
    uint8_t machine;
    uint32_t step;
    std::string text; // what to show, for the kinds that show something
};

// Who this machine is and what it brings.
struct NetIdentity {
    std::string version;            // the game's version, e.g. "1.0"
    std::string build;              // everything else that must match ("replay 1", ...)
    uint64_t machine_id;            // drawn once per run (a second join is refused)
    std::vector<NetPlayer> players; // the active players of its roster, in order
    std::string name = {};          // the machine's own name ("": "Machine N")
};

// How a host's game shows in the LAN list, and how many machines it takes.
struct NetListing {
    std::string name;                // the game's name; "" for NET_GAME_NAME
    int capacity = NET_MACHINES_MAX; // machines at most, the host included: 2 to NET_MACHINES_MAX
    bool listed = true;              // false: the host answers no LAN query
    // Where the host answers the query besides its game port (the one
    // every host of a machine shares); 0 for its game port alone.
    uint16_t query_port = NET_QUERY_PORT;
    // The host is a dedicated server (the lobby says so to every machine).
    bool server = false;
};

// The milliseconds from now_ms to end_ms while counting (wrapping clocks;
// 0 once past, or when not counting).
uint32_t net_countdown_left(bool counting, uint32_t end_ms, uint32_t now_ms);

// Every interface: where a host listens (the tests listen on "127.0.0.1").
constexpr const char *NET_ANY_ADDRESS = "0.0.0.0";
// The least time between two command packets to one machine: one
// datagram each 10 ms (each step at slower speeds) carries every command
// not yet acknowledged, the acknowledgement and any check. A shorter one
// takes a step off the input delay at 5 ms a step for twice the datagrams.
constexpr uint32_t NET_SEND_INTERVAL_MS = 11;
// A command packet is kept below this many bytes, under a datagram's room.
constexpr size_t NET_DATAGRAM_MAX = 1100;
// A gap this long between two ticks is this machine's own stall (it was
// stopped, or its window held): the silence of the others is counted
// afresh from the tick after it, so that the stall never counts as theirs.
constexpr uint32_t NET_STALL_MS = 1000;
// The longest a round start may wait for its moment.
constexpr uint32_t NET_LEAD_MAX_MS = 2000;
// A link that sends no hello this long after it came up is closed: a link
// that says nothing holds none of the host's room.
constexpr uint32_t NET_HELLO_WAIT_MS = 2000;
// The most input delay a round takes, in milliseconds: a machine whose
// round trips need more plays in none (net/net_host.h), so that no slow
// machine makes everyone's steering late.
constexpr uint32_t NET_INPUT_DELAY_MAX_MS = 250;

// Why this machine (machine, its number) cannot play start: "" when it
// can. The settings are held to the rules of a local round
// (play_settings_refusal), with the memory its play size needs here; the
// players must be two or more, each of a machine of the game, and the input
// delay 1 or more.
std::string net_round_start_refusal(const NetRoundStart &start, int machine);

// A line of chat as every machine shows it: drawable text (drawable_text)
// without control characters, cut to NET_CHAT_CHARS characters and
// NET_CHAT_BYTES bytes at a whole character, spaces at its ends left out;
// "" for a line with nothing to show.
std::string net_chat_line(const std::string &text);

// Writes packet and queues it on link.
void net_send_packet(NetTransport &transport, int link, uint8_t channel, const NetPacket &packet);

// The notices not taken yet, oldest first.
class NetNotices {
public:
    void add(NetNoticeKind kind, uint8_t machine, uint32_t step, const std::string &text);
    bool take(NetNotice &notice);

private:
    std::vector<NetNotice> notices_;
    size_t taken_ = 0;
};

// One machine's ticks.
class NetTicks {
public:
    // Notes a tick at now_ms; the gap since the last one when it is
    // NET_STALL_MS or more (a stall), 0 else.
    uint32_t stall(uint32_t now_ms);

private:
    bool ticked_ = false;
    uint32_t last_ms_ = 0;
};

class NetRound {
public:
    NetRound();

    // A round start taken, to begin at begin_ms; it waits for its moment.
    void take_start(const NetRoundStart &start, uint32_t begin_ms);
    bool coming() const { return coming_; }
    const NetRoundStart &coming_start() const { return coming_start_; }
    // Begins the start taken, as machine, once its moment has come: true
    // when it began now (every machine heard from now).
    bool begin_due(uint8_t machine, uint32_t now_ms);
    // The round is over here; commands of it that still arrive are left out.
    void end() { lockstep_.reset(); }

    bool in_round() const { return lockstep_ != nullptr; }
    // The round last begun: its start and number (0 before the first).
    const NetRoundStart &start() const { return start_; }
    uint32_t number() const { return round_; }
    // True when machine has worms in the round last begun.
    bool plays(int machine) const;
    Lockstep *lockstep() { return lockstep_.get(); }
    const Lockstep *lockstep() const { return lockstep_.get(); }
    // Steps of the round this machine has run.
    uint32_t steps_run() const { return steps_run_; }
    // Every machine heard from at now_ms (after this machine's own stall).
    void heard_all(uint32_t now_ms);

    // The commands machine to has yet to acknowledge, in datagrams of at
    // most NET_DATAGRAM_MAX bytes, and this machine's acknowledgement, on
    // link: once per NET_SEND_INTERVAL_MS on average.
    void send_commands(NetTransport &transport, uint8_t to, int link, uint32_t now_ms);
    // Takes machine from's acknowledgement of this round, which came on
    // link: once it tells of datagrams of this machine's lost on the way,
    // the link's unreliable packets go twice (NetTransport::send_twice).
    void take_ack(NetTransport &transport, uint8_t from, int link, const NetAck &ack);
    // Packet goes on the unreliable channel to machine to with its next
    // commands, in their datagram (at the next send_commands after the
    // round, alone).
    void send_with_commands(uint8_t to, const NetPacket &packet);
    // Machine to is new (it was welcomed now): its commands go at the next
    // send_commands.
    void send_soon(uint8_t to) { soon_[to] = true; }

    // The session's calls of NetGame, in the round being played.
    bool send_local(uint32_t step, const SteerCommand *commands, int count);
    bool ready(uint32_t step) const;
    SteerCommand command(int worm, uint32_t step) const;
    void note_crash(int worm, uint32_t step);
    void step_done(uint32_t step);
    std::string waiting_text(uint32_t step, uint32_t now_ms);
    // The check of step in this round, its slice cut to NET_SLICE_MAX.
    NetCheck check(uint32_t step, uint64_t hash, uint32_t slice_offset,
                   const std::vector<uint8_t> &slice) const;

private:
    NetRoundStart start_;
    uint32_t round_;
    bool coming_;
    NetRoundStart coming_start_;
    uint32_t coming_ms_; // the moment
    std::unique_ptr<Lockstep> lockstep_;
    uint32_t steps_run_;
    uint32_t sent_ms_[NET_MACHINES_MAX]; // when commands were last due to each machine
    bool soon_[NET_MACHINES_MAX];
    std::vector<std::vector<uint8_t>> riders_[NET_MACHINES_MAX]; // see send_with_commands
};
