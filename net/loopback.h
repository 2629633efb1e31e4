// A network in memory, for the tests of the machines over it: a LoopbackNet
// with a clock of its own (milliseconds the test moves on), and loopback
// transports attached to it by address and port, each the NetTransport of
// one machine. Nothing is sent on a socket and no thread runs: packets
// travel when the test calls advance(), each after its link's delay, and
// every event is stamped on the net's clock. What ENet does on its own
// thread the loopback does at delivery: a link comes up after a round trip,
// a reliable packet arrives after every one sent before it on its link, the
// host's relay sends a packet on as it arrives, a close reaches the far end
// with its data, a link to no host is gone after NET_CONNECT_TIMEOUT_MS and
// a link whose far end was killed (its transport destroyed) or stopped is
// gone NET_LINK_TIMEOUT_MS after it was last heard.
//
//   LoopbackNet net;
//   NetGame host(net.transport()), joiner(net.transport());
//   ... host.host("127.0.0.1", 0, ...); joiner.join("127.0.0.1:" + port, ...);
//   for (int ms = 0; ms < 100; ++ms) {
//       net.advance(1);
//       host.tick(net.now_ms()); joiner.tick(net.now_ms());
//   }
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "net/transport.h"

class LoopbackTransport;

class LoopbackNet {
public:
    // The clock starts at start_ms; seed draws the losses.
    explicit LoopbackNet(uint32_t start_ms = 0, uint32_t seed = 1);
    // The transports still attached are cut off: they take nothing more.
    ~LoopbackNet();
    LoopbackNet(const LoopbackNet &) = delete;
    LoopbackNet &operator=(const LoopbackNet &) = delete;

    // A new transport on this net, for a NetGame to take; its port is its
    // own from now on (listen may choose another).
    std::unique_ptr<NetTransport> transport();

    uint32_t now_ms() const { return static_cast<uint32_t>(time_); }
    // Moves the clock on by ms, delivering on the way, in the order they
    // fall due, every packet and event due by then (those due now first).
    void advance(uint32_t ms);

    // Every packet to or from the transport at port takes delay_ms more,
    // each way (a link's one-way delay is the sum at its two ends), and of
    // its unreliable packets loss_per_mille are lost on the way.
    void set_path(uint16_t port, uint32_t delay_ms, uint32_t loss_per_mille = 0);
    // The transport at port stops (its process stopped, and its network
    // with it) or goes on: while stopped nothing reaches it (unreliable
    // packets to it are lost, reliable ones wait for it as ENet sends them
    // again) and its far ends stop hearing it.
    void set_stopped(uint16_t port, bool stopped);

private:
    friend class LoopbackTransport;

    // One end of a link: its transport's port and its number there.
    struct End {
        uint16_t port;
        int link;
        bool open;    // the transport holds the link: no NET_EVENT_GONE yet
        bool up;      // NET_EVENT_CONNECTED given
        bool closing; // closed from this end: nothing more is sent
        bool dead;    // its transport was destroyed
    };
    // ends[0] made the link, ends[1] listened.
    struct Link {
        End ends[2];
        uint64_t reliable_due[2]; // when the last reliable flight reaches each end
    };
    enum FlightKind {
        FLIGHT_CONNECT,         // to the listener: a link is asked for
        FLIGHT_ACCEPT,          // to the maker: the link is up
        FLIGHT_PACKET,          // bytes on channel
        FLIGHT_CLOSE,           // the far end closed, saying data
        FLIGHT_CLOSED,          // the far end heard the close
        FLIGHT_CONNECT_TIMEOUT, // the maker gives up unless the link is up
        FLIGHT_SILENCE          // the far end has not been heard since since
    };
    struct Flight {
        FlightKind kind;
        Link *link;
        int to; // the end it reaches
        uint8_t channel;
        std::vector<uint8_t> bytes;
        uint32_t data;
        uint64_t since;
    };

    static int end_at(const Link &link, uint16_t port, int number);
    void attach(LoopbackTransport *transport);
    void detach(LoopbackTransport *transport);
    LoopbackTransport *listener(uint32_t ipv4, uint16_t port) const;
    int connect(LoopbackTransport *from, uint32_t ipv4, uint16_t port);
    void send(LoopbackTransport *from, int link, uint8_t channel, std::vector<uint8_t> bytes);
    void close(LoopbackTransport *from, int link, uint32_t data);
    uint32_t one_way_ms(const Link &link) const;
    void depart(Link *link, int to, Flight flight);
    void arrive(const Flight &flight);
    void gone(Link &link, int end, uint32_t data);
    void hear_silence(Link &link, int silent);
    bool stopped(uint16_t port) const { return stopped_since_.count(port) != 0; }

    uint64_t time_;
    uint32_t random_;
    uint64_t made_; // flights made, to keep those due at one time in order
    std::map<uint16_t, LoopbackTransport *> ports_;
    std::map<uint16_t, uint32_t> delay_ms_;           // port -> its part of each way
    std::map<uint16_t, uint32_t> loss_;               // port -> per mille lost
    std::map<uint16_t, uint64_t> stopped_since_;      // port -> when it stopped
    std::map<uint16_t, std::vector<Flight>> waiting_; // port -> reliable flights for it
    std::vector<std::unique_ptr<Link>> links_;
    std::multimap<std::pair<uint64_t, uint64_t>, Flight> flights_; // (due, made) -> flight
    uint16_t next_port_;
};
