// Writes the seed corpus of the replay reader's fuzzer: recordings written
// by the game's own writer, plus damaged copies that put each of the
// reader's guards within one mutation's reach.
//
// Usage: make_replay_seeds <folder>   (the folder must exist)
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "persist/replay_file.h"
#include "tests/fuzz/seed_files.h"
#include "tests/unit/replay_recordings.h"

namespace {

typedef SeedBytes Bytes;

// Copies of a written recording, each damaged in one place.
void add_damaged(Seeds &seeds, const Bytes &whole)
{
    Bytes cut = whole;
    cut.resize(whole.size() - 3);
    seeds.push_back({"damaged_cut", cut});
    Bytes version = whole;
    version[4] = 2;
    seeds.push_back({"damaged_version", version});
    Bytes players = whole;
    players[40] = 0xff;
    players[41] = 0xff;
    seeds.push_back({"damaged_player_count", players});
    Bytes tail = whole;
    tail.push_back(0);
    seeds.push_back({"damaged_tail", tail});
}

Seeds make_seeds()
{
    Seeds seeds;
    RoundRecording bare = small_recording();
    bare.commands.clear();
    seeds.push_back({"no_commands", encode_replay(bare)});
    seeds.push_back({"small", encode_replay(small_recording())});
    seeds.push_back({"large", encode_replay(large_recording())});
    add_damaged(seeds, encode_replay(small_recording()));
    return seeds;
}

} // namespace

int main(int argc, char **argv)
{
    return write_seeds(argc, argv, ".replay", make_seeds);
}
