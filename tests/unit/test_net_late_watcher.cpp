// A machine that joins while a round is played, on loopback: a watcher (no
// players) is sent the round's start marked with the steps the host has
// run and every command from step 0, so it can run the round up to the
// host; a machine number that acknowledged commands of the round is not
// given to a later watcher; a machine with players waits for the next round.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/net_game.h"

namespace {

SteerCommand scripted(int worm, uint32_t step)
{
    return static_cast<SteerCommand>((step / 7 + static_cast<uint32_t>(worm)) % 5);
}

// The host and the machines that join it, pumped together; the players'
// machines send their scripted commands and run their steps in lockstep.
struct Star {
    NetGame host;
    std::vector<std::unique_ptr<NetGame>> joined;
    std::vector<uint32_t> next_local; // per game: host first
    std::vector<uint32_t> ran;

    std::vector<NetGame *> games()
    {
        std::vector<NetGame *> all = {&host};
        for (auto &g : joined)
            all.push_back(g.get());
        return all;
    }

    NetGame &join(uint64_t id, const std::vector<NetPlayer> &players)
    {
        joined.push_back(std::make_unique<NetGame>());
        NetGame &g = *joined.back();
        std::string reason;
        EXPECT_TRUE(g.join("127.0.0.1:" + std::to_string(host.port()),
                           {"1.0", "b", id, players}, reason))
            << reason;
        next_local.resize(joined.size() + 1, 0);
        ran.resize(joined.size() + 1, 0);
        return g;
    }

    // Ticks every game until done() or limit_ms; with steps, the machines
    // in the round send their commands D ahead and run the steps they may,
    // up to stop_at.
    bool pump(const std::function<bool()> &done, bool steps, uint32_t stop_at = 0,
              uint32_t limit_ms = 5000)
    {
        const uint32_t until = net_now_ms() + limit_ms;
        while (static_cast<int32_t>(until - net_now_ms()) > 0) {
            std::vector<NetGame *> all = games();
            for (size_t i = 0; i < all.size(); ++i) {
                NetGame &g = *all[i];
                if (steps && g.in_round() && g.machine() >= 0 && i < 2)
                    step_machine(g, i, stop_at);
                g.tick(net_now_ms());
            }
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    void step_machine(NetGame &g, size_t i, uint32_t stop_at)
    {
        const NetRoundStart &start = g.round_start();
        while (next_local[i] < std::min(ran[i] + start.input_delay, stop_at + start.input_delay)) {
            std::vector<SteerCommand> mine;
            for (size_t w = 0; w < start.players.size(); ++w)
                if (start.players[w].machine == g.machine())
                    // The first D steps every machine holds from the start,
                    // as the game gives them: straight on.
                    mine.push_back(next_local[i] < start.input_delay
                                       ? SteerCommand()
                                       : scripted(static_cast<int>(w), next_local[i]));
            if (!g.send_local(next_local[i], mine.data(), static_cast<int>(mine.size())))
                break;
            ++next_local[i];
        }
        if (ran[i] < stop_at && g.ready(ran[i]))
            g.step_done(ran[i]++);
    }
};

bool noticed(NetGame &g, NetNoticeKind kind)
{
    NetNotice n;
    bool found = false;
    while (g.take_notice(n))
        found |= n.kind == kind;
    return found;
}

class NetLateWatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        ASSERT_TRUE(star.host.host("127.0.0.1", 0, {"1.0", "b", 1, {{"Ann", 1, 0, 0, 0}}}, reason))
            << reason;
        NetGame &bo = star.join(2, {{"Bo", 2, 0, 0, 0}});
        ASSERT_TRUE(star.pump([&] { return bo.machine() == 1; }, false));
        NetRoundStart start;
        start.settings = DEFAULT_SETTINGS;
        start.random_state = 5;
        start.mortar_countdown = 75;
        start.input_delay = 2;
        for (const NetLobbyMachine &m : star.host.lobby().machines)
            for (NetPlayer p : m.players) {
                p.machine = m.machine;
                start.players.push_back(p);
            }
        ASSERT_EQ(start.players.size(), 2u);
        ASSERT_TRUE(star.host.start_round(start, net_now_ms()));
        // 150 steps on both, then the round holds still there.
        ASSERT_TRUE(star.pump([&] { return star.ran[0] == 150 && star.ran[1] == 150; }, true, 150));
        noticed(star.host, NET_NOTICE_ROUND_START);
    }

    Star star;
};

TEST_F(NetLateWatcher, AWatcherGetsTheRoundSoFarAndEveryCommand)
{
    NetGame &watcher = star.join(3, {});
    bool started = false;
    ASSERT_TRUE(star.pump([&] { return started |= noticed(watcher, NET_NOTICE_ROUND_START); },
                          true, 150));
    EXPECT_EQ(watcher.machine(), 2);
    const NetRoundStart &got = watcher.round_start();
    EXPECT_EQ(got.round, star.host.round_start().round);
    EXPECT_EQ(got.joined_step, 150u);
    EXPECT_EQ(got.random_state, 5u);
    ASSERT_EQ(got.players.size(), 2u);
    EXPECT_EQ(got.players[1].name, "Bo");
    // Every command from step 0 comes, as the players gave them.
    ASSERT_TRUE(star.pump([&] { return watcher.ready(149); }, true, 150));
    for (uint32_t s = 0; s < 150; ++s) {
        ASSERT_TRUE(watcher.ready(s)) << s;
        for (int w = 0; w < 2; ++w)
            ASSERT_EQ(watcher.command(w, s), s < got.input_delay ? SteerCommand() : scripted(w, s))
                << "worm " << w << " step " << s;
        watcher.step_done(s);
    }
    // And it follows the round on.
    ASSERT_TRUE(star.pump([&] { return watcher.ready(220); }, true, 260));
    EXPECT_EQ(watcher.command(1, 220), scripted(1, 220));
}

TEST_F(NetLateWatcher, ANumberThatAcknowledgedTheRoundGoesToNoLaterWatcher)
{
    NetGame &first = star.join(3, {});
    ASSERT_TRUE(star.pump([&] { return first.ready(100); }, true, 150));
    ASSERT_EQ(first.machine(), 2);
    // Its acknowledgements go out at the next send interval: give them time
    // to reach the host before it leaves.
    star.pump([] { return false; }, true, 150, 100);
    first.leave(200);
    ASSERT_TRUE(star.pump([&] { return star.host.lobby().machines.size() == 2; }, true, 150));
    NetGame &second = star.join(4, {});
    bool started = false;
    ASSERT_TRUE(star.pump([&] { return started |= noticed(second, NET_NOTICE_ROUND_START); },
                          true, 150));
    EXPECT_EQ(second.machine(), 3);
    ASSERT_TRUE(star.pump([&] { return second.ready(149); }, true, 150));
    EXPECT_EQ(second.command(0, 3), scripted(0, 3));
}

TEST_F(NetLateWatcher, AMachineWithPlayersWaitsForTheNextRound)
{
    NetGame &cy = star.join(3, {{"Cy", 3, 0, 0, 0}});
    ASSERT_TRUE(star.pump([&] { return cy.machine() == 2; }, true, 150));
    bool started = false;
    star.pump([&] { return started |= noticed(cy, NET_NOTICE_ROUND_START); }, true, 150, 300);
    EXPECT_FALSE(started);
    EXPECT_FALSE(cy.in_round());
}

} // namespace
