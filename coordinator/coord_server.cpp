/*
 * Runs the coordinator as one thread around poll. coord_serve checks the addresses, connects the
 * store, binds the main socket and one socket a relay pair, then builds the relay and the service
 * that use them. In the loop each datagram read goes to the service together with its sender, the
 * answers gather in one vector, and they are sent at the end of the pass. Socket 0 is the
 * coordinator's own and socket i + 1 is relay pair i's, and both reading and sending rely on that
 * order.
 */
#include "coordinator/coord_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "coordinator/coord_redis.h"
#include "coordinator/coord_service.h"

namespace {

constexpr uint32_t FIGURES_EVERY_MS = 60000;
constexpr int READS_PER_PASS = 256; // from one socket before the others are heard
// Relayed datagrams are ENet's, of up to its MTU and more; a coordinator
// packet longer than COORD_PACKET_MAX is refused by the reader.
constexpr size_t DATAGRAM_MAX = 65536;

// Milliseconds cut to 32 bits, so the value wraps to 0 after about 49.7 days. Times may therefore
// be compared only by their difference, never by which is larger.
uint32_t steady_ms()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// inet_pton takes dotted IPv4 only, no host names, and leaves the address in network byte order.
// Addresses stay in that order throughout this file, while ports are kept in host order.
bool parse_ipv4(const std::string &text, uint32_t &ipv4)
{
    in_addr a;
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    ipv4 = a.s_addr;
    return true;
}

// A UDP socket bound to ipv4:port (0: one the system picks); -1 with err.
int bind_udp(uint32_t ipv4, uint16_t port, uint16_t &bound, std::string &err)
{
    // The read loop in coord_serve ends when recvfrom has nothing more to give, so a blocking
    // socket would hang it there.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = std::strerror(errno);
        return -1;
    }
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = ipv4;
    at.sin_port = htons(port);
    socklen_t length = sizeof at;
    // getsockname puts the real port into at, which is the only way to learn it when port is 0.
    if (bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) != 0) {
        // The reason is built before the close, since close may change errno.
        err = "cannot listen on UDP port " + std::to_string(port) + " (" + std::strerror(errno) +
              ")";
        ::close(fd);
        return -1;
    }
    bound = ntohs(at.sin_port);
    return fd;
}

// The address goes in as it is and only the port is swapped, the reverse of how coord_serve fills
// a sender. The result is not looked at, so a datagram the system does not take is dropped.
void send_to(int fd, const CoordAddress &to, const std::vector<uint8_t> &bytes)
{
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = to.ipv4;
    at.sin_port = htons(to.port);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&at), sizeof at);
}

// The system's own random source: tokens and tickets are secrets.
uint64_t system_draw()
{
    // Each draw gives 32 bits. The first is shifted to the upper half, leaving the lower half
    // zero, so the XOR simply joins the two into 64.
    static std::random_device source;
    return (static_cast<uint64_t>(source()) << 32) ^ source();
}

// Owns the descriptors, so that each early return in coord_serve closes whatever was bound up to
// then.
struct Sockets {
    std::vector<int> fds; // the coordinator's, then one a relay pair
    ~Sockets()
    {
        for (int fd : fds)
            ::close(fd);
    }
};

// The counts run from the start of the program and are not reset between lines. relay may be null,
// and its part of the line is then left out.
void log_figures(FILE *log, const CoordService &service, const CoordRelay *relay)
{
    const CoordServiceCounts &c = service.counts();
    std::fprintf(log,
                 "figures: %llu registered, %llu refreshed, %llu look-ups, %llu slowed, "
                 "%llu unknown",
                 static_cast<unsigned long long>(c.registered),
                 static_cast<unsigned long long>(c.refreshed),
                 static_cast<unsigned long long>(c.lookups),
                 static_cast<unsigned long long>(c.slowed),
                 static_cast<unsigned long long>(c.unknown));
    if (relay)
        std::fprintf(log, "; relay: %zu of %zu pairs, %llu passed, %llu over, %llu strangers",
                     relay->in_use(), relay->pairs(),
                     static_cast<unsigned long long>(relay->counts().passed),
                     static_cast<unsigned long long>(relay->counts().over),
                     static_cast<unsigned long long>(relay->counts().strangers));
    std::fprintf(log, "\n");
    // Without the flush a log sent to a file or pipe would show the line only once the buffer
    // filled.
    std::fflush(log);
}

} // namespace

int coord_serve(const CoordServerOptions &options, volatile std::sig_atomic_t *stop, FILE *log,
                FILE *err)
{
    // Both addresses are parsed before anything is opened, so a mistyped one fails without
    // touching Redis or a port.
    uint32_t listen_ipv4 = 0;
    uint32_t relay_ipv4 = 0;
    if (!parse_ipv4(options.listen, listen_ipv4)) {
        std::fprintf(err, "coilrunner-coordinator: not an IPv4 address: %s\n",
                     options.listen.c_str());
        return 1;
    }
    if (!options.relay_address.empty() && !parse_ipv4(options.relay_address, relay_ipv4)) {
        std::fprintf(err, "coilrunner-coordinator: not an IPv4 address: %s\n",
                     options.relay_address.c_str());
        return 1;
    }
    // Ends reach a relay beside a coordinator that listens on one address
    // at that address; on every address, at the one they reach the
    // coordinator at (0 in the offer).
    if (options.relay_address.empty())
        relay_ipv4 = listen_ipv4;

    std::unique_ptr<CoordStore> store;
    if (options.redis.empty()) {
        store.reset(new MemoryStore);
    } else {
        std::unique_ptr<RedisStore> redis(new RedisStore);
        std::string reason;
        if (!redis->connect(options.redis, reason)) {
            std::fprintf(err, "coilrunner-coordinator: %s\n", reason.c_str());
            return 1;
        }
        store = std::move(redis);
    }

    // The service below holds a reference to the store and a plain pointer to the relay, so both
    // must be declared before it: locals are destroyed in reverse order.
    Sockets sockets;
    std::string reason;
    uint16_t port = 0;
    const int main_fd = bind_udp(listen_ipv4, options.port, port, reason);
    if (main_fd < 0) {
        std::fprintf(err, "coilrunner-coordinator: %s\n", reason.c_str());
        return 1;
    }
    sockets.fds.push_back(main_fd);
    std::vector<uint16_t> relay_ports;
    for (size_t i = 0; i < options.relay_pairs; ++i) {
        // With a first port of 40000 and 3 pairs the ports are 40000, 40001 and 40002. The sum
        // must not pass 65535, which main checks before it calls. One port that cannot be bound
        // ends the start.
        const uint16_t want =
            options.relay_first_port ? static_cast<uint16_t>(options.relay_first_port + i) : 0;
        uint16_t bound = 0;
        const int fd = bind_udp(listen_ipv4, want, bound, reason);
        if (fd < 0) {
            std::fprintf(err, "coilrunner-coordinator: relay: %s\n", reason.c_str());
            return 1;
        }
        sockets.fds.push_back(fd);
        relay_ports.push_back(bound);
    }
    std::unique_ptr<CoordRelay> relay;
    if (options.relay_pairs > 0)
        relay.reset(new CoordRelay(options.relay_pairs, options.relay_bytes_per_second));
    const uint64_t id = system_draw();
    CoordService service(*store, relay.get(), relay_ports, relay_ipv4, id, system_draw);

    std::fprintf(log, "coordinator on %s:%u, %s", options.listen.c_str(), port,
                 options.redis.empty() ? "in memory" : ("Redis " + options.redis).c_str());
    if (relay_ports.empty())
        std::fprintf(log, ", no relay\n");
    else
        std::fprintf(log, ", relay on %zu ports from %u\n", relay_ports.size(), relay_ports[0]);
    std::fflush(log);

    std::vector<pollfd> ready(sockets.fds.size());
    std::vector<CoordOut> out;
    uint32_t figures_ms = steady_ms();
    std::vector<uint8_t> buffer(DATAGRAM_MAX);
    // In memory only the sockets bring work, so a second's sleep is enough for closing idle pairs
    // and writing the figures. It also bounds the wait when a stop arrives between the test of
    // *stop and poll.
    const int sleep_ms = options.redis.empty() ? 1000 : static_cast<int>(COORD_FORWARD_POLL_MS);
    while (!*stop) {
        // revents is set to 0 on every pass, so when a signal interrupts poll no socket counts as
        // ready and the loop comes round to *stop.
        for (size_t i = 0; i < ready.size(); ++i)
            ready[i] = {sockets.fds[i], POLLIN, 0};
        ::poll(ready.data(), ready.size(), sleep_ms);
        // One reading of the clock serves the whole pass, so all its datagrams are judged at the
        // same time.
        const uint32_t now = steady_ms();
        for (size_t i = 0; i < ready.size(); ++i) {
            if (!(ready[i].revents & POLLIN))
                continue;
            // Whatever is left after the limit stays in the socket's queue, and poll reports it
            // again at once on the next pass.
            for (int n = 0; n < READS_PER_PASS; ++n) {
                sockaddr_in from = {};
                socklen_t length = sizeof from;
                const ssize_t got = recvfrom(sockets.fds[i], buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr *>(&from), &length);
                if (got < 0)
                    break;
                const CoordAddress sender = {from.sin_addr.s_addr, ntohs(from.sin_port)};
                if (i == 0)
                    service.handle(sender, buffer.data(), static_cast<size_t>(got), now, out);
                else
                    service.handle_relay(static_cast<int>(i - 1), sender, buffer.data(),
                                         static_cast<size_t>(got), now, out);
            }
        }
        // Runs after a timeout too, so forwarded packets and idle pairs do not wait for traffic.
        service.pass(now, out);
        // The service's socket -1 becomes index 0 and pair 0 becomes index 1, so each answer
        // leaves from the port its receiver knows.
        for (const CoordOut &o : out)
            send_to(sockets.fds[static_cast<size_t>(o.socket + 1)], o.to, o.bytes);
        out.clear();
        // The unsigned difference holds across the wrap: from 4294960000 to 52704 is 7296 + 52704
        // = 60000, and the line is due.
        if (now - figures_ms >= FIGURES_EVERY_MS) {
            figures_ms = now;
            log_figures(log, service, relay.get());
        }
    }
    log_figures(log, service, relay.get());
    return 0;
}
