// The handshake, the lobby and the rounds of one machine. The host keeps a
// table of the machines in; a joiner knows only its host. Every packet
// goes through net_read_packet first, and a packet of another round than
// the one being played is left out.
#include "net/net_game.h"

#include <algorithm>

#include "net/enet_transport.h"

namespace {

// The host sends the lobby again this often, with fresh round trips.
constexpr uint32_t LOBBY_INTERVAL_MS = 1000;
// Bytes of a batch besides its entries, and of one entry.
constexpr size_t BATCH_FIXED_BYTES = 9;
constexpr size_t ENTRY_BYTES = 4;
// Links the host takes besides the seven it plays with: enough to tell a
// ninth machine why it is refused.
constexpr int SPARE_LINKS = 2;
// The longest a round start may wait for its moment.
constexpr uint32_t LEAD_MAX_MS = 2000;

} // namespace

NetGame::NetGame() : NetGame(std::unique_ptr<NetTransport>(new EnetTransport))
{}

NetGame::NetGame(std::unique_ptr<NetTransport> transport)
    : transport_(std::move(transport)), self_(), join_address_(), hosting_(false), machine_(-1), host_link_(0), host_heard_ms_(0),
      machines_(), lobby_{DEFAULT_SETTINGS, 1, {}}, start_(), round_(0), coming_(false),
      coming_start_(), coming_ms_(0), notices_taken_(0), ended_(false), lobby_ms_(0),
      delay_floor_(1), last_tick_ms_(0), ticked_(false), outstood_drop_(false), steps_run_(0)
{}

NetGame::~NetGame() = default;

void NetGame::notice(NetNoticeKind kind, uint8_t machine, uint32_t step, const std::string &text)
{
    notices_.push_back({kind, machine, step, text});
}

bool NetGame::take_notice(NetNotice &n)
{
    if (notices_taken_ >= notices_.size()) {
        notices_.clear();
        notices_taken_ = 0;
        return false;
    }
    n = notices_[notices_taken_++];
    return true;
}

bool NetGame::host(const std::string &address, uint16_t port, const NetIdentity &self,
                   std::string &reason)
{
    self_ = self;
    hosting_ = true;
    machine_ = 0;
    machines_[0] = {true, 0, self.machine_id, self.players, 0};
    for (NetPlayer &p : machines_[0].players)
        p.machine = 0;
    NetAnswer answer = {NET_PROTOCOL_VERSION, 0, 1, self.version,
                        self.players.empty() ? std::string() : self.players[0].name};
    if (!transport_->listen(address, port, NET_MACHINES_MAX - 1 + SPARE_LINKS, answer, reason))
        return false;
    answer.port = transport_->port();
    transport_->set_answer(answer);
    refresh_lobby();
    return true;
}

bool NetGame::join(const std::string &address, const NetIdentity &self, std::string &reason)
{
    self_ = self;
    hosting_ = false;
    machine_ = -1;
    host_link_ = 1; // the transport's one link
    join_address_ = address;
    return transport_->connect(address, reason);
}

void NetGame::send_packet(int link, uint8_t channel, const NetPacket &packet)
{
    transport_->send(link, channel, net_write_packet(packet));
}

void NetGame::send_to_all(uint8_t channel, const NetPacket &packet)
{
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in)
            send_packet(machines_[m].link, channel, packet);
}

int NetGame::machine_of_link(int link) const
{
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in && machines_[m].link == link)
            return m;
    return -1;
}

void NetGame::refresh_lobby()
{
    if (!is_host())
        return;
    lobby_.input_delay = static_cast<uint8_t>(choose_input_delay(delay_floor_));
    lobby_.machines.clear();
    for (int m = 0; m < NET_MACHINES_MAX; ++m) {
        if (!machines_[m].in)
            continue;
        const NetLinkFigures f =
            m == 0 ? NetLinkFigures{0, 0} : transport_->figures(machines_[m].link);
        lobby_.machines.push_back(
            {static_cast<uint8_t>(m),
             static_cast<uint16_t>(std::min<uint32_t>(f.round_trip_ms, 65535)),
             static_cast<uint16_t>(std::min<uint32_t>(f.jitter_ms, 65535)), machines_[m].players});
    }
    NetPacket p;
    p.kind = NET_LOBBY;
    p.lobby = lobby_;
    send_to_all(NET_CHANNEL_RELIABLE, p);
    NetAnswer answer = {NET_PROTOCOL_VERSION, transport_->port(),
                        static_cast<uint8_t>(lobby_.machines.size()), self_.version,
                        self_.players.empty() ? std::string() : self_.players[0].name};
    transport_->set_answer(answer);
}

int NetGame::choose_input_delay(int floor_steps) const
{
    std::vector<NetLinkFigures> links;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in)
            links.push_back(transport_->figures(machines_[m].link));
    const int chosen =
        net_input_delay(links.data(), static_cast<int>(links.size()), lobby_.settings.speed,
                        static_cast<int>(NET_SEND_INTERVAL_MS));
    return std::min(255, std::max(chosen, floor_steps));
}

void NetGame::set_delay_floor(int floor_steps)
{
    delay_floor_ = std::min(255, std::max(1, floor_steps));
    refresh_lobby();
}

void NetGame::set_settings(const GameSettings &settings)
{
    lobby_.settings = settings;
    refresh_lobby();
}

void NetGame::set_play_options(const PlayOptions &options)
{
    lobby_.options = options;
    refresh_lobby();
}

void NetGame::open_play()
{
    lobby_.open = true;
    refresh_lobby();
}

void NetGame::tick(uint32_t now_ms)
{
    if (ticked_ && now_ms - last_tick_ms_ >= NET_STALL_MS) {
        outstood_drop_ |= plays_in_round() && now_ms - last_tick_ms_ >= NET_DROP_SILENCE_MS;
        host_heard_ms_ = now_ms;
        for (uint8_t m = 0; lockstep_ && m < NET_MACHINES_MAX; ++m)
            lockstep_->note_heard(m, now_ms);
    }
    ticked_ = true;
    last_tick_ms_ = now_ms;
    NetEvent event;
    while (transport_->poll(event))
        on_event(event, now_ms);
    if (coming_ && !ended_ && static_cast<int32_t>(now_ms - coming_ms_) >= 0) {
        coming_ = false;
        begin_round(coming_start_, now_ms);
    }
    if (is_host() && !in_round() && now_ms - lobby_ms_ >= LOBBY_INTERVAL_MS) {
        lobby_ms_ = now_ms;
        refresh_lobby();
    }
    if (!in_round())
        return;
    if (is_host()) {
        uint8_t machine;
        uint32_t step;
        while (lockstep_ && lockstep_->drop_due(now_ms, machine, step))
            drop_machine(machine, step);
        if (lockstep_ && lockstep_->disagreement(step)) {
            NetPacket p;
            p.kind = NET_LEAVE;
            p.leave = {NET_LEAVE_DISAGREE, step};
            send_to_all(NET_CHANNEL_RELIABLE, p);
            notice(NET_NOTICE_DISAGREE, 0, step,
                   "The machines disagree at step " + std::to_string(step));
            end_round();
            return;
        }
    } else if (now_ms - host_heard_ms_ >= NET_DROP_SILENCE_MS) {
        host_gone();
        return;
    }
    if (is_host())
        update_relay();
    send_lockstep(now_ms);
}

void NetGame::update_relay()
{
    std::vector<NetTransport::RelayLink> links;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in)
            links.push_back({machines_[m].link, static_cast<uint8_t>(m)});
    if (lockstep_)
        transport_->set_relay(round_, links, lockstep_->window_end());
    else
        transport_->set_relay(0, {}, 0);
}

void NetGame::on_event(NetEvent &event, uint32_t now_ms)
{
    if (event.kind == NET_EVENT_GONE) {
        on_gone(event.link, event.data);
        return;
    }
    if (event.kind == NET_EVENT_CONNECTED) {
        if (!hosting_ && event.link == host_link_) {
            host_heard_ms_ = now_ms;
            NetPacket p;
            p.kind = NET_HELLO;
            p.hello = {NET_PROTOCOL_VERSION, self_.version, self_.build, self_.machine_id,
                       self_.players};
            send_packet(host_link_, NET_CHANNEL_RELIABLE, p);
        }
        return;
    }
    if (!hosting_ && event.link != host_link_)
        return;
    NetPacket packet;
    std::string reason;
    if (!net_read_packet(event.bytes.data(), event.bytes.size(), packet, reason)) {
        // A host refuses a joiner whose handshake it cannot read; anything
        // else unreadable is left out.
        if (hosting_ && machine_of_link(event.link) < 0) {
            NetPacket refuse;
            refuse.kind = NET_REFUSE;
            refuse.refuse_reason = "The handshake was refused: " + reason;
            refuse.refuse_reason.resize(std::min(refuse.refuse_reason.size(), NET_TEXT_MAX));
            send_packet(event.link, NET_CHANNEL_RELIABLE, refuse);
            transport_->close(event.link);
        }
        return;
    }
    // The moment a round begins counts from when its start arrived, not
    // from when this tick took it.
    on_packet(event.link, packet, now_ms, now_ms - std::min(event.age_ms, LEAD_MAX_MS));
}

void NetGame::on_hello(int link, const NetHello &hello)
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
    NetPacket reply;
    if (!refusal.empty()) {
        reply.kind = NET_REFUSE;
        reply.refuse_reason = refusal.substr(0, NET_TEXT_MAX);
        send_packet(link, NET_CHANNEL_RELIABLE, reply);
        transport_->close(link);
        return;
    }
    Machine &m = machines_[slot];
    m = {true, link, hello.machine_id, hello.players, 0};
    for (NetPlayer &p : m.players)
        p.machine = static_cast<uint8_t>(slot);
    reply.kind = NET_WELCOME;
    reply.welcome_machine = static_cast<uint8_t>(slot);
    send_packet(link, NET_CHANNEL_RELIABLE, reply);
    notice(NET_NOTICE_WELCOMED, static_cast<uint8_t>(slot), 0, std::string());
    refresh_lobby();
    notice(NET_NOTICE_LOBBY, 0, 0, std::string());
    if (m.players.empty())
        send_round_so_far(link);
}

// True when machine m had no part in the round and has acknowledged none
// of its commands (a machine that left it may have): a watcher of that
// number gets every command from step 0. Every machine holds the first D
// steps from the start, so an acknowledgement counts only beyond them.
bool NetGame::new_to_round(int m) const
{
    if (!lockstep_)
        return false;
    for (const NetPlayer &p : start_.players)
        if (p.machine == m)
            return false;
    for (uint8_t from = 0; from < NET_MACHINES_MAX; ++from)
        if (lockstep_->acked(static_cast<uint8_t>(m), from) > start_.input_delay)
            return false;
    return true;
}

// A free machine number; in a round, one new to it where there is one.
int NetGame::free_slot() const
{
    int first = -1;
    for (int m = 1; m < NET_MACHINES_MAX; ++m) {
        if (machines_[m].in)
            continue;
        if (!lockstep_ || new_to_round(m))
            return m;
        if (first < 0)
            first = m;
    }
    return first;
}

// The round in play to a watcher that joins it: its start, marked with the
// steps run here; the commands follow from step 0 as to any machine.
void NetGame::send_round_so_far(int link)
{
    const int m = machine_of_link(link);
    if (m < 0 || !new_to_round(m))
        return;
    NetPacket p;
    p.kind = NET_ROUND_START;
    p.round_start = start_;
    p.round_start.joined_step = steps_run_;
    send_packet(link, NET_CHANNEL_RELIABLE, p);
}

void NetGame::on_packet(int link, const NetPacket &packet, uint32_t now_ms, uint32_t arrived_ms)
{
    if (hosting_) {
        if (packet.kind == NET_HELLO) {
            on_hello(link, packet.hello);
            return;
        }
        const int from = machine_of_link(link);
        if (from < 0)
            return;
        if (lockstep_)
            lockstep_->note_heard(static_cast<uint8_t>(from), now_ms);
        const bool this_round = lockstep_ != nullptr;
        switch (packet.kind) {
        case NET_COMMANDS:
            if (this_round && packet.commands.round == round_)
                for (const NetBatch &b : packet.commands.batches)
                    if (b.machine == from)
                        lockstep_->take_batch(b);
            break;
        case NET_ACK:
            if (this_round && packet.ack.round == round_)
                lockstep_->take_ack(static_cast<uint8_t>(from), packet.ack);
            break;
        case NET_CHECK:
            if (this_round && packet.check.round == round_)
                lockstep_->take_check(static_cast<uint8_t>(from), packet.check);
            break;
        case NET_LEAVE:
            on_gone(link, 0);
            transport_->close(link);
            break;
        default:
            break;
        }
        return;
    }
    host_heard_ms_ = now_ms;
    switch (packet.kind) {
    case NET_WELCOME:
        machine_ = packet.welcome_machine;
        notice(NET_NOTICE_WELCOMED, packet.welcome_machine, 0, std::string());
        break;
    case NET_REFUSE:
        ended_ = true;
        notice(NET_NOTICE_REFUSED, 0, 0, packet.refuse_reason);
        break;
    case NET_LOBBY:
        lobby_ = packet.lobby;
        notice(NET_NOTICE_LOBBY, 0, 0, std::string());
        break;
    case NET_ROUND_START:
        if (machine_ > 0 && packet.round_start.round > round_ &&
            (!coming_ || packet.round_start.round > coming_start_.round))
            take_round_start(packet.round_start,
                             arrived_ms +
                                 std::min<uint32_t>(packet.round_start.lead_ms, LEAD_MAX_MS));
        break;
    case NET_COMMANDS:
        if (lockstep_ && packet.commands.round == round_)
            for (const NetBatch &b : packet.commands.batches)
                lockstep_->take_batch(b);
        break;
    case NET_ACK:
        if (lockstep_ && packet.ack.round == round_)
            lockstep_->take_ack(0, packet.ack);
        break;
    case NET_DROP:
        if (lockstep_ && packet.drop.round == round_) {
            lockstep_->drop(packet.drop.machine, packet.drop.step);
            notice(NET_NOTICE_DROPPED, packet.drop.machine, packet.drop.step, std::string());
            if (packet.drop.machine == machine_)
                dropped_here();
        }
        break;
    case NET_LEAVE:
        if (packet.leave.why == NET_LEAVE_DISAGREE) {
            notice(NET_NOTICE_DISAGREE, 0, packet.leave.step,
                   "The machines disagree at step " + std::to_string(packet.leave.step));
            end_round();
        } else {
            ended_ = true;
            notice(NET_NOTICE_HOST_ENDED, 0, 0, "The host ended the game");
            end_round();
        }
        break;
    default:
        break;
    }
}

// A link closed. A joiner's to its host: the host left, unless its close
// said it dropped this machine or this machine stood still past the drop.
void NetGame::on_gone(int link, uint32_t data)
{
    if (!hosting_) {
        if (link != host_link_ || ended_)
            return;
        if (machine_ < 0) {
            ended_ = true;
            notice(NET_NOTICE_REFUSED, 0, 0, "No game answers at " + join_address_);
        } else if (data == NET_DISCONNECT_DROPPED) {
            dropped_here();
        } else {
            host_gone();
        }
        return;
    }
    const int m = machine_of_link(link);
    if (m < 0)
        return;
    // A machine whose worms are in the round is dropped where it stopped; a
    // watcher only leaves.
    bool plays = false;
    for (const NetPlayer &p : start_.players)
        plays |= p.machine == m;
    if (lockstep_ && plays && !lockstep_->dropped(static_cast<uint8_t>(m)))
        drop_machine(static_cast<uint8_t>(m), lockstep_->held(static_cast<uint8_t>(m)));
    machines_[m].in = false;
    notice(NET_NOTICE_LEFT, static_cast<uint8_t>(m), 0, std::string());
    refresh_lobby();
}

// True when this machine has worms in the round being played (a watcher
// has none, and the host never drops it).
bool NetGame::plays_in_round() const
{
    if (!in_round())
        return false;
    for (const NetPlayer &p : start_.players)
        if (p.machine == machine_)
            return true;
    return false;
}

// The host went quiet in a round, or its link closed without a word.
void NetGame::host_gone()
{
    if (outstood_drop_) {
        dropped_here();
        return;
    }
    ended_ = true;
    notice(NET_NOTICE_HOST_LEFT, 0, 0, "The host left");
    end_round();
}

// The host dropped this machine: its game ends here (it may join again).
void NetGame::dropped_here()
{
    if (ended_)
        return;
    ended_ = true;
    notice(NET_NOTICE_DROPPED_HERE, static_cast<uint8_t>(std::max(machine_, 0)), 0,
           "The host dropped this machine");
    end_round();
    transport_->close(host_link_);
}

void NetGame::drop_machine(uint8_t machine, uint32_t step)
{
    // Commands the thread relayed, and the host has yet to take, count:
    // another machine may have run the steps they are for.
    step = std::max(step, transport_->stop_relay(machine));
    lockstep_->drop(machine, step);
    NetPacket p;
    p.kind = NET_DROP;
    p.drop = {round_, machine, step};
    send_to_all(NET_CHANNEL_RELIABLE, p);
    notice(NET_NOTICE_DROPPED, machine, step, std::string());
    if (machines_[machine].in) {
        transport_->close(machines_[machine].link, NET_DISCONNECT_DROPPED);
        machines_[machine].in = false;
    }
}

bool NetGame::start_round(NetRoundStart start, uint32_t now_ms)
{
    if (!is_host() || coming_ || start.players.size() < 2 ||
        start.players.size() > static_cast<size_t>(NET_WORMS_MAX))
        return false;
    for (const NetPlayer &p : start.players)
        if (p.machine >= NET_MACHINES_MAX || !machines_[p.machine].in)
            return false;
    start.round = round_ + 1;
    if (start.input_delay < 1)
        start.input_delay = 1;
    // Each start travels half its link's round trip: the host begins after
    // the longest of them, each joiner the rest of that after its arrival.
    uint32_t half[NET_MACHINES_MAX] = {};
    uint32_t longest = 0;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in) {
            half[m] = std::min((transport_->figures(machines_[m].link).round_trip_ms + 1) / 2,
                               LEAD_MAX_MS);
            longest = std::max(longest, half[m]);
        }
    NetPacket p;
    p.kind = NET_ROUND_START;
    p.round_start = start;
    for (int m = 1; m < NET_MACHINES_MAX; ++m)
        if (machines_[m].in) {
            p.round_start.lead_ms = static_cast<uint16_t>(longest - half[m]);
            send_packet(machines_[m].link, NET_CHANNEL_RELIABLE, p);
        }
    start.lead_ms = static_cast<uint16_t>(longest);
    take_round_start(start, now_ms + longest);
    return true;
}

void NetGame::take_round_start(const NetRoundStart &start, uint32_t begin_ms)
{
    coming_ = true;
    coming_start_ = start;
    coming_ms_ = begin_ms;
}

void NetGame::begin_round(const NetRoundStart &start, uint32_t now_ms)
{
    start_ = start;
    round_ = start.round;
    steps_run_ = 0;
    outstood_drop_ = false;
    host_heard_ms_ = now_ms;
    lockstep_.reset(new Lockstep(start, static_cast<uint8_t>(machine_), now_ms));
    for (Machine &m : machines_)
        m.sent_ms = now_ms - NET_SEND_INTERVAL_MS;
    notice(NET_NOTICE_ROUND_START, 0, 0, std::string());
    if (!is_host())
        return;
    update_relay();
    // A machine that left while the start was on its way is dropped at
    // once, where the steps every machine holds end.
    for (const NetPlayer &p : start.players)
        if (!machines_[p.machine].in && !lockstep_->dropped(p.machine))
            drop_machine(p.machine, start.input_delay);
}

void NetGame::end_round()
{
    lockstep_.reset();
    if (is_host())
        update_relay();
}

void NetGame::send_lockstep(uint32_t now_ms)
{
    for (int to = 0; to < NET_MACHINES_MAX; ++to) {
        const bool linked = is_host() ? to != 0 && machines_[to].in : to == 0;
        // Once per send interval on average: a tick a millisecond early (the
        // clocks count whole milliseconds) still sends, or the commands of
        // a step would wait a whole tick more now and then.
        const uint32_t due = machines_[to].sent_ms + NET_SEND_INTERVAL_MS;
        if (!linked || static_cast<int32_t>(now_ms - due) < -1)
            continue;
        machines_[to].sent_ms =
            static_cast<int32_t>(now_ms - due) > static_cast<int32_t>(NET_SEND_INTERVAL_MS) ? now_ms
                                                                                            : due;
        const int link = is_host() ? machines_[to].link : host_link_;
        NetCommands all;
        lockstep_->commands_for(static_cast<uint8_t>(to), all);
        // As many batches to a datagram as fit; a batch is never split.
        NetPacket p;
        p.kind = NET_COMMANDS;
        p.commands.round = round_;
        size_t bytes = 0;
        for (NetBatch &b : all.batches) {
            const size_t size = BATCH_FIXED_BYTES + ENTRY_BYTES * b.entries.size();
            if (!p.commands.batches.empty() && bytes + size > NET_DATAGRAM_MAX) {
                send_packet(link, NET_CHANNEL_UNRELIABLE, p);
                p.commands.batches.clear();
                bytes = 0;
            }
            bytes += size;
            p.commands.batches.push_back(std::move(b));
        }
        if (!p.commands.batches.empty())
            send_packet(link, NET_CHANNEL_UNRELIABLE, p);
        // The acknowledgement goes every time: it is also the sign of life
        // the silence rule looks for.
        NetPacket ack;
        ack.kind = NET_ACK;
        ack.ack = lockstep_->ack();
        ack.ack.round = round_;
        send_packet(link, NET_CHANNEL_UNRELIABLE, ack);
    }
}

bool NetGame::send_local(uint32_t step, const SteerCommand *commands, int count)
{
    return lockstep_ && lockstep_->set_local(step, commands, count);
}

bool NetGame::ready(uint32_t step) const
{
    return lockstep_ && lockstep_->ready(step);
}

SteerCommand NetGame::command(int worm, uint32_t step) const
{
    return lockstep_ ? lockstep_->command(worm, step) : STEER_NONE;
}

void NetGame::note_crash(int worm, uint32_t step)
{
    if (lockstep_)
        lockstep_->note_crash(worm, step);
}

void NetGame::step_done(uint32_t step)
{
    steps_run_ = std::max(steps_run_, step + 1);
    if (lockstep_)
        lockstep_->step_done(step);
}

void NetGame::send_check(uint32_t step, uint64_t hash, uint32_t slice_offset,
                         const std::vector<uint8_t> &slice)
{
    if (!lockstep_)
        return;
    NetCheck check = {round_, step, hash, slice_offset, slice};
    if (check.slice.size() > NET_SLICE_MAX)
        check.slice.resize(NET_SLICE_MAX);
    if (is_host()) {
        lockstep_->take_check(0, check);
        return;
    }
    NetPacket p;
    p.kind = NET_CHECK;
    p.check = check;
    send_packet(host_link_, NET_CHANNEL_UNRELIABLE, p);
}

std::string NetGame::waiting_text(uint32_t step, uint32_t now_ms)
{
    const int worm = lockstep_ ? lockstep_->waiting_for(step, now_ms) : -1;
    return worm < 0 ? std::string() : "Waiting for " + start_.players[worm].name;
}

void NetGame::leave(uint32_t wait_ms)
{
    NetPacket p;
    p.kind = NET_LEAVE;
    p.leave = {is_host() ? NET_LEAVE_HOST_ENDED : NET_LEAVE_MACHINE, 0};
    if (is_host())
        send_to_all(NET_CHANNEL_RELIABLE, p);
    else if (machine_ > 0)
        send_packet(host_link_, NET_CHANNEL_RELIABLE, p);
    end_round();
    ended_ = true;
    transport_->close_all(wait_ms);
}
