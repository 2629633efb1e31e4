// libFuzzer target for the one reader of every coordinator and relay
// packet. Besides the sanitizers' own checks it checks that
//   - a refusal gives a reason and leaves the packet as it was;
//   - an accepted packet writes back to exactly the input bytes (one
//     spelling for each packet), and the same bytes cut by one are refused;
//   - every code an accepted packet holds is a valid invite code, and a
//     list page keeps its bound.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "coord/coord_wire.h"

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "coordinator packet reader: %s\n", what);
        std::abort();
    }
}

void check_codes(const CoordPacket &p)
{
    switch (p.kind) {
    case COORD_LOOKUP:
    case COORD_PUNCH_ASK:
    case COORD_RELAY_ASK:
        check(coord_code_valid(p.ask.code), "an invalid code asked for");
        break;
    case COORD_LIST:
        check(p.list.entries.size() <= COORD_LIST_PAGE, "a list page past its bound");
        for (const CoordListEntry &e : p.list.entries)
            check(coord_code_valid(e.code) && e.game.name.size() <= COORD_NAME_MAX,
                  "a listed game out of bounds");
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CoordPacket packet;
    packet.kind = COORD_KIND_END;
    std::string reason;
    if (!coord_read(data, size, packet, reason)) {
        check(!reason.empty(), "refusal without a reason");
        check(packet.kind == COORD_KIND_END, "refusal changed the packet");
        return 0;
    }
    const std::vector<uint8_t> again = coord_write(packet);
    check(again.size() == size && std::equal(again.begin(), again.end(), data),
          "written bytes differ from the input");
    CoordPacket cut;
    cut.kind = COORD_KIND_END;
    check(!coord_read(data, size - 1, cut, reason), "a cut packet accepted");
    check(cut.kind == COORD_KIND_END, "refusal of a cut packet changed it");
    check_codes(packet);
    return 0;
}
