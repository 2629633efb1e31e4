// Writes the seed corpus of the fuzzer of a host under several peers: a
// few scripts of what the peers do (tests/fuzz/fuzz_net_host.cpp reads
// them): links that say nothing, a peer that joins and plays a round on
// acknowledgements alone, a packet of every kind from a machine in.
//
// Usage: make_host_seeds <folder>   (the folder must exist)
#include "tests/fuzz/seed_files.h"

namespace {

// An op of the script: peer p does action a.
unsigned char op(int peer, int action)
{
    return static_cast<unsigned char>(action * 4 + peer);
}

Seeds make_seeds()
{
    Seeds seeds;
    seeds.push_back({"idle_links", {op(0, 0), op(1, 0), op(2, 0), op(3, 0), op(0, 4), 200,
                                    op(0, 4), 255}});
    seeds.push_back({"acks_only", {op(0, 0), op(0, 4), 2, op(0, 1), 7, op(0, 4), 2, op(1, 0),
                                   op(1, 4), 2, op(1, 1), 8, op(0, 4), 50, op(0, 6), op(0, 4),
                                   5, op(0, 7), 6, 0, op(0, 4), 255, op(0, 7), 6, 0,
                                   op(0, 4), 255}});
    SeedBytes every = {op(0, 0), op(0, 4), 2, op(0, 1), 9, op(0, 4), 2, op(0, 6), op(0, 4), 3};
    for (unsigned char kind = 0; kind < 12; ++kind)
        every.insert(every.end(), {op(0, 7), kind, static_cast<unsigned char>(kind % 2),
                                   op(0, 4), 1});
    seeds.push_back({"every_kind", every});
    seeds.push_back({"junk", {op(2, 0), op(2, 4), 1, op(2, 2), 5, 1, 0, 0, 0, 0, op(2, 3), 3,
                              12, 1, 2, op(2, 5), op(2, 4), 10}});
    return seeds;
}

} // namespace

int main(int argc, char **argv)
{
    return write_seeds(argc, argv, ".script", make_seeds);
}
