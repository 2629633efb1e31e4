// Headless machines on 127.0.0.1, each a thread with its own NetGame,
// joined to a host through the project's relay, play a round's commands in
// lockstep under faults and must end with the same command streams; a
// machine killed mid-round is dropped and the round goes on; a host killed
// mid-round is noticed as gone by all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "net/net_game.h"
#include "tools/net_relay.h"

namespace {

uint32_t clock_ms()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The command each worm's machine gives at step: a new one every few
// steps, differently for each worm.
SteerCommand scripted(int worm, uint32_t step)
{
    uint32_t x = static_cast<uint32_t>(worm) * 2654435761u ^ (step / (4 + worm % 3)) * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    return static_cast<SteerCommand>((x >> 15) % STEER_COMMAND_END);
}

const char *const NAMES[] = {"Ann", "Bo", "Cy", "Di", "Ed"};
// The round is played at one step a millisecond, so that a run of
// thousands of steps takes seconds.
constexpr GameSettings FAST = {1, 200, 150, 0, 75};
// No run, however bad the network, lasts longer than this.
constexpr uint32_t RUN_LIMIT_MS = 40000;

struct Machine {
    std::unique_ptr<NetGame> game;
    int index = 0;                                // 0 the host
    std::vector<std::vector<SteerCommand>> seen;  // [worm][step] as run
    uint32_t ran = 0;
    uint32_t waited = 0;                          // ticks past step 0 with the step not ready
    std::vector<std::string> waits;               // the wait texts shown
    std::vector<NetNotice> notices;
    bool killed = false;
};

struct PlayRun {
    NetFaults faults;
    int joiners;
    uint32_t steps;
    int kill = -1; // the machine killed, -1 none
    uint32_t kill_at = 0;
    std::vector<Machine> machines;
    std::atomic<int> done{0};
    int delay = 0;
};

NetIdentity identity_of(int index)
{
    return {"1.0", "test", 100u + index, {{NAMES[index], 0x1000 + index, 1, 0, 0}}};
}

// The host's part before the round: wait for every joiner, let the round
// trips settle, then start.
void start_when_all_in(PlayRun &run, Machine &host, uint32_t until)
{
    uint32_t all_in_at = 0;
    while (static_cast<int32_t>(until - clock_ms()) > 0) {
        const uint32_t now = clock_ms();
        host.game->tick(now);
        NetNotice n;
        while (host.game->take_notice(n))
            host.notices.push_back(n);
        if (host.game->lobby().machines.size() == static_cast<size_t>(run.joiners + 1)) {
            if (all_in_at == 0)
                all_in_at = now;
            if (now - all_in_at >= 1000)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    NetRoundStart start;
    start.round = 0; // start_round numbers it
    start.settings = FAST;
    start.random_state = 12345;
    start.mortar_countdown = 75;
    start.input_delay = static_cast<uint8_t>(host.game->choose_input_delay());
    for (const NetLobbyMachine &m : host.game->lobby().machines)
        start.players.insert(start.players.end(), m.players.begin(), m.players.end());
    run.delay = start.input_delay;
    host.game->start_round(start, clock_ms());
}

void play(PlayRun &run, Machine &me)
{
    const uint32_t until = clock_ms() + RUN_LIMIT_MS;
    if (me.index == 0)
        start_when_all_in(run, me, until);
    uint32_t next_local = 0, next_step_at = 0;
    bool counted_done = false, round_over = false;
    while (static_cast<int32_t>(until - clock_ms()) > 0 && run.done < run.joiners + 1) {
        const uint32_t now = clock_ms();
        // This machine's commands, D steps ahead of the step it runs, are
        // made before the tick that sends them.
        if (me.game->in_round()) {
            const NetRoundStart &start = me.game->round_start();
            while (next_local < me.ran + start.input_delay && next_local < run.steps + 255) {
                std::vector<SteerCommand> mine;
                for (size_t w = 0; w < start.players.size(); ++w)
                    if (start.players[w].machine == me.game->machine())
                        mine.push_back(scripted(static_cast<int>(w), next_local));
                me.game->send_local(next_local, mine.data(), static_cast<int>(mine.size()));
                ++next_local;
            }
        }
        me.game->tick(now);
        NetNotice n;
        while (me.game->take_notice(n)) {
            me.notices.push_back(n);
            round_over |= n.kind == NET_NOTICE_HOST_LEFT;
        }
        if (me.game->in_round()) {
            const NetRoundStart &start = me.game->round_start();
            const int worms = static_cast<int>(start.players.size());
            me.seen.resize(worms);
            // One step a tick of FAST.speed, as the game runs them.
            if (me.ran < run.steps && static_cast<int32_t>(now - next_step_at) >= 0) {
                if (me.game->ready(me.ran)) {
                    for (int w = 0; w < worms; ++w)
                        me.seen[w].push_back(me.game->command(w, me.ran));
                    me.game->step_done(me.ran++);
                    next_step_at = now + FAST.speed;
                } else {
                    // The first step waits for the first commands to cross
                    // the star; the waits that count come after it.
                    me.waited += me.ran > 0;
                    const std::string wait = me.game->waiting_text(me.ran, now);
                    if (!wait.empty() && (me.waits.empty() || me.waits.back() != wait))
                        me.waits.push_back(wait);
                }
            }
        }
        if (me.index == run.kill && me.ran >= run.kill_at) {
            me.game.reset(); // no goodbye: the far ends hear nothing more
            me.killed = true;
            ++run.done;
            return;
        }
        if (!counted_done && (me.ran >= run.steps || round_over)) {
            counted_done = true;
            ++run.done;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void play_run(PlayRun &run)
{
    run.machines.resize(run.joiners + 1);
    for (int i = 0; i <= run.joiners; ++i) {
        run.machines[i].index = i;
        run.machines[i].game.reset(new NetGame);
    }
    Machine &host = run.machines[0];
    std::string reason;
    ASSERT_TRUE(host.game->host("127.0.0.1", 0, identity_of(0), reason)) << reason;
    host.game->set_settings(FAST);
    NetRelay relay;
    ASSERT_TRUE(relay.start(host.game->port(), run.faults, 20251221));
    // One after the other, so that machine i is the i-th to join.
    for (int i = 1; i <= run.joiners; ++i) {
        NetGame &joiner = *run.machines[i].game;
        ASSERT_TRUE(joiner.join("127.0.0.1:" + std::to_string(relay.port()), identity_of(i),
                                reason))
            << reason;
        const uint32_t until = clock_ms() + 5000;
        while (joiner.machine() < 0 && static_cast<int32_t>(until - clock_ms()) > 0) {
            host.game->tick(clock_ms());
            joiner.tick(clock_ms());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(joiner.machine(), i);
    }
    std::vector<std::thread> threads;
    for (Machine &m : run.machines)
        threads.emplace_back([&run, &m] { play(run, m); });
    for (std::thread &t : threads)
        t.join();
    const NetRelayCounts c = relay.counts();
    std::printf("%d machines, delay %d steps; relay: %llu datagrams, %llu lost, %llu doubled\n",
                run.joiners + 1, run.delay, static_cast<unsigned long long>(c.received),
                static_cast<unsigned long long>(c.lost),
                static_cast<unsigned long long>(c.duplicated));
    for (const Machine &m : run.machines)
        std::printf("  machine %d: %u steps, %u ticks waited (%.2f%% of steps)\n", m.index, m.ran,
                    m.waited, m.ran ? 100.0 * m.waited / m.ran : 0.0);
}

// Every machine that played to the end saw every worm's commands as its
// owner gave them.
void expect_same_streams(const PlayRun &run)
{
    for (const Machine &m : run.machines) {
        if (m.killed)
            continue;
        SCOPED_TRACE("machine " + std::to_string(m.index));
        ASSERT_EQ(m.ran, run.steps);
        ASSERT_EQ(m.seen.size(), static_cast<size_t>(run.joiners + 1));
        for (size_t w = 0; w < m.seen.size(); ++w)
            for (uint32_t s = 0; s < run.steps; ++s)
                ASSERT_EQ(m.seen[w][s], scripted(static_cast<int>(w), s))
                    << "worm " << w << " step " << s;
    }
}

struct FaultCase {
    const char *what;
    NetFaults faults;
    int joiners;
    uint32_t steps;
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.what;
}

class NetPlay : public ::testing::TestWithParam<FaultCase> {};

TEST_P(NetPlay, EveryMachineRunsTheSameCommands)
{
    const FaultCase &c = GetParam();
    PlayRun run;
    run.faults = c.faults;
    run.joiners = c.joiners;
    run.steps = c.steps;
    play_run(run);
    expect_same_streams(run);
    for (const Machine &m : run.machines)
        for (const NetNotice &n : m.notices)
            EXPECT_NE(n.kind, NET_NOTICE_DROPPED) << "machine " << m.index;
}

const FaultCase FAULT_CASES[] = {
    {"NoFaults", NET_NO_FAULTS, 3, 3000},
    {"Delay40Jitter10Loss1", {40, 10, 0.01, 1, 0.01, 0.01}, 2, 2000},
    {"Delay80Jitter30BurstLoss5", {80, 30, 0.05, 4, 0.02, 0.02}, 3, 2000},
};

INSTANTIATE_TEST_SUITE_P(Faults, NetPlay, ::testing::ValuesIn(FAULT_CASES),
                         [](const ::testing::TestParamInfo<FaultCase> &param) {
                             return std::string(param.param.what);
                         });

TEST(NetPlayDrop, AKilledMachineIsDroppedAndTheRoundGoesOn)
{
    PlayRun run;
    run.faults = {10, 3, 0, 1, 0, 0};
    run.joiners = 3;
    run.steps = 1200;
    run.kill = 3;
    run.kill_at = 300;
    play_run(run);
    // Every machine left was told of the drop at one step, past what it had
    // of the killed machine and no later than what the killed machine made.
    uint32_t drop_step = Lockstep::NO_STEP;
    for (const Machine &m : run.machines) {
        if (m.killed)
            continue;
        SCOPED_TRACE("machine " + std::to_string(m.index));
        int drops = 0;
        for (const NetNotice &n : m.notices)
            if (n.kind == NET_NOTICE_DROPPED) {
                ++drops;
                EXPECT_EQ(n.machine, 3);
                if (drop_step == Lockstep::NO_STEP)
                    drop_step = n.step;
                EXPECT_EQ(n.step, drop_step);
            }
        EXPECT_EQ(drops, 1);
        ASSERT_FALSE(m.waits.empty());
        EXPECT_EQ(m.waits.front(), "Waiting for Di");
        ASSERT_EQ(m.ran, run.steps);
        for (int w = 0; w < 3; ++w)
            for (uint32_t s = 0; s < run.steps; ++s)
                ASSERT_EQ(m.seen[w][s], scripted(w, s)) << "worm " << w << " step " << s;
        // Di's commands count up to the drop and not after it.
        for (uint32_t s = 0; s < run.steps; ++s)
            ASSERT_EQ(m.seen[3][s], s < drop_step ? scripted(3, s) : STEER_NONE) << s;
    }
    EXPECT_GE(drop_step + run.delay, run.kill_at);
    EXPECT_LE(drop_step, run.kill_at + static_cast<uint32_t>(run.delay) + 1);
}

TEST(NetPlayDrop, AKilledHostIsNoticedByEveryMachine)
{
    PlayRun run;
    run.faults = NET_NO_FAULTS;
    run.joiners = 2;
    run.steps = 100000; // never reached: the host goes first
    run.kill = 0;
    run.kill_at = 200;
    play_run(run);
    for (const Machine &m : run.machines) {
        if (m.killed)
            continue;
        SCOPED_TRACE("machine " + std::to_string(m.index));
        bool left = false;
        for (const NetNotice &n : m.notices)
            left |= n.kind == NET_NOTICE_HOST_LEFT && n.text == "The host left";
        EXPECT_TRUE(left);
        EXPECT_FALSE(m.game->in_round());
        EXPECT_GE(m.ran + run.delay, run.kill_at);
        EXPECT_LE(m.ran, run.kill_at + run.delay);
    }
}

} // namespace
