// ENet's host serviced on a thread of its own. The caller's side and the
// thread meet in two queues under one mutex: packets to send, events taken.
// A pipe reads ready while events wait, so that a wait on many descriptors
// wakes for the network too.
#include "net/transport.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Pings often, so that the round trips the input delay is chosen from are
// settled within half a second of a link coming up: ENet takes its first
// sample whole, with a variance of half of it, and then moves a quarter of
// the way a sample (a ping is a few bytes each way).
constexpr uint32_t PING_INTERVAL_MS = 20;

// The static is set on the first call and only then, even if several threads call at once; a
// failure is remembered too, so later calls return false without trying again.
bool enet_ready()
{
    static const bool ready = enet_initialize() == 0;
    return ready;
}

// One entry of the caller's queue. Packets and closes share the queue, so a close takes effect
// after the packets queued before it.
struct Outgoing {
    int link; // 0: every link
    uint8_t channel;
    bool close;
    std::vector<uint8_t> bytes;
    uint32_t close_data = 0; // what a close tells the far end
};

} // namespace

// Milliseconds of the steady clock cut to 32 bits: the count wraps about every 49.7 days. Compare
// two times by their unsigned difference, never with < on the values themselves.
uint32_t net_now_ms()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct NetTransport::State {
    ENetHost *host = nullptr;
    std::thread thread;
    // Ends the loop at its next turn without a word to the far ends; closing instead keeps the
    // loop serving until every link is down or closing_until is reached.
    std::atomic<bool> stop{false};
    std::atomic<bool> closing{false};
    // A plain integer shared by two threads: close_all writes it before it sets closing, and the
    // thread reads it only after it has seen closing true.
    uint32_t closing_until = 0;

    std::mutex mutex; // guards everything below
    std::deque<Outgoing> out;
    std::deque<NetEvent> in;
    // Copies of ENet's figures by link, since the peers themselves belong to the thread and the
    // caller must not read them.
    std::map<int, NetLinkFigures> figures;
    std::map<int, uint32_t> throttles;
    NetAnswer answer;
    bool answering = false;
    // The pipe: wake[0] is read, wake[1] written. It holds a byte while events wait in the queue
    // and is empty when the queue is.
    int wake[2] = {-1, -1};
    uint32_t relay_round = 0;
    std::map<int, uint8_t> relay_links; // link -> machine
    uint32_t relay_until = 0;
    // By machine, the highest batch end passed on in relay_round; stop_relay reports it.
    uint32_t relayed[NET_MACHINES_MAX] = {};

    // The thread's own.
    std::map<int, ENetPeer *> peers;
    // Counts from 1, because 0 means every link in Outgoing and no link in link_of. connect()
    // takes a number too, but before the thread runs.
    int next_link = 1;
    std::deque<Outgoing> again; // unreliable packets to send a second time

    // Adds an event for the caller. Only the step from empty to one event writes a byte, and poll
    // drains the pipe when it takes the last event; both hold the mutex, so pipe and queue cannot
    // disagree. The mutex is not recursive: never call this with it held.
    void push(NetEvent event)
    {
        event.arrived_ms = net_now_ms();
        std::lock_guard<std::mutex> lock(mutex);
        in.push_back(std::move(event));
        if (in.size() == 1) {
            const char byte = 1;
            if (write(wake[1], &byte, 1) < 0) {
                // Full already: it reads ready, which is all it is for.
            }
        }
    }
    // Takes the mutex itself, so it too must be called without it.
    size_t waiting()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return in.size();
    }
    void run();
    void send_queued();
    void handle(const ENetEvent &event);
    void relay(int link, const ENetPacket &packet);
};

namespace {

// ENet's intercept callback gets no pointer of ours. It runs inside enet_host_service, on the
// thread whose run() set this, so each transport's thread finds its own state here.
thread_local NetTransport::State *answering_state = nullptr;

// The link number is kept in the peer's data pointer as an integer; a null pointer reads as link
// 0, a peer not numbered yet.
int link_of(const ENetPeer *peer)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(peer->data));
}

// A LAN query is answered from the ENet host's own socket, before ENet
// reads the datagram as its own protocol.
int ENET_CALLBACK answer_query(ENetHost *host, ENetEvent *)
{
    NetTransport::State *state = answering_state;
    NetPacket query;
    std::string reason;
    // Returning 0 hands the datagram on to ENet, which must happen for everything but a
    // well-formed query, or no link could work. Returning 1 means it is dealt with here.
    if (!state || !net_read_packet(host->receivedData, host->receivedDataLength, query, reason) ||
        query.kind != NET_QUERY)
        return 0;
    NetPacket reply;
    reply.kind = NET_ANSWER;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // A query before set_answer was called is swallowed without a reply. The query's own
        // protocol number is not compared here; the asker drops answers of another protocol in
        // gather().
        if (!state->answering)
            return 1;
        reply.answer = state->answer;
    }
    std::vector<uint8_t> bytes = net_write_packet(reply);
    ENetBuffer buffer;
    buffer.data = bytes.data();
    buffer.dataLength = bytes.size();
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    return 1;
}

} // namespace

void NetTransport::State::send_queued()
{
    // Last service's unreliable packets go again, in a datagram of their
    // own kind: one lost on the way is made good a millisecond later.
    std::deque<Outgoing> batch;
    // The repeats come first in the batch and the new entries after them, so an index below
    // repeats marks a packet on its second and last sending.
    batch.swap(again);
    const size_t repeats = batch.size();
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Outgoing &o : out)
            batch.push_back(std::move(o));
        out.clear();
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        Outgoing &o = batch[i];
        // Only a new packet is kept for a repeat, or it would go out forever. With 2 repeats and 3
        // new unreliable packets, entries 0 and 1 are sent and forgotten, entries 2 to 4 are sent
        // and copied for the next turn.
        if (i >= repeats && !o.close && o.channel == NET_CHANNEL_UNRELIABLE)
            again.push_back(o);
        for (auto &entry : peers) {
            // An entry whose link is gone matches no peer and is dropped silently; link 0 matches
            // them all.
            if (o.link != 0 && entry.first != o.link)
                continue;
            if (o.close) {
                // The later form lets packets already queued on the peer go out before the link is
                // taken down. The peer stays in the map until ENet reports the disconnect.
                enet_peer_disconnect_later(entry.second, o.close_data);
                continue;
            }
            // Unsequenced: a datagram that arrives after a later one is
            // still handed over, so only the network itself loses any.
            const enet_uint32 flags = o.channel == NET_CHANNEL_RELIABLE
                                          ? ENET_PACKET_FLAG_RELIABLE
                                          : ENET_PACKET_FLAG_UNSEQUENCED;
            ENetPacket *packet = enet_packet_create(o.bytes.data(), o.bytes.size(), flags);
            // ENet owns the packet once enet_peer_send succeeds; when it fails, for instance on a
            // link being closed, the packet is still ours to free.
            if (packet && enet_peer_send(entry.second, o.channel, packet) != 0)
                enet_packet_destroy(packet);
        }
    }
}

void NetTransport::State::handle(const ENetEvent &event)
{
    ENetPeer *peer = event.peer;
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
        // A peer that has a number keeps it, as a joiner's does from connect(); one without draws
        // the next.
        if (!peer->data)
            peer->data = reinterpret_cast<void *>(static_cast<intptr_t>(next_link++));
        peers[link_of(peer)] = peer;
        enet_peer_timeout(peer, 0, 0, 0); // ENet's defaults
        // With a deceleration of 0 the throttle never falls when round trips grow, so ENet does
        // not start discarding unreliable packets on a slow link.
        enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                     ENET_PEER_PACKET_THROTTLE_SCALE, 0);
        enet_peer_ping_interval(peer, PING_INTERVAL_MS);
        push({NET_EVENT_CONNECTED, link_of(peer), 0, {}, 0, 0});
        break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
        const int link = link_of(peer);
        if (waiting() >= NET_EVENTS_QUEUED_MAX) {
            // The caller is not keeping up, or the far end floods: a lost
            // unreliable packet is sent again; a reliable one cannot be.
            if (event.channelID == NET_CHANNEL_RELIABLE) {
                // The immediate form raises no disconnect event of ENet's, so the peer is taken
                // out and the caller told by hand. That one event goes in beyond the queue's
                // limit.
                enet_peer_disconnect_now(peer, 0);
                peers.erase(link);
                push({NET_EVENT_GONE, link, 0, {}, 0, 0});
            }
        } else {
            push({NET_EVENT_PACKET, link, event.channelID,
                  std::vector<uint8_t>(event.packet->data,
                                       event.packet->data + event.packet->dataLength),
                  0, 0});
            // Passed on from the thread itself, without waiting for the caller's next tick, and
            // only if the caller was handed the packet as well. relay() locks the mutex, which
            // push() has released by now.
            if (event.channelID == NET_CHANNEL_UNRELIABLE)
                relay(link, *event.packet);
        }
        enet_packet_destroy(event.packet);
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
        const int link = link_of(peer);
        // A peer without a number was never announced to the caller, so its end is not announced
        // either.
        if (link != 0) {
            peers.erase(link);
            push({NET_EVENT_GONE, link, 0, {}, 0, 0, event.data});
        }
        // ENet uses the same peer again for a later link; with the pointer cleared, that link
        // draws a new number.
        peer->data = nullptr;
        break;
    }
    default:
        break;
    }
}

void NetTransport::State::relay(int link, const ENetPacket &packet)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto from = relay_links.find(link);
    // Round 0 means no relaying. A link that is not in the map, such as one stop_relay took out,
    // has its packets kept from the others.
    if (relay_round == 0 || from == relay_links.end())
        return;
    NetPacket p;
    std::string reason;
    if (!net_read_packet(packet.data, packet.dataLength, p, reason) || p.kind != NET_COMMANDS ||
        p.commands.round != relay_round)
        return;
    // One batch that names another machine or ends past relay_until stops the whole packet. With
    // relay_until 120, batches ending at 118 and 121 are both held back. The caller has the packet
    // in its queue all the same.
    for (const NetBatch &b : p.commands.batches)
        if (b.machine != from->second || b.end > relay_until)
            return;
    // Datagrams may arrive out of order, so the largest end is kept: 40 followed by 38 leaves 40.
    for (const NetBatch &b : p.commands.batches)
        relayed[b.machine] = std::max(relayed[b.machine], b.end);
    for (const auto &to : relay_links) {
        auto peer = peers.find(to.first);
        if (to.first == link || peer == peers.end())
            continue;
        ENetPacket *copy =
            enet_packet_create(packet.data, packet.dataLength, ENET_PACKET_FLAG_UNSEQUENCED);
        if (copy && enet_peer_send(peer->second, NET_CHANNEL_UNRELIABLE, copy) != 0)
            enet_packet_destroy(copy);
        // Unsequenced packets can be lost, so each relayed copy gets a second sending too. It
        // enters the repeats directly and is therefore not repeated again.
        again.push_back({to.first, NET_CHANNEL_UNRELIABLE, false,
                         std::vector<uint8_t>(packet.data, packet.data + packet.dataLength)});
    }
}

void NetTransport::State::run()
{
    answering_state = this;
    while (!stop) {
        send_queued();
        ENetEvent event;
        // Waits at most 1 ms for the network, which bounds how long packets queued by the caller
        // lie before send_queued runs again.
        int got = enet_host_service(host, &event, 1);
        while (got > 0) {
            handle(event);
            got = enet_host_check_events(host, &event);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Rebuilt from the peers each turn, so a link that is gone drops out and its lookup
            // falls back to zeros.
            figures.clear();
            throttles.clear();
            for (auto &entry : peers) {
                figures[entry.first] = {entry.second->roundTripTime,
                                        entry.second->roundTripTimeVariance};
                throttles[entry.first] = entry.second->packetThrottle;
            }
        }
        // The signed difference holds across the clock's wrap: with closing_until 5 and a clock of
        // 4294967280, it is -21, not yet due. A joiner whose link never came up has no peers and
        // stops at once.
        if (closing && (peers.empty() || static_cast<int32_t>(net_now_ms() - closing_until) >= 0))
            break;
    }
    // Sends what is still queued in ENet, since nothing services the host after this.
    enet_host_flush(host);
}

// Splits "NAME[:PORT]" and looks the name up. The address comes out in network byte order, as
// ENet's host field takes it, but the port in the machine's own order. The outputs count only when
// it returns true.
bool net_resolve(const std::string &text, uint16_t default_port, uint32_t &ipv4_host,
                 uint16_t &port, std::string &reason)
{
    std::string name = text;
    port = default_port;
    const size_t colon = text.rfind(':');
    // A bracket or a second colon can only be IPv6 notation: the last colon is then not the first
    // one.
    if (text.find('[') != std::string::npos ||
        (colon != std::string::npos && text.find(':') != colon)) {
        reason = "Cannot play over IPv6 (" + text + "): this game speaks IPv4 only";
        return false;
    }
    if (colon != std::string::npos) {
        name = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        // At most five digits keep std::stol within range, so it cannot throw. An empty, overlong
        // or non-numeric port becomes 0 and is refused below, as 65536 is.
        const bool numeric =
            !digits.empty() && digits.size() <= 5 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const long value = numeric ? std::stol(digits) : 0;
        if (value < 1 || value > 65535) {
            reason = "Not a port number: " + digits;
            return false;
        }
        port = static_cast<uint16_t>(value);
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        hints.ai_family = AF_INET6;
        addrinfo *six = nullptr;
        // The second lookup only chooses the message: it tells a name that has just an IPv6
        // address from one that is not found at all.
        if (!name.empty() && getaddrinfo(name.c_str(), nullptr, &hints, &six) == 0 && six) {
            freeaddrinfo(six);
            reason = "Cannot play over IPv6 (" + name +
                     " has no IPv4 address): this game speaks IPv4 only";
        } else {
            reason = "No IPv4 address for " + (name.empty() ? std::string("\"\"") : name);
        }
        return false;
    }
    ipv4_host = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

NetTransport::NetTransport() : state_(new State), port_(0)
{
    // Both ends must not block: push() writes and poll() reads until nothing is left while holding
    // the mutex, and a blocking read on the empty pipe would hang both sides. If the pipe fails,
    // wake stays at -1 and start() refuses.
    if (pipe(state_->wake) == 0) {
        for (int fd : state_->wake)
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

NetTransport::~NetTransport()
{
    // The order matters: the thread uses the host and the pipe, so it is joined before either is
    // given up. The far ends are not told here; close_all does that.
    state_->stop = true;
    if (state_->thread.joinable())
        state_->thread.join();
    if (state_->host)
        enet_host_destroy(state_->host);
    for (int fd : state_->wake)
        if (fd >= 0)
            ::close(fd);
}

bool NetTransport::start(std::string &reason)
{
    if (state_->wake[0] < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // From here on the host, the peers and next_link belong to the thread, so callers finish
    // setting them up before start().
    state_->thread = std::thread([this] { state_->run(); });
    return true;
}

bool NetTransport::listen(const std::string &address, uint16_t port, int links,
                          const NetAnswer &answer, std::string &reason)
{
    // The host stays set until the destructor, even after close_all, so one transport is started
    // once. A listen that failed for want of the port leaves it null, and another port can be
    // tried.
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
    // Room for links peers, two channels each (reliable and unreliable), with no bandwidth limit
    // either way.
    state_->host = enet_host_create(&where, static_cast<size_t>(links), 2, 0, 0);
    if (!state_->host) {
        reason = "Cannot listen on UDP port " + std::to_string(port) + " (" +
                 std::strerror(errno ? errno : EADDRINUSE) + ")";
        return false;
    }
    ENetAddress bound;
    // Asked of the socket because port 0 lets the system choose one; an answer without a port of
    // its own then advertises the port really bound.
    port_ = enet_socket_get_address(state_->host->socket, &bound) == 0 ? bound.port : port;
    state_->host->intercept = answer_query;
    NetAnswer mine = answer;
    if (mine.port == 0)
        mine.port = port_;
    // Set before the thread starts, so the first query already finds an answer.
    set_answer(mine);
    return start(reason);
}

bool NetTransport::connect(const std::string &address, std::string &reason)
{
    uint32_t ip;
    uint16_t port;
    if (!net_resolve(address, NET_DEFAULT_PORT, ip, port, reason))
        return false;
    if (!enet_ready() || state_->host) {
        reason = state_->host ? "Already started" : "ENet cannot start";
        return false;
    }
    state_->host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!state_->host) {
        reason = "ENet cannot make a socket";
        return false;
    }
    ENetAddress where;
    where.host = ip;
    where.port = port;
    // This only begins the attempt. True from connect() means it is under way; the outcome comes
    // as a connected or a gone event.
    ENetPeer *peer = enet_host_connect(state_->host, &where, 2, 0);
    if (!peer) {
        reason = "ENet cannot make a link";
        return false;
    }
    // Numbered before the link is up, so a host that never answers still yields a gone event for
    // this link.
    peer->data = reinterpret_cast<void *>(static_cast<intptr_t>(state_->next_link++));
    // A host that does not answer is given up soon; once the link is up,
    // ENet's own timeouts hold again.
    enet_peer_timeout(peer, 0, NET_CONNECT_TIMEOUT_MS, NET_CONNECT_TIMEOUT_MS);
    ENetAddress local;
    port_ = enet_socket_get_address(state_->host->socket, &local) == 0 ? local.port : 0;
    return start(reason);
}

// Only queues: the bytes are moved in and the thread sends them on its next turn. There is no word
// of failure here; a lost link shows as a gone event.
void NetTransport::send(int link, uint8_t channel, std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->out.push_back({link, channel, false, std::move(bytes)});
}

void NetTransport::close(int link, uint32_t data)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->out.push_back({link, 0, true, {}, data});
}

// Says goodbye on every link and waits for the thread to end. It returns early once the far ends
// have acknowledged, and about wait_ms later at worst. What is sent afterwards goes nowhere, but
// events already queued can still be polled.
void NetTransport::close_all(uint32_t wait_ms)
{
    if (!state_->thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->out.push_back({0, 0, true, {}});
    }
    state_->closing_until = net_now_ms() + wait_ms;
    state_->closing = true;
    state_->thread.join();
}

void NetTransport::set_answer(const NetAnswer &answer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->answer = answer;
    state_->answering = true;
}

void NetTransport::set_relay(uint32_t round, const std::vector<RelayLink> &links, uint32_t until)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The ends passed on are forgotten only with a new round, so the links or the limit can be
    // changed during a round without losing them.
    if (round != state_->relay_round)
        std::fill(std::begin(state_->relayed), std::end(state_->relayed), 0);
    state_->relay_round = round;
    state_->relay_links.clear();
    for (const RelayLink &l : links)
        state_->relay_links[l.link] = l.machine;
    state_->relay_until = until;
}

// Taking the machine's links out and reading its highest end happen under one lock that relay()
// also takes. The result is therefore final: no later packet of that machine is passed on until
// set_relay lists it again. 0 means nothing was.
uint32_t NetTransport::stop_relay(uint8_t machine)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (auto it = state_->relay_links.begin(); it != state_->relay_links.end();)
        it = it->second == machine ? state_->relay_links.erase(it) : std::next(it);
    return machine < NET_MACHINES_MAX ? state_->relayed[machine] : 0;
}

bool NetTransport::poll(NetEvent &event)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->in.empty())
        return false;
    event = std::move(state_->in.front());
    state_->in.pop_front();
    event.age_ms = net_now_ms() - event.arrived_ms;
    // Emptied only with the last event: while others wait, the descriptor must go on reading
    // ready.
    if (state_->in.empty()) {
        char bytes[64];
        while (read(state_->wake[0], bytes, sizeof bytes) > 0) {
        }
    }
    return true;
}

int NetTransport::wake_fd() const
{
    return state_->wake[0];
}

// As of the thread's last turn; zeros for a link that is unknown or gone, which a caller cannot
// tell from a round trip of 0 ms.
NetLinkFigures NetTransport::figures(int link) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->figures.find(link);
    return it == state_->figures.end() ? NetLinkFigures{0, 0} : it->second;
}

uint32_t NetTransport::throttle(int link) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->throttles.find(link);
    return it == state_->throttles.end() ? 0 : it->second;
}

NetDiscovery::NetDiscovery() : socket_(-1)
{}

NetDiscovery::~NetDiscovery()
{
    if (socket_ >= 0)
        ::close(socket_);
}

// The socket is made on the first query and kept, so that the answers to several queries all
// arrive where gather() reads. The address must be in dotted form, as names are not looked up
// here.
bool NetDiscovery::query(const std::string &address, uint16_t port)
{
    if (socket_ < 0) {
        socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        // Without SO_BROADCAST the system refuses to send to a broadcast address.
        if (socket_ < 0 || setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
            return false;
    }
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return false;
    NetPacket query;
    query.kind = NET_QUERY;
    query.query_protocol = NET_PROTOCOL_VERSION;
    const std::vector<uint8_t> bytes = net_write_packet(query);
    return sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to),
                  sizeof to) == static_cast<ssize_t>(bytes.size());
}

// Adds to found rather than replacing it, and blocks for up to wait_ms; call it after query(), as
// without a socket it returns at once.
void NetDiscovery::gather(uint32_t wait_ms, std::vector<Found> &found)
{
    if (socket_ < 0)
        return;
    const uint32_t until = net_now_ms() + wait_ms;
    for (;;) {
        // What is left of the whole wait, so a stream of datagrams cannot stretch it; signed, so a
        // moment already past comes out negative.
        const int32_t left = static_cast<int32_t>(until - net_now_ms());
        pollfd ready = {socket_, POLLIN, 0};
        if (left <= 0 || ::poll(&ready, 1, left) <= 0)
            return;
        uint8_t bytes[NET_PACKET_MAX];
        sockaddr_in from;
        socklen_t from_size = sizeof from;
        const ssize_t got = recvfrom(socket_, bytes, sizeof bytes, 0,
                                     reinterpret_cast<sockaddr *>(&from), &from_size);
        NetPacket answer;
        std::string reason;
        if (got <= 0 || !net_read_packet(bytes, static_cast<size_t>(got), answer, reason) ||
            answer.kind != NET_ANSWER || answer.answer.protocol != NET_PROTOCOL_VERSION)
            continue;
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        // The sender's IP with the port its answer names, in the form net_resolve takes. A host
        // that answers several queries gives the same text and is listed once, with its first
        // answer.
        const std::string address = std::string(text) + ":" + std::to_string(answer.answer.port);
        if (std::none_of(found.begin(), found.end(),
                         [&](const Found &f) { return f.address == address; }))
            found.push_back({from.sin_addr.s_addr, answer.answer, address});
    }
}
