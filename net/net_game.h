// One machine's part in a game across machines: the handshake, the lobby,
// each round's start, and the lockstep of the commands, over NetTransport.
// The session that plays the rounds drives it: one tick() per tick of its
// own, and per step of the round the calls below. Nothing here blocks, draws
// or reads a clock: every time is the caller's millisecond count.
//
// Each tick of a round, on every machine:
//   game.send_local(s + D, mine, count);         // this machine's worms' commands for s + D
//   game.tick(now);                              // network in, out (mine too), drops, checks
//   if (game.ready(s)) {                         // every living worm's command for s held
//       commands[w] = game.command(w, s) ...;    // the worms' commands for s
//       run step s; game.note_crash(w, s) for each crash; game.step_done(s);
//       every NET_CHECK_INTERVAL steps: game.send_check(s, hash, offset, slice);
//   } else {
//       title = game.waiting_text(s, now);       // "Waiting for NAME" after 0.5 s
//   }                                            // (missed ticks are not made up after)
// and take_notice() until false, for drops, disagreements and the end.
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
    NET_NOTICE_REFUSED,      // a joiner was refused: text is the host's reason
    NET_NOTICE_LOBBY,        // the lobby changed: lobby() has it
    NET_NOTICE_ROUND_START,  // a round starts: round_start() has it (on the host too)
    NET_NOTICE_DROPPED,      // machine's worms crash at step; the round goes on (DROPPED_HERE
                             // follows when machine is this one)
    NET_NOTICE_DISAGREE,     // "The machines disagree at step N": the round ends unscored
    NET_NOTICE_HOST_ENDED,   // "The host ended the game"
    NET_NOTICE_HOST_LEFT,    // "The host left"
    NET_NOTICE_DROPPED_HERE, // "The host dropped this machine" (told so, or its link gone
                             // after this machine stood still past the drop): the game
                             // ends here, the round unscored; it may join again
    NET_NOTICE_LEFT          // machine left the session (the host's notice)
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
};

// Every interface: where a host listens (the tests listen on "127.0.0.1").
constexpr const char *NET_ANY_ADDRESS = "0.0.0.0";
// The least time between two command packets to one machine.
constexpr uint32_t NET_SEND_INTERVAL_MS = 5;
// A command packet is kept below this many bytes, under a datagram's room.
constexpr size_t NET_DATAGRAM_MAX = 1100;
// A gap this long between two ticks is this machine's own stall (it was
// stopped, or its window held): the silence of the others is counted
// afresh from the tick after it, so that the stall never counts as theirs.
constexpr uint32_t NET_STALL_MS = 1000;

class NetGame {
public:
    // Over ENet.
    NetGame();
    // Over transport (a loopback in the tests).
    explicit NetGame(std::unique_ptr<NetTransport> transport);
    ~NetGame();
    NetGame(const NetGame &) = delete;
    NetGame &operator=(const NetGame &) = delete;

    // A machine with no players that joins the host while a round is
    // played (or shown at its result) is sent that round's start at once,
    // with joined_step the steps the host has run, and the commands from
    // step 0: it catches up, then follows. A machine with players gets the
    // next round.

    // Hosts on address:port as machine 0. False with reason when the port
    // cannot be had.
    bool host(const std::string &address, uint16_t port, const NetIdentity &self,
              std::string &reason);
    // Joins the host at address ("NAME[:PORT]"); NET_NOTICE_WELCOMED or
    // NET_NOTICE_REFUSED follows (with "No game answers at ADDRESS" when no
    // host answers within NET_CONNECT_TIMEOUT_MS). False with reason at once
    // for an address it cannot reach (IPv6, no such name, a bad port).
    bool join(const std::string &address, const NetIdentity &self, std::string &reason);
    bool is_host() const { return machine_ == 0 && hosting_; }
    // This machine's number (0 the host), or -1 before it is welcomed.
    int machine() const { return machine_; }
    uint16_t port() const { return transport_->port(); }
    int wake_fd() const { return transport_->wake_fd(); }

    // Network in and out, at least once a tick: takes every packet, answers
    // the handshake, sends commands and acknowledgements (to each machine at
    // most once per NET_SEND_INTERVAL_MS), drops a machine silent for
    // NET_DROP_SILENCE_MS (the host), and notes a host silent as long.
    // After a gap of NET_STALL_MS or more since the last tick, silence is
    // counted from now.
    void tick(uint32_t now_ms);
    bool take_notice(NetNotice &notice);

    // The lobby as the host last sent it (the host's own: as it stands).
    const NetLobby &lobby() const { return lobby_; }
    // The host: the input delay net_input_delay chooses for the machines in
    // now, at the lobby's speed, or raised to at least floor steps.
    int choose_input_delay(int floor_steps = 1) const;
    // The host: the least input delay its rounds take, in steps (1 to 255;
    // 1 at first). The lobby every machine is sent shows the delay chosen
    // with it, refreshed at once and then every second.
    void set_delay_floor(int floor_steps);
    int delay_floor() const { return delay_floor_; }
    // The host: the settings shown in the lobby and used by the next round.
    void set_settings(const GameSettings &settings);
    // The host: the options of play shown in the lobby (the session puts
    // them into each round start).
    void set_play_options(const PlayOptions &options);
    // The host: opens the play mode on every machine (the lobby says so
    // from now on, also to machines that join later).
    void open_play();

    // The host: starts round start (its round number and lead are set
    // here, its input delay is taken as it is) for every machine in; the
    // players' machines must be machines in. Every machine, the host too,
    // begins it (NET_NOTICE_ROUND_START) at one moment: after the longest
    // half round trip to a machine in, each joiner that long after the host
    // sent it less its own half round trip. False when fewer than two
    // players, or while a round start is on its way.
    bool start_round(NetRoundStart start, uint32_t now_ms);
    // The round being played, after NET_NOTICE_ROUND_START.
    bool in_round() const { return lockstep_ != nullptr; }
    // A round start taken and not begun yet.
    bool round_coming() const { return coming_; }
    const NetRoundStart &round_start() const { return start_; }
    // This machine's worms' commands for step, in worm order (the players of
    // round_start() whose machine is machine()); steps one after another
    // from 0 to D - 1 first, then one a tick. False for a step out of turn.
    bool send_local(uint32_t step, const SteerCommand *commands, int count);
    bool ready(uint32_t step) const;
    SteerCommand command(int worm, uint32_t step) const;
    void note_crash(int worm, uint32_t step);
    void step_done(uint32_t step);
    // The check of step: sent to the host (the host compares its own).
    void send_check(uint32_t step, uint64_t hash, uint32_t slice_offset,
                    const std::vector<uint8_t> &slice);
    // "Waiting for NAME" once step has waited NET_WAIT_SHOWN_MS; "" else.
    std::string waiting_text(uint32_t step, uint32_t now_ms);
    // Ends the round here (after its end, a disagreement or a drop of this
    // machine); commands of it that still arrive are left out.
    void end_round();

    // Leaves: a joiner says it leaves, the host ends the game for everyone;
    // waits up to wait_ms for the far ends to hear it.
    void leave(uint32_t wait_ms);

    // For the tests.
    const Lockstep *lockstep() const { return lockstep_.get(); }
    NetTransport &transport() { return *transport_; }

private:
    struct Machine {
        bool in;
        int link;
        uint64_t machine_id;
        std::vector<NetPlayer> players;
        uint32_t sent_ms;
    };
    void send_packet(int link, uint8_t channel, const NetPacket &packet);
    void send_to_all(uint8_t channel, const NetPacket &packet);
    void on_event(NetEvent &event, uint32_t now_ms);
    void on_packet(int link, const NetPacket &packet, uint32_t now_ms, uint32_t arrived_ms);
    void on_hello(int link, const NetHello &hello);
    void on_gone(int link, uint32_t data);
    bool plays_in_round() const;
    void host_gone();
    void dropped_here();
    void begin_round(const NetRoundStart &start, uint32_t now_ms);
    void take_round_start(const NetRoundStart &start, uint32_t begin_ms);
    void send_lockstep(uint32_t now_ms);
    void drop_machine(uint8_t machine, uint32_t step);
    void update_relay();
    void refresh_lobby();
    bool new_to_round(int m) const;
    int free_slot() const;
    void send_round_so_far(int link);
    int machine_of_link(int link) const;
    void notice(NetNoticeKind kind, uint8_t machine, uint32_t step, const std::string &text);

    std::unique_ptr<NetTransport> transport_;
    NetIdentity self_;
    std::string join_address_;
    bool hosting_;
    int machine_;
    int host_link_;
    uint32_t host_heard_ms_;
    Machine machines_[NET_MACHINES_MAX];
    NetLobby lobby_;
    NetRoundStart start_;
    uint32_t round_;
    bool coming_; // a round start waits for its moment
    NetRoundStart coming_start_;
    uint32_t coming_ms_; // the moment
    std::unique_ptr<Lockstep> lockstep_;
    std::vector<NetNotice> notices_;
    size_t notices_taken_;
    bool ended_;
    uint32_t lobby_ms_;
    int delay_floor_;
    uint32_t last_tick_ms_;
    bool ticked_;
    // This joiner stood still in the round (a stop, a held window) longer
    // than the host waits before it drops a silent machine: should its link
    // go quiet or close without a word, the host dropped it.
    bool outstood_drop_;
    uint32_t steps_run_; // steps of this round this machine has run
};
