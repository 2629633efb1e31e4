// The links between the machines of a game, as NetGame sees them: an
// interface with ENet for the real network (net/enet_transport.h) and a
// loopback in memory for the tests (net/loopback.h). Channel 0 is reliable
// and ordered, channel 1 unreliable. Also the network's clock, the lookup
// of an address, the relay's rule, and the LAN query of hosts.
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
// 2^32. The ENet transport stamps an event's arrival on it, and NetGame's
// calls over it take their now_ms from it, so that the two can be compared
// (the loopback's clock is its own).
uint32_t net_now_ms();

struct NetEvent {
    NetEventKind kind;
    int link;
    uint8_t channel;
    std::vector<uint8_t> bytes;
    uint32_t arrived_ms; // the transport's clock when it came
    uint32_t age_ms;     // how long before poll() took it
    uint32_t data = 0;   // NET_EVENT_GONE: what the far end's close gave (0 for none)
};

// Splits "ADDRESS" or "ADDRESS:PORT" into host and port (default_port
// without one) and looks the host up for an IPv4 address. False with
// reason set: "Cannot play over IPv6 (ADDRESS): this game speaks IPv4
// only", "No IPv4 address for NAME", "Not a port number: TEXT".
bool net_resolve(const std::string &text, uint16_t default_port, uint32_t &ipv4_host,
                 uint16_t &port, std::string &reason);

// A datagram on a machine's own game socket that is not ENet's: one for a
// program beside the game (its coordinator, a relay), sent and heard on the
// port the game plays on. ipv4 is in network order, as ENet keeps it.
struct NetDatagram {
    uint32_t ipv4;
    uint16_t port;
    std::vector<uint8_t> bytes;
};

// ENet's ENET_PEER_PACKET_THROTTLE_SCALE: a throttle of this drops nothing.
constexpr uint32_t NET_THROTTLE_SCALE = 32;
// A link whose far end is no longer heard at all (killed, or stopped with
// its network) is gone this long after: ENet's ENET_PEER_TIMEOUT_MINIMUM,
// the timeout its defaults give on a link of a few milliseconds.
constexpr uint32_t NET_LINK_TIMEOUT_MS = 5000;

// The links of one machine: to its host, or from its joiners. The ENet
// transport (net/enet_transport.h) is the real one; the loopback
// (net/loopback.h) plays the same part in memory, on a clock of the tests.
class NetTransport {
public:
    virtual ~NetTransport() = default;

    // Listens on address ("0.0.0.0" for every interface) and port (0: one
    // the system picks, see port()) for up to links links; a LAN query on
    // the port is answered with answer (its port 0 taken as the port
    // listened on). False with reason set when the port cannot be had or
    // the transport cannot start.
    virtual bool listen(const std::string &address, uint16_t port, int links,
                        const NetAnswer &answer, std::string &reason) = 0;
    // One link to the host at address ("NAME" or "NAME:PORT",
    // NET_DEFAULT_PORT without one): NET_EVENT_CONNECTED or NET_EVENT_GONE
    // follows (gone after NET_CONNECT_TIMEOUT_MS when no host answers).
    // False with net_resolve's reason, or when the transport cannot start.
    virtual bool connect(const std::string &address, std::string &reason) = 0;
    // The port listened on (after listen), or the local port of the link.
    virtual uint16_t port() const = 0;

    // Queues bytes for link on channel; dropped when the link is gone.
    virtual void send(int link, uint8_t channel, std::vector<uint8_t> bytes) = 0;
    // Queues packets for link on channel at once, in order: ENet puts them
    // in one datagram where they fit, where one send after another may go
    // in two.
    virtual void send_together(int link, uint8_t channel,
                               std::vector<std::vector<uint8_t>> packets) = 0;
    // Unreliable packets to link go twice from now on, the second copy in a
    // datagram of its own a moment after the first (the far end saw
    // datagrams of the link lost); once until then. The relay's too.
    virtual void send_twice(int link) = 0;
    virtual bool sends_twice(int link) const = 0;
    // Closes link after what is queued for it is sent (NET_EVENT_GONE follows);
    // the far end's NET_EVENT_GONE carries data, should the close reach it.
    virtual void close(int link, uint32_t data = 0) = 0;
    // Sends what is queued to every link and closes them all, waiting up to
    // wait_ms for the far ends to hear it; no event comes after.
    virtual void close_all(uint32_t wait_ms) = 0;
    // The host's answer to the LAN query from now on.
    virtual void set_answer(const NetAnswer &answer) = 0;
    // After listen: the LAN query is answered on port as well (shared by
    // every host of the machine; NET_QUERY_PORT), whatever port the game
    // plays on. False with reason when the port cannot be had. No LAN
    // query reaches a transport that keeps none (the loopback's).
    virtual bool answer_queries(uint16_t port, std::string &reason)
    {
        (void)port;
        (void)reason;
        return true;
    }

    // The host's relay of commands, done as each packet arrives rather than
    // at the host's next tick: a commands packet of round on the unreliable
    // channel from one of links, every batch of it the sender's own
    // machine's and ending at or before until, is sent on as it came to
    // every other one of links (once it is queued for the caller too). A
    // round of 0 relays nothing. Every call starts the count of relayed()
    // afresh when the round changes.
    struct RelayLink {
        int link;
        uint8_t machine;
    };
    virtual void set_relay(uint32_t round, const std::vector<RelayLink> &links, uint32_t until) = 0;
    // Relays nothing more of machine's (its link is left out of the relay)
    // and returns one past the last step of its commands relayed in this
    // round, 0 for none. Nothing of it is relayed after the call returns.
    virtual uint32_t stop_relay(uint8_t machine) = 0;

    // Takes the oldest event; false when none is waiting.
    virtual bool poll(NetEvent &event) = 0;

    // The socket a joiner connects from, made before connect(), so that
    // datagrams can go and come on it first (the coordinator learns the
    // port the game will play on). False with reason; a transport without
    // a socket of its own has none.
    virtual bool open(std::string &reason)
    {
        reason = "This transport has no socket of its own";
        return false;
    }
    // From now on a datagram on the socket that starts with prefix is kept
    // for take_datagram() and never read as ENet's; wake_fd() reads ready
    // for it too. None is kept before the first call.
    virtual void keep_datagrams(const std::vector<uint8_t> &) {}
    // Sends a datagram from the socket as it is (dropped without one).
    virtual void send_datagram(const NetDatagram &) {}
    // Takes the oldest datagram kept; false when none is waiting.
    virtual bool take_datagram(NetDatagram &) { return false; }
    // The far end of link as the socket sees it; false for no link.
    virtual bool link_address(int, uint32_t &, uint16_t &) const { return false; }
    // A descriptor that reads ready while events wait (for a wait on many).
    virtual int wake_fd() const = 0;
    // The mean round trip and its variance on link; zeros for no link.
    virtual NetLinkFigures figures(int link) const = 0;
    // The unreliable throttle on link (NET_THROTTLE_SCALE: nothing
    // dropped); 0 for no link. For the tests.
    virtual uint32_t throttle(int link) const = 0;
};

// The relay's rule and its count, as both transports keep them: which
// links it takes from, up to which step, and how far each machine's
// commands were sent on. Not locked: the transport that holds it locks.
class NetRelayRule {
public:
    void set(uint32_t round, const std::vector<NetTransport::RelayLink> &links, uint32_t until);
    uint32_t stop(uint8_t machine);
    // True when the packet bytes that came on link on the unreliable
    // channel are to be sent on (and then counted as relayed); to, the
    // other links of the relay, is filled then.
    bool take(int link, const uint8_t *bytes, size_t size, std::vector<int> &to);

private:
    uint32_t round_ = 0;
    std::vector<NetTransport::RelayLink> links_;
    uint32_t until_ = 0;
    uint32_t relayed_[NET_MACHINES_MAX] = {};
};

// Answers to the LAN query a host gives: at most NET_ANSWERS_PER_SOURCE
// in a second to one address and NET_ANSWERS_PER_SECOND in all, so that
// queries, whoever sends them, cannot make the host a flood's source.
constexpr uint32_t NET_ANSWERS_PER_SOURCE = 4;
constexpr uint32_t NET_ANSWERS_PER_SECOND = 32;

class NetAnswerLimit {
public:
    // True when a query from ipv4 at now_ms may be answered (and counts).
    bool take(uint32_t ipv4, uint32_t now_ms);

private:
    // A count of answers in the second from since_ms.
    struct Window {
        uint32_t since_ms;
        uint32_t count;
        bool take(uint32_t now_ms, uint32_t most);
    };
    struct Source {
        uint32_t ipv4;
        Window window;
    };
    Window all_ = {0, 0};
    // The sources answered within their last second: at most
    // NET_ANSWERS_PER_SECOND of them can be.
    std::vector<Source> sources_;
};

// The hosts on the local network: queries sent to broadcast addresses, the
// answers gathered as they come, each host's latest kept.
class NetDiscovery {
public:
    NetDiscovery();
    ~NetDiscovery();
    NetDiscovery(const NetDiscovery &) = delete;
    NetDiscovery &operator=(const NetDiscovery &) = delete;

    struct Found {
        uint32_t ipv4_host; // network order, as ENet keeps it
        NetAnswer answer;
        std::string address; // "A.B.C.D:PORT", the game's port
        uint32_t ping_ms;    // from the query to its answer
        uint32_t heard_ms;   // net_now_ms() at its latest answer
    };
    // Sends the query to address:port ("255.255.255.255" or an
    // interface's broadcast address on a LAN, a loopback address in
    // tests), stamped with now_ms (net_now_ms()'s clock), which its answer
    // brings back for the ping. False when no socket can be made or the
    // query cannot be sent.
    bool query(const std::string &address, uint16_t port, uint32_t now_ms = net_now_ms());
    // Waits up to wait_ms for answers: a new host (by address) is added to
    // found, a known one's row is its latest answer; damaged answers are
    // left out. True when found changed.
    bool gather(uint32_t wait_ms, std::vector<Found> &found);
    // The socket answers come on, which reads ready while one waits; -1
    // before the first query.
    int descriptor() const { return socket_; }

private:
    int socket_;
};

// Takes out of found every game not heard from for silent_ms at now_ms (a
// host that ended, or left the network); true when any went.
bool net_forget_silent(std::vector<NetDiscovery::Found> &found, uint32_t now_ms,
                       uint32_t silent_ms);

// Where the LAN query goes: the broadcast address of every interface that
// is up and has one, and loopback's (127.255.255.255), each once.
std::vector<std::string> net_broadcast_addresses();
