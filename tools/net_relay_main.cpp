// The relay as a program, to put a bad network between real game processes
// on one machine (no root needed): it relays 127.0.0.1:PORT (printed at the
// start) to 127.0.0.1:TARGET_PORT until SECONDS have passed or it is
// interrupted, then prints what it saw.
//
// Usage: net_relay TARGET_PORT [DELAY_MS JITTER_MS LOSS BURST DUPLICATE REORDER
//                               [SEED [SECONDS]]]
//   LOSS, DUPLICATE and REORDER are shares from 0 to 1, BURST the mean
//   length of a run of losses (1: each loss alone); SEED defaults to 1,
//   SECONDS to 600. Example: net_relay 7310 20 5 0.01 1 0 0
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tools/net_relay.h"

namespace {

volatile std::sig_atomic_t stop_asked = 0;

void ask_stop(int)
{
    stop_asked = 1;
}

double number(char **argv, int argc, int index, double otherwise)
{
    return index < argc ? std::atof(argv[index]) : otherwise;
}

} // namespace

int main(int argc, char **argv)
{
    const int target = argc > 1 ? std::atoi(argv[1]) : 0;
    if (argc < 2 || argc > 10 || target < 1 || target > 65535) {
        std::fprintf(stderr,
                     "usage: %s TARGET_PORT [DELAY_MS JITTER_MS LOSS BURST DUPLICATE "
                     "REORDER [SEED [SECONDS]]]\n",
                     argv[0]);
        return 2;
    }
    const NetFaults faults = {static_cast<uint32_t>(number(argv, argc, 2, 0)),
                              static_cast<uint32_t>(number(argv, argc, 3, 0)),
                              number(argv, argc, 4, 0),
                              number(argv, argc, 5, 1),
                              number(argv, argc, 6, 0),
                              number(argv, argc, 7, 0)};
    const uint32_t seed = static_cast<uint32_t>(number(argv, argc, 8, 1));
    const double seconds = number(argv, argc, 9, 600);
    NetRelay relay;
    if (!relay.start(static_cast<uint16_t>(target), faults, seed)) {
        std::perror("net_relay");
        return 1;
    }
    std::signal(SIGINT, ask_stop);
    std::signal(SIGTERM, ask_stop);
    std::printf("relay 127.0.0.1:%u -> 127.0.0.1:%d\n", relay.port(), target);
    std::fflush(stdout);
    const std::time_t end = std::time(nullptr) + static_cast<std::time_t>(seconds);
    while (!stop_asked && std::time(nullptr) < end) {
        const timespec tenth = {0, 100000000};
        nanosleep(&tenth, nullptr);
    }
    const NetRelayCounts c = relay.counts();
    std::printf("%llu datagrams, %llu lost, %llu doubled, %llu delivered\n",
                static_cast<unsigned long long>(c.received),
                static_cast<unsigned long long>(c.lost),
                static_cast<unsigned long long>(c.duplicated),
                static_cast<unsigned long long>(c.delivered));
    return 0;
}
