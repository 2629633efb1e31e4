// The packets between machines: every kind reads back as written, one
// packet's exact bytes, and the reader's refusals of damaged, cut and
// over-long packets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/wire.h"
#include "tests/unit/net_packets.h"

namespace {

// Checks the packet codec by pairing its two halves: net_write_packet turns a sample into bytes,
// and net_read_packet must give the packet back or refuse it with an exact reason. The samples
// come from net_test_packets(), fetched by kind through packet_of, so the tests share no changing
// state. The refusal tests spoil a packet in one of two places: in its fields before writing, or
// in the bytes afterwards. Expected reasons are compared as whole strings, so rewording one in the
// reader means changing it here too.
typedef std::vector<uint8_t> Bytes;

Bytes bytes_of(const NetPacket &p)
{
    return net_write_packet(p);
}

// Returns a copy of the first sample of that kind, so a caller may alter it without touching the
// samples. A missing kind is reported with ADD_FAILURE, because gtest's ASSERT macros work only in
// functions returning void; the caller then goes on with a default packet.
NetPacket packet_of(NetKind kind)
{
    for (const NetPacket &p : net_test_packets())
        if (p.kind == kind)
            return p;
    ADD_FAILURE() << "no sample of kind " << kind;
    return NetPacket();
}

TEST(NetWire, EveryKindReadsBackAsWritten)
{
    // The packet read is written out again and its bytes compared, which covers what the writer
    // sends without needing an equality on NetPacket. A field that the writer leaves out would not
    // be noticed here, so a new field also wants a check by name.
    for (const NetPacket &sample : net_test_packets()) {
        SCOPED_TRACE(sample.kind);
        const Bytes bytes = bytes_of(sample);
        NetPacket read;
        std::string reason;
        ASSERT_TRUE(net_read_packet(bytes.data(), bytes.size(), read, reason)) << reason;
        EXPECT_EQ(read.kind, sample.kind);
        EXPECT_EQ(bytes_of(read), bytes);
    }
    // A few fields by name, so that a field read into the wrong place shows.
    NetPacket read;
    std::string reason;
    const Bytes start = bytes_of(packet_of(NET_ROUND_START));
    ASSERT_TRUE(net_read_packet(start.data(), start.size(), read, reason));
    // The four bytes of this value all differ, so a reader that mixed up their order would give
    // another number.
    EXPECT_EQ(read.round_start.random_state, 0x01020304u);
    EXPECT_EQ(read.round_start.settings.height, 600);
    ASSERT_EQ(read.round_start.players.size(), 4u);
    EXPECT_EQ(read.round_start.players[3].name, "Di");
    EXPECT_EQ(read.round_start.players[3].machine, 2);
    const Bytes commands = bytes_of(packet_of(NET_COMMANDS));
    ASSERT_TRUE(net_read_packet(commands.data(), commands.size(), read, reason));
    ASSERT_EQ(read.commands.batches.size(), 2u);
    EXPECT_EQ(read.commands.batches[1].end, 12u);
    // The batch ends at 12 and this entry is at step 11: the end is the first step after the
    // batch, not the last one in it.
    EXPECT_EQ(read.commands.batches[1].entries[3].step, 11u);
    EXPECT_EQ(read.commands.batches[1].entries[3].command, STEER_RIGHT);
    const Bytes lobby = bytes_of(packet_of(NET_LOBBY));
    ASSERT_TRUE(net_read_packet(lobby.data(), lobby.size(), read, reason));
    EXPECT_EQ(read.lobby.countdown_ms, 4321u);
    const Bytes query = bytes_of(packet_of(NET_QUERY));
    ASSERT_TRUE(net_read_packet(query.data(), query.size(), read, reason));
    // Each byte of the token has its top bit set, so a reader that widened bytes as signed values
    // would spoil the result.
    EXPECT_EQ(read.query_token, 0x89abcdefu);
    const Bytes answer = bytes_of(packet_of(NET_ANSWER));
    ASSERT_TRUE(net_read_packet(answer.data(), answer.size(), read, reason));
    EXPECT_EQ(read.answer.name, "Ann's game");
    EXPECT_EQ(read.answer.machines, 3);
    EXPECT_EQ(read.answer.capacity, 5);
    EXPECT_EQ(read.answer.players, 4);
    EXPECT_TRUE(read.answer.in_round);
    EXPECT_EQ(read.answer.token, 0x89abcdefu);
}

// The layout docs/network.md gives for an acknowledgement and a drop.
TEST(NetWire, BytesAreAsDocumented)
{
    // Numbers go low byte first. After the kind 7 come the round as 3, 0, 0, 0, the bytes 2, 1, 5,
    // 0, and the count 2; then two held items of five bytes each, a machine and a four-byte
    // number: machine 0 with 14 and machine 2 with 7.
    EXPECT_EQ(bytes_of(packet_of(NET_ACK)),
              (Bytes{7, 3, 0, 0, 0, 2, 1, 5, 0, 2, 0, 14, 0, 0, 0, 2, 7, 0, 0, 0}));
    // The last four bytes are one number, low byte first: 0xdc, 5, 0, 0 is 0x5dc, or 1500.
    EXPECT_EQ(bytes_of(packet_of(NET_DROP)), (Bytes{9, 3, 0, 0, 0, 2, 0xdc, 5, 0, 0}));
    NetPacket batch;
    batch.kind = NET_COMMANDS;
    // A batch sends its first step whole and the rest relative to it. First 0x100 goes as 0, 1, 0,
    // 0; the end 0x102 goes as the length 2, 0; then the entry count 2, 0. Step 0x100 becomes the
    // offset 0, 0 and step 0x101 the offset 1, 0, each followed by the worm 4 and its command.
    batch.commands = {1, {{1, 0x100, 0x102, {{0x100, 4, STEER_UP}, {0x101, 4, STEER_DOWN}}}}};
    EXPECT_EQ(bytes_of(batch), (Bytes{6, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 2, 0, 2, 0, 0, 0, 4, 1,
                                      1, 0, 4, 2}));
}

TEST(NetWire, EveryCutIsRefusedAndLeavesThePacketAlone)
{
    for (const NetPacket &sample : net_test_packets()) {
        const Bytes bytes = bytes_of(sample);
        // Sizes run from 0 to one byte short of the whole packet, so a cut falls inside each field
        // as well as between fields.
        for (size_t size = 0; size < bytes.size(); ++size) {
            NetPacket read;
            // A marker value that the reader would have to overwrite if it filled the packet as it
            // went. Finding it unchanged after the refusal shows that the kind is not stored
            // before the whole packet has passed.
            read.kind = NET_KIND_END;
            std::string reason;
            EXPECT_FALSE(net_read_packet(bytes.data(), size, read, reason))
                << "kind " << sample.kind << " cut to " << size;
            EXPECT_FALSE(reason.empty());
            EXPECT_EQ(read.kind, NET_KIND_END);
        }
        // The opposite of a cut: the packet itself is whole, and one zero byte after it is enough
        // for a refusal.
        Bytes longer = bytes;
        longer.push_back(0);
        NetPacket read;
        std::string reason;
        EXPECT_FALSE(net_read_packet(longer.data(), longer.size(), read, reason));
        EXPECT_EQ(reason, "damaged: bytes after the end of the packet");
    }
}

// One way to spoil a packet. The change is made to the fields before writing, so the table depends
// on net_write_packet putting bad values down as they are; a writer that refused or corrected them
// would leave the reader's checks untried.
struct Damage {
    const char *what;
    NetKind kind;
    std::function<void(NetPacket &)> change;
    const char *reason;
};

TEST(NetWire, DamagedPacketsAreRefusedWithTheReason)
{
    // One character over the bound, the shortest text that must be refused. Two cases capture it
    // by reference, so it has to outlive the table.
    const std::string long_name(NET_NAME_MAX + 1, 'x');
    // Each case should break one rule only, since the reader reports a single reason and an
    // earlier check would hide the one meant. Limits are tried just past their edge: machines
    // count from 0, so number 8 is the ninth. Order is strict: the acknowledgement's first held
    // machine is 0, so giving the second the number 0 too makes a duplicate, which is refused as
    // out of order.
    const Damage cases[] = {
        {"name too long", NET_HELLO, [&](NetPacket &p) { p.hello.players[0].name = long_name; },
         "damaged: a text longer than its bound"},
        {"control code in a name", NET_HELLO,
         [](NetPacket &p) { p.hello.players[1].name = "C\033[2Jy"; },
         "damaged: a control character in a name"},
        {"roster too large", NET_HELLO,
         [](NetPacket &p) {
             // The roster is replaced by copies of one valid player, so that its size is the only
             // thing wrong.
             p.hello.players.assign(NET_MACHINE_PLAYERS_MAX + 1, net_test_player("P", 0));
         },
         "damaged: more players than allowed"},
        {"ninth machine", NET_WELCOME, [](NetPacket &p) { p.welcome_machine = 8; },
         "damaged: a machine that cannot be there"},
        {"player of a ninth machine", NET_ROUND_START,
         [](NetPacket &p) { p.round_start.players[1].machine = NET_MACHINES_MAX; },
         "damaged: a player of a machine that cannot be there"},
        {"speed 0", NET_ROUND_START, [](NetPacket &p) { p.round_start.settings.speed = 0; },
         "damaged: a speed below 1 ms"},
        {"no input delay", NET_ROUND_START, [](NetPacket &p) { p.round_start.input_delay = 0; },
         "damaged: an input delay below one step"},
        {"one player", NET_ROUND_START, [](NetPacket &p) { p.round_start.players.resize(1); },
         "damaged: fewer than two players"},
        {"entry outside its batch", NET_COMMANDS,
         [](NetPacket &p) { p.commands.batches[0].entries[1].step = 14; },
         "damaged: a command outside its batch"},
        {"unknown command", NET_COMMANDS,
         [](NetPacket &p) {
             // An enum takes no plain number without a cast; this one makes a command that the
             // reader has to refuse by its value.
             p.commands.batches[0].entries[1].command = static_cast<SteerCommand>(5);
         },
         "damaged: an unknown steering command"},
        {"entries out of order", NET_COMMANDS,
         [](NetPacket &p) { std::swap(p.commands.batches[1].entries[0], p.commands.batches[1].entries[1]); },
         "damaged: commands out of order"},
        {"a worm without its first command", NET_COMMANDS,
         [](NetPacket &p) { p.commands.batches[0].entries[1].worm = 3; },
         "damaged: a worm without its command at the batch's first step"},
        {"empty batch", NET_COMMANDS, [](NetPacket &p) { p.commands.batches[0].entries.clear(); },
         "damaged: a batch without commands"},
        {"batch of no steps", NET_COMMANDS,
         [](NetPacket &p) { p.commands.batches[0].end = p.commands.batches[0].first; },
         "damaged: a batch of no steps"},
        {"batches out of order", NET_COMMANDS,
         [](NetPacket &p) { p.commands.batches[1].machine = 0; },
         "damaged: machines out of order"},
        {"held out of order", NET_ACK, [](NetPacket &p) { p.ack.held[1].machine = 0; },
         "damaged: machines out of order"},
        {"slice too long", NET_CHECK,
         [](NetPacket &p) { p.check.slice.assign(NET_SLICE_MAX + 1, 7); },
         "damaged: an arena slice too long"},
        {"unknown path", NET_LOBBY, [](NetPacket &p) { p.lobby.machines[1].path = NET_PATH_END; },
         "damaged: an unknown path"},
        {"unknown leave", NET_LEAVE, [](NetPacket &p) { p.leave.why = NET_LEAVE_WHY_END; },
         "damaged: an unknown reason to leave"},
        {"countdown past its bound", NET_LOBBY,
         [](NetPacket &p) { p.lobby.countdown_ms = NET_COUNTDOWN_MAX_MS + 1; },
         "damaged: a countdown over ten minutes"},
        {"more machines than the capacity", NET_ANSWER,
         [](NetPacket &p) { p.answer.machines = p.answer.capacity + 1; },
         "damaged: more machines than the capacity, or a capacity out of range"},
        {"a capacity of one", NET_ANSWER,
         [](NetPacket &p) { p.answer = {NET_PROTOCOL_VERSION, 1, 1, "1.0", "Solo", 1}; },
         "damaged: more machines than the capacity, or a capacity out of range"},
        {"a capacity of nine", NET_ANSWER, [](NetPacket &p) { p.answer.capacity = 9; },
         "damaged: more machines than the capacity, or a capacity out of range"},
        {"machine name too long", NET_HELLO, [&](NetPacket &p) { p.hello.name = long_name; },
         "damaged: a text longer than its bound"},
        {"control code in a machine's name", NET_LOBBY,
         [](NetPacket &p) { p.lobby.machines[1].name = "Bo\n"; },
         "damaged: a control character in a name"},
        {"colour note of a player not there", NET_LOBBY,
         [](NetPacket &p) { p.lobby.colour_notes[0].player = 2; },
         "damaged: a colour note of a player the lobby has not"},
        {"colour note of a rival not there", NET_LOBBY,
         [](NetPacket &p) { p.lobby.colour_notes[0].rival_machine = 5; },
         "damaged: a colour note of a player the lobby has not"},
        {"colour note within one machine", NET_LOBBY,
         [](NetPacket &p) { p.lobby.colour_notes[0].rival_machine = 1; },
         "damaged: a colour note of two players of one machine"},
        {"colour note of no shade", NET_LOBBY,
         [](NetPacket &p) { p.lobby.colour_notes[0].shade = NET_SHADE_COUNT; },
         "damaged: a colour note of an unknown shade"},
        {"chat too long", NET_CHAT,
         [](NetPacket &p) { p.chat.text.assign(NET_CHAT_BYTES + 1, 'x'); },
         "damaged: a text longer than its bound"},
        {"control code in chat", NET_CHAT, [](NetPacket &p) { p.chat.text = "hi\033[2J"; },
         "damaged: a control character in a line of chat"},
        {"chat of a ninth machine", NET_CHAT, [](NetPacket &p) { p.chat.machine = 8; },
         "damaged: a machine that cannot be there"},
    };
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.what);
        NetPacket p = packet_of(d.kind);
        d.change(p);
        const Bytes bytes = bytes_of(p);
        NetPacket read;
        std::string reason;
        EXPECT_FALSE(net_read_packet(bytes.data(), bytes.size(), read, reason));
        // Comparing the reason, not just the refusal, catches a case that is turned away by some
        // other check than its own.
        EXPECT_EQ(reason, d.reason);
    }
}

TEST(NetWire, KindsMagicAndSizeAreChecked)
{
    NetPacket read;
    std::string reason;
    EXPECT_FALSE(net_read_packet(nullptr, 0, read, reason));
    EXPECT_EQ(reason, "empty");
    const Bytes unknown = {99};
    EXPECT_FALSE(net_read_packet(unknown.data(), unknown.size(), read, reason));
    EXPECT_EQ(reason, "unknown kind 99");
    Bytes query = bytes_of(packet_of(NET_QUERY));
    // The magic starts right after the kind byte, so changing byte 1 spoils it while the packet is
    // still taken for a query.
    query[1] = 'X';
    EXPECT_FALSE(net_read_packet(query.data(), query.size(), read, reason));
    EXPECT_EQ(reason, "damaged: no query magic");
    // A check packet of the largest slice fits; anything past the limit is
    // refused before it is looked at.
    const Bytes huge(NET_PACKET_MAX + 1, NET_CHECK);
    EXPECT_FALSE(net_read_packet(huge.data(), huge.size(), read, reason));
    EXPECT_EQ(reason, "too long");
    // A count that claims more items than the bytes hold is refused without
    // reserving room for them.
    const Bytes claim = {NET_ACK, 1, 0, 0, 0, 1, 0, 0, 0, 8};
    EXPECT_FALSE(net_read_packet(claim.data(), claim.size(), read, reason));
    EXPECT_EQ(reason, "cut short (the items do not fit)");
}

// The query is as long as the longest answer, its padding all zeros: no
// answer is larger than the query that asked for it.
TEST(NetWire, TheQueryIsAsLargeAsAnyAnswer)
{
    const Bytes query = bytes_of(packet_of(NET_QUERY));
    EXPECT_EQ(query.size(), NET_QUERY_BYTES);
    NetPacket longest;
    longest.kind = NET_ANSWER;
    // Both texts are at their full bound, which makes this the longest answer. The fields not
    // listed keep their defaults; they are numbers and a flag, which do not change the length.
    longest.answer = {NET_PROTOCOL_VERSION, 65535, 8, std::string(NET_NAME_MAX, 'v'),
                      std::string(NET_NAME_MAX, 'n')};
    const Bytes answer = bytes_of(longest);
    EXPECT_EQ(answer.size(), NET_ANSWER_MAX);
    EXPECT_LE(answer.size(), query.size());
    NetPacket read;
    std::string reason;
    ASSERT_TRUE(net_read_packet(answer.data(), answer.size(), read, reason)) << reason;
    // One character more than the bound, so the same packet that was just accepted is now refused.
    longest.answer.version += "v";
    const Bytes too_long = bytes_of(longest);
    EXPECT_FALSE(net_read_packet(too_long.data(), too_long.size(), read, reason));
    EXPECT_EQ(reason, "damaged: a text longer than its bound");
    // A query cut to its head, or padded with other than zeros.
    const Bytes bare(query.begin(), query.begin() + NET_QUERY_HEAD_BYTES);
    EXPECT_FALSE(net_read_packet(bare.data(), bare.size(), read, reason));
    EXPECT_EQ(reason, "cut short (a query without its padding)");
    Bytes marked = query;
    // Only the very last byte differs from zero, so the check has to run to the end of the padding
    // to find it.
    marked.back() = 1;
    EXPECT_FALSE(net_read_packet(marked.data(), marked.size(), read, reason));
    EXPECT_EQ(reason, "damaged: a query padded with other than zeros");
}

TEST(NetWire, VersionRefusalNamesBothVersions)
{
    EXPECT_EQ(net_version_refusal("0.3.0", "0.2.0"), "Version 0.3.0 cannot play with 0.2.0");
}

} // namespace
