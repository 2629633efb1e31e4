// Machine 0's part in a game across machines, over a NetTransport that
// listens: the table of the machines in, their hellos answered with a
// welcome or a refusal (a link with no hello within NET_HELLO_WAIT_MS
// closed, one that comes to a full game told so at once), the lobby sent
// to every machine (and the answer to the LAN query) with each machine's
// name and ready mark and the colours parted across machines
// (net/lobby_colours.h), each machine's chat passed on within its bounds,
// each round's start
// and its moment, its own worms' commands and every other machine's sent
// on to the rest (the transport relays them as they come), the drop of a
// machine silent for NET_DROP_SILENCE_MS, or owing commands as long, or
// gone, and the comparison of the checks (a machine that disagrees is
// dropped). NetGame holds one when it hosts; its calls are NetGame's host
// calls.
#pragma once
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "net/net_round.h"

// The lines of chat a machine may send: NET_CHAT_BURST at once, then one
// each NET_CHAT_EVERY_MS; the host drops the rest unread.
constexpr int NET_CHAT_BURST = 3;
constexpr uint32_t NET_CHAT_EVERY_MS = 400;
class NetChatBucket {
public:
    // True, and one line spent, when a line at now_ms is within the bounds.
    bool take(uint32_t now_ms);

private:
    bool started_ = false;
    int lines_ = NET_CHAT_BURST;
    uint32_t since_ms_ = 0;
};
// The machine's name as the host takes it from a hello: "" (refused) when
// it is not UTF-8; "Machine N" for an empty one.
std::string net_machine_name(const std::string &name, int machine);
class NetHost {
public:
    // As self over transport (which the caller keeps), with the lobby's
    // settings, options and openness as lobby has them, and the least
    // input delay floor_steps.
    NetHost(NetTransport &transport, const NetIdentity &self, const NetLobby &lobby,
            int floor_steps, const NetListing &listing = NetListing());
    NetHost(const NetHost &) = delete;
    NetHost &operator=(const NetHost &) = delete;

    // Listens on address:port. False with reason when the port cannot be
    // had. The LAN query's port is shared, and another program may hold
    // it: then the game is played all the same, and listing_problem() says
    // why it is not listed there.
    bool listen(const std::string &address, uint16_t port, std::string &reason);
    const std::string &listing_problem() const { return listing_problem_; }
    void tick(uint32_t now_ms);
    bool take_notice(NetNotice &notice) { return notices_.take(notice); }

    const NetLobby &lobby() const { return lobby_; }
    int choose_input_delay(int floor_steps) const;
    void set_delay_floor(int floor_steps);
    int delay_floor() const { return delay_floor_; }
    // The settings, options of play and openness the lobby shows from now
    // on (sent to every machine at once).
    void set_lobby(const GameSettings &settings, const PlayOptions &options, bool open);
    // The next round is started left_ms after now_ms (0: none is counted
    // down to): every lobby sent says how long is left then.
    void set_countdown(uint32_t left_ms, uint32_t now_ms);
    uint32_t countdown_left(uint32_t now_ms) const;
    // The path each joiner's link came by, as the lobby shows it from its
    // next refresh on (none for every link without a rule).
    void set_path_rule(std::function<NetPath(int link)> rule) { path_rule_ = std::move(rule); }
    // NetGame::start_round. A machine whose round trips need more input
    // delay than net_input_delay_ceiling is left out of the round (its
    // players, and their match scores) and refused with the reason; false,
    // and no one refused, when fewer than two players would be left.
    bool start_round(NetRoundStart start, uint32_t now_ms);
    // The host's own ready mark (machine 0's).
    void set_ready(bool ready);
    // True when every machine in that brings players has its ready mark
    // set, and two players or more are in.
    bool all_ready() const;
    // A line of the host's own chat, to every machine (net_take_chat's
    // bounds hold for it as for any machine).
    void chat(const std::string &text, uint32_t now_ms);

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
        std::string name;
        bool ready;
        NetChatBucket chat;
    };
    // A link up that has sent no hello yet, and since when.
    struct Unhailed {
        int link;
        uint32_t since_ms;
    };
    void send_to_all(uint8_t channel, const NetPacket &packet);
    void on_event(NetEvent &event, uint32_t now_ms);
    void on_packet(int link, const NetPacket &packet, uint32_t now_ms);
    void on_hello(int link, const NetHello &hello);
    void on_chat(int machine, const std::string &text, uint32_t now_ms);
    void on_gone(int link);
    void on_connected(int link, uint32_t now_ms);
    void forget_unhailed(int link);
    void close_unhailed(uint32_t now_ms);
    void refuse(int link, const std::string &reason);
    void begin_round();
    void drop_machine(uint8_t machine, uint32_t step, const std::string &why = std::string());
    void drop_disagreeing(uint8_t machine, uint32_t step);
    void update_relay();
    void refresh_lobby();
    NetAnswer answer() const;
    bool new_to_round(int m) const;
    int delay_need(int m, int speed) const;
    std::vector<std::string> names_in() const;
    int free_slot() const;
    void send_round_so_far(int link);
    int machine_of_link(int link) const;

    NetTransport &transport_;
    NetIdentity self_;
    Machine machines_[NET_MACHINES_MAX];
    std::vector<Unhailed> unhailed_; // oldest first
    int links_open_;                 // links up and not gone, closing ones too
    NetLobby lobby_;
    NetRound round_;
    NetNotices notices_;
    NetTicks ticks_;
    bool ended_;
    uint32_t lobby_ms_;
    int delay_floor_;
    NetListing listing_;
    std::string listing_problem_;
    // The countdown's end on this machine's clock, while counting, and the
    // latest time a tick or a call gave.
    bool counting_down_;
    uint32_t countdown_end_ms_;
    uint32_t now_ms_;
    std::function<NetPath(int link)> path_rule_;
    // A joiner's ready mark changed since the lobby last went out for one,
    // and when that was.
    bool ready_changed_;
    uint32_t ready_ms_;
};

// The most input delay a round at speed takes, in steps: NET_INPUT_DELAY_MAX_MS
// in whole steps, 1 to 255.
int net_input_delay_ceiling(int speed);
// The input delay for links (the joiners' figures) at speed, raised to
// floor_steps, at most net_input_delay_ceiling(speed).
int net_choose_input_delay(const std::vector<NetLinkFigures> &links, int speed, int floor_steps);
// Why the host refuses a player of a hello: "" when it takes it. A name
// of at least one byte, valid UTF-8 (as drawable_text keeps it); a colour
// of the wire's 16 bits; a turn sound and a control the game has.
std::string net_player_refusal(const NetPlayer &player);
// name, or name with the least suffix " 2", " 3", ... that no name of
// taken has, cut to NET_NAME_MAX bytes at a whole character.
std::string net_unique_name(const std::string &name, const std::vector<std::string> &taken);
