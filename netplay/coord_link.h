// A game's side of its coordinator (coord/coord_wire.h), over the game's
// own socket (NetTransport's datagrams), so that the address and port the
// coordinator sees are the ones the game plays on.
//
// The host's part, CoordHost: registers and keeps its code alive, answers a
// joiner's hole datagrams with its own, punches towards the joiners the
// coordinator names, binds its side of each relay pair offered, and tells
// by a link's address which path it came by.
//
// The joiner's part, CoordJoin: from a code to an address to connect to,
// trying each path in turn, each with a bounded wait: the host's address
// as the coordinator saw it ("Direct"), the port the host's router mapped
// ("Mapped"), a hole punch ("Punched"), the coordinator's relay
// ("Relayed"). A path holds once a hole datagram came back from it (or the
// relay bound the joiner's side); then the game connects ENet there.
// Every time is the caller's millisecond count; nothing blocks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "coord/coord_wire.h"
#include "net/transport.h"

// The paths as the lobby carries them (net/wire.h).
typedef NetPath CoordPath;
constexpr CoordPath COORD_PATH_NONE = NET_PATH_NONE;
constexpr CoordPath COORD_PATH_DIRECT = NET_PATH_DIRECT;
constexpr CoordPath COORD_PATH_MAPPED = NET_PATH_MAPPED;
constexpr CoordPath COORD_PATH_PUNCHED = NET_PATH_PUNCHED;
constexpr CoordPath COORD_PATH_RELAYED = NET_PATH_RELAYED;
// "Direct", "Mapped", "Punched", "Relayed"; "" for none.
const char *coord_path_name(CoordPath path);

// The waits: each path is tried this long before the next.
constexpr uint32_t COORD_ASK_EVERY_MS = 250;    // a request to the coordinator, again
constexpr uint32_t COORD_ANSWER_WAIT_MS = 2000; // no answer: the coordinator is not there
constexpr uint32_t COORD_HOLE_EVERY_MS = 50;    // a hole datagram, again
constexpr uint32_t COORD_DIRECT_WAIT_MS = 700;
constexpr uint32_t COORD_PUNCH_WAIT_MS = 2500;
constexpr uint32_t COORD_RELAY_WAIT_MS = 2500;
// A host's holes and binds for one joiner or pair stop after this long.
constexpr uint32_t COORD_HOST_PUNCH_MS = 4000;

// Looks text up ("NAME" or "NAME:PORT", COORD_DEFAULT_PORT without one).
bool coord_resolve(const std::string &text, CoordAddress &address, std::string &reason);

class CoordHost {
public:
    // coordinator_text as the person gave it, for the reasons shown.
    CoordHost(NetTransport &transport, const CoordAddress &coordinator,
              const std::string &coordinator_text, const CoordGameInfo &game);
    // Registers at once and every COORD_REFRESH_MS (every COORD_ASK_EVERY_MS
    // until the first answer), and takes every datagram waiting.
    void tick(uint32_t now_ms);
    // The players, the capacity and whether a round is played, as they change.
    void set_game(const CoordGameInfo &game);
    // Frees the code (the coordinator would let it lapse anyway).
    void end();
    // The public address the host's router maps the game's port to (none
    // until it does): the coordinator offers it to joiners as the Mapped
    // path. A change registers again at the next tick.
    void set_mapped(const CoordAddress &mapped);

    const std::string &code() const { return code_; }
    // "Code ABC2345", "Registering at ADDRESS", "No coordinator answers at
    // ADDRESS", "The coordinator refuses: ...".
    std::string status(uint32_t now_ms) const;
    // The path of a link from ipv4:port: Relayed from a relay pair bound for
    // it, Punched from a joiner the coordinator named, Direct else.
    CoordPath path_of(uint32_t ipv4, uint16_t port) const;

private:
    struct Punching {
        CoordAddress to;
        uint32_t since_ms;
        uint32_t last_ms;
    };
    struct Binding {
        CoordAddress relay;
        uint64_t ticket;
        uint32_t since_ms;
        uint32_t last_ms;
        bool bound;
    };
    void send(const CoordAddress &to, const CoordPacket &packet);
    void take(const NetDatagram &datagram, uint32_t now_ms);
    void register_now(uint32_t now_ms);

    NetTransport &transport_;
    CoordAddress mapped_ = {};
    bool mapped_changed_ = false;
    CoordAddress coordinator_;
    std::string coordinator_text_;
    CoordGameInfo game_;
    std::string code_;
    uint64_t token_ = 0;
    uint8_t refused_ = 0;
    bool ever_sent_ = false;
    uint32_t sent_ms_ = 0;
    uint32_t first_ms_ = 0;
    uint32_t answered_ms_ = 0;
    bool answered_ = false;
    std::vector<Punching> punching_;
    std::vector<Binding> binding_;
    std::vector<CoordAddress> punched_; // joiners the coordinator named
    std::vector<CoordAddress> relays_;  // relay pairs bound
};

class CoordJoin {
public:
    // paths: which to try, a bit (1 << CoordPath) for each; all by default.
    CoordJoin(NetTransport &transport, const CoordAddress &coordinator,
              const std::string &coordinator_text, const std::string &code,
              unsigned paths = ~0u);
    // True once done: then ok() tells whether address() is the one to
    // connect ENet to (by path()), or reason() why no path holds.
    bool tick(uint32_t now_ms);
    bool ok() const { return step_ == STEP_DONE; }
    const std::string &address() const { return address_; }
    CoordPath path() const { return path_; }
    // "No coordinator answers at ADDRESS", "No game has the code CODE",
    // "UDP is blocked on this network", "Both routers change ports and
    // relaying is off".
    const std::string &reason() const { return reason_; }
    // What it tries now, for the dialog: "Asking ADDRESS for CODE", ...
    std::string doing() const;
    // The game the code names (after the look-up).
    const CoordGameInfo &game() const { return found_.game; }

private:
    enum Step { STEP_LOOKUP, STEP_DIRECT, STEP_MAPPED, STEP_PUNCH, STEP_RELAY, STEP_DONE,
                STEP_FAILED };
    void send(const CoordAddress &to, const CoordPacket &packet);
    void ask(CoordKind kind);
    void hole(const CoordAddress &to);
    void enter(Step step, uint32_t now_ms);
    void next(uint32_t now_ms);
    void fail(const std::string &reason);
    void take(const NetDatagram &datagram, uint32_t now_ms);
    bool wants(CoordPath path) const { return (paths_ >> path) & 1u; }

    NetTransport &transport_;
    CoordAddress coordinator_;
    std::string coordinator_text_;
    std::string code_;
    unsigned paths_;
    uint32_t nonce_;
    Step step_ = STEP_LOOKUP;
    bool started_ = false;
    uint32_t step_ms_ = 0;
    uint32_t sent_ms_ = 0;
    uint32_t asked_ms_ = 0;
    uint32_t relay_asks_ = 0;
    bool relay_refused_ = false;
    CoordFound found_{};
    CoordRelayOffer offer_{};
    bool offered_ = false;
    CoordPath path_ = COORD_PATH_NONE;
    std::string address_;
    std::string reason_;
};
