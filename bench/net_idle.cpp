// What the network costs while nobody plays: a host and a joiner over ENet
// on loopback, in one process, welcomed and then left in the lobby for
// SECONDS. Each machine's NetGame is ticked by a thread of its own that
// sleeps on the network's wake descriptor (at most a second), as a waiting
// screen does. Prints the processor share and wake-ups a second of each
// thread, and the passes of each ENet thread (net/enet_transport.h).
//
// Usage: net_idle [SECONDS]   (default 5)
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "net/enet_transport.h"
#include "net/net_game.h"
#include "tools/measure.h"

namespace {

NetIdentity identity(uint64_t id, const char *name)
{
    return {"1.0", "replay 1", id, {{name, 0x1234, 1, 0, 0}}};
}

// Ticks game as each network event comes, and at least once a second.
void tick_on_wake(NetGame &game, const std::atomic<bool> &stop)
{
    while (!stop) {
        pollfd wake = {game.wake_fd(), POLLIN, 0};
        ::poll(&wake, 1, 1000);
        game.tick(net_now_ms());
        NetNotice notice;
        while (game.take_notice(notice)) {
        }
    }
}

// Nanoseconds thread tid has run, from the scheduler's own count.
double run_seconds(int tid)
{
    char path[96];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", tid);
    FILE *file = std::fopen(path, "r");
    unsigned long long ns = 0;
    if (file) {
        if (std::fscanf(file, "%llu", &ns) != 1)
            ns = 0;
        std::fclose(file);
    }
    return ns * 1e-9;
}

bool welcomed(NetGame &host, NetGame &joiner)
{
    const uint32_t until = net_now_ms() + 5000;
    while (static_cast<int32_t>(until - net_now_ms()) > 0) {
        host.tick(net_now_ms());
        joiner.tick(net_now_ms());
        NetNotice n;
        while (joiner.take_notice(n))
            if (n.kind == NET_NOTICE_WELCOMED)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    auto *host_net = new EnetTransport;
    auto *joiner_net = new EnetTransport;
    NetGame host{std::unique_ptr<NetTransport>(host_net)};
    NetGame joiner{std::unique_ptr<NetTransport>(joiner_net)};
    std::string reason;
    if (!host.host("127.0.0.1", 0, identity(1, "Ann"), reason) ||
        !joiner.join("127.0.0.1:" + std::to_string(host.port()), identity(2, "Bo"), reason) ||
        !welcomed(host, joiner)) {
        std::fprintf(stderr, "net_idle: no game (%s)\n", reason.c_str());
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread host_ticks([&] { tick_on_wake(host, stop); });
    std::thread joiner_ticks([&] { tick_on_wake(joiner, stop); });
    sleep_seconds(1.0); // settled
    const std::vector<ThreadSample> before = sample_threads();
    std::vector<double> ran_before;
    for (const ThreadSample &t : before)
        ran_before.push_back(run_seconds(t.tid));
    const uint64_t host_passes = host_net->passes(), joiner_passes = joiner_net->passes();
    const double start = now_seconds();
    sleep_seconds(seconds);
    const double wall = now_seconds() - start;
    const std::vector<ThreadSample> after = sample_threads();
    std::printf("host ENet passes a second %.1f, joiner ENet passes a second %.1f\n",
                (host_net->passes() - host_passes) / wall,
                (joiner_net->passes() - joiner_passes) / wall);
    // Threads by age: main, the host's ENet thread, the joiner's, the two tickers.
    static const char *const NAMES[] = {"main", "host ENet", "joiner ENet", "host ticks",
                                        "joiner ticks"};
    double share = 0, wakes = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        for (size_t j = 0; j < before.size(); ++j) {
            if (before[j].tid != after[i].tid)
                continue;
            const double s = (run_seconds(after[i].tid) - ran_before[j]) / wall;
            const double w = (after[i].sleeps - before[j].sleeps) / wall;
            share += s;
            wakes += w;
            std::printf("%-13s %6.3f %% of a core %8.1f wake-ups a second\n",
                        i < 5 ? NAMES[i] : "other", 100 * s, w);
        }
    }
    std::printf("%-13s %6.3f %% of a core %8.1f wake-ups a second\n", "all", 100 * share, wakes);
    stop = true;
    host_ticks.join();
    joiner_ticks.join();
    return 0;
}
