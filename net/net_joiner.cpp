// A joiner knows only its host. Every packet goes through net_read_packet
// first, and a packet of another round than the one being played is left
// out.
#include "net/net_joiner.h"

#include <algorithm>

NetJoiner::NetJoiner(NetTransport &transport, const NetIdentity &self)
    : transport_(transport), self_(self), address_(), machine_(-1), host_link_(1),
      host_heard_ms_(0), lobby_{DEFAULT_SETTINGS, 1, {}}, ended_(false), outstood_drop_(false)
{}

bool NetJoiner::connect(const std::string &address, std::string &reason)
{
    // The refusal for no answer names the port tried, given or not.
    address_ = address.find(':') == std::string::npos
                   ? address + ":" + std::to_string(NET_DEFAULT_PORT)
                   : address;
    return transport_.connect(address, reason); // its one link: host_link_
}

void NetJoiner::tick(uint32_t now_ms)
{
    if (const uint32_t stall = ticks_.stall(now_ms)) {
        outstood_drop_ |= plays_in_round() && stall >= NET_DROP_SILENCE_MS;
        host_heard_ms_ = now_ms;
        round_.heard_all(now_ms);
    }
    NetEvent event;
    while (transport_.poll(event))
        on_event(event, now_ms);
    if (!ended_ && round_.begin_due(static_cast<uint8_t>(machine_), now_ms)) {
        outstood_drop_ = false;
        host_heard_ms_ = now_ms;
        notices_.add(NET_NOTICE_ROUND_START, 0, 0, std::string());
    }
    if (!round_.in_round())
        return;
    if (now_ms - host_heard_ms_ >= NET_DROP_SILENCE_MS) {
        host_gone();
        return;
    }
    round_.send_commands(transport_, 0, host_link_, now_ms);
}

void NetJoiner::on_event(NetEvent &event, uint32_t now_ms)
{
    if (event.link != host_link_)
        return;
    if (event.kind == NET_EVENT_GONE) {
        on_gone(event.data);
        return;
    }
    if (event.kind == NET_EVENT_CONNECTED) {
        host_heard_ms_ = now_ms;
        NetPacket p;
        p.kind = NET_HELLO;
        p.hello = {NET_PROTOCOL_VERSION, self_.version, self_.build,
                   self_.machine_id,     self_.players, self_.name};
        net_send_packet(transport_, host_link_, NET_CHANNEL_RELIABLE, p);
        return;
    }
    NetPacket packet;
    std::string reason;
    if (!net_read_packet(event.bytes.data(), event.bytes.size(), packet, reason))
        return;
    // The moment a round begins counts from when its start arrived, not
    // from when this tick took it.
    on_packet(packet, now_ms, now_ms - std::min(event.age_ms, NET_LEAD_MAX_MS));
}

void NetJoiner::on_packet(const NetPacket &packet, uint32_t now_ms, uint32_t arrived_ms)
{
    host_heard_ms_ = now_ms;
    Lockstep *lockstep = round_.lockstep();
    const std::string why_not = packet.kind == NET_ROUND_START
                                    ? net_round_start_refusal(packet.round_start, machine_)
                                    : std::string();
    switch (packet.kind) {
    case NET_WELCOME:
        machine_ = packet.welcome_machine;
        notices_.add(NET_NOTICE_WELCOMED, packet.welcome_machine, 0, std::string());
        break;
    case NET_REFUSE:
        ended_ = true;
        notices_.add(NET_NOTICE_REFUSED, 0, 0, packet.refuse_reason);
        break;
    case NET_LOBBY:
        lobby_ = packet.lobby;
        countdown_end_ms_ = arrived_ms + lobby_.countdown_ms;
        notices_.add(NET_NOTICE_LOBBY, 0, 0, std::string());
        break;
    case NET_CHAT: {
        const std::string line = net_chat_line(packet.chat.text);
        if (!line.empty())
            notices_.add(NET_NOTICE_CHAT, packet.chat.machine, 0, line);
        break;
    }
    case NET_ROUND_START:
        if (machine_ <= 0 || packet.round_start.round <= round_.number() ||
            (round_.coming() && packet.round_start.round <= round_.coming_start().round))
            break;
        if (!why_not.empty())
            leave_game(NET_NOTICE_REFUSED, 0, "The host's round cannot be played here: " + why_not);
        else {
            lobby_.countdown_ms = 0; // counted down to this round
            round_.take_start(packet.round_start,
                              arrived_ms +
                                  std::min<uint32_t>(packet.round_start.lead_ms, NET_LEAD_MAX_MS));
        }
        break;
    case NET_COMMANDS:
        if (lockstep && packet.commands.round == round_.number())
            for (const NetBatch &b : packet.commands.batches)
                lockstep->take_batch(b);
        break;
    case NET_ACK:
        round_.take_ack(transport_, 0, host_link_, packet.ack);
        break;
    case NET_DROP:
        if (lockstep && packet.drop.round == round_.number()) {
            lockstep->drop(packet.drop.machine, packet.drop.step);
            notices_.add(NET_NOTICE_DROPPED, packet.drop.machine, packet.drop.step, std::string());
            if (packet.drop.machine == machine_)
                dropped_here();
        }
        break;
    case NET_LEAVE:
        if (packet.leave.why == NET_LEAVE_DISAGREE) {
            leave_game(NET_NOTICE_DROPPED_HERE, packet.leave.step,
                       "This machine disagreed at step " + std::to_string(packet.leave.step));
            break;
        }
        ended_ = true;
        notices_.add(NET_NOTICE_HOST_ENDED, 0, 0,
                     packet.leave.why == NET_LEAVE_SERVER_CLOSED ? "The server closed"
                                                                  : "The host ended the game");
        end_round();
        break;
    default:
        break;
    }
}

// The link to the host closed: the host left, unless its close said it
// dropped this machine or this machine stood still past the drop.
void NetJoiner::on_gone(uint32_t data)
{
    if (ended_)
        return;
    if (machine_ < 0) {
        ended_ = true;
        notices_.add(NET_NOTICE_REFUSED, 0, 0, "No game answers at " + address_);
    } else if (data == NET_DISCONNECT_DROPPED) {
        dropped_here();
    } else {
        host_gone();
    }
}

// True when this machine has worms in the round being played (a watcher
// has none, and the host never drops it).
bool NetJoiner::plays_in_round() const
{
    return round_.in_round() && round_.plays(machine_);
}

// The host went quiet in a round, or its link closed without a word.
void NetJoiner::host_gone()
{
    if (outstood_drop_) {
        dropped_here();
        return;
    }
    ended_ = true;
    notices_.add(NET_NOTICE_HOST_LEFT, 0, 0, "The host left");
    end_round();
}

// The host dropped this machine: its game ends here (it may join again).
void NetJoiner::dropped_here()
{
    leave_game(NET_NOTICE_DROPPED_HERE, 0, "The host dropped this machine");
}

// This machine's game ends here, for the reason text, and the host hears
// it leave.
void NetJoiner::leave_game(NetNoticeKind kind, uint32_t step, const std::string &text)
{
    if (ended_)
        return;
    ended_ = true;
    notices_.add(kind, static_cast<uint8_t>(std::max(machine_, 0)), step, text);
    end_round();
    NetPacket p;
    p.kind = NET_LEAVE;
    p.leave = {NET_LEAVE_MACHINE, 0};
    net_send_packet(transport_, host_link_, NET_CHANNEL_RELIABLE, p);
    transport_.close(host_link_);
}

void NetJoiner::send_check(uint32_t step, uint64_t hash, uint32_t slice_offset,
                           const std::vector<uint8_t> &slice)
{
    if (!round_.in_round())
        return;
    NetPacket p;
    p.kind = NET_CHECK;
    p.check = round_.check(step, hash, slice_offset, slice);
    round_.send_with_commands(0, p);
}

void NetJoiner::set_ready(bool ready)
{
    if (machine_ <= 0 || ended_)
        return;
    NetPacket p;
    p.kind = NET_READY;
    p.ready = ready;
    net_send_packet(transport_, host_link_, NET_CHANNEL_RELIABLE, p);
}

void NetJoiner::chat(const std::string &text)
{
    const std::string line = net_chat_line(text);
    if (machine_ <= 0 || ended_ || line.empty())
        return;
    NetPacket p;
    p.kind = NET_CHAT;
    p.chat = {static_cast<uint8_t>(machine_), line};
    net_send_packet(transport_, host_link_, NET_CHANNEL_RELIABLE, p);
}

void NetJoiner::leave(uint32_t wait_ms)
{
    if (machine_ > 0) {
        NetPacket p;
        p.kind = NET_LEAVE;
        p.leave = {NET_LEAVE_MACHINE, 0};
        net_send_packet(transport_, host_link_, NET_CHANNEL_RELIABLE, p);
    }
    end_round();
    ended_ = true;
    transport_.close_all(wait_ms);
}
