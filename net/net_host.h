// Machine 0's part in a game across machines, over a NetTransport that
// listens: the table of the machines in, their hellos answered with a
// welcome or a refusal, the lobby sent to every machine (and the answer to
// the LAN query), each round's start and its moment, its own worms'
// commands and every other machine's sent on to the rest (the transport
// relays them as they come), the drop of a machine silent for
// NET_DROP_SILENCE_MS or gone, and the comparison of the checks. NetGame
// holds one when it hosts; its calls are NetGame's host calls.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/net_round.h"

class NetHost {
public:
    // As self over transport (which the caller keeps), with the lobby's
    // settings, options and openness as lobby has them, and the least
    // input delay floor_steps.
    NetHost(NetTransport &transport, const NetIdentity &self, const NetLobby &lobby,
            int floor_steps);
    NetHost(const NetHost &) = delete;
    NetHost &operator=(const NetHost &) = delete;

    // Listens on address:port. False with reason when the port cannot be had.
    bool listen(const std::string &address, uint16_t port, std::string &reason);
    void tick(uint32_t now_ms);
    bool take_notice(NetNotice &notice) { return notices_.take(notice); }

    const NetLobby &lobby() const { return lobby_; }
    int choose_input_delay(int floor_steps) const;
    void set_delay_floor(int floor_steps);
    int delay_floor() const { return delay_floor_; }
    // The settings, options of play and openness the lobby shows from now
    // on (sent to every machine at once).
    void set_lobby(const GameSettings &settings, const PlayOptions &options, bool open);
    bool start_round(NetRoundStart start, uint32_t now_ms);

    NetRound &round() { return round_; }
    const NetRound &round() const { return round_; }
    // The host's own check: compared with the machines'.
    void send_check(uint32_t step, uint64_t hash, uint32_t slice_offset,
                    const std::vector<uint8_t> &slice);
    void end_round();
    // Ends the game for everyone, saying why (the host or the server).
    void leave(uint32_t wait_ms, NetLeaveWhy why);

private:
    struct Machine {
        bool in;
        int link;
        uint64_t machine_id;
        std::vector<NetPlayer> players;
    };
    void send_to_all(uint8_t channel, const NetPacket &packet);
    void on_event(NetEvent &event, uint32_t now_ms);
    void on_packet(int link, const NetPacket &packet, uint32_t now_ms);
    void on_hello(int link, const NetHello &hello);
    void on_gone(int link);
    void refuse(int link, const std::string &reason);
    void begin_round();
    void drop_machine(uint8_t machine, uint32_t step);
    void update_relay();
    void refresh_lobby();
    bool new_to_round(int m) const;
    int free_slot() const;
    void send_round_so_far(int link);
    int machine_of_link(int link) const;

    NetTransport &transport_;
    NetIdentity self_;
    Machine machines_[NET_MACHINES_MAX];
    NetLobby lobby_;
    NetRound round_;
    NetNotices notices_;
    NetTicks ticks_;
    bool ended_;
    uint32_t lobby_ms_;
    int delay_floor_;
};

// The input delay for links (the joiners' figures) at speed, raised to
// floor_steps, at most 255.
int net_choose_input_delay(const std::vector<NetLinkFigures> &links, int speed, int floor_steps);
