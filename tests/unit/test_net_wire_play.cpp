// The host's options of play and the match on the wire: the lobby and the
// round start carry them, read back field by field, and a damaged option,
// flag or score is refused with its reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/wire.h"
#include "tests/unit/net_packets.h"

namespace {

typedef std::vector<uint8_t> Bytes;

NetPacket sample(NetKind kind)
{
    for (const NetPacket &p : net_test_packets())
        if (p.kind == kind)
            return p;
    ADD_FAILURE() << "no sample of kind " << kind;
    return NetPacket();
}

bool read_back(const NetPacket &p, NetPacket &read, std::string &reason)
{
    const Bytes bytes = net_write_packet(p);
    return net_read_packet(bytes.data(), bytes.size(), read, reason);
}

TEST(NetWirePlay, OptionsOpenPlayAndMatchReadBackByName)
{
    NetPacket read;
    std::string reason;
    ASSERT_TRUE(read_back(sample(NET_LOBBY), read, reason)) << reason;
    EXPECT_TRUE(read.lobby.open);
    EXPECT_EQ(read.lobby.options.match_to, 5);
    EXPECT_EQ(read.lobby.options.match_kind, MATCH_POINTS);
    EXPECT_FALSE(read.lobby.options.standings);
    EXPECT_TRUE(read.lobby.options.fair_starts);
    EXPECT_FALSE(read.lobby.options.prediction);
    ASSERT_EQ(read.lobby.machines.size(), 3u);
    EXPECT_EQ(read.lobby.machines[1].players[1].name, "Cy");

    ASSERT_TRUE(read_back(sample(NET_ROUND_START), read, reason)) << reason;
    const NetRoundStart &s = read.round_start;
    EXPECT_EQ(s.options.match_to, 10);
    EXPECT_EQ(s.options.match_kind, MATCH_WINS);
    EXPECT_TRUE(s.options.standings);
    EXPECT_TRUE(s.options.fair_starts);
    EXPECT_TRUE(s.options.prediction);
    EXPECT_EQ(s.joined_step, 200u);
    ASSERT_EQ(s.match.size(), 4u);
    EXPECT_EQ(s.match[0].session_wins, 1);
    EXPECT_EQ(s.match[0].points, 4);
    EXPECT_EQ(s.match[2].session_wins, 2);
    EXPECT_EQ(s.players[3].name, "Di");

    // A new match sends no scores; the defaults are every option off.
    NetPacket fresh = sample(NET_ROUND_START);
    fresh.round_start.match.clear();
    fresh.round_start.options = DEFAULT_PLAY_OPTIONS;
    ASSERT_TRUE(read_back(fresh, read, reason)) << reason;
    EXPECT_TRUE(read.round_start.match.empty());
    EXPECT_TRUE(same_play_options(read.round_start.options, DEFAULT_PLAY_OPTIONS));
}

struct Damage {
    const char *what;
    NetKind kind;
    std::function<void(NetPacket &)> change;
    std::function<void(Bytes &)> poke; // on the bytes, after writing
    const char *reason;
};

// Offsets in the sample packets' bytes: the lobby's options follow the
// kind, five settings and the input delay; the round start's also the
// round, random state and countdown.
constexpr size_t LOBBY_OPTIONS_AT = 1 + 20 + 1;
constexpr size_t START_OPTIONS_AT = 1 + 4 + 20 + 4 + 4 + 1;

TEST(NetWirePlay, DamagedOptionsAndScoresAreRefused)
{
    const auto none = [](NetPacket &) {};
    const auto keep = [](Bytes &) {};
    const Damage cases[] = {
        {"match target above the most", NET_LOBBY,
         [](NetPacket &p) { p.lobby.options.match_to = MATCH_TO_MAX + 1; }, keep,
         "damaged: a match target out of range"},
        {"match target below 0", NET_ROUND_START,
         [](NetPacket &p) { p.round_start.options.match_to = -1; }, keep,
         "damaged: a match target out of range"},
        {"unknown match kind", NET_ROUND_START, none,
         [](Bytes &b) { b[START_OPTIONS_AT + 4] = 2; }, "damaged: an unknown kind of match"},
        {"unknown option bit", NET_LOBBY, none, [](Bytes &b) { b[LOBBY_OPTIONS_AT + 5] |= 8; },
         "damaged: an option this program does not know"},
        {"open neither 0 nor 1", NET_LOBBY, none, [](Bytes &b) { b[LOBBY_OPTIONS_AT + 6] = 2; },
         "damaged: a flag other than 0 or 1"},
        {"scores of fewer players", NET_ROUND_START,
         [](NetPacket &p) { p.round_start.match.pop_back(); }, keep,
         "damaged: match scores for other players than the round's"},
        {"a score below 0", NET_ROUND_START,
         [](NetPacket &p) { p.round_start.match[2].match_wins = -1; }, keep,
         "damaged: a score below 0"},
    };
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.what);
        NetPacket p = sample(d.kind);
        d.change(p);
        Bytes bytes = net_write_packet(p);
        d.poke(bytes);
        NetPacket read = sample(NET_DROP);
        std::string reason;
        EXPECT_FALSE(net_read_packet(bytes.data(), bytes.size(), read, reason));
        EXPECT_EQ(reason, d.reason);
        EXPECT_EQ(read.kind, NET_DROP); // left as it was
    }
    // The offsets above are where the options are: unpoked, the bytes read.
    NetPacket read;
    std::string reason;
    Bytes bytes = net_write_packet(sample(NET_ROUND_START));
    EXPECT_EQ(bytes[START_OPTIONS_AT], 10);
    EXPECT_EQ(bytes[START_OPTIONS_AT + 4], MATCH_WINS);
    bytes = net_write_packet(sample(NET_LOBBY));
    EXPECT_EQ(bytes[LOBBY_OPTIONS_AT], 5);
    EXPECT_EQ(bytes[LOBBY_OPTIONS_AT + 6], 1);
    EXPECT_TRUE(net_read_packet(bytes.data(), bytes.size(), read, reason)) << reason;
}

} // namespace
