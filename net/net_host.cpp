// The host keeps a table of the machines in. Every packet goes through
// net_read_packet first, and a packet of another round than the one being
// played is left out.
#include "net/net_host.h"

#include <algorithm>

namespace {

// The host sends the lobby again this often, with fresh round trips.
constexpr uint32_t LOBBY_INTERVAL_MS = 1000;
// Links the host takes besides the seven it plays with: enough to tell a
// ninth machine why it is refused.
constexpr int SPARE_LINKS = 2;

} // namespace

int net_choose_input_delay(const std::vector<NetLinkFigures> &links, int speed, int floor_steps)
{
    const int chosen = net_input_delay(links.data(), static_cast<int>(links.size()), speed,
                                       static_cast<int>(NET_SEND_INTERVAL_MS));
    return std::min(255, std::max(chosen, floor_steps));
}

NetHost::NetHost(NetTransport &transport, const NetIdentity &self, const NetLobby &lobby,
                 int floor_steps)
    : transport_(transport), self_(self), machines_(), lobby_(lobby), ended_(false), lobby_ms_(0),
      delay_floor_(floor_steps)
{
    machines_[0] = {true, 0, self.machine_id, self.players};
    for (NetPlayer &p : machines_[0].players)
        p.machine = 0;
}

bool NetHost::listen(const std::string &address, uint16_t port, std::string &reason)
{
    NetAnswer answer = {NET_PROTOCOL_VERSION, 0, 1, self_.version,
                        self_.players.empty() ? std::string() : self_.players[0].name};
    if (!transport_.listen(address, port, NET_MACHINES_MAX - 1 + SPARE_LINKS, answer, reason))
        return false;
    answer.port = transport_.port();
    transport_.set_answer(answer);
    refresh_lobby();
    return true;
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
    lobby_.machines.clear();
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        if (!machines_[m].in)
            continue;
        const NetLinkFigures f =
            m == 0 ? NetLinkFigures{0, 0} : transport_.figures(machines_[m].link);
        lobby_.machines.push_back(
            {static_cast<uint8_t>(m),
             static_cast<uint16_t>(std::min<uint32_t>(f.round_trip_ms, 65535)),
             static_cast<uint16_t>(std::min<uint32_t>(f.jitter_ms, 65535)), machines_[m].players});
    }
    NetPacket p;
    p.kind = NET_LOBBY;
    p.lobby = lobby_;
    send_to_all(NET_CHANNEL_RELIABLE, p);
    NetAnswer answer = {NET_PROTOCOL_VERSION, transport_.port(),
                        static_cast<uint8_t>(lobby_.machines.size()), self_.version,
                        self_.players.empty() ? std::string() : self_.players[0].name};
    transport_.set_answer(answer);
}

int NetHost::choose_input_delay(int floor_steps) const
{
    std::vector<NetLinkFigures> links;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in)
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
    if (ticks_.stall(now_ms))
        round_.heard_all(now_ms);
    NetEvent event;
    while (transport_.poll(event))
        on_event(event, now_ms);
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
    while (lockstep.drop_due(now_ms, machine, step))
        drop_machine(machine, step);
    if (lockstep.disagreement(step)) {
        NetPacket p;
        p.kind = NET_LEAVE;
        p.leave = {NET_LEAVE_DISAGREE, step};
        send_to_all(NET_CHANNEL_RELIABLE, p);
        notices_.add(NET_NOTICE_DISAGREE, 0, step,
                     "The machines disagree at step " + std::to_string(step));
        end_round();
        return;
    }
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
    transport_.close(link);
}

void NetHost::on_event(NetEvent &event, uint32_t now_ms)
{
    if (event.kind == NET_EVENT_GONE) {
        on_gone(event.link);
        return;
    }
    if (event.kind != NET_EVENT_PACKET)
        return;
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
    if (refusal.empty() && slot < 0)
        refusal = "The game is full (" + std::to_string(NET_MACHINES_MAX) + " machines)";
    if (!refusal.empty()) {
        refuse(link, refusal);
        return;
    }
    Machine &m = machines_[slot];
    m = {true, link, hello.machine_id, hello.players};
    for (NetPlayer &p : m.players)
        p.machine = static_cast<uint8_t>(slot);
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
    default:
        break;
    }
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

void NetHost::drop_machine(uint8_t machine, uint32_t step)
{
    // Commands the transport relayed, and the host has yet to take, count:
    // another machine may have run the steps they are for.
    step = std::max(step, transport_.stop_relay(machine));
    round_.lockstep()->drop(machine, step);
    NetPacket p;
    p.kind = NET_DROP;
    p.drop = {round_.number(), machine, step};
    send_to_all(NET_CHANNEL_RELIABLE, p);
    notices_.add(NET_NOTICE_DROPPED, machine, step, std::string());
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
    start.round = round_.number() + 1;
    if (start.input_delay < 1)
        start.input_delay = 1;
    // Each start travels half its link's round trip: the host begins after
    // the longest of them, each joiner the rest of that after its arrival.
    uint32_t half[NET_MACHINES_MAX] = {};
    uint32_t longest = 0;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in) {
            half[m] = std::min((transport_.figures(machines_[m].link).round_trip_ms + 1) / 2,
                               NET_LEAD_MAX_MS);
            longest = std::max(longest, half[m]);
        }
    NetPacket p;
    p.kind = NET_ROUND_START;
    p.round_start = start;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in) {
            p.round_start.lead_ms = static_cast<uint16_t>(longest - half[m]);
            net_send_packet(transport_, machines_[m].link, NET_CHANNEL_RELIABLE, p);
        }
    start.lead_ms = static_cast<uint16_t>(longest);
    round_.take_start(start, now_ms + longest);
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
}

void NetHost::send_check(uint32_t step, uint64_t hash, uint32_t slice_offset,
                         const std::vector<uint8_t> &slice)
{
    if (round_.lockstep())
        round_.lockstep()->take_check(0, round_.check(step, hash, slice_offset, slice));
}

void NetHost::leave(uint32_t wait_ms)
{
    NetPacket p;
    p.kind = NET_LEAVE;
    p.leave = {NET_LEAVE_HOST_ENDED, 0};
    send_to_all(NET_CHANNEL_RELIABLE, p);
    end_round();
    ended_ = true;
    transport_.close_all(wait_ms);
}
