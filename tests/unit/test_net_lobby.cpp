// The lobby across machines over the loopback, on the test's own clock:
// machines' names as the host takes them, ready marks, chat within its
// bounds (a hostile flood of it costs the round nothing), and the colours
// the host gives players of different machines that are hard to tell
// apart, which every machine then plays with.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostile_peer.h"
#include "net/lobby_colours.h"
#include "net/loopback.h"
#include "net/net_game.h"
#include "net/net_host.h"

namespace {

constexpr uint16_t HOST_PORT = 7500;
const std::string HOST_ADDRESS = "127.0.0.1:7500";

// Wire colours (5-6-5) the tests play with.
constexpr int32_t ORANGE = 0xfc00; // 255, 128, 0
constexpr int32_t ORANGE_TOO = 0xfc20;
constexpr int32_t SKY = 0x065f;    // 0, 200, 255
constexpr int32_t RED = 0xf800;   // close to orange, as a deuteranope sees them
constexpr int32_t WHITE = 0xffff;

NetPlayer player(const std::string &name, int32_t colour)
{
    return {name, colour, 1, 0, 0};
}

NetIdentity who(uint64_t id, const std::string &name, std::vector<NetPlayer> players)
{
    NetIdentity self = {"1.0", "replay 1", id, std::move(players)};
    self.name = name;
    return self;
}

// A host and the machines that join it, ticked once a millisecond, each
// machine's notices kept; in a round each plays its steps as they are due.
struct Machines {
    LoopbackNet net{100000};
    std::vector<std::unique_ptr<NetGame>> games; // [0] the host
    std::vector<std::vector<NetNotice>> notices;
    std::vector<uint32_t> ran, sent; // steps run and sent, in a round
    std::function<void()> each_tick;

    NetGame &add()
    {
        games.emplace_back(new NetGame(net.transport()));
        notices.emplace_back();
        ran.push_back(0);
        sent.push_back(0);
        return *games.back();
    }
    void host(const NetIdentity &self)
    {
        std::string reason;
        ASSERT_TRUE(add().host("127.0.0.1", HOST_PORT, self, reason)) << reason;
    }
    // "" once welcomed, else the refusal.
    std::string join(const NetIdentity &self)
    {
        NetGame &g = add();
        const size_t i = games.size() - 1;
        std::string reason;
        if (!g.join(HOST_ADDRESS, self, reason))
            return reason;
        for (int ms = 0; ms < 1000; ++ms) {
            tick();
            for (const NetNotice &n : notices[i]) {
                if (n.kind == NET_NOTICE_WELCOMED) {
                    run(5); // the lobby follows the welcome
                    return "";
                }
                if (n.kind == NET_NOTICE_REFUSED)
                    return n.text;
            }
        }
        return "no answer";
    }
    void play(size_t i)
    {
        NetGame &g = *games[i];
        const NetRoundStart &start = g.round_start();
        while (sent[i] < ran[i] + start.input_delay) {
            std::vector<SteerCommand> mine;
            for (const NetPlayer &p : start.players)
                if (p.machine == g.machine())
                    mine.push_back(STEER_NONE);
            if (!g.send_local(sent[i], mine.data(), static_cast<int>(mine.size())))
                break;
            ++sent[i];
        }
        if (g.ready(ran[i]))
            g.step_done(ran[i]++);
    }
    void tick()
    {
        net.advance(1);
        for (size_t i = 0; i < games.size(); ++i) {
            games[i]->tick(net.now_ms());
            NetNotice n;
            while (games[i]->take_notice(n))
                notices[i].push_back(n);
            if (games[i]->in_round())
                play(i);
        }
        if (each_tick)
            each_tick();
    }
    void run(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms; ++i)
            tick();
    }
    std::vector<NetNotice> chat_of(size_t i) const
    {
        std::vector<NetNotice> lines;
        for (const NetNotice &n : notices[i])
            if (n.kind == NET_NOTICE_CHAT)
                lines.push_back(n);
        return lines;
    }
    std::vector<std::string> names(size_t i) const
    {
        std::vector<std::string> out;
        for (const NetLobbyMachine &m : games[i]->lobby().machines)
            out.push_back(m.name);
        return out;
    }
    // A round of every player in the lobby, one step a millisecond.
    void start_round()
    {
        NetRoundStart start = {0, DEFAULT_SETTINGS, 5, 75, 2, {}};
        start.settings.speed = 1;
        for (const NetLobbyMachine &m : games[0]->lobby().machines)
            for (NetPlayer p : m.players) {
                p.machine = m.machine;
                start.players.push_back(p);
            }
        ASSERT_TRUE(games[0]->start_round(start, net.now_ms()));
    }
};

struct Lobby : ::testing::Test, Machines {};

// Every machine shows every machine's name as the host took it: its own
// choice, told apart from the others with a suffix, "Machine N" for none;
// a name that is not UTF-8 is refused.
TEST_F(Lobby, MachinesGoByTheNamesTheHostTakes)
{
    host(who(1, "Den", {player("Ann", ORANGE)}));
    EXPECT_EQ(join(who(2, "Attic", {player("Bo", SKY)})), "");
    EXPECT_EQ(join(who(3, "Attic", {player("Cy", RED)})), "");
    EXPECT_EQ(join(who(4, "", {})), "");
    EXPECT_EQ(join(who(5, "Bad\xff", {player("Di", RED)})), "The machine's name is not UTF-8");
    run(5);
    const std::vector<std::string> expected = {"Den", "Attic", "Attic 2", "Machine 3"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(names(i), expected) << "machine " << i;
}

// A dedicated server's lobby says so to every machine, and to one that
// joins later; a host's never does.
TEST_F(Lobby, EveryMachineKnowsAServerFromAHost)
{
    NetGame &server = add();
    NetListing listing;
    listing.server = true;
    server.set_listing(listing);
    std::string reason;
    ASSERT_TRUE(server.host("127.0.0.1", HOST_PORT, who(1, "Hall", {}), reason)) << reason;
    ASSERT_EQ(join(who(2, "Attic", {player("Bo", SKY)})), "");
    ASSERT_EQ(join(who(3, "Den", {player("Cy", RED)})), "");
    for (size_t i = 0; i < games.size(); ++i) {
        EXPECT_TRUE(games[i]->lobby().server) << "machine " << i;
        EXPECT_EQ(names(i)[0], "Hall");
    }
    Machines hosted;
    hosted.host(who(4, "Den", {player("Ann", ORANGE)}));
    ASSERT_EQ(hosted.join(who(5, "Attic", {player("Bo", SKY)})), "");
    for (size_t i = 0; i < hosted.games.size(); ++i)
        EXPECT_FALSE(hosted.games[i]->lobby().server) << "machine " << i;
}

// Each machine sets and clears its own mark; the host's query is true only
// while every machine that brings players has its mark set (a watcher
// counts for nothing), and never on a joiner.
TEST_F(Lobby, AllAreReadyOnlyWhenEveryPlayingMachineIs)
{
    host(who(1, "Den", {player("Ann", ORANGE)}));
    ASSERT_EQ(join(who(2, "Attic", {player("Bo", SKY)})), "");
    ASSERT_EQ(join(who(3, "Watcher", {})), "");
    struct Step {
        size_t machine;
        bool ready;
        bool all;
    } steps[] = {{1, true, false}, {0, true, true}, {2, false, true},
                 {1, false, false}, {1, true, true}};
    for (const Step &s : steps) {
        games[s.machine]->set_ready(s.ready);
        run(150); // a joiner's mark goes out with the lobby within 100 ms
        EXPECT_EQ(games[0]->all_ready(), s.all) << "after machine " << s.machine;
        EXPECT_EQ(games[2]->lobby().machines[s.machine].ready, s.ready);
        EXPECT_FALSE(games[1]->all_ready());
    }
    // A host alone with one player is never all ready.
    games[1]->leave(0);
    run(5);
    EXPECT_FALSE(games[0]->all_ready());
}

// A machine that flips its mark without end makes the host send a lobby
// no more than once each 100 ms; the mark it leaves is the one shown.
TEST_F(Lobby, AFlickeringReadyMarkSendsFewLobbies)
{
    host(who(1, "Den", {player("Ann", ORANGE)}));
    ASSERT_EQ(join(who(2, "Attic", {player("Bo", SKY)})), "");
    HostilePeer evil(net);
    ASSERT_TRUE(evil.connect(HOST_ADDRESS));
    run(2);
    evil.hello(66, {player("Evil", WHITE)});
    run(5);
    const size_t before = notices[1].size();
    bool mark = false;
    NetPacket flip;
    flip.kind = NET_READY;
    each_tick = [&] {
        for (int i = 0; i < 10; ++i) {
            flip.ready = mark = !mark;
            evil.send(flip);
        }
    };
    run(1000);
    flip.ready = true;
    evil.send(flip);
    each_tick = nullptr;
    run(200);
    size_t lobbies = 0;
    for (size_t k = before; k < notices[1].size(); ++k)
        lobbies += notices[1][k].kind == NET_NOTICE_LOBBY;
    EXPECT_LE(lobbies, 1200u / 100 + 1200u / 1000 + 2);
    ASSERT_EQ(games[1]->lobby().machines.size(), 3u);
    EXPECT_TRUE(games[1]->lobby().machines[2].ready);
}

// A line reaches every machine, the sender's too, with the sender's number:
// as drawable text only, cut to its characters, and nothing for a line of
// nothing.
TEST_F(Lobby, ChatReachesEveryMachineAsTextOnly)
{
    host(who(1, "Den", {player("Ann", ORANGE)}));
    ASSERT_EQ(join(who(2, "Attic", {player("Bo", SKY)})), "");
    ASSERT_EQ(join(who(3, "Cellar", {player("Cy", RED)})), "");
    std::string long_line;
    for (int i = 0; i < 200; ++i)
        long_line += "\xc3\xa9"; // two bytes a character
    const struct {
        size_t from;
        std::string said, shown;
    } lines[] = {
        {1, "  hello  ", "hello"},
        {0, "tab\there", "tabhere"},
        {2, "bad \xff byte", "bad ? byte"},
        {1, long_line, long_line.substr(0, NET_CHAT_CHARS * 2)},
        {2, "   ", ""},
    };
    for (const auto &l : lines) {
        games[l.from]->chat(l.said, net.now_ms());
        run(500); // within the bounds
    }
    for (size_t i = 0; i < games.size(); ++i) {
        const std::vector<NetNotice> got = chat_of(i);
        ASSERT_EQ(got.size(), 4u) << "machine " << i;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].machine, lines[k].from);
            EXPECT_EQ(got[k].text, lines[k].shown);
        }
    }
    EXPECT_EQ(net_chat_line(long_line).size(), NET_CHAT_CHARS * 2);
    EXPECT_LE(net_chat_line(std::string(500, 'x')).size(), NET_CHAT_CHARS);
}

// The bounds of one machine's chat on the host's clock: a burst at once,
// then one line each interval; what comes beyond them is dropped.
TEST(NetChatBucket, ABurstThenOneLineEachInterval)
{
    NetChatBucket bucket;
    const uint32_t t0 = 5000;
    for (int i = 0; i < NET_CHAT_BURST; ++i)
        EXPECT_TRUE(bucket.take(t0)) << i;
    EXPECT_FALSE(bucket.take(t0));
    EXPECT_FALSE(bucket.take(t0 + NET_CHAT_EVERY_MS - 1));
    EXPECT_TRUE(bucket.take(t0 + NET_CHAT_EVERY_MS));
    EXPECT_FALSE(bucket.take(t0 + NET_CHAT_EVERY_MS));
    // A long quiet gives the burst back, no more.
    const uint32_t later = t0 + 100 * NET_CHAT_EVERY_MS;
    int taken = 0;
    while (bucket.take(later))
        ++taken;
    EXPECT_EQ(taken, NET_CHAT_BURST);
}

// A machine of its own that floods chat in a round: every tick ten lines.
// The host passes on no more than the bounds allow, keeps no more notices
// than that, and the others play exactly the steps they play without it.
TEST_F(Lobby, AFloodOfChatIsBoundedAndCostsTheRoundNothing)
{
    auto steps_played = [](bool flood) {
        Machines quiet;
        quiet.host(who(1, "Den", {player("Ann", ORANGE)}));
        EXPECT_EQ(quiet.join(who(2, "Attic", {player("Bo", SKY)})), "");
        HostilePeer evil(quiet.net);
        EXPECT_TRUE(evil.connect(HOST_ADDRESS));
        quiet.run(2);
        evil.hello(66, {});
        quiet.run(5);
        NetPacket line;
        line.kind = NET_CHAT;
        line.chat = {0, std::string(NET_CHAT_BYTES, 'z')};
        if (flood)
            quiet.each_tick = [&] {
                for (int i = 0; i < 10; ++i)
                    evil.send(line);
            };
        quiet.start_round();
        quiet.run(2000);
        const std::vector<NetNotice> heard = quiet.chat_of(1);
        // 2 s of flood: the burst, then one each interval.
        EXPECT_LE(heard.size(), static_cast<size_t>(NET_CHAT_BURST + 2000 / NET_CHAT_EVERY_MS + 1));
        EXPECT_EQ(quiet.chat_of(0).size(), heard.size());
        if (flood) {
            EXPECT_GE(heard.size(), static_cast<size_t>(NET_CHAT_BURST));
        }
        return std::vector<uint32_t>{quiet.ran[0], quiet.ran[1]};
    };
    // Two steps of input delay a command packet: about 2 in each 11 ms.
    const std::vector<uint32_t> calm = steps_played(false);
    EXPECT_GT(calm[0], 300u);
    EXPECT_EQ(steps_played(true), calm);
}

// A player whose colour is close to another machine's player gets the
// first shade far from every colour there, for the session: the lobby says
// so on every machine, the round starts with it everywhere, and the
// player's own colour (its machine's roster) is untouched. Players of one
// machine keep their colours, as the editor only warns.
TEST_F(Lobby, ColoursTooCloseAcrossMachinesArePartedForTheSession)
{
    NetIdentity kim = who(2, "Attic", {player("Kim", ORANGE_TOO), player("Lu", SKY)});
    host(who(1, "Den", {player("Cyd", ORANGE), player("Dot", ORANGE)}));
    ASSERT_EQ(join(kim), "");
    EXPECT_EQ(kim.players[0].colour, ORANGE_TOO) << "the identity is the caller's";
    const NetLobby &seen = games[1]->lobby();
    ASSERT_EQ(seen.colour_notes.size(), 1u);
    const NetColourNote &note = seen.colour_notes[0];
    EXPECT_EQ((std::vector<int>{note.machine, note.player, note.rival_machine, note.rival_player}),
              (std::vector<int>{1, 0, 0, 0}));
    const int32_t given = seen.machines[1].players[0].colour;
    EXPECT_EQ(given, net_rgb_wire(NET_SHADES[note.shade].rgb));
    for (const NetPlayer &p : {seen.machines[0].players[0], seen.machines[0].players[1],
                               seen.machines[1].players[1]})
        EXPECT_GE(least_distance(net_wire_rgb(given), net_wire_rgb(p.colour)),
                  COLOUR_CLOSE_DELTA)
            << p.name;
    EXPECT_EQ(seen.machines[0].players[1].colour, ORANGE) << "one machine's pair is kept";
    EXPECT_EQ(seen.machines[1].players[1].colour, SKY);
    start_round();
    run(50);
    for (size_t i = 0; i < games.size(); ++i) {
        ASSERT_TRUE(games[i]->in_round()) << i;
        EXPECT_EQ(games[i]->round_start().players[2].colour, given) << "machine " << i;
    }
}

// The rule itself, as a table: which players change, in what order, and
// the same machines always give the same colours.
TEST(NetPartColours, LaterMachinesGiveWay)
{
    const struct Case {
        const char *what;
        std::vector<std::vector<int32_t>> colours; // by machine, by player
        std::vector<std::vector<bool>> changed;
    } cases[] = {
        {"far apart", {{ORANGE}, {SKY}, {WHITE}}, {{false}, {false}, {false}}},
        {"close as some see them", {{ORANGE}, {RED}}, {{false}, {true}}},
        {"one machine's pair", {{ORANGE, ORANGE}, {SKY}}, {{false, false}, {false}}},
        {"three alike", {{ORANGE}, {ORANGE}, {ORANGE_TOO}}, {{false}, {true}, {true}}},
        {"the host keeps its own", {{SKY, ORANGE}, {ORANGE, SKY}}, {{false, false}, {true, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NetLobbyMachine> machines;
        for (size_t m = 0; m < c.colours.size(); ++m) {
            NetLobbyMachine machine = {static_cast<uint8_t>(m), 0, 0, {}};
            for (int32_t colour : c.colours[m])
                machine.players.push_back(player("P", colour));
            machines.push_back(machine);
        }
        std::vector<NetLobbyMachine> again = machines;
        const std::vector<NetColourNote> notes = net_part_colours(machines);
        size_t changes = 0;
        for (size_t m = 0; m < machines.size(); ++m)
            for (size_t p = 0; p < machines[m].players.size(); ++p) {
                const bool changed = machines[m].players[p].colour != c.colours[m][p];
                EXPECT_EQ(changed, c.changed[m][p]) << m << "/" << p;
                changes += changed;
            }
        EXPECT_EQ(notes.size(), changes);
        net_part_colours(again);
        for (size_t m = 0; m < machines.size(); ++m)
            for (size_t p = 0; p < machines[m].players.size(); ++p)
                EXPECT_EQ(again[m].players[p].colour, machines[m].players[p].colour);
    }
}

} // namespace
