// The flow of play across machines that one machine decides alone: the
// options of play as the lobby shows them, and the match a next round
// carries on (the same players), starts afresh (other players) or begins
// anew after a won match, keeping the session's wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "netplay/net_dialogs.h"
#include "netplay/net_play.h"
#include "tests/unit/net_packets.h"

namespace {

TEST(NetplayFlow, TheLobbyShowsTheHostsOptions)
{
    const struct {
        PlayOptions options;
        const char *text;
    } cases[] = {
        {DEFAULT_PLAY_OPTIONS, "Options: no match"},
        {{10, MATCH_POINTS, false, false}, "Options: match to 10 points"},
        {{3, MATCH_WINS, true, true}, "Options: match to 3 round wins, fair starts"},
        {{0, MATCH_POINTS, true, false}, "Options: no match, standings"},
        {{0, MATCH_WINS, false, true}, "Options: no match, fair starts"},
        {{1, MATCH_POINTS, false, false}, "Options: match to 1 point"},
        {{1, MATCH_WINS, false, false}, "Options: match to 1 round win"},
        {{0, MATCH_POINTS, false, true, true}, "Options: no match, fair starts, prediction"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(play_options_text(c.options), c.text);
}

// The name a machine goes by: its own choice as drawable text cut to the
// wire's bound, else its first player's, else none (the host's "Machine N").
TEST(NetplayFlow, AMachineIsNamedByItsChoiceOrItsFirstPlayer)
{
    PlayerList none;
    EXPECT_EQ(netplay_machine_name("", none), "");
    EXPECT_EQ(netplay_machine_name("Den", none), "Den");
    PlayerList own;
    Player *kim = new Player();
    kim->set_name("Kim");
    own.push_front(kim);
    EXPECT_EQ(netplay_machine_name("", own), "Kim");
    EXPECT_EQ(netplay_machine_name("Attic", own), "Attic");
    EXPECT_EQ(netplay_machine_name(std::string(40, 'L'), own), std::string(NET_NAME_MAX, 'L'));
    EXPECT_EQ(netplay_machine_name("Bad\xff", own), "Bad?");
}

// Each row of the lobby as it reads: a dedicated server by its name alone
// (no ready mark, no round trip, not a watcher), a host and a joiner with
// their marks, a joiner with its figures, a machine without players as a
// watcher.
TEST(NetplayFlow, LobbyRowsReadAsTheirMachines)
{
    const NetLobbyMachine host = {0, 0, 0, {net_test_player("Ann", 0)}, "Den", true};
    const NetLobbyMachine alone = {0, 0, 0, {}, "Den", false};
    const NetLobbyMachine joiner = {2, 40, 7, {net_test_player("Bo", 2)}, "Attic", false};
    const NetLobbyMachine watcher = {3, 12, 1, {}, "Loft", true};
    struct Case {
        bool server;
        NetLobbyMachine machine;
        const char *head, *no_players;
    } cases[] = {
        {true, alone, "Den", "(the server)"},
        {false, host, "[x] Den", ""},
        {false, alone, "[ ] Den", "(watches)"},
        {true, joiner, "[ ] Attic  40 ms, jitter 7 ms", ""},
        {true, watcher, "[x] Loft  12 ms, jitter 1 ms", "(watches)"},
        {false, watcher, "[x] Loft  12 ms, jitter 1 ms", "(watches)"},
    };
    for (const Case &c : cases) {
        NetLobby lobby = {};
        lobby.server = c.server;
        lobby.machines = {c.machine};
        const NetMachineRow row = netplay_machine_row(lobby, c.machine);
        EXPECT_EQ(row.head, c.head);
        EXPECT_EQ(row.no_players, c.no_players);
    }
}

// Each colour note as the lobby says it, in the colour the player plays
// in; a note of a player the lobby lacks says nothing.
TEST(NetplayFlow, ColourNotesNameThePlayerTheShadeAndTheRival)
{
    NetLobby lobby = {};
    lobby.machines = {{0, 0, 0, {net_test_player("Cyd", 0)}, "Den", false},
                      {1, 0, 0, {net_test_player("Bo", 1), net_test_player("Kim", 1)}, "Attic",
                       false}};
    lobby.machines[1].players[1].colour = 0x555f;
    lobby.colour_notes = {{1, 1, 0, 0, 1}, {1, 2, 0, 0, 0}};
    const std::vector<NetColourShown> shown = netplay_colour_notes(lobby);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Kim plays in sky blue: too close to Cyd");
    EXPECT_EQ(shown[0].colour, 0x555f);
}

struct MatchCase : ::testing::Test {
    Match match;
    bool match_over = false;
    std::vector<NetPlayer> before;
    std::vector<NetPlayer> players = {net_test_player("Ann", 0), net_test_player("Bo", 1),
                                      net_test_player("Cy", 1)};

    void SetUp() override
    {
        begin_match(match, 3, {5, MATCH_POINTS, false, false});
        match.scores = {{2, 1, 6}, {0, 0, 3}, {1, 1, 5}};
        before = players;
    }
    std::vector<MatchScore> carried_to(const std::vector<NetPlayer> &next) const
    {
        return netplay_match_carried(match, match_over, before, next);
    }
};

TEST_F(MatchCase, TheSamePlayersCarryTheMatchOn)
{
    const std::vector<MatchScore> carried = carried_to(players);
    ASSERT_EQ(carried.size(), 3u);
    EXPECT_EQ(carried[0].session_wins, 2);
    EXPECT_EQ(carried[0].points, 6);
    EXPECT_EQ(carried[2].match_wins, 1);
}

TEST_F(MatchCase, AWonMatchBeginsAnewWithTheSessionsWins)
{
    match_over = true;
    const std::vector<MatchScore> carried = carried_to(players);
    ASSERT_EQ(carried.size(), 3u);
    for (size_t i = 0; i < carried.size(); ++i) {
        EXPECT_EQ(carried[i].session_wins, match.scores[i].session_wins);
        EXPECT_EQ(carried[i].match_wins, 0);
        EXPECT_EQ(carried[i].points, 0);
    }
}

TEST_F(MatchCase, OtherPlayersBeginANewMatch)
{
    std::vector<NetPlayer> joined = players;
    joined.push_back(net_test_player("Di", 2));
    std::vector<NetPlayer> renamed = players, recoloured = players, moved = players;
    renamed[1].name = "Bob";
    recoloured[1].colour += 1;
    moved[2].machine = 2;
    for (const std::vector<NetPlayer> *other : {&joined, &renamed, &recoloured, &moved})
        EXPECT_TRUE(carried_to(*other).empty());
    // Before any round there is no match to carry.
    before.clear();
    EXPECT_TRUE(carried_to(players).empty());
}

} // namespace
