// Writes the seed corpus of the packet reader's fuzzer: one packet of every
// kind as the writer gives it, and a long command batch as a machine sends
// it after a stretch of loss, and the longest answer to the LAN query.
//
// Usage: make_net_seeds <folder>   (the folder must exist)
#include <string>

#include "net/lockstep.h"
#include "net/wire.h"
#include "tests/fuzz/seed_files.h"
#include "tests/unit/net_packets.h"

namespace {

Seeds make_seeds()
{
    Seeds seeds;
    for (const NetPacket &p : net_test_packets()) {
        const std::vector<uint8_t> bytes = net_write_packet(p);
        seeds.push_back({"kind_" + std::to_string(p.kind), SeedBytes(bytes.begin(), bytes.end())});
    }
    Lockstep joiner(net_test_round_start(), 1, 0);
    for (uint32_t step = 0; step < 300; ++step) {
        const SteerCommand two[2] = {static_cast<SteerCommand>(step / 3 % 5),
                                     static_cast<SteerCommand>(step / 7 % 5)};
        joiner.set_local(step, two, 2);
    }
    NetPacket p;
    p.kind = NET_COMMANDS;
    p.commands.round = 3;
    joiner.commands_for(0, p.commands);
    const std::vector<uint8_t> bytes = net_write_packet(p);
    seeds.push_back({"long_batch", SeedBytes(bytes.begin(), bytes.end())});
    NetPacket longest;
    longest.kind = NET_ANSWER;
    longest.answer = {NET_PROTOCOL_VERSION, 65535, 8, std::string(NET_NAME_MAX, 'v'),
                      std::string(NET_NAME_MAX, 'n'), 8, 255, true, 0xffffffffu};
    const std::vector<uint8_t> answer = net_write_packet(longest);
    seeds.push_back({"longest_answer", SeedBytes(answer.begin(), answer.end())});
    return seeds;
}

} // namespace

int main(int argc, char **argv)
{
    return write_seeds(argc, argv, ".packet", make_seeds);
}
