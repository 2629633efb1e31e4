// The LAN list on loopback: several hosts of one machine, each on a game
// port of its own, share one query port, and a query broadcast to
// loopback's broadcast address (127.255.255.255) finds every listed one
// within a second with its row's fields; nothing leaves the machine. The
// query port is a free one of the test's, never the game's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "net/net_game.h"
#include "net/transport.h"
#include "netplay/lan_list.h"
#include "tests/support/loopback_port.h"

namespace {

NetIdentity identity(uint64_t id, const std::vector<std::string> &names)
{
    NetIdentity self = {"1.0", "replay 1", id, {}};
    for (const std::string &name : names)
        self.players.push_back({name, 0x1234, 0, 0, 0});
    return self;
}

struct Hosted {
    const char *name;
    int capacity;
    bool listed;
    std::vector<std::string> players;
};

// The hosts found within limit_ms of the first query, one query every
// 200 ms, and when the last new one came.
std::vector<NetDiscovery::Found> find_all(uint16_t query_port, size_t expected, uint32_t limit_ms,
                                          uint32_t &took_ms)
{
    NetDiscovery discovery;
    std::vector<NetDiscovery::Found> found;
    const uint32_t start = net_now_ms();
    took_ms = 0;
    while (net_now_ms() - start < limit_ms) {
        const uint32_t now = net_now_ms();
        EXPECT_TRUE(discovery.query("127.255.255.255", query_port, now));
        const size_t before = found.size();
        discovery.gather(200, found);
        if (found.size() != before)
            took_ms = net_now_ms() - start;
        if (found.size() >= expected)
            break;
    }
    // Anything more (a host not listed that answers after all) shows too.
    discovery.gather(100, found);
    return found;
}

TEST(LanList, EveryListedHostOnLoopbackIsFoundWithinASecond)
{
    const uint16_t query_port = free_loopback_udp_port();
    ASSERT_NE(query_port, 0);
    const Hosted hosts[] = {
        {"Ann's game", 8, true, {"Ann"}},
        {"Bo's game", 4, true, {"Bo", "Cy"}},
        {"Hidden", 8, false, {"Di"}},
        {"Flo's game", 2, true, {"Flo"}},
    };
    std::vector<std::unique_ptr<NetGame>> games;
    for (size_t i = 0; i < sizeof hosts / sizeof hosts[0]; ++i) {
        games.emplace_back(new NetGame);
        NetListing listing;
        listing.name = hosts[i].name;
        listing.capacity = hosts[i].capacity;
        listing.listed = hosts[i].listed;
        listing.query_port = query_port;
        games.back()->set_listing(listing);
        std::string reason;
        ASSERT_TRUE(games.back()->host(NET_ANY_ADDRESS, 0, identity(i + 1, hosts[i].players),
                                       reason))
            << reason;
        EXPECT_EQ(games.back()->listing_problem(), "");
    }
    uint32_t took = 0;
    const std::vector<NetDiscovery::Found> found = find_all(query_port, 3, 3000, took);
    EXPECT_LE(took, 1000u) << "every host found within a second";
    ASSERT_EQ(found.size(), 3u);
    for (size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(hosts[i].name);
        const std::string address = "127.0.0.1:" + std::to_string(games[i]->port());
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const NetDiscovery::Found &f) { return f.address == address; });
        if (!hosts[i].listed) {
            EXPECT_TRUE(it == found.end()) << "a host not listed answers no query";
            continue;
        }
        ASSERT_TRUE(it != found.end());
        EXPECT_EQ(it->answer.name, hosts[i].name);
        EXPECT_EQ(it->answer.machines, 1);
        EXPECT_EQ(it->answer.capacity, hosts[i].capacity);
        EXPECT_EQ(it->answer.players, hosts[i].players.size());
        EXPECT_FALSE(it->answer.in_round);
        EXPECT_EQ(it->answer.version, "1.0");
        EXPECT_LT(it->ping_ms, 500u);
        // The row as the Network dialog shows it.
        const std::string row = lan_row_text(*it, "1.0");
        EXPECT_EQ(row.find(hosts[i].name), 0u) << row;
        EXPECT_NE(row.find("1/" + std::to_string(hosts[i].capacity) + " in"), std::string::npos)
            << row;
        EXPECT_NE(row.find(" ms  waiting  " + address), std::string::npos) << row;
        EXPECT_EQ(row.find("version"), std::string::npos) << row;
        EXPECT_NE(lan_row_text(*it, "2.0").find("version 1.0"), std::string::npos);
    }
}

// A second host may take the shared query port while the first holds it,
// and the first still answers once the second is gone.
TEST(LanList, TheQueryPortIsSharedAndOutlivesAHostThatEnds)
{
    const uint16_t query_port = free_loopback_udp_port();
    NetListing listing;
    listing.query_port = query_port;
    std::unique_ptr<NetGame> first(new NetGame), second(new NetGame);
    listing.name = "First";
    first->set_listing(listing);
    listing.name = "Second";
    second->set_listing(listing);
    std::string reason;
    ASSERT_TRUE(first->host(NET_ANY_ADDRESS, 0, identity(1, {"Ann"}), reason)) << reason;
    ASSERT_TRUE(second->host(NET_ANY_ADDRESS, 0, identity(2, {"Bo"}), reason)) << reason;
    uint32_t took = 0;
    EXPECT_EQ(find_all(query_port, 2, 3000, took).size(), 2u);
    second.reset();
    const std::vector<NetDiscovery::Found> left = find_all(query_port, 1, 3000, took);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].answer.name, "First");
}

// The rows' words: a long name cut to its columns at a whole character, a
// round in play, a ping beyond four figures held there.
TEST(LanList, RowsSayWhatTheAnswerHolds)
{
    NetDiscovery::Found f = {0, {NET_PROTOCOL_VERSION, 7310, 3, "1.0", "Ünïcödé and a long name",
                                 8, 5, true, 0},
                             "10.0.0.2:7310", 12345, 0};
    EXPECT_EQ(lan_row_text(f, "1.0"),
              "Ünïcödé and a lo  3/8 in 9999 ms  playing  10.0.0.2:7310");
    f.answer.protocol = NET_PROTOCOL_VERSION + 1;
    f.answer.name = "Cyd";
    f.answer.in_round = false;
    f.ping_ms = 3;
    EXPECT_EQ(lan_row_text(f, "1.0"),
              "Cyd               3/8 in    3 ms  waiting  10.0.0.2:7310  version 1.0");
}

// A game not heard from for a while goes from the list, by the clock
// given (wrapping); the others stay in their order.
TEST(LanList, AGameNotHeardFromGoes)
{
    const uint32_t now = 5000;
    std::vector<NetDiscovery::Found> found;
    for (uint32_t heard : {now - 100, now - 3500, now - 10, 4294967000u})
        found.push_back({0, {}, "10.0.0." + std::to_string(heard % 250) + ":7310", 0, heard});
    EXPECT_TRUE(net_forget_silent(found, now, 3500));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].heard_ms, now - 100);
    EXPECT_EQ(found[1].heard_ms, now - 10);
    EXPECT_FALSE(net_forget_silent(found, now, 3500)) << "nothing more to forget";
}

// A game's name after its first player, cut at a whole character to keep
// within a name's bytes.
TEST(LanList, AHostsGameIsNamedAfterItsFirstPlayer)
{
    PlayerList none;
    EXPECT_EQ(lan_default_game_name(none), NET_GAME_NAME);
    PlayerList own;
    Player *cyd = new Player();
    cyd->set_name("Cyd");
    own.push_front(cyd);
    EXPECT_EQ(lan_default_game_name(own), "Cyd's game");
    Player *long_name = new Player();
    long_name->set_name("ééééééééééééééé");
    own.push_front(long_name);
    const std::string named = lan_default_game_name(own);
    EXPECT_LE(named.size(), NET_NAME_MAX);
    EXPECT_EQ(named, "éééééééééééé's game") << "12 of 2 bytes and the 7 of the suffix";
}

} // namespace
