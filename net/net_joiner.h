// A joiner's part in a game across machines, over a NetTransport with one
// link, to the host: the hello, the welcome or refusal, the lobby as the
// host sends it, this machine's ready mark and chat to the host and every
// machine's chat from it, each round's start at its moment, the lockstep
// of the round (this machine's worms' commands to the host, every other
// machine's from it), the host's silence (it left), this machine dropped
// by the host (told so, or its link gone after it stood still past the
// drop) or told its check disagreed, and a round start this machine cannot
// play refused (net_round_start_refusal): it leaves the game. NetGame
// holds one when it joins; its calls are NetGame's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/net_round.h"

class NetJoiner {
public:
    // As self over transport (which the caller keeps).
    NetJoiner(NetTransport &transport, const NetIdentity &self);
    NetJoiner(const NetJoiner &) = delete;
    NetJoiner &operator=(const NetJoiner &) = delete;

    // Links to the host at address; false with reason for an address it
    // cannot reach.
    bool connect(const std::string &address, std::string &reason);
    // This machine's number, -1 before it is welcomed.
    int machine() const { return machine_; }
    void tick(uint32_t now_ms);
    bool take_notice(NetNotice &notice) { return notices_.take(notice); }

    // The lobby as the host last sent it.
    const NetLobby &lobby() const { return lobby_; }
    // The latest lobby's countdown, counted from its arrival.
    uint32_t countdown_left(uint32_t now_ms) const
    {
        return net_countdown_left(lobby_.countdown_ms > 0, countdown_end_ms_, now_ms);
    }
    NetRound &round() { return round_; }
    const NetRound &round() const { return round_; }
    // This machine's check, to the host.
    void send_check(uint32_t step, uint64_t hash, uint32_t slice_offset,
                    const std::vector<uint8_t> &slice);
    void end_round() { round_.end(); }
    // Sends the host this machine's ready mark, set or cleared.
    void set_ready(bool ready);
    // Sends the host a line of chat (net_chat_line of text; nothing for an
    // empty one): it comes back as a notice, as every machine's does.
    void chat(const std::string &text);
    // Tells the host this machine leaves.
    void leave(uint32_t wait_ms);

private:
    void on_event(NetEvent &event, uint32_t now_ms);
    void on_packet(const NetPacket &packet, uint32_t now_ms, uint32_t arrived_ms);
    void on_gone(uint32_t data);
    bool plays_in_round() const;
    void host_gone();
    void dropped_here();
    void leave_game(NetNoticeKind kind, uint32_t step, const std::string &text);

    NetTransport &transport_;
    NetIdentity self_;
    std::string address_;
    int machine_;
    int host_link_;
    uint32_t host_heard_ms_;
    NetLobby lobby_;
    uint32_t countdown_end_ms_ = 0; // the lobby's countdown's end on this machine's clock
    NetRound round_;
    NetNotices notices_;
    NetTicks ticks_;
    bool ended_;
    // This machine stood still in the round (a stop, a held window) longer
    // than the host waits before it drops a silent machine: should its link
    // go quiet or close without a word, the host dropped it.
    bool outstood_drop_;
};
