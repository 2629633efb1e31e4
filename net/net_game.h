// One machine's part in a game across machines: the handshake, the lobby,
// each round's start, and the lockstep of the commands, over NetTransport
// (ENet's, or one given). It holds the host's part (net/net_host.h) once
// it hosts, or a joiner's (net/net_joiner.h) once it joins.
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
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/lockstep.h"
#include "net/net_round.h"
#include "net/transport.h"
#include "net/wire.h"

class NetHost;
class NetJoiner;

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
    // cannot be had, or when it hosts or joins already ("Already started").
    bool host(const std::string &address, uint16_t port, const NetIdentity &self,
              std::string &reason);
    // Joins the host at address ("NAME[:PORT]"); NET_NOTICE_WELCOMED or
    // NET_NOTICE_REFUSED follows (with "No game answers at ADDRESS" when no
    // host answers within NET_CONNECT_TIMEOUT_MS). False with reason at once
    // for an address it cannot reach (IPv6, no such name, a bad port).
    bool join(const std::string &address, const NetIdentity &self, std::string &reason);
    bool is_host() const { return host_ != nullptr; }
    // This machine's number (0 the host), or -1 before it is welcomed.
    int machine() const;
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
    const NetLobby &lobby() const;
    // The host calls below, made before host(), set what it starts with; a
    // joiner's are left out (choose_input_delay: the floor at least).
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
    // The host, before host(): its game's name, capacity and listing.
    void set_listing(const NetListing &listing) { listing_ = listing; }
    const NetListing &listing() const { return listing_; }
    // The host: why its game is not listed on the local network though
    // asked to be (the query's port could not be had), or "".
    std::string listing_problem() const;
    // The host: the next round starts left_ms after now_ms, which every
    // machine's lobby counts down (0: no countdown).
    void set_countdown(uint32_t left_ms, uint32_t now_ms);
    // Every machine: how long until the host's next round at now_ms, as
    // the latest lobby counted it from its arrival; 0 for no countdown
    // (and once it has run out).
    uint32_t countdown_left(uint32_t now_ms) const;
    // The host: opens the play mode on every machine (the lobby says so
    // from now on, also to machines that join later).
    void open_play();
    // The host: how each joiner's link came (its coordinator tells), shown
    // in the lobby from its next refresh on.
    void set_path_rule(std::function<NetPath(int link)> rule);

    // This machine's ready mark in the lobby, set or cleared (the lobby
    // shows each machine's as the host has it).
    void set_ready(bool ready);
    // The host: every machine in with players has its mark set, and two
    // players or more are in. False on a joiner.
    bool all_ready() const;
    // A line of chat to every machine, this one too: a NET_NOTICE_CHAT on
    // each (the host drops a line beyond NET_CHAT_BURST, NET_CHAT_EVERY_MS).
    void chat(const std::string &text, uint32_t now_ms);

    // The host: starts round start (its round number and lead are set
    // here, its input delay is taken as it is) for every machine in; the
    // players' machines must be machines in. Every machine, the host too,
    // begins it (NET_NOTICE_ROUND_START) at one moment: after the longest
    // half round trip to a machine in, each joiner that long after the host
    // sent it less its own half round trip. False when fewer than two
    // players, or while a round start is on its way.
    bool start_round(NetRoundStart start, uint32_t now_ms);
    // The round being played, after NET_NOTICE_ROUND_START.
    bool in_round() const { return round().in_round(); }
    // A round start taken and not begun yet.
    bool round_coming() const { return round().coming(); }
    const NetRoundStart &round_start() const { return round().start(); }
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

    // Leaves: a joiner says it leaves, the host ends the game for everyone
    // (why: NET_LEAVE_HOST_ENDED, or NET_LEAVE_SERVER_CLOSED from a
    // dedicated server; a joiner's own leave takes no why); waits up to
    // wait_ms for the far ends to hear it.
    void leave(uint32_t wait_ms, NetLeaveWhy why = NET_LEAVE_HOST_ENDED);

    // For the tests.
    const Lockstep *lockstep() const { return round().lockstep(); }
    NetTransport &transport() { return *transport_; }

private:
    NetRound &round();
    const NetRound &round() const;

    std::unique_ptr<NetTransport> transport_;
    std::unique_ptr<NetHost> host_;     // once it hosts
    std::unique_ptr<NetJoiner> joiner_; // once it joins
    // Before either: the lobby the host will show, and its floor.
    NetLobby lobby_;
    int delay_floor_;
    NetListing listing_;
    std::function<NetPath(int link)> path_rule_;
    NetRound no_round_;
};
