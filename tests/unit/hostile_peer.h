// A machine of the tests' own that speaks the wire format wrongly on
// purpose, over the loopback: it links to a host, or listens as one, and
// says only what a test makes it say (no hello at all, acknowledgements
// and never a command, a round start no machine could play), keeping
// everything it hears with the net's time of its arrival.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "net/loopback.h"
#include "net/net_round.h"

class HostilePeer {
public:
    explicit HostilePeer(LoopbackNet &net) : transport_(net.transport()) {}

    struct Heard {
        NetPacket packet;
        uint32_t at;
    };

    bool connect(const std::string &address)
    {
        std::string reason;
        return transport_->connect(address, reason);
    }
    bool listen(uint16_t port)
    {
        std::string reason;
        return transport_->listen("127.0.0.1", port, 1, NetAnswer{}, reason);
    }
    uint16_t port() const { return transport_->port(); }
    void send(const NetPacket &packet, uint8_t channel = NET_CHANNEL_RELIABLE)
    {
        net_send_packet(*transport_, link_, channel, packet);
    }
    // Any bytes at all, on channel.
    void send_bytes(std::vector<uint8_t> bytes, uint8_t channel)
    {
        transport_->send(link_, channel, std::move(bytes));
    }
    void close() { transport_->close(link_); }
    // A hello as a joiner of version "1.0", build "replay 1" with players.
    void hello(uint64_t machine_id, const std::vector<NetPlayer> &players)
    {
        NetPacket p;
        p.kind = NET_HELLO;
        p.hello = {NET_PROTOCOL_VERSION, "1.0", "replay 1", machine_id, players};
        send(p);
    }
    // An acknowledgement of round of nothing at all: a sign of life only.
    void ack(uint32_t round)
    {
        NetPacket p;
        p.kind = NET_ACK;
        p.ack = {round, 0, 0, {}};
        send(p, NET_CHANNEL_UNRELIABLE);
    }

    // Takes every event waiting: the link it is on, whether it is up or
    // gone (and when), and every packet that reads.
    void poll()
    {
        NetEvent event;
        while (transport_->poll(event)) {
            if (event.kind == NET_EVENT_CONNECTED) {
                link_ = event.link;
                up = true;
            } else if (event.kind == NET_EVENT_GONE) {
                gone = true;
                gone_at = event.arrived_ms;
            } else {
                NetPacket p;
                std::string reason;
                if (net_read_packet(event.bytes.data(), event.bytes.size(), p, reason))
                    heard.push_back({p, event.arrived_ms});
            }
        }
    }
    // The first packet of kind heard, or null.
    const Heard *first(NetKind kind) const
    {
        for (const Heard &h : heard)
            if (h.packet.kind == kind)
                return &h;
        return nullptr;
    }

    bool up = false;
    bool gone = false;
    uint32_t gone_at = 0;
    std::vector<Heard> heard;

private:
    std::unique_ptr<NetTransport> transport_;
    int link_ = 1;
};
