// The relay's thread: one socket faces the machines, one socket per machine
// faces the target, and the datagrams in flight wait in a queue ordered by
// the time they are due.
#include "tools/net_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
#include <vector>

namespace {

// Relays UDP datagrams between clients and one target on loopback while imitating a poor network.
// A single thread runs the loop: it sends what has come due, polls the sockets, and passes each
// datagram read through the loss, duplication and delay draws into a time-ordered queue. That
// thread alone touches the queue, the generator and the loss state, so they need no lock. The
// mutex covers only what callers on other threads reach: the counts, the cut flags and growth of
// the client list.
typedef std::chrono::steady_clock Clock;

struct Client {
    sockaddr_in address; // the machine's, as the front socket sees it
    int upstream;        // connected to the target
    bool cut;
};

struct InFlight {
    Clock::time_point due;
    uint64_t order;
    int client;
    bool to_target;
    std::vector<uint8_t> bytes;
    // With std::greater this puts the earliest due time on top of the queue. Equal times fall back
    // to the order of queueing.
    bool operator>(const InFlight &o) const { return due != o.due ? due > o.due : order > o.order; }
};

int loopback_socket(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in at;
    std::memset(&at, 0, sizeof at);
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        close(s);
        return -1;
    }
    return s;
}

} // namespace

struct NetRelay::State {
    NetFaults faults;
    // One generator serves every draw, so the seed fixes the sequence of numbers, but the arrival
    // order decides which datagram gets which.
    std::mt19937 draw;
    int front = -1;
    sockaddr_in target;
    std::vector<Client> clients;
    std::priority_queue<InFlight, std::vector<InFlight>, std::greater<InFlight>> flight;
    uint64_t order = 0;
    bool in_burst = false;
    std::thread thread;
    std::atomic<bool> stop{false};
    mutable std::mutex mutex; // guards counts and the cut flags
    NetRelayCounts counts = {};

    // The range is half-open, so a share of 0 never fires and a share of 1 always does.
    double chance() { return std::uniform_real_distribution<double>(0, 1)(draw); }
    // Lost or not: a two-state chain whose bad state loses everything,
    // entered so that the share lost is faults.loss and left after a mean
    // run of faults.burst.
    bool lose()
    {
        const double loss = faults.loss, burst = faults.burst < 1 ? 1 : faults.burst;
        if (loss <= 0)
            return false;
        // For loss 0.2 and burst 4, enter is 0.2 / (4 * 0.8) = 0.0625 and the chance of leaving is
        // 0.25, so the share lost settles at 0.0625 / 0.3125 = 0.2.
        const double enter = loss >= 1 ? 1 : loss / (burst * (1 - loss));
        in_burst = in_burst ? chance() >= 1 / burst : chance() < enter;
        return in_burst;
    }
    Clock::duration delay()
    {
        // Signed, because negating the unsigned field below would wrap.
        const int64_t jitter = faults.jitter_ms;
        int64_t ms = static_cast<int64_t>(faults.delay_ms) +
                     std::uniform_int_distribution<int64_t>(-jitter, jitter)(draw);
        // With delay 20 and jitter 5, ordinary delays are 15 to 25 ms and held ones 30 to 40, so a
        // held datagram can be overtaken by later ones.
        if (chance() < faults.reorder)
            ms += 2 * jitter + 5;
        return std::chrono::milliseconds(ms < 0 ? 0 : ms);
    }
    void take(int client, bool to_target, const uint8_t *bytes, size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++counts.received;
        ++(to_target ? counts.to_target : counts.from_target);
        (to_target ? counts.to_target_bytes : counts.from_target_bytes) += size;
        // A cut client skips lose(), so its datagrams neither use up a draw nor advance the burst
        // state.
        if (clients[client].cut || lose()) {
            ++counts.lost;
            return;
        }
        const int copies = chance() < faults.duplicate ? 2 : 1;
        // Counts extra copies only. Once the queue is empty, delivered equals received - lost +
        // duplicated: 10 received, 2 lost and 1 doubled give 9.
        counts.duplicated += copies - 1;
        for (int i = 0; i < copies; ++i)
            flight.push({Clock::now() + delay(), order++, client, to_target,
                         std::vector<uint8_t>(bytes, bytes + size)});
    }
    int client_of(const sockaddr_in &from)
    {
        for (size_t i = 0; i < clients.size(); ++i)
            if (clients[i].address.sin_port == from.sin_port &&
                clients[i].address.sin_addr.s_addr == from.sin_addr.s_addr)
                return static_cast<int>(i);
        // A socket per client gives each its own source port towards the target, and replies are
        // matched to the client by the socket they arrive on.
        const int up = loopback_socket(0);
        if (up < 0 ||
            connect(up, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
            if (up >= 0)
                close(up);
            return -1;
        }
        std::lock_guard<std::mutex> lock(mutex);
        clients.push_back({from, up, false});
        return static_cast<int>(clients.size() - 1);
    }
    void deliver_due()
    {
        const Clock::time_point now = Clock::now();
        while (!flight.empty() && flight.top().due <= now) {
            // This refers into the queue, so the pop has to come after the last use of d.
            const InFlight &d = flight.top();
            const Client &c = clients[d.client];
            if (d.to_target)
                send(c.upstream, d.bytes.data(), d.bytes.size(), 0);
            else
                sendto(front, d.bytes.data(), d.bytes.size(), 0,
                       reinterpret_cast<const sockaddr *>(&c.address), sizeof c.address);
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++counts.delivered;
            }
            flight.pop();
        }
    }
    void run()
    {
        uint8_t bytes[65536];
        while (!stop) {
            deliver_due();
            int wait = 5;
            if (!flight.empty()) {
                // Rounds down to whole milliseconds; the 5 ms cap also bounds how long a stop
                // request goes unnoticed.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    flight.top().due - Clock::now());
                wait = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(5, left.count())));
            }
            // Slot 0 is the front socket and slot i belongs to client i - 1. Clients added while
            // this list is being served are polled on the next turn.
            std::vector<pollfd> fds = {{front, POLLIN, 0}};
            for (const Client &c : clients)
                fds.push_back({c.upstream, POLLIN, 0});
            if (poll(fds.data(), fds.size(), wait) <= 0)
                continue;
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                // Reads until the non-blocking socket has nothing left. An empty datagram gives 0,
                // which is relayed and does not end the loop.
                for (;;) {
                    sockaddr_in from;
                    socklen_t from_size = sizeof from;
                    const ssize_t got = recvfrom(fds[i].fd, bytes, sizeof bytes, 0,
                                                 reinterpret_cast<sockaddr *>(&from), &from_size);
                    if (got < 0)
                        break;
                    const int client = i == 0 ? client_of(from) : static_cast<int>(i - 1);
                    if (client >= 0)
                        take(client, i == 0, bytes, static_cast<size_t>(got));
                }
            }
        }
    }
};

NetRelay::NetRelay() : state_(new State), port_(0)
{}

NetRelay::~NetRelay()
{
    state_->stop = true;
    // The thread must finish before the descriptors it uses are closed. It is not joinable if
    // start() never got as far as launching it.
    if (state_->thread.joinable())
        state_->thread.join();
    if (state_->front >= 0)
        close(state_->front);
    for (const Client &c : state_->clients)
        close(c.upstream);
}

bool NetRelay::start(uint16_t target_port, const NetFaults &faults, uint32_t seed)
{
    State &s = *state_;
    s.faults = faults;
    s.draw.seed(seed);
    s.front = loopback_socket(0);
    if (s.front < 0)
        return false;
    sockaddr_in at;
    socklen_t size = sizeof at;
    if (getsockname(s.front, reinterpret_cast<sockaddr *>(&at), &size) != 0)
        return false;
    port_ = ntohs(at.sin_port);
    std::memset(&s.target, 0, sizeof s.target);
    s.target.sin_family = AF_INET;
    s.target.sin_port = htons(target_port);
    s.target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Launched last, since the thread reads the faults, sockets and target without a lock.
    s.thread = std::thread([&s] { s.run(); });
    return true;
}

void NetRelay::cut(int client, bool cut)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // An index is valid only after that client's first datagram; others are ignored. Datagrams
    // already queued still go out after a cut.
    if (client >= 0 && static_cast<size_t>(client) < state_->clients.size())
        state_->clients[client].cut = cut;
}

NetRelayCounts NetRelay::counts() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->counts;
}
