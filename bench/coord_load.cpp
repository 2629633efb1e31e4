// Figures of the coordinator on one core: registrations and code look-ups
// a second through its answers (in memory, and in Redis when a URL is
// given), each from an address of its own so that no limit applies; and its
// relay over real UDP on the loopback, with the coordinator's loop on a
// thread of its own: datagrams a second passed from one end to the other,
// and the round trip of a small datagram through the relay against the
// same two sockets sending to each other directly.
//
// Usage: coord_load [COUNT [REDIS_URL]]   (COUNT registrations, default 100000)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "coordinator/coord_redis.h"
#include "coordinator/coord_server.h"
#include "coordinator/coord_service.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

CoordAddress source(uint32_t n)
{
    // 10.x.y.z as numbers only: no datagram is sent to them.
    const uint32_t host_order = (10u << 24) | (n & 0xffffff);
    return {htonl(host_order), static_cast<uint16_t>(40000 + n % 20000)};
}

// Registrations and look-ups a second through the answers over store.
void answers(CoordStore &store, const char *what, uint32_t count)
{
    uint64_t state = 0x9e3779b97f4a7c15ull;
    CoordService service(store, nullptr, {}, 0, 1, [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    });
    std::vector<std::string> codes;
    codes.reserve(count);
    std::vector<CoordOut> out;
    CoordPacket reg;
    reg.kind = COORD_REGISTER;
    reg.reg.game.name = "Bench";
    reg.reg.game.version = "1.0";
    const std::vector<uint8_t> reg_bytes = coord_write(reg);
    auto start = Clock::now();
    for (uint32_t i = 0; i < count; ++i) {
        out.clear();
        service.handle(source(i), reg_bytes.data(), reg_bytes.size(), 1000, out);
        CoordPacket p;
        std::string reason;
        if (out.size() == 1 && coord_read(out[0].bytes.data(), out[0].bytes.size(), p, reason) &&
            p.kind == COORD_REGISTERED)
            codes.push_back(p.registered.code);
    }
    const double reg_s = seconds_since(start);
    start = Clock::now();
    size_t found = 0;
    for (uint32_t i = 0; i < count; ++i) {
        CoordPacket ask;
        ask.kind = COORD_LOOKUP;
        ask.ask = {codes[i % codes.size()], i};
        const std::vector<uint8_t> bytes = coord_write(ask);
        out.clear();
        service.handle(source(count + i), bytes.data(), bytes.size(), 2000, out);
        found += out.size() == 1 && out[0].bytes[5] == COORD_FOUND;
    }
    const double look_s = seconds_since(start);
    std::printf("%s: %u registrations in %.3f s: %.0f a second; %zu of %u look-ups found "
                "in %.3f s: %.0f a second\n",
                what, count, reg_s, count / reg_s, found, count, look_s, count / look_s);
}

int udp_socket()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at);
    return fd;
}

uint16_t port_of(int fd)
{
    sockaddr_in at = {};
    socklen_t length = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length);
    return ntohs(at.sin_port);
}

void send_to(int fd, uint16_t port, const void *data, size_t size)
{
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    sendto(fd, data, size, 0, reinterpret_cast<sockaddr *>(&at), sizeof at);
}

// One datagram within wait_ms, into buffer; its size, or -1.
ssize_t receive(int fd, uint8_t *buffer, size_t size, int wait_ms)
{
    pollfd ready = {fd, POLLIN, 0};
    if (::poll(&ready, 1, wait_ms) <= 0)
        return -1;
    return recv(fd, buffer, size, 0);
}

// The median round trip (µs) of a 64-byte datagram from a to b and back,
// each end sending to the port the other is reached at.
double median_trip_us(int a, uint16_t a_to, int b, uint16_t b_to, int trips)
{
    std::vector<double> us;
    uint8_t data[64] = {1};
    uint8_t buffer[2048];
    for (int i = 0; i < trips; ++i) {
        const auto start = Clock::now();
        send_to(a, a_to, data, sizeof data);
        if (receive(b, buffer, sizeof buffer, 1000) < 0)
            continue;
        send_to(b, b_to, data, sizeof data);
        if (receive(a, buffer, sizeof buffer, 1000) < 0)
            continue;
        us.push_back(seconds_since(start) * 1e6);
    }
    if (us.empty())
        return -1;
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

volatile std::sig_atomic_t relay_stop = 0;

void relay_figures()
{
    // A port free just now for the coordinator, which binds it again.
    const int probe = udp_socket();
    const uint16_t port = port_of(probe);
    ::close(probe);
    CoordServerOptions options;
    options.listen = "127.0.0.1";
    options.port = port;
    options.relay_pairs = 1;
    options.relay_bytes_per_second = 1u << 30; // no bound: the relay's own speed
    FILE *quiet = std::fopen("/dev/null", "w");
    std::thread server([&] { coord_serve(options, &relay_stop, quiet, stderr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const int host = udp_socket(), joiner = udp_socket();
    uint8_t buffer[2048];
    CoordPacket reg;
    reg.kind = COORD_REGISTER;
    reg.reg.game.name = "Bench";
    reg.reg.game.relay_allowed = true;
    std::vector<uint8_t> bytes = coord_write(reg);
    send_to(host, port, bytes.data(), bytes.size());
    CoordPacket p;
    std::string reason;
    const ssize_t got = receive(host, buffer, sizeof buffer, 1000);
    if (got < 0 || !coord_read(buffer, static_cast<size_t>(got), p, reason)) {
        std::printf("relay: no coordinator\n");
    } else {
        CoordPacket ask;
        ask.kind = COORD_RELAY_ASK;
        ask.ask = {p.registered.code, 1};
        bytes = coord_write(ask);
        send_to(joiner, port, bytes.data(), bytes.size());
        CoordPacket offer;
        const ssize_t o = receive(joiner, buffer, sizeof buffer, 1000);
        receive(host, buffer + 1024, 1024, 1000); // the host's offer
        if (o < 0 || !coord_read(buffer, static_cast<size_t>(o), offer, reason) ||
            offer.kind != COORD_RELAY_OFFER) {
            std::printf("relay: no offer\n");
        } else {
            const uint16_t relay = offer.offer.relay.port;
            for (int side = 0; side < 2; ++side) {
                CoordPacket bind;
                bind.kind = COORD_RELAY_BIND;
                bind.bind = {offer.offer.ticket, static_cast<uint8_t>(side)};
                bytes = coord_write(bind);
                send_to(side == 0 ? host : joiner, relay, bytes.data(), bytes.size());
            }
            // Both ends are told once both are bound.
            receive(host, buffer, sizeof buffer, 1000);
            receive(joiner, buffer, sizeof buffer, 1000);
            const int trips = 2000;
            const double direct = median_trip_us(joiner, port_of(host), host, port_of(joiner), trips);
            const double relayed = median_trip_us(joiner, relay, host, relay, trips);
            std::printf("relay: round trip of 64 bytes, median of %d: direct %.1f us, "
                        "relayed %.1f us, added %.1f us\n",
                        trips, direct, relayed, relayed - direct);
            // Datagrams of 100 bytes (a lockstep packet's size) passed in a
            // second, the receiver counting on a thread of its own.
            size_t passed = 0;
            std::thread counter([&] {
                uint8_t in[2048];
                while (receive(host, in, sizeof in, 200) >= 0)
                    ++passed;
            });
            const uint8_t data[100] = {2};
            size_t sent = 0;
            const auto start = Clock::now();
            while (seconds_since(start) < 1.0) {
                send_to(joiner, relay, data, sizeof data);
                ++sent;
                if (sent % 64 == 0)
                    std::this_thread::yield();
            }
            const double spent = seconds_since(start);
            counter.join();
            std::printf("relay: %zu datagrams of 100 bytes sent in %.2f s, %zu passed: "
                        "%.0f a second\n",
                        sent, spent, passed, passed / spent);
        }
    }
    relay_stop = 1;
    server.join();
    std::fclose(quiet);
    ::close(host);
    ::close(joiner);
}

} // namespace

int main(int argc, char **argv)
{
    const uint32_t count = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 100000;
    if (count == 0) {
        std::fprintf(stderr, "usage: coord_load [COUNT [REDIS_URL]]\n");
        return 2;
    }
    MemoryStore memory;
    answers(memory, "memory", count);
    if (argc > 2) {
        RedisStore redis;
        std::string reason;
        if (!redis.connect(argv[2], reason)) {
            std::fprintf(stderr, "coord_load: %s\n", reason.c_str());
            return 1;
        }
        answers(redis, "redis", std::min<uint32_t>(count, 20000));
    }
    relay_figures();
    return 0;
}
