// Writes the seed corpus of the coordinator packet reader's fuzzer: one
// packet of every kind as the writer gives it, and a full list page.
//
// Usage: make_coord_seeds <folder>   (the folder must exist)
#include <string>

#include "coord/coord_wire.h"
#include "tests/fuzz/seed_files.h"
#include "tests/unit/coord_packets.h"

namespace {

Seeds make_seeds()
{
    Seeds seeds;
    for (const CoordPacket &p : coord_test_packets()) {
        const std::vector<uint8_t> bytes = coord_write(p);
        seeds.push_back({"kind_" + std::to_string(p.kind), SeedBytes(bytes.begin(), bytes.end())});
    }
    CoordPacket list;
    list.kind = COORD_LIST;
    list.list.total = COORD_LIST_PAGE;
    list.list.offset = 0;
    list.list.entries.assign(COORD_LIST_PAGE, {"ABCDEFGH", coord_test_game()});
    const std::vector<uint8_t> bytes = coord_write(list);
    seeds.push_back({"full_page", SeedBytes(bytes.begin(), bytes.end())});
    return seeds;
}

} // namespace

int main(int argc, char **argv)
{
    return write_seeds(argc, argv, ".packet", make_seeds);
}
