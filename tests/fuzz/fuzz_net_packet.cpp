// libFuzzer target for the one reader of every packet between machines, and
// for the lockstep bookkeeping that takes what the reader accepts. Besides
// the sanitizers' own checks it checks that
//   - a refusal gives a reason and leaves the packet as it was;
//   - an accepted packet writes back to exactly the input bytes (one
//     spelling for each packet), and the same bytes cut by one are refused;
//   - the LAN query is exactly NET_QUERY_BYTES long and no answer is
//     longer than any query (no host amplifies a flood), an answer never
//     holds more machines than its capacity, and a lobby's countdown stays
//     within its bound;
//   - a round start, a batch, an acknowledgement or a check given to a
//     round's bookkeeping never breaks its promises: the steps held only
//     grow and stay within the window past the steps run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/lockstep.h"
#include "net/wire.h"
#include "tests/unit/net_packets.h"

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "packet reader: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

// What the bookkeeping of the sample round makes of an accepted packet, as
// it arrives at the host from machine 1.
void give_to_round(const NetPacket &p)
{
    Lockstep host(net_test_round_start(), 0, 0);
    uint32_t before[NET_MACHINES_MAX];
    for (uint8_t m = 0; m < NET_MACHINES_MAX; ++m)
        before[m] = host.held(m);
    switch (p.kind) {
    case NET_ROUND_START: {
        // Any round a host may start can be played by machine 1.
        Lockstep other(p.round_start, 1, 0);
        int mine = 0;
        for (const NetPlayer &player : p.round_start.players)
            mine += player.machine == 1;
        const std::vector<SteerCommand> none(NET_WORMS_MAX, STEER_NONE);
        check(other.set_local(0, none.data(), mine), "a round's own commands refused");
        NetCommands out;
        check(other.commands_for(0, out) == (mine > 0), "own commands not sent");
        return;
    }
    case NET_COMMANDS:
        for (const NetBatch &b : p.commands.batches)
            host.take_batch(b);
        break;
    case NET_ACK:
        host.take_ack(1, p.ack);
        break;
    case NET_CHECK:
        host.take_check(1, p.check);
        break;
    case NET_DROP:
        host.drop(p.drop.machine, p.drop.step);
        break;
    default:
        return;
    }
    for (uint8_t m = 0; m < NET_MACHINES_MAX; ++m) {
        check(host.held(m) >= before[m], "steps held went back");
        check(host.held(m) <= NET_AHEAD_STEPS_MAX, "held past the window");
        for (uint8_t to = 0; to < NET_MACHINES_MAX; ++to)
            check(host.acked(to, m) <= host.held(m), "acknowledged more than held");
    }
    NetCommands out;
    for (uint8_t to = 1; to < 3; ++to)
        if (host.commands_for(to, out))
            for (const NetBatch &b : out.batches)
                check(b.entries.size() <= NET_BATCH_ENTRIES_MAX, "batch too large");
}

// The bounds of the LAN query and the lobby's countdown.
void check_bounds(const NetPacket &p, size_t size)
{
    switch (p.kind) {
    case NET_QUERY:
        check(size == NET_QUERY_BYTES, "a query of another length accepted");
        break;
    case NET_ANSWER:
        check(size <= NET_ANSWER_MAX && size <= NET_QUERY_BYTES, "an answer past the query's size");
        check(p.answer.machines <= p.answer.capacity && p.answer.capacity >= 2 &&
                  p.answer.capacity <= NET_MACHINES_MAX,
              "an answer's machines past its capacity");
        break;
    case NET_LOBBY:
        check(p.lobby.countdown_ms <= NET_COUNTDOWN_MAX_MS, "a countdown past its bound");
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NetPacket packet;
    packet.kind = NET_KIND_END;
    std::string reason;
    if (!net_read_packet(data, size, packet, reason)) {
        check(!reason.empty(), "refusal without a reason");
        check(packet.kind == NET_KIND_END, "refusal changed the packet");
        return 0;
    }
    const std::vector<uint8_t> again = net_write_packet(packet);
    check(again.size() == size && std::equal(again.begin(), again.end(), data),
          "written bytes differ from the input");
    NetPacket cut;
    cut.kind = NET_KIND_END;
    check(!net_read_packet(data, size - 1, cut, reason), "a cut packet accepted");
    check(cut.kind == NET_KIND_END, "refusal of a cut packet changed it");
    check_bounds(packet, size);
    give_to_round(packet);
    return 0;
}
