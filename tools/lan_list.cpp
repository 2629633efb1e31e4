// The Network dialog's list of games without its window: the LAN query
// sent where the dialog sends it (lan_query_targets: every interface's
// broadcast address and loopback's, on lan_query_port()) once a second,
// and each game found printed as the dialog's row words it, with its
// fields apart for a test to read. The network tests run it inside
// network namespaces of their own.
//
//   lan_list [--ms T]     (1000: how long it listens)
//
// Output: "targets ADDRESS:PORT ..." first, then for each game found (or
// found again with another row) "game AT_MS|NAME|MACHINES|CAPACITY|
// PLAYERS|PLAYING|VERSION|ADDRESS|PING_MS" and "row TEXT"; AT_MS counts
// from the first query.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netplay/lan_list.h"

#ifndef COILRUNNER_VERSION
#define COILRUNNER_VERSION "0"
#endif

namespace {

constexpr uint32_t QUERY_EVERY_MS = 1000;

void print_found(const NetDiscovery::Found &f, uint32_t at_ms)
{
    const NetAnswer &a = f.answer;
    std::printf("game %u|%s|%u|%u|%u|%d|%s|%s|%u\n", at_ms, a.name.c_str(), a.machines, a.capacity,
                a.players, a.in_round ? 1 : 0, a.version.c_str(), f.address.c_str(), f.ping_ms);
    std::printf("row %s\n", lan_row_text(f, COILRUNNER_VERSION).c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    uint32_t listen_ms = 1000;
    if (argc == 3 && std::strcmp(argv[1], "--ms") == 0) {
        listen_ms = static_cast<uint32_t>(std::atoi(argv[2]));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--ms T]\n", argv[0]);
        return 2;
    }
    const std::vector<LanTarget> targets = lan_query_targets(lan_query_port());
    std::printf("targets");
    for (const LanTarget &t : targets)
        std::printf(" %s:%u", t.address.c_str(), t.port);
    std::printf("\n");
    NetDiscovery discovery;
    std::vector<NetDiscovery::Found> found;
    const uint32_t start = net_now_ms();
    uint32_t asked = start - QUERY_EVERY_MS;
    for (;;) {
        const uint32_t now = net_now_ms();
        if (now - start >= listen_ms)
            break;
        if (now - asked >= QUERY_EVERY_MS) {
            asked = now;
            lan_query_all(discovery, targets, now);
        }
        const std::vector<NetDiscovery::Found> before = found;
        const uint32_t left = listen_ms - (now - start);
        if (!discovery.gather(left < 10 ? left : 10, found))
            continue;
        for (const NetDiscovery::Found &f : found) {
            bool same = false;
            for (const NetDiscovery::Found &b : before)
                same = same || (b.address == f.address && b.answer.name == f.answer.name &&
                                b.answer.machines == f.answer.machines &&
                                b.answer.in_round == f.answer.in_round);
            if (!same)
                print_found(f, net_now_ms() - start);
        }
    }
    return 0;
}
