// The host keeps a table of the machines in. Every packet goes through
// net_read_packet first, and a packet of another round than the one being
// played is left out.
#include "net/net_host.h"

#include <algorithm>

#include "game/player.h"
#include "net/lobby_colours.h"
#include "shell/sound_bank.h"
#include "shell/text.h"

namespace {

// The host sends the lobby again this often, with fresh round trips.
constexpr uint32_t LOBBY_INTERVAL_MS = 1000;
// A ready mark set or cleared goes out with the next lobby at most this
// soon after the last it sent for one: a machine that flips its mark
// without end makes the host send no more than this allows.
constexpr uint32_t READY_LOBBY_MS = 100;
// Links the host takes besides the seven it plays with: enough to tell a
// ninth machine why it is refused.
constexpr int SPARE_LINKS = 2;
constexpr int LINKS_MAX = NET_MACHINES_MAX - 1 + SPARE_LINKS;
// A countdown's end moved by less than this is left where it was.
constexpr int32_t COUNTDOWN_SLACK_MS = 100;
// The refusal of a machine that comes to a game of capacity machines.
std::string full_refusal(int capacity)
{
    return "The game is full (" + std::to_string(capacity) + " machines)";
}

} // namespace

int net_input_delay_ceiling(int speed)
{
    const uint32_t step = static_cast<uint32_t>(std::max(speed, 1));
    return static_cast<int>(
        std::max<uint32_t>(1, std::min<uint32_t>(255, NET_INPUT_DELAY_MAX_MS / step)));
}

int net_choose_input_delay(const std::vector<NetLinkFigures> &links, int speed, int floor_steps)
{
    const int chosen = net_input_delay(links.data(), static_cast<int>(links.size()), speed,
                                       static_cast<int>(NET_SEND_INTERVAL_MS));
    return std::min(net_input_delay_ceiling(speed), std::max(chosen, floor_steps));
}

std::string net_player_refusal(const NetPlayer &p)
{
    if (p.name.empty())
        return "A player has no name";
    if (drawable_text(p.name.data(), p.name.size()) != p.name)
        return "A player's name is not UTF-8";
    const std::string of = " of " + p.name + " ";
    if (p.colour < 0 || p.colour > 0xffff)
        return "The colour" + of + std::to_string(p.colour) + " is not a 16-bit colour";
    if (p.turn_sound < 0 || p.turn_sound >= TURN_SOUND_COUNT)
        return "The turn sound" + of + std::to_string(p.turn_sound) + " is not one of 0 to " +
               std::to_string(TURN_SOUND_COUNT - 1);
    if (p.control < CONTROL_KEYBOARD || p.control > CONTROL_LAST)
        return "The control" + of + std::to_string(p.control) + " is not one of 0 to " +
               std::to_string(CONTROL_LAST);
    return std::string();
}

bool NetChatBucket::take(uint32_t now_ms)
{
    if (!started_) {
        started_ = true;
        since_ms_ = now_ms;
    }
    // Lines come back one each interval, up to the burst.
    const uint32_t back = (now_ms - since_ms_) / NET_CHAT_EVERY_MS;
    if (back > 0) {
        lines_ = static_cast<int>(
            std::min<uint32_t>(NET_CHAT_BURST, static_cast<uint32_t>(lines_) + back));
        since_ms_ += back * NET_CHAT_EVERY_MS;
    }
    if (lines_ == NET_CHAT_BURST)
        since_ms_ = now_ms;
    if (lines_ == 0)
        return false;
    --lines_;
    return true;
}

std::string net_machine_name(const std::string &name, int machine)
{
    if (drawable_text(name.data(), name.size()) != name)
        return std::string();
    return name.empty() ? "Machine " + std::to_string(machine) : name;
}

std::string net_unique_name(const std::string &name, const std::vector<std::string> &taken)
{
    auto is_taken = [&taken](const std::string &n) {
        return std::find(taken.begin(), taken.end(), n) != taken.end();
    };
    if (!is_taken(name))
        return name;
    for (size_t n = 2;; ++n) {
        const std::string suffix = " " + std::to_string(n);
        const std::string named =
            drawable_text(name.data(), name.size(), NET_NAME_MAX - suffix.size()) + suffix;
        if (!is_taken(named))
            return named;
    }
}

NetHost::NetHost(NetTransport &transport, const NetIdentity &self, const NetLobby &lobby,
                 int floor_steps, const NetListing &listing)
    : transport_(transport), self_(self), machines_(), unhailed_(), links_open_(0), lobby_(lobby),
      ended_(false), lobby_ms_(0), delay_floor_(floor_steps), listing_(listing),
      counting_down_(false), countdown_end_ms_(0), now_ms_(0), ready_changed_(false), ready_ms_(0)
{
    listing_.capacity = std::min(std::max(listing_.capacity, 2), NET_MACHINES_MAX);
    if (listing_.name.empty())
        listing_.name = NET_GAME_NAME;
    listing_.name = drawable_text(listing_.name.data(), listing_.name.size(), NET_NAME_MAX);
    const std::string name = net_machine_name(self.name, 0);
    machines_[0] = {
        true,           0, self.machine_id, self.players, name.empty() ? "Host" : name, false,
        NetChatBucket()};
    for (NetPlayer &p : machines_[0].players)
        p.machine = 0;
}

bool NetHost::listen(const std::string &address, uint16_t port, std::string &reason)
{
    if (!transport_.listen(address, port, LINKS_MAX, answer(), reason))
        return false;
    if (listing_.listed && listing_.query_port != 0 &&
        !transport_.answer_queries(listing_.query_port, listing_problem_))
        listing_problem_ = "Not listed on the local network: " + listing_problem_;
    refresh_lobby();
    return true;
}

// The game as the LAN list shows it, as it stands.
NetAnswer NetHost::answer() const
{
    NetAnswer a;
    a.protocol = NET_PROTOCOL_VERSION;
    a.port = transport_.port();
    a.machines = 0;
    a.players = 0;
    for (const Machine &m : machines_)
        if (m.in) {
            ++a.machines;
            a.players = static_cast<uint8_t>(std::min<size_t>(255, a.players + m.players.size()));
        }
    a.version = self_.version.substr(0, NET_NAME_MAX);
    a.name = listing_.name;
    a.capacity = static_cast<uint8_t>(listing_.capacity);
    a.in_round = round_.in_round() || round_.coming();
    a.listed = listing_.listed;
    return a;
}

uint32_t NetHost::countdown_left(uint32_t now_ms) const
{
    return net_countdown_left(counting_down_, countdown_end_ms_, now_ms);
}

void NetHost::set_countdown(uint32_t left_ms, uint32_t now_ms)
{
    now_ms_ = now_ms;
    const bool counting = left_ms > 0;
    const uint32_t end = now_ms + std::min(left_ms, NET_COUNTDOWN_MAX_MS);
    // An end moved by less than the slack is the same countdown: a caller
    // that counts each pass from its own clock sends no lobby a pass.
    const int32_t moved = static_cast<int32_t>(end - countdown_end_ms_);
    if (counting == counting_down_ &&
        (!counting || (moved < COUNTDOWN_SLACK_MS && moved > -COUNTDOWN_SLACK_MS)))
        return;
    counting_down_ = counting;
    countdown_end_ms_ = end;
    refresh_lobby();
}

void NetHost::send_to_all(uint8_t channel, const NetPacket &packet)
{
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in)
            net_send_packet(transport_, machines_[m].link, channel, packet);
}

int NetHost::machine_of_link(int link) const
{
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in && machines_[m].link == link)
            return m;
    return -1;
}

void NetHost::refresh_lobby()
{
    lobby_.input_delay = static_cast<uint8_t>(choose_input_delay(delay_floor_));
    lobby_.server = listing_.server;
    lobby_.machines.clear();
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        if (!machines_[m].in)
            continue;
        const NetLinkFigures f =
            m == 0 ? NetLinkFigures{0, 0} : transport_.figures(machines_[m].link);
        lobby_.machines.push_back(
            {static_cast<uint8_t>(m),
             static_cast<uint16_t>(std::min<uint32_t>(f.round_trip_ms, 65535)),
             static_cast<uint16_t>(std::min<uint32_t>(f.jitter_ms, 65535)), machines_[m].players,
             machines_[m].name, machines_[m].ready,
             m == 0 || !path_rule_ ? NET_PATH_NONE : path_rule_(machines_[m].link)});
    }
    // What is left of the countdown when the lobby is sent; a countdown
    // run out says 1 ms until the round's start takes it away.
    const int32_t left = static_cast<int32_t>(countdown_end_ms_ - now_ms_);
    lobby_.countdown_ms = !counting_down_ ? 0 : left < 1 ? 1 : static_cast<uint32_t>(left);
    // Every machine plays with the colours the lobby shows: the round's
    // start takes its players from here.
    lobby_.colour_notes = net_part_colours(lobby_.machines);
    NetPacket p;
    p.kind = NET_LOBBY;
    p.lobby = lobby_;
    send_to_all(NET_CHANNEL_RELIABLE, p);
    transport_.set_answer(answer());
}

std::vector<std::string> NetHost::names_in() const
{
    std::vector<std::string> names;
    for (const Machine &m : machines_)
        if (m.in)
            for (const NetPlayer &p : m.players)
                names.push_back(p.name);
    return names;
}

// The input delay machine m's link alone needs at speed.
int NetHost::delay_need(int m, int speed) const
{
    const NetLinkFigures f = transport_.figures(machines_[m].link);
    return net_input_delay(&f, 1, speed, static_cast<int>(NET_SEND_INTERVAL_MS));
}

// Chosen for the machines that fit under the ceiling: one that needs more
// plays in no round.
int NetHost::choose_input_delay(int floor_steps) const
{
    const int ceiling = net_input_delay_ceiling(lobby_.settings.speed);
    std::vector<NetLinkFigures> links;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in && delay_need(m, lobby_.settings.speed) <= ceiling)
            links.push_back(transport_.figures(machines_[m].link));
    return net_choose_input_delay(links, lobby_.settings.speed, floor_steps);
}

void NetHost::set_delay_floor(int floor_steps)
{
    delay_floor_ = floor_steps;
    refresh_lobby();
}

void NetHost::set_lobby(const GameSettings &settings, const PlayOptions &options, bool open)
{
    lobby_.settings = settings;
    lobby_.options = options;
    lobby_.open = open;
    refresh_lobby();
}

void NetHost::tick(uint32_t now_ms)
{
    now_ms_ = now_ms;
    if (ticks_.stall(now_ms))
        round_.heard_all(now_ms);
    NetEvent event;
    while (transport_.poll(event))
        on_event(event, now_ms);
    close_unhailed(now_ms);
    if (ready_changed_ && now_ms - ready_ms_ >= READY_LOBBY_MS) {
        ready_changed_ = false;
        ready_ms_ = now_ms;
        refresh_lobby();
        notices_.add(NET_NOTICE_LOBBY, 0, 0, std::string());
    }
    if (!ended_ && round_.begin_due(0, now_ms))
        begin_round();
    if (!round_.in_round()) {
        if (now_ms - lobby_ms_ >= LOBBY_INTERVAL_MS) {
            lobby_ms_ = now_ms;
            refresh_lobby();
        }
        return;
    }
    Lockstep &lockstep = *round_.lockstep();
    uint8_t machine;
    uint32_t step;
    lockstep.note_went_on(now_ms);
    while (lockstep.drop_due(now_ms, machine, step))
        drop_machine(machine, step);
    while (lockstep.disagreement(machine, step))
        drop_disagreeing(machine, step);
    update_relay();
    for (int to = 1; to < NET_MACHINES_MAX; ++to)
        if (machines_[to].in)
            round_.send_commands(transport_, static_cast<uint8_t>(to), machines_[to].link, now_ms);
}

void NetHost::update_relay()
{
    std::vector<NetTransport::RelayLink> links;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in)
            links.push_back({machines_[m].link, static_cast<uint8_t>(m)});
    if (round_.in_round())
        transport_.set_relay(round_.number(), links, round_.lockstep()->window_end());
    else
        transport_.set_relay(0, {}, 0);
}

void NetHost::refuse(int link, const std::string &reason)
{
    NetPacket reply;
    reply.kind = NET_REFUSE;
    reply.refuse_reason = reason.substr(0, NET_TEXT_MAX);
    net_send_packet(transport_, link, NET_CHANNEL_RELIABLE, reply);
    forget_unhailed(link);
    transport_.close(link);
}

// A link came up. A full game says so at once, hello or not; else the link
// has NET_HELLO_WAIT_MS for its hello. One link is always kept free, so that
// links that say nothing never shut a machine out unanswered: the oldest
// of them makes room.
void NetHost::on_connected(int link, uint32_t now_ms)
{
    ++links_open_;
    if (free_slot() < 0) {
        refuse(link, full_refusal(listing_.capacity));
        return;
    }
    unhailed_.push_back({link, now_ms});
    if (links_open_ >= LINKS_MAX && unhailed_.size() > 1) {
        transport_.close(unhailed_.front().link);
        unhailed_.erase(unhailed_.begin());
    }
}

void NetHost::forget_unhailed(int link)
{
    unhailed_.erase(std::remove_if(unhailed_.begin(), unhailed_.end(),
                                   [link](const Unhailed &u) { return u.link == link; }),
                    unhailed_.end());
}

// Closes the links that have waited NET_HELLO_WAIT_MS without a hello.
void NetHost::close_unhailed(uint32_t now_ms)
{
    while (!unhailed_.empty() && now_ms - unhailed_.front().since_ms >= NET_HELLO_WAIT_MS) {
        transport_.close(unhailed_.front().link);
        unhailed_.erase(unhailed_.begin());
    }
}

void NetHost::on_event(NetEvent &event, uint32_t now_ms)
{
    if (event.kind == NET_EVENT_CONNECTED) {
        on_connected(event.link, now_ms);
        return;
    }
    if (event.kind == NET_EVENT_GONE) {
        links_open_ = std::max(0, links_open_ - 1);
        forget_unhailed(event.link);
        on_gone(event.link);
        return;
    }
    NetPacket packet;
    std::string reason;
    if (net_read_packet(event.bytes.data(), event.bytes.size(), packet, reason))
        on_packet(event.link, packet, now_ms);
    else if (machine_of_link(event.link) < 0)
        // A joiner whose handshake cannot be read is told why; anything
        // else unreadable is left out.
        refuse(event.link, "The handshake was refused: " + reason);
}

void NetHost::on_hello(int link, const NetHello &hello)
{
    if (machine_of_link(link) >= 0)
        return;
    forget_unhailed(link);
    std::string refusal;
    const int slot = free_slot();
    if (hello.protocol != NET_PROTOCOL_VERSION)
        refusal = "Protocol " + std::to_string(hello.protocol) + " cannot play with " +
                  std::to_string(NET_PROTOCOL_VERSION);
    else if (hello.version != self_.version)
        refusal = net_version_refusal(hello.version, self_.version);
    else if (hello.build != self_.build)
        refusal = "Build " + hello.build + " cannot play with " + self_.build;
    for (int m = 0; m < NET_MACHINES_MAX && refusal.empty(); ++m)
        if (machines_[m].in && machines_[m].machine_id == hello.machine_id)
            refusal = "This machine is in the game already";
    for (const NetPlayer &p : hello.players)
        if (refusal.empty())
            refusal = net_player_refusal(p);
    std::string name = net_machine_name(hello.name, slot);
    if (refusal.empty() && name.empty())
        refusal = "The machine's name is not UTF-8";
    if (refusal.empty() && slot < 0)
        refusal = full_refusal(listing_.capacity);
    if (!refusal.empty()) {
        refuse(link, refusal);
        return;
    }
    // Names are told apart: a name already in the game gets a suffix.
    std::vector<std::string> taken = names_in();
    std::vector<NetPlayer> players = hello.players;
    for (NetPlayer &p : players) {
        p.name = net_unique_name(p.name, taken);
        taken.push_back(p.name);
        p.machine = static_cast<uint8_t>(slot);
    }
    std::vector<std::string> machine_names;
    for (const Machine &other : machines_)
        if (other.in)
            machine_names.push_back(other.name);
    Machine &m = machines_[slot];
    m = {true,  link,           hello.machine_id, players, net_unique_name(name, machine_names),
         false, NetChatBucket()};
    round_.send_soon(static_cast<uint8_t>(slot));
    NetPacket reply;
    reply.kind = NET_WELCOME;
    reply.welcome_machine = static_cast<uint8_t>(slot);
    net_send_packet(transport_, link, NET_CHANNEL_RELIABLE, reply);
    notices_.add(NET_NOTICE_WELCOMED, static_cast<uint8_t>(slot), 0, std::string());
    refresh_lobby();
    notices_.add(NET_NOTICE_LOBBY, 0, 0, std::string());
    if (m.players.empty())
        send_round_so_far(link);
}

// True when machine m had no part in the round and has acknowledged none
// of its commands (a machine that left it may have): a watcher of that
// number gets every command from step 0. Every machine holds the first D
// steps from the start, so an acknowledgement counts only beyond them.
bool NetHost::new_to_round(int m) const
{
    const Lockstep *lockstep = round_.lockstep();
    if (!lockstep || round_.plays(m))
        return false;
    for (uint8_t from = 0; from < NET_MACHINES_MAX; ++from)
        if (lockstep->acked(static_cast<uint8_t>(m), from) > round_.start().input_delay)
            return false;
    return true;
}

// A free machine number; in a round, one new to it where there is one.
int NetHost::free_slot() const
{
    int in = 0;
    for (const Machine &m : machines_)
        in += m.in ? 1 : 0;
    if (in >= listing_.capacity)
        return -1;
    int first = -1;
    for (int m = 1; m < NET_MACHINES_MAX; ++m) {
        if (machines_[m].in)
            continue;
        if (!round_.in_round() || new_to_round(m))
            return m;
        if (first < 0)
            first = m;
    }
    return first;
}

// The round in play to a watcher that joins it: its start, marked with the
// steps run here; the commands follow from step 0 as to any machine.
void NetHost::send_round_so_far(int link)
{
    const int m = machine_of_link(link);
    if (m < 0 || !new_to_round(m))
        return;
    NetPacket p;
    p.kind = NET_ROUND_START;
    p.round_start = round_.start();
    p.round_start.joined_step = round_.steps_run();
    net_send_packet(transport_, link, NET_CHANNEL_RELIABLE, p);
}

void NetHost::on_packet(int link, const NetPacket &packet, uint32_t now_ms)
{
    if (packet.kind == NET_HELLO) {
        on_hello(link, packet.hello);
        return;
    }
    const int from = machine_of_link(link);
    if (from < 0)
        return;
    Lockstep *lockstep = round_.lockstep();
    if (lockstep)
        lockstep->note_heard(static_cast<uint8_t>(from), now_ms);
    switch (packet.kind) {
    case NET_COMMANDS:
        if (lockstep && packet.commands.round == round_.number())
            for (const NetBatch &b : packet.commands.batches)
                if (b.machine == from)
                    lockstep->take_batch(b);
        break;
    case NET_ACK:
        round_.take_ack(transport_, static_cast<uint8_t>(from), link, packet.ack);
        break;
    case NET_CHECK:
        if (lockstep && packet.check.round == round_.number())
            lockstep->take_check(static_cast<uint8_t>(from), packet.check);
        break;
    case NET_LEAVE:
        on_gone(link);
        transport_.close(link);
        break;
    case NET_READY:
        if (machines_[from].ready != packet.ready) {
            machines_[from].ready = packet.ready;
            ready_changed_ = true;
        }
        break;
    case NET_CHAT:
        on_chat(from, packet.chat.text, now_ms);
        break;
    default:
        break;
    }
}

// A line of machine's chat: within its bounds, to every machine and to
// the host's own notices; beyond them, or with nothing to show, dropped.
void NetHost::on_chat(int machine, const std::string &text, uint32_t now_ms)
{
    const std::string line = net_chat_line(text);
    if (line.empty() || !machines_[machine].chat.take(now_ms))
        return;
    NetPacket p;
    p.kind = NET_CHAT;
    p.chat = {static_cast<uint8_t>(machine), line};
    send_to_all(NET_CHANNEL_RELIABLE, p);
    notices_.add(NET_NOTICE_CHAT, static_cast<uint8_t>(machine), 0, line);
}

void NetHost::chat(const std::string &text, uint32_t now_ms)
{
    on_chat(0, text, now_ms);
}

void NetHost::set_ready(bool ready)
{
    if (machines_[0].ready == ready)
        return;
    machines_[0].ready = ready;
    refresh_lobby();
}

bool NetHost::all_ready() const
{
    size_t players = 0;
    for (const Machine &m : machines_) {
        if (!m.in || m.players.empty())
            continue;
        if (!m.ready)
            return false;
        players += m.players.size();
    }
    return players >= 2;
}

// A machine's link closed, or it said it leaves. A machine whose worms are
// in the round is dropped where it stopped; a watcher only leaves.
void NetHost::on_gone(int link)
{
    const int m = machine_of_link(link);
    if (m < 0)
        return;
    Lockstep *lockstep = round_.lockstep();
    if (lockstep && round_.plays(m) && !lockstep->dropped(static_cast<uint8_t>(m)))
        drop_machine(static_cast<uint8_t>(m), lockstep->held(static_cast<uint8_t>(m)));
    machines_[m].in = false;
    notices_.add(NET_NOTICE_LEFT, static_cast<uint8_t>(m), 0, std::string());
    refresh_lobby();
}

// The host's round is the reference: a machine whose check differs from
// the host's is told so and dropped where the host holds its commands to,
// as any drop, and the round goes on for the rest.
void NetHost::drop_disagreeing(uint8_t machine, uint32_t step)
{
    NetPacket p;
    p.kind = NET_LEAVE;
    p.leave = {NET_LEAVE_DISAGREE, step};
    if (machines_[machine].in)
        net_send_packet(transport_, machines_[machine].link, NET_CHANNEL_RELIABLE, p);
    const std::vector<NetPlayer> &players = machines_[machine].players;
    const std::string who = players.empty() ? "Machine " + std::to_string(machine)
                                            : "The machine of " + players[0].name;
    drop_machine(machine, round_.lockstep()->held(machine),
                 who + " disagreed at step " + std::to_string(step));
}

void NetHost::drop_machine(uint8_t machine, uint32_t step, const std::string &why)
{
    // Commands the transport relayed, and the host has yet to take, count:
    // another machine may have run the steps they are for.
    step = std::max(step, transport_.stop_relay(machine));
    round_.lockstep()->drop(machine, step);
    NetPacket p;
    p.kind = NET_DROP;
    p.drop = {round_.number(), machine, step};
    send_to_all(NET_CHANNEL_RELIABLE, p);
    notices_.add(NET_NOTICE_DROPPED, machine, step, why);
    if (machines_[machine].in) {
        transport_.close(machines_[machine].link, NET_DISCONNECT_DROPPED);
        machines_[machine].in = false;
    }
}

bool NetHost::start_round(NetRoundStart start, uint32_t now_ms)
{
    if (round_.coming() || start.players.size() < 2 ||
        start.players.size() > static_cast<size_t>(NET_WORMS_MAX))
        return false;
    for (const NetPlayer &p : start.players)
        if (p.machine >= NET_MACHINES_MAX || !machines_[p.machine].in)
            return false;
    // Machines too far away for the ceiling are left out, with their
    // players' match scores.
    const int ceiling = net_input_delay_ceiling(start.settings.speed);
    bool slow[NET_MACHINES_MAX] = {};
    NetRoundStart kept = start;
    kept.players.clear();
    kept.match.clear();
    for (size_t i = 0; i < start.players.size(); ++i) {
        const uint8_t m = start.players[i].machine;
        slow[m] = m != 0 && delay_need(m, start.settings.speed) > ceiling;
        if (slow[m])
            continue;
        kept.players.push_back(start.players[i]);
        if (i < start.match.size())
            kept.match.push_back(start.match[i]);
    }
    if (kept.players.size() < 2)
        return false;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (slow[m])
            refuse(machines_[m].link,
                   "This machine's round trips need an input delay of " +
                       std::to_string(int64_t(delay_need(m, start.settings.speed)) *
                                      start.settings.speed) +
                       " ms, more than a round takes (" + std::to_string(NET_INPUT_DELAY_MAX_MS) +
                       " ms)");
    start = kept;
    start.round = round_.number() + 1;
    start.input_delay =
        static_cast<uint8_t>(std::min(std::max<int>(start.input_delay, 1), ceiling));
    // Each start travels half its link's round trip: the host begins after
    // the longest of them, each joiner the rest of that after its arrival.
    uint32_t half[NET_MACHINES_MAX] = {};
    uint32_t longest = 0;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in && !slow[m]) {
            half[m] = std::min((transport_.figures(machines_[m].link).round_trip_ms + 1) / 2,
                               NET_LEAD_MAX_MS);
            longest = std::max(longest, half[m]);
        }
    NetPacket p;
    p.kind = NET_ROUND_START;
    p.round_start = start;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in && !slow[m]) {
            p.round_start.lead_ms = static_cast<uint16_t>(longest - half[m]);
            net_send_packet(transport_, machines_[m].link, NET_CHANNEL_RELIABLE, p);
        }
    start.lead_ms = static_cast<uint16_t>(longest);
    round_.take_start(start, now_ms + longest);
    counting_down_ = false; // counted down to this one
    transport_.set_answer(answer());
    return true;
}

void NetHost::begin_round()
{
    notices_.add(NET_NOTICE_ROUND_START, 0, 0, std::string());
    update_relay();
    // A machine that left while the start was on its way is dropped at
    // once, where the steps every machine holds end.
    const NetRoundStart &start = round_.start();
    for (const NetPlayer &p : start.players)
        if (!machines_[p.machine].in && !round_.lockstep()->dropped(p.machine))
            drop_machine(p.machine, start.input_delay);
}

void NetHost::end_round()
{
    round_.end();
    update_relay();
    transport_.set_answer(answer());
}

void NetHost::send_check(uint32_t step, uint64_t hash, uint32_t slice_offset,
                         const std::vector<uint8_t> &slice)
{
    if (round_.lockstep())
        round_.lockstep()->take_check(0, round_.check(step, hash, slice_offset, slice));
}

void NetHost::leave(uint32_t wait_ms, NetLeaveWhy why)
{
    NetPacket p;
    p.kind = NET_LEAVE;
    p.leave = {why, 0};
    send_to_all(NET_CHANNEL_RELIABLE, p);
    end_round();
    ended_ = true;
    transport_.close_all(wait_ms);
}
