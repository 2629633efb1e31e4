// ENet's host serviced on a thread of its own. The caller's side and the
// thread meet in two queues under one mutex: packets to send, events taken.
// A pipe reads ready while events wait, so that a wait on many descriptors
// wakes for the network too; an eventfd (the doorbell) wakes the thread
// when there is something to send. Between passes the thread sleeps on
// the socket and the doorbell until ENet's next timer of any link is due:
// a resend or a timeout while reliable commands are unacknowledged, a
// ping once the link has been quiet for its ping interval.
#include "net/enet_transport.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

static_assert(NET_THROTTLE_SCALE == ENET_PEER_PACKET_THROTTLE_SCALE, "the throttle's scale");
static_assert(NET_LINK_TIMEOUT_MS == ENET_PEER_TIMEOUT_MINIMUM, "ENet's timeout of a link");

namespace {

// Pings often while a link is new, so that the round trips the input delay
// is chosen from are settled within half a second of it coming up: ENet
// takes its first sample whole, with a variance of half of it, and then
// moves a quarter of the way a sample (a ping is a few bytes each way).
// Then at ENet's own interval, which keeps the figures moving with the
// link: every ping is two datagrams (ENet hears an acknowledgement, not
// our unreliable packets, as the link's sign of life, so it pings in a
// round too), each of them a wake-up of both ends.
constexpr uint32_t PING_INTERVAL_MS = 20;
constexpr uint32_t PING_SETTLE_MS = 1000;
constexpr uint32_t PING_INTERVAL_SETTLED_MS = ENET_PEER_PING_INTERVAL;
// The longest sleep between two passes when no timer is due sooner (a
// host with no links); ENet's bandwidth figures are kept a second at a time.
constexpr uint32_t SLEEP_MAX_MS = ENET_HOST_BANDWIDTH_THROTTLE_INTERVAL;
// Queries read from the query port in one pass at most: the rest wait for
// the next, so that a flood of them cannot hold the links up (the answer
// limit answers few of them anyway).
constexpr int QUERIES_A_PASS_MAX = 16;

bool enet_ready()
{
    static const bool ready = enet_initialize() == 0;
    return ready;
}

struct Outgoing {
    int link; // 0: every link
    uint8_t channel;
    bool close;
    std::vector<uint8_t> bytes;
    uint32_t close_data = 0; // what a close tells the far end
};

} // namespace

struct EnetTransport::State {
    ENetHost *host = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> closing{false};
    std::atomic<uint64_t> passes{0};
    uint32_t closing_until = 0;

    std::mutex mutex; // guards everything below
    std::deque<Outgoing> out;
    std::deque<NetEvent> in;
    std::map<int, NetLinkFigures> figures;
    std::map<int, uint32_t> throttles;
    NetAnswer answer;
    bool answering = false;
    NetAnswerLimit answer_limit; // the thread's own
    int wake[2] = {-1, -1};
    int doorbell = -1;
    NetRelayRule relay_rule;
    std::set<int> twice; // links whose unreliable packets go twice
    std::vector<uint8_t> kept_prefix; // empty: no datagram is kept aside
    std::deque<NetDatagram> datagrams;
    bool connect_due = false; // a connect() after open(), for the thread to make
    ENetAddress connect_to = {0, 0};
    std::map<int, std::pair<uint32_t, uint16_t>> addresses; // each link's far end

    // The thread's own.
    std::map<int, ENetPeer *> peers;
    std::map<int, uint32_t> settling; // links pinged often: when each came up
    int next_link = 1;
    std::deque<Outgoing> again; // unreliable packets to send a second time, each to one link

    void push(NetEvent event)
    {
        event.arrived_ms = net_now_ms();
        std::lock_guard<std::mutex> lock(mutex);
        in.push_back(std::move(event));
        if (in.size() + datagrams.size() == 1)
            wake_caller();
    }
    // Under the mutex, once what waits for the caller is no longer none.
    void wake_caller()
    {
        const char byte = 1;
        if (write(wake[1], &byte, 1) < 0) {
            // Full already: it reads ready, which is all it is for.
        }
    }
    // Under the mutex: once nothing waits, the pipe reads ready no more.
    void drain_when_empty()
    {
        if (!in.empty() || !datagrams.empty())
            return;
        char bytes[64];
        while (read(wake[0], bytes, sizeof bytes) > 0) {
        }
    }
    // True when the datagram just received was kept aside.
    bool keep(const ENetHost *from)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const size_t n = kept_prefix.size();
        if (n == 0 || from->receivedDataLength < n ||
            std::memcmp(from->receivedData, kept_prefix.data(), n) != 0)
            return false;
        if (datagrams.size() < NET_EVENTS_QUEUED_MAX) {
            datagrams.push_back({from->receivedAddress.host, from->receivedAddress.port,
                                 std::vector<uint8_t>(from->receivedData,
                                                      from->receivedData +
                                                          from->receivedDataLength)});
            if (in.size() + datagrams.size() == 1)
                wake_caller();
        }
        return true;
    }
    void connect_queued();
    // Wakes the thread for what was queued (or to stop).
    void ring()
    {
        const uint64_t one = 1;
        if (write(doorbell, &one, sizeof one) < 0) {
            // At its limit: it reads ready, which is all it is for.
        }
    }
    void queue(std::vector<Outgoing> all)
    {
        bool first;
        {
            std::lock_guard<std::mutex> lock(mutex);
            first = out.empty();
            for (Outgoing &o : all)
                out.push_back(std::move(o));
        }
        // One ring while the queue waits is enough: the thread clears the
        // doorbell before it takes the whole queue.
        if (first)
            ring();
    }
    size_t waiting()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return in.size();
    }
    void run();
    void service();
    void settle_pings();
    int sleep_ms() const;
    void send_queued();
    void handle(const ENetEvent &event);
    void relay(int link, const ENetPacket &packet);
    // True when data is a LAN query (from ipv4, network order); reply is
    // then the answer to send, or empty for none (not listed, over the
    // limit, or larger than the query).
    bool answer_bytes(const uint8_t *data, size_t size, uint32_t ipv4, std::vector<uint8_t> &reply);
    void answer_query_port();

    // The shared query port's socket, -1 for none: set by the caller,
    // read by the thread.
    std::atomic<int> query_socket{-1};
};

namespace {

thread_local EnetTransport::State *answering_state = nullptr;

int link_of(const ENetPeer *peer)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(peer->data));
}

// A LAN query is answered from the ENet host's own socket, before ENet
// reads the datagram as its own protocol; a datagram the caller keeps is
// taken aside before that.
int ENET_CALLBACK answer_query(ENetHost *host, ENetEvent *)
{
    EnetTransport::State *state = answering_state;
    if (state && state->keep(host))
        return 1;
    std::vector<uint8_t> reply;
    if (!state || !state->answer_bytes(host->receivedData, host->receivedDataLength,
                                       host->receivedAddress.host, reply))
        return 0;
    if (!reply.empty()) {
        ENetBuffer buffer;
        buffer.data = reply.data();
        buffer.dataLength = reply.size();
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    }
    return 1;
}

} // namespace

bool EnetTransport::State::answer_bytes(const uint8_t *data, size_t size, uint32_t ipv4,
                                        std::vector<uint8_t> &reply)
{
    NetPacket query;
    std::string reason;
    reply.clear();
    if (!net_read_packet(data, size, query, reason) || query.kind != NET_QUERY)
        return false;
    // A query of any protocol is answered, so that the asker can tell a
    // host of another version; one over the limit is taken unanswered.
    if (!answer_limit.take(ipv4, net_now_ms()))
        return true;
    NetPacket told;
    told.kind = NET_ANSWER;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!answering || !answer.listed)
            return true;
        told.answer = answer;
    }
    told.answer.token = query.query_token;
    reply = net_write_packet(told);
    if (reply.size() > size)
        reply.clear(); // never more than was asked with
    return true;
}

// Every query waiting on the shared query port, each answered to its sender.
void EnetTransport::State::answer_query_port()
{
    const int fd = query_socket.load();
    if (fd < 0)
        return;
    for (int i = 0; i < QUERIES_A_PASS_MAX; ++i) {
        uint8_t bytes[NET_QUERY_BYTES + 1];
        sockaddr_in from;
        socklen_t from_size = sizeof from;
        const ssize_t got = recvfrom(fd, bytes, sizeof bytes, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &from_size);
        if (got < 0)
            return;
        std::vector<uint8_t> reply;
        if (answer_bytes(bytes, static_cast<size_t>(got), from.sin_addr.s_addr, reply) &&
            !reply.empty())
            sendto(fd, reply.data(), reply.size(), MSG_DONTWAIT,
                   reinterpret_cast<sockaddr *>(&from), from_size);
    }
}

// The link of a connect() after open(), made on the thread that owns the
// host.
void EnetTransport::State::connect_queued()
{
    ENetAddress where;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!connect_due)
            return;
        connect_due = false;
        where = connect_to;
    }
    ENetPeer *peer = enet_host_connect(host, &where, 2, 0);
    if (!peer) {
        push({NET_EVENT_GONE, next_link++, 0, {}, 0, 0});
        return;
    }
    peer->data = reinterpret_cast<void *>(static_cast<intptr_t>(next_link++));
    enet_peer_timeout(peer, 0, NET_CONNECT_TIMEOUT_MS, NET_CONNECT_TIMEOUT_MS);
}

void EnetTransport::State::send_queued()
{
    connect_queued();
    // Last pass's unreliable packets to a link that loses datagrams go
    // again, in a datagram of their own: one lost on the way is made good
    // a millisecond later.
    std::deque<Outgoing> batch;
    batch.swap(again);
    const size_t repeats = batch.size();
    std::set<int> doubled;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Outgoing &o : out)
            batch.push_back(std::move(o));
        out.clear();
        doubled = twice;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        Outgoing &o = batch[i];
        const bool first = i >= repeats && !o.close && o.channel == NET_CHANNEL_UNRELIABLE;
        for (auto &entry : peers) {
            if (o.link != 0 && entry.first != o.link)
                continue;
            if (o.close) {
                enet_peer_disconnect_later(entry.second, o.close_data);
                continue;
            }
            // Unsequenced: a datagram that arrives after a later one is
            // still handed over, so only the network itself loses any.
            const enet_uint32 flags = o.channel == NET_CHANNEL_RELIABLE
                                          ? ENET_PACKET_FLAG_RELIABLE
                                          : ENET_PACKET_FLAG_UNSEQUENCED;
            ENetPacket *packet = enet_packet_create(o.bytes.data(), o.bytes.size(), flags);
            if (packet && enet_peer_send(entry.second, o.channel, packet) != 0)
                enet_packet_destroy(packet);
            if (first && doubled.count(entry.first))
                again.push_back({entry.first, o.channel, false, o.bytes});
        }
    }
}

void EnetTransport::State::handle(const ENetEvent &event)
{
    ENetPeer *peer = event.peer;
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
        if (!peer->data)
            peer->data = reinterpret_cast<void *>(static_cast<intptr_t>(next_link++));
        peers[link_of(peer)] = peer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            addresses[link_of(peer)] = {peer->address.host, peer->address.port};
        }
        enet_peer_timeout(peer, 0, 0, 0); // ENet's defaults
        enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                     ENET_PEER_PACKET_THROTTLE_SCALE, 0);
        enet_peer_ping_interval(peer, PING_INTERVAL_MS);
        settling[link_of(peer)] = net_now_ms();
        push({NET_EVENT_CONNECTED, link_of(peer), 0, {}, 0, 0});
        break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
        const int link = link_of(peer);
        if (waiting() >= NET_EVENTS_QUEUED_MAX) {
            // The caller is not keeping up, or the far end floods: a lost
            // unreliable packet is sent again; a reliable one cannot be.
            if (event.channelID == NET_CHANNEL_RELIABLE) {
                enet_peer_disconnect_now(peer, 0);
                peers.erase(link);
                push({NET_EVENT_GONE, link, 0, {}, 0, 0});
            }
        } else {
            push({NET_EVENT_PACKET, link, event.channelID,
                  std::vector<uint8_t>(event.packet->data,
                                       event.packet->data + event.packet->dataLength),
                  0, 0});
            if (event.channelID == NET_CHANNEL_UNRELIABLE)
                relay(link, *event.packet);
        }
        enet_packet_destroy(event.packet);
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
        const int link = link_of(peer);
        if (link != 0) {
            peers.erase(link);
            push({NET_EVENT_GONE, link, 0, {}, 0, 0, event.data});
        }
        peer->data = nullptr;
        break;
    }
    default:
        break;
    }
}

void EnetTransport::State::relay(int link, const ENetPacket &packet)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<int> to;
    if (!relay_rule.take(link, packet.data, packet.dataLength, to))
        return;
    for (int other : to) {
        auto peer = peers.find(other);
        if (peer == peers.end())
            continue;
        ENetPacket *copy =
            enet_packet_create(packet.data, packet.dataLength, ENET_PACKET_FLAG_UNSEQUENCED);
        if (copy && enet_peer_send(peer->second, NET_CHANNEL_UNRELIABLE, copy) != 0)
            enet_packet_destroy(copy);
        if (twice.count(other))
            again.push_back({other, NET_CHANNEL_UNRELIABLE, false,
                         std::vector<uint8_t>(packet.data, packet.data + packet.dataLength)});
    }
}

// One pass: what the caller queued goes to ENet, ENet sends, receives,
// resends and pings as due, and every event is handled; what handling
// queued (the relay's copies) goes at once rather than at the next pass.
void EnetTransport::State::service()
{
    send_queued();
    ENetEvent event;
    int got = enet_host_service(host, &event, 0);
    while (got > 0) {
        handle(event);
        got = enet_host_check_events(host, &event);
    }
    enet_host_flush(host);
}

namespace {

// Milliseconds from now to due on ENet's clock, at least 1: a timer just
// past due is served by the next pass, never by a pass at once again.
int until(enet_uint32 due, enet_uint32 now)
{
    const int32_t left = static_cast<int32_t>(due - now);
    return left < 1 ? 1 : left;
}

} // namespace

// How long the thread may sleep before ENet has something due (-1: no
// longer than the socket and the doorbell make it). ENet pings a link once
// nothing is unacknowledged on it and it has heard nothing for its ping
// interval; while something is unacknowledged its next resend or timeout
// is nextTimeout. Commands ENet held back (a full window) and the second
// copies of unreliable packets are tried again a millisecond later.
int EnetTransport::State::sleep_ms() const
{
    if (!enet_list_empty(&host->dispatchQueue))
        return 0;
    const enet_uint32 now = enet_time_get();
    int sleep = again.empty() ? static_cast<int>(SLEEP_MAX_MS) : 1;
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer &peer = host->peers[i];
        if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.state == ENET_PEER_STATE_ZOMBIE)
            continue;
        if (!enet_list_empty(&peer.outgoingCommands) || !enet_list_empty(&peer.acknowledgements))
            return 1;
        const enet_uint32 due = enet_list_empty(&peer.sentReliableCommands)
                                    ? peer.lastReceiveTime + peer.pingInterval
                                    : peer.nextTimeout;
        sleep = std::min(sleep, until(due, now));
    }
    const uint32_t now_ms = net_now_ms();
    for (const auto &entry : settling)
        sleep = std::min(sleep, until(entry.second + PING_SETTLE_MS, now_ms));
    if (closing)
        sleep = std::min(sleep, until(closing_until, now_ms));
    return sleep;
}

// A link up for PING_SETTLE_MS is pinged at the settled interval.
void EnetTransport::State::settle_pings()
{
    const uint32_t now_ms = net_now_ms();
    for (auto it = settling.begin(); it != settling.end();) {
        auto peer = peers.find(it->first);
        if (peer != peers.end() && now_ms - it->second < PING_SETTLE_MS) {
            ++it;
            continue;
        }
        if (peer != peers.end())
            enet_peer_ping_interval(peer->second, PING_INTERVAL_SETTLED_MS);
        it = settling.erase(it);
    }
}

void EnetTransport::State::run()
{
    answering_state = this;
    while (!stop) {
        ++passes;
        uint64_t rung;
        if (read(doorbell, &rung, sizeof rung) < 0) {
            // Not rung: a timer or the socket woke the thread.
        }
        service();
        answer_query_port();
        settle_pings();
        {
            std::lock_guard<std::mutex> lock(mutex);
            figures.clear();
            throttles.clear();
            for (auto &entry : peers) {
                figures[entry.first] = {entry.second->roundTripTime,
                                        entry.second->roundTripTimeVariance};
                throttles[entry.first] = entry.second->packetThrottle;
            }
        }
        if (closing && (peers.empty() || static_cast<int32_t>(net_now_ms() - closing_until) >= 0))
            break;
        pollfd ready[3] = {
            {host->socket, POLLIN, 0}, {doorbell, POLLIN, 0}, {query_socket.load(), POLLIN, 0}};
        ::poll(ready, ready[2].fd >= 0 ? 3 : 2, sleep_ms());
    }
    enet_host_flush(host);
}

EnetTransport::EnetTransport() : state_(new State), port_(0)
{
    if (pipe(state_->wake) == 0) {
        for (int fd : state_->wake)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    state_->doorbell = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

EnetTransport::~EnetTransport()
{
    state_->stop = true;
    if (state_->thread.joinable()) {
        state_->ring();
        state_->thread.join();
    }
    if (state_->host)
        enet_host_destroy(state_->host);
    for (int fd : state_->wake)
        if (fd >= 0)
            ::close(fd);
    if (state_->doorbell >= 0)
        ::close(state_->doorbell);
    if (state_->query_socket >= 0)
        ::close(state_->query_socket);
}

bool EnetTransport::start(std::string &reason)
{
    if (state_->wake[0] < 0 || state_->doorbell < 0) {
        reason = std::strerror(errno);
        return false;
    }
    state_->thread = std::thread([this] { state_->run(); });
    return true;
}

bool EnetTransport::listen(const std::string &address, uint16_t port, int links,
                           const NetAnswer &answer, std::string &reason)
{
    if (!enet_ready() || state_->host) {
        reason = state_->host ? "Already started" : "ENet cannot start";
        return false;
    }
    ENetAddress where;
    where.port = port;
    if (enet_address_set_host_ip(&where, address.c_str()) != 0) {
        reason = "Not an IPv4 address: " + address;
        return false;
    }
    state_->host = enet_host_create(&where, static_cast<size_t>(links), 2, 0, 0);
    if (!state_->host) {
        reason = "Cannot listen on UDP port " + std::to_string(port) + " (" +
                 std::strerror(errno ? errno : EADDRINUSE) + ")";
        return false;
    }
    ENetAddress bound;
    port_ = enet_socket_get_address(state_->host->socket, &bound) == 0 ? bound.port : port;
    state_->host->intercept = answer_query;
    NetAnswer mine = answer;
    if (mine.port == 0)
        mine.port = port_;
    set_answer(mine);
    return start(reason);
}

bool EnetTransport::make_joiner_socket(std::string &reason)
{
    if (!enet_ready() || state_->host) {
        reason = state_->host ? "Already started" : "ENet cannot start";
        return false;
    }
    state_->host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!state_->host) {
        reason = "ENet cannot make a socket";
        return false;
    }
    state_->host->intercept = answer_query;
    ENetAddress local;
    port_ = enet_socket_get_address(state_->host->socket, &local) == 0 ? local.port : 0;
    return true;
}

bool EnetTransport::open(std::string &reason)
{
    if (!make_joiner_socket(reason))
        return false;
    opened_ = true;
    return start(reason);
}

bool EnetTransport::connect(const std::string &address, std::string &reason)
{
    uint32_t ip;
    uint16_t port;
    if (!net_resolve(address, NET_DEFAULT_PORT, ip, port, reason))
        return false;
    if (opened_) {
        // The socket and the thread are there: the thread makes the link.
        opened_ = false;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->connect_due = true;
            state_->connect_to.host = ip;
            state_->connect_to.port = port;
        }
        state_->ring();
        return true;
    }
    if (!make_joiner_socket(reason))
        return false;
    ENetAddress where;
    where.host = ip;
    where.port = port;
    ENetPeer *peer = enet_host_connect(state_->host, &where, 2, 0);
    if (!peer) {
        reason = "ENet cannot make a link";
        return false;
    }
    peer->data = reinterpret_cast<void *>(static_cast<intptr_t>(state_->next_link++));
    // A host that does not answer is given up soon; once the link is up,
    // ENet's own timeouts hold again.
    enet_peer_timeout(peer, 0, NET_CONNECT_TIMEOUT_MS, NET_CONNECT_TIMEOUT_MS);
    return start(reason);
}

void EnetTransport::keep_datagrams(const std::vector<uint8_t> &prefix)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->kept_prefix = prefix;
}

void EnetTransport::send_datagram(const NetDatagram &datagram)
{
    if (!state_->host)
        return;
    ENetAddress to;
    to.host = datagram.ipv4;
    to.port = datagram.port;
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t *>(datagram.bytes.data());
    buffer.dataLength = datagram.bytes.size();
    // A datagram of its own on the socket, beside the thread's: the system
    // sends each sendto whole.
    enet_socket_send(state_->host->socket, &to, &buffer, 1);
}

bool EnetTransport::take_datagram(NetDatagram &datagram)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->datagrams.empty())
        return false;
    datagram = std::move(state_->datagrams.front());
    state_->datagrams.pop_front();
    state_->drain_when_empty();
    return true;
}

bool EnetTransport::link_address(int link, uint32_t &ipv4, uint16_t &port) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->addresses.find(link);
    if (it == state_->addresses.end())
        return false;
    ipv4 = it->second.first;
    port = it->second.second;
    return true;
}

void EnetTransport::send(int link, uint8_t channel, std::vector<uint8_t> bytes)
{
    state_->queue({{link, channel, false, std::move(bytes)}});
}

void EnetTransport::send_together(int link, uint8_t channel,
                                  std::vector<std::vector<uint8_t>> packets)
{
    std::vector<Outgoing> all;
    for (std::vector<uint8_t> &bytes : packets)
        all.push_back({link, channel, false, std::move(bytes)});
    state_->queue(std::move(all));
}

void EnetTransport::send_twice(int link)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->twice.insert(link);
}

bool EnetTransport::sends_twice(int link) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->twice.count(link) > 0;
}

void EnetTransport::close(int link, uint32_t data)
{
    state_->queue({{link, 0, true, {}, data}});
}

void EnetTransport::close_all(uint32_t wait_ms)
{
    if (!state_->thread.joinable())
        return;
    state_->closing_until = net_now_ms() + wait_ms;
    state_->closing = true;
    state_->queue({{0, 0, true, {}}});
    state_->ring();
    state_->thread.join();
}

void EnetTransport::set_answer(const NetAnswer &answer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->answer = answer;
    state_->answering = true;
}

bool EnetTransport::answer_queries(uint16_t port, std::string &reason)
{
    if (state_->query_socket >= 0)
        return true;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in at;
    std::memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    // Shared with every other host of the machine: a broadcast datagram is
    // given to each socket bound to its port, where a datagram to one
    // address would go to one of them only.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        reason = "Cannot answer the LAN query on UDP port " + std::to_string(port) + " (" +
                 std::strerror(errno) + ")";
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    state_->query_socket = fd;
    state_->ring(); // the thread's sleep takes the socket in
    return true;
}

void EnetTransport::set_relay(uint32_t round, const std::vector<RelayLink> &links, uint32_t until)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->relay_rule.set(round, links, until);
}

uint32_t EnetTransport::stop_relay(uint8_t machine)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->relay_rule.stop(machine);
}

bool EnetTransport::poll(NetEvent &event)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->in.empty())
        return false;
    event = std::move(state_->in.front());
    state_->in.pop_front();
    event.age_ms = net_now_ms() - event.arrived_ms;
    state_->drain_when_empty();
    return true;
}

int EnetTransport::wake_fd() const
{
    return state_->wake[0];
}

NetLinkFigures EnetTransport::figures(int link) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->figures.find(link);
    return it == state_->figures.end() ? NetLinkFigures{0, 0} : it->second;
}

uint32_t EnetTransport::throttle(int link) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->throttles.find(link);
    return it == state_->throttles.end() ? 0 : it->second;
}

uint64_t EnetTransport::passes() const
{
    return state_->passes;
}
