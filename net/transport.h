// ENet on a thread of its own, so that a slow draw or a dragged window never
// times a link out. The caller queues packets and takes events; the thread
// services the ENet host every millisecond. Channel 0 is reliable and
// ordered, channel 1 unreliable with ENet's unreliable throttle turned off
// (it never drops a packet of ours to make room), and every packet on it
// goes twice, in two datagrams a service apart, so that one datagram lost
// costs nothing. ENet 1.3 speaks IPv4
// only; names are looked up for IPv4 addresses alone.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/lockstep.h"
#include "net/wire.h"

constexpr uint8_t NET_CHANNEL_RELIABLE = 0;
constexpr uint8_t NET_CHANNEL_UNRELIABLE = 1;
// Events waiting to be taken beyond which a link's unreliable packets are
// left out and a link that keeps sending reliable ones is closed.
constexpr size_t NET_EVENTS_QUEUED_MAX = 4096;
// A link to a host that is not up within this long is gone.
constexpr uint32_t NET_CONNECT_TIMEOUT_MS = 3000;

enum NetEventKind {
    NET_EVENT_CONNECTED, // link is up (a joiner's link to its host, or a new joiner)
    NET_EVENT_PACKET,    // bytes arrived on link, on channel
    NET_EVENT_GONE       // link is closed, timed out or could not be made
};

// The network's clock: the milliseconds of a steady clock, wrapping at
// 2^32. An event's arrival is stamped on it, and NetGame's calls take
// their now_ms from it, so that the two can be compared.
uint32_t net_now_ms();

struct NetEvent {
    NetEventKind kind;
    int link;
    uint8_t channel;
    std::vector<uint8_t> bytes;
    uint32_t arrived_ms; // net_now_ms() when it came (set by the thread)
    uint32_t age_ms;     // how long before poll() took it
    uint32_t data = 0;   // NET_EVENT_GONE: what the far end's close gave (0 for none)
};

// Splits "ADDRESS" or "ADDRESS:PORT" into host and port (default_port
// without one) and looks the host up for an IPv4 address. False with
// reason set: "Cannot play over IPv6 (ADDRESS): this game speaks IPv4
// only", "No IPv4 address for NAME", "Not a port number: TEXT".
bool net_resolve(const std::string &text, uint16_t default_port, uint32_t &ipv4_host,
                 uint16_t &port, std::string &reason);

class NetTransport {
public:
    NetTransport();
    // Closes every link at once and stops the thread.
    ~NetTransport();
    NetTransport(const NetTransport &) = delete;
    NetTransport &operator=(const NetTransport &) = delete;

    // Listens on address ("0.0.0.0" for every interface) and port (0: one
    // the system picks, see port()) for up to links links, and starts the
    // thread; a LAN query on the port is answered with answer (its port 0
    // taken as the port listened on). False with
    // reason set when the port cannot be had or ENet cannot start.
    bool listen(const std::string &address, uint16_t port, int links, const NetAnswer &answer,
                std::string &reason);
    // Starts the thread with one link to the host at address ("NAME" or
    // "NAME:PORT", NET_DEFAULT_PORT without one): NET_EVENT_CONNECTED or
    // NET_EVENT_GONE follows. False with net_resolve's reason, or when ENet
    // cannot start.
    bool connect(const std::string &address, std::string &reason);
    // The port listened on (after listen), or the local port of the link.
    uint16_t port() const { return port_; }

    // Queues bytes for link on channel; dropped when the link is gone.
    void send(int link, uint8_t channel, std::vector<uint8_t> bytes);
    // Closes link after what is queued for it is sent (NET_EVENT_GONE follows);
    // the far end's NET_EVENT_GONE carries data, should the close reach it.
    void close(int link, uint32_t data = 0);
    // Sends what is queued to every link and closes them all, waiting up to
    // wait_ms for the far ends to hear it; then stops the thread.
    void close_all(uint32_t wait_ms);
    // The host's answer to the LAN query from now on.
    void set_answer(const NetAnswer &answer);

    // The host's relay of commands, done by the thread as each packet
    // arrives rather than at the host's next tick: a commands packet of
    // round on the unreliable channel from one of links, every batch of it
    // the sender's own machine's and ending at or before until, is sent on
    // as it came to every other one of links (once it is queued for the
    // caller too). A round of 0 relays nothing. Every call starts the count
    // of relayed() afresh when the round changes.
    struct RelayLink {
        int link;
        uint8_t machine;
    };
    void set_relay(uint32_t round, const std::vector<RelayLink> &links, uint32_t until);
    // Relays nothing more of machine's (its link is left out of the relay)
    // and returns one past the last step of its commands relayed in this
    // round, 0 for none. Nothing of it is relayed after the call returns.
    uint32_t stop_relay(uint8_t machine);

    // Takes the oldest event; false when none is waiting.
    bool poll(NetEvent &event);
    // A descriptor that reads ready while events wait (for a wait on many).
    int wake_fd() const;
    // ENet's mean round trip and its variance on link; zeros for no link.
    NetLinkFigures figures(int link) const;
    // ENet's unreliable throttle on link (ENET_PEER_PACKET_THROTTLE_SCALE:
    // nothing dropped); 0 for no link. For the tests.
    uint32_t throttle(int link) const;

    struct State;

private:
    bool start(std::string &reason);
    std::unique_ptr<State> state_;
    uint16_t port_;
};

// The hosts on the local network: one query sent to a broadcast address,
// the answers gathered as they come.
class NetDiscovery {
public:
    NetDiscovery();
    ~NetDiscovery();
    NetDiscovery(const NetDiscovery &) = delete;
    NetDiscovery &operator=(const NetDiscovery &) = delete;

    struct Found {
        uint32_t ipv4_host; // network order, as ENet keeps it
        NetAnswer answer;
        std::string address; // "A.B.C.D:PORT"
    };
    // Sends the query to address:port ("255.255.255.255" on a LAN, a
    // loopback address in tests). False when no socket can be made or the
    // query cannot be sent.
    bool query(const std::string &address, uint16_t port);
    // Waits up to wait_ms for answers and adds each new host (by address)
    // to found; answers of another protocol or damaged ones are left out.
    void gather(uint32_t wait_ms, std::vector<Found> &found);

private:
    int socket_;
};
