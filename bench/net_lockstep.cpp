// Figures of play across machines, at the game's own speed (5 ms a step),
// on loopback through the project's relay: the input latency the host's
// choice of delay adds (D x step) with no faults and at a 40 ms round trip,
// the share of steps that waited at 1 % loss, the datagrams and IP bytes
// a second each way a joiner (up: to the host, down: from it) and those
// the host sends in all, and the time a killed machine takes to be shown
// as waited for and to be dropped.
//
// Usage: net_lockstep [STEPS]   (default 2000 steps a run, 10 s each)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/net_machines.h"

namespace {

// What IPv4 and UDP add to each datagram's payload.
constexpr double IP_UDP_HEADER_BYTES = 28;

struct Case {
    const char *what;
    NetFaults faults;
    int joiners;
};

bool play(NetMachinesRun &run)
{
    std::string failure;
    if (!run_net_machines(run, failure)) {
        std::fprintf(stderr, "net_lockstep: %s\n", failure.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const uint32_t steps = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 2000;
    const Case cases[] = {
        {"loopback, no faults", NET_NO_FAULTS, 1},
        {"loopback, 3 joiners", NET_NO_FAULTS, 3},
        {"loopback, 7 joiners", NET_NO_FAULTS, 7},
        {"40 ms round trip", {20, 0, 0, 1, 0, 0}, 1},
        {"40 ms round trip, 1 % loss", {20, 0, 0.01, 1, 0, 0}, 1},
        {"40 +- 10 ms round trip, 1 % loss", {20, 5, 0.01, 1, 0, 0}, 3},
    };
    std::printf("%-34s %8s %7s %8s %7s %11s %13s %9s %14s\n", "case", "machines", "D steps",
                "D x step", "waited", "dgrams/s up", "down (each)", "kB/s up", "host kB/s out");
    for (const Case &c : cases) {
        NetMachinesRun run;
        run.faults = c.faults;
        run.joiners = c.joiners;
        run.steps = steps;
        run.settings.speed = 5;
        if (!play(run))
            return 1;
        uint64_t waited = 0, ran = 0;
        for (const NetMachine &m : run.machines) {
            waited += m.waited;
            ran += m.ran;
        }
        // From the host's start of the round to the end of the run.
        const double seconds = (run.ended_ms - run.started_ms) / 1000.0;
        const double up = run.relay.to_target - run.relay_at_start.to_target;
        const double down = run.relay.from_target - run.relay_at_start.from_target;
        const double host_ip_bytes = run.relay.from_target_bytes -
                                     run.relay_at_start.from_target_bytes +
                                     IP_UDP_HEADER_BYTES * down;
        const double up_ip_bytes = run.relay.to_target_bytes -
                                   run.relay_at_start.to_target_bytes + IP_UDP_HEADER_BYTES * up;
        std::printf("%-34s %8d %7d %5d ms %6.2f%% %11.0f %13.0f %9.1f %14.1f\n", c.what,
                    c.joiners + 1, run.delay, run.delay * run.settings.speed,
                    ran ? 100.0 * waited / ran : 0.0, up / seconds / c.joiners,
                    down / seconds / c.joiners, up_ip_bytes / seconds / 1000 / c.joiners,
                    host_ip_bytes / seconds / 1000);
    }
    NetMachinesRun silent;
    silent.joiners = 2;
    silent.steps = 600;
    silent.settings.speed = 5;
    silent.kill = 2;
    silent.kill_at = 200;
    if (!play(silent))
        return 1;
    const NetMachine &host = silent.machines[0];
    std::printf("a machine killed: \"%s\" shown after %d ms, dropped after %d ms\n",
                host.waits.empty() ? "" : host.waits.front().c_str(),
                static_cast<int>(host.wait_shown_ms - silent.killed_ms),
                static_cast<int>(host.dropped_ms - silent.killed_ms));
    return 0;
}
