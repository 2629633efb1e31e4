// The coordinator's packets: every kind reads back as written, and the
// reader refuses each way a datagram can be wrong with its reason, leaving
// the packet as it was. Invite codes: made from the alphabet alone, typed
// ones normalised, look-alikes refused.
#include <gtest/gtest.h>

#include <set>

#include "coord/coord_wire.h"
#include "tests/unit/coord_packets.h"

namespace {

// Picks the first sample packet of this kind and writes it out. A kind with no sample records a
// failure without stopping the test and gives an empty vector, while the spoil table indexes into
// the result, so each kind named there needs a sample.
std::vector<uint8_t> bytes_of(CoordKind kind)
{
    for (const CoordPacket &p : coord_test_packets())
        if (p.kind == kind)
            return coord_write(p);
    ADD_FAILURE() << "no sample of kind " << kind;
    return {};
}

TEST(CoordWire, EveryKindReadsBackAsWritten)
{
    std::set<int> kinds;
    for (const CoordPacket &p : coord_test_packets()) {
        const std::vector<uint8_t> bytes = coord_write(p);
        ASSERT_TRUE(coord_is_packet(bytes.data(), bytes.size()));
        CoordPacket back;
        std::string reason;
        ASSERT_TRUE(coord_read(bytes.data(), bytes.size(), back, reason))
            << "kind " << p.kind << ": " << reason;
        EXPECT_EQ(back.kind, p.kind);
        // One spelling for each packet: the read one writes the same bytes.
        EXPECT_EQ(coord_write(back), bytes) << "kind " << p.kind;
        kinds.insert(p.kind);
        EXPECT_LE(bytes.size(), COORD_PACKET_MAX);
    }
    // Kind 0 is no kind, so the valid ones run from 1 to COORD_KIND_END - 1. The set counts a kind
    // once however many samples it has; a kind added without a sample fails here.
    EXPECT_EQ(kinds.size(), static_cast<size_t>(COORD_KIND_END - 1));
}

// The byte comparison of the test above would still pass if the writer and the reader both left a
// field out, so here the values themselves are checked. The first sample has to stay the register
// packet.
TEST(CoordWire, FieldsSurviveTheTrip)
{
    CoordPacket p = coord_test_packets()[0];
    const std::vector<uint8_t> bytes = coord_write(p);
    CoordPacket back;
    std::string reason;
    ASSERT_TRUE(coord_read(bytes.data(), bytes.size(), back, reason));
    EXPECT_EQ(back.reg.token, p.reg.token);
    EXPECT_EQ(back.reg.game.name, "Ann's game");
    EXPECT_EQ(back.reg.game.capacity, 8);
    EXPECT_TRUE(back.reg.game.in_play);
    EXPECT_TRUE(back.reg.game.is_public);
    EXPECT_FALSE(back.reg.game.relay_allowed);
    EXPECT_EQ(coord_address_text(back.reg.mapped), "127.0.0.9:40000");
}

// A datagram spoiled at one byte: where, what, and the reason's start.
struct Spoil {
    const char *what;
    CoordKind kind;
    // The negative values are markers and must be tested before the cast to size_t, which would
    // turn them into huge indexes.
    int at; // from the start; -1 appends a byte, -2 cuts the last
    uint8_t value;
    const char *reason;
};

TEST(CoordWire, DamagedDatagramsAreRefusedWithTheirReason)
{
    // Header: magic 0..3, version 4, kind 5. A register's flags byte is
    // the last before its mapped address (6 bytes from the end).
    const size_t register_flags = bytes_of(COORD_REGISTER).size() - 7;
    // Offsets count from the header's 6 bytes. In a hole packet the code's length is at 6 and its
    // first letter at 7; in a bind the 8-byte ticket fills 6 to 13 and the side is at 14. Setting
    // a length of 5 leaves the code's other letters behind it, yet the expected reason is the
    // code's, so the code is judged before any leftover bytes.
    const Spoil spoils[] = {
        {"another magic", COORD_HOLE, 0, 'X', "not a coordinator packet"},
        {"another version", COORD_HOLE, 4, 9, "version 9"},
        {"an unknown kind", COORD_HOLE, 5, 99, "unknown kind 99"},
        {"kind 0", COORD_HOLE, 5, 0, "unknown kind 0"},
        {"a byte after the end", COORD_HOLE, -1, 0, "damaged: bytes after"},
        {"cut short", COORD_RELAY_BIND, -2, 0, "cut short"},
        {"a look-alike in a code", COORD_HOLE, 7, 'O', "damaged: not an invite code"},
        {"a lower-case code", COORD_HOLE, 7, 'a', "damaged: not an invite code"},
        {"a code too short", COORD_HOLE, 6, 5, "damaged: not an invite code"},
        {"a code's length over its bound", COORD_HOLE, 6, 9, "damaged: a text longer"},
        {"a side of 2", COORD_RELAY_BIND, 14, 2, "damaged: a side"},
        {"an unknown reason", COORD_REFUSED, 10, 77, "damaged: an unknown reason"},
        {"an unknown game flag", COORD_REGISTER, static_cast<int>(register_flags), 8,
         "damaged: a game flag"},
        {"a control character in a name", COORD_REGISTER, 15, '\n', "damaged: a control"},
    };
    for (const Spoil &s : spoils) {
        std::vector<uint8_t> bytes = bytes_of(s.kind);
        if (s.at == -1)
            bytes.push_back(s.value);
        else if (s.at == -2)
            bytes.pop_back();
        else
            bytes[static_cast<size_t>(s.at)] = s.value;
        CoordPacket packet;
        // No valid packet has this kind, so a reader that stored anything in the kind before
        // refusing would show below.
        packet.kind = COORD_KIND_END;
        std::string reason;
        EXPECT_FALSE(coord_read(bytes.data(), bytes.size(), packet, reason)) << s.what;
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix and leaves the rest of the reason free.
        EXPECT_EQ(reason.rfind(s.reason, 0), 0u) << s.what << ": " << reason;
        EXPECT_EQ(packet.kind, COORD_KIND_END) << s.what;
    }
}

TEST(CoordWire, BoundsOfLengthAndListPage)
{
    std::vector<uint8_t> huge(COORD_PACKET_MAX + 1, 0);
    // With the right magic in place the datagram can't be refused as a foreign one. Its version
    // and kind are still 0, so the reason also shows that length is judged before them.
    std::copy(COORD_MAGIC, COORD_MAGIC + 4, huge.begin());
    CoordPacket packet;
    std::string reason;
    EXPECT_FALSE(coord_read(huge.data(), huge.size(), packet, reason));
    EXPECT_EQ(reason, "too long");

    CoordPacket list;
    list.kind = COORD_LIST;
    list.list.total = 9;
    list.list.offset = 0;
    // The writer doesn't enforce the page's bound, which lets the test build a page one entry too
    // long for the reader to refuse.
    list.list.entries.assign(COORD_LIST_PAGE + 1, {"ABC2345", coord_test_game()});
    const std::vector<uint8_t> bytes = coord_write(list);
    EXPECT_FALSE(coord_read(bytes.data(), bytes.size(), packet, reason));
    EXPECT_EQ(reason, "damaged: a list page longer than its bound");
    // A full page of the longest names still fits one datagram.
    list.list.entries.resize(COORD_LIST_PAGE);
    for (CoordListEntry &e : list.list.entries) {
        e.code = "ABCDEFGH";
        e.game.name.assign(COORD_NAME_MAX, 'n');
        e.game.version.assign(COORD_NAME_MAX, 'v');
    }
    const std::vector<uint8_t> full = coord_write(list);
    // The reader refuses anything over COORD_PACKET_MAX, so raising the page size or the name
    // bound too far fails here.
    EXPECT_TRUE(coord_read(full.data(), full.size(), packet, reason)) << reason;
}

TEST(CoordWire, CodesComeFromTheAlphabetAndTypedOnesAreNormalised)
{
    std::set<std::string> made;
    uint64_t draw = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < 200; ++i) {
        // Unsigned arithmetic wraps, and this step doesn't repeat a value within the 200 rounds,
        // so fewer than 200 codes would mean that two different draws made the same one.
        draw = draw * 6364136223846793005ull + 1442695040888963407ull;
        const std::string code = coord_code_make(draw);
        EXPECT_EQ(code.size(), COORD_CODE_LENGTH);
        EXPECT_TRUE(coord_code_valid(code)) << code;
        made.insert(code);
    }
    EXPECT_EQ(made.size(), 200u);
    // Spaces and hyphens are dropped before the length is judged: " abc 234 5 " is 11 characters
    // typed but 7 kept. Lengths 6 to 8 pass, 5 and 9 give an empty string. A look-alike (0, 1, O,
    // I, L) empties the whole code instead of being swapped for another letter.
    const struct {
        const char *typed;
        const char *code;
    } typed[] = {
        {"abc2345", "ABC2345"},   {"ABC-2345", "ABC2345"}, {" abc 234 5 ", "ABC2345"},
        {"ABCDEF", "ABCDEF"},     {"ABCDEFGH", "ABCDEFGH"}, {"ABCDE", ""},
        {"ABCDEFGHJ", ""},        {"ABC0345", ""},          {"abc1345", ""},
        {"ABCO345", ""},          {"ABCI345", ""},          {"abcl345", ""},
        {"127.0.0.1:7310", ""},
    };
    for (const auto &t : typed)
        EXPECT_EQ(coord_code_normalise(t.typed), t.code) << t.typed;
}

} // namespace
