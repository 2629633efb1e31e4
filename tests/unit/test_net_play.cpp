// Headless machines on 127.0.0.1, each a thread with its own NetGame,
// joined to a host through the project's relay, play a round's commands in
// lockstep under faults and must end with the same command streams; a
// machine killed mid-round is dropped and the round goes on; a host killed
// mid-round is noticed as gone by all.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "tests/support/net_machines.h"

namespace {

// The rounds are played at one step a millisecond, so that a run of
// thousands of steps takes seconds.
void play_run(NetMachinesRun &run)
{
    std::string failure;
    ASSERT_TRUE(run_net_machines(run, failure)) << failure;
    print_net_machines(run);
}

// What a worm's machine gave for step, as every machine runs it: nothing
// in the first D steps, which no one could have seen coming.
SteerCommand scripted(const NetMachinesRun &run, int worm, uint32_t step)
{
    return step < static_cast<uint32_t>(run.delay) ? STEER_NONE : net_scripted_command(worm, step);
}

// Every machine that played to the end saw every worm's commands as its
// owner gave them.
void expect_same_streams(const NetMachinesRun &run)
{
    for (const NetMachine &m : run.machines) {
        if (m.killed)
            continue;
        SCOPED_TRACE("machine " + std::to_string(m.index));
        ASSERT_EQ(m.ran, run.steps);
        ASSERT_EQ(m.seen.size(), static_cast<size_t>(run.joiners + 1));
        for (size_t w = 0; w < m.seen.size(); ++w)
            for (uint32_t s = 0; s < run.steps; ++s)
                ASSERT_EQ(m.seen[w][s], scripted(run, static_cast<int>(w), s))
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
    NetMachinesRun run;
    run.faults = c.faults;
    run.joiners = c.joiners;
    run.steps = c.steps;
    play_run(run);
    expect_same_streams(run);
    for (const NetMachine &m : run.machines)
        for (const NetNotice &n : m.notices) {
            EXPECT_NE(n.kind, NET_NOTICE_DROPPED) << "machine " << m.index << ": " << n.text;
            EXPECT_NE(n.kind, NET_NOTICE_DROPPED_HERE) << "machine " << m.index << ": " << n.text;
        }
}

// One machine's check differs from step 500 on: the host finds it at the
// first check after it, that machine is told so and leaves the game, and
// the others see it dropped and play the round out.
TEST(NetPlayCheck, TheMachineThatDisagreesLeavesAndTheRoundGoesOn)
{
    NetMachinesRun run;
    run.joiners = 2;
    run.steps = 3000;
    run.corrupt = 2;
    run.corrupt_from = 500;
    play_run(run);
    for (const NetMachine &m : run.machines) {
        SCOPED_TRACE("machine " + std::to_string(m.index));
        std::vector<NetNotice> drops, here;
        for (const NetNotice &n : m.notices) {
            if (n.kind == NET_NOTICE_DROPPED)
                drops.push_back(n);
            if (n.kind == NET_NOTICE_DROPPED_HERE)
                here.push_back(n);
        }
        if (m.index == 2) {
            // Told it disagreed, it left before the drop reached it.
            EXPECT_TRUE(drops.empty());
            ASSERT_EQ(here.size(), 1u);
            EXPECT_EQ(here[0].step, 512u);
            EXPECT_EQ(here[0].text, "This machine disagreed at step 512");
            EXPECT_FALSE(m.game->in_round());
            EXPECT_LT(m.ran, run.steps);
        } else {
            ASSERT_EQ(drops.size(), 1u);
            EXPECT_EQ(drops[0].machine, 2);
            // Dropped where the host held its commands to: past the step
            // of the check, which every machine ran before it was made.
            EXPECT_GT(drops[0].step, 512u);
            if (m.index == 0) {
                EXPECT_EQ(drops[0].text, "The machine of Cy disagreed at step 512");
            }
            EXPECT_TRUE(here.empty());
            EXPECT_EQ(m.ran, run.steps) << "the round goes on";
        }
    }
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
    NetMachinesRun run;
    run.faults = {10, 3, 0, 1, 0, 0};
    run.joiners = 3;
    run.steps = 1200;
    run.kill = 3;
    run.kill_at = 300;
    play_run(run);
    // Every machine left was told of the drop at one step, past what it had
    // of the killed machine and no later than what the killed machine made.
    uint32_t drop_step = Lockstep::NO_STEP;
    for (const NetMachine &m : run.machines) {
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
                ASSERT_EQ(m.seen[w][s], scripted(run, w, s)) << "worm " << w << " step " << s;
        // Di's commands count up to the drop and not after it.
        for (uint32_t s = 0; s < run.steps; ++s)
            ASSERT_EQ(m.seen[3][s], s < drop_step ? scripted(run, 3, s) : STEER_NONE) << s;
    }
    EXPECT_GE(drop_step + run.delay, run.kill_at);
    EXPECT_LE(drop_step, run.kill_at + static_cast<uint32_t>(run.delay) + 1);
}

// A machine stopped for 3.5 s (no tick, and the relay loses everything from
// and to it) is dropped like a dead one, and the others play on. When it
// goes on, its round ends: it is told it was dropped, or its ENet link
// timed out first (the relay cut ENet's own thread off too, which a real
// stop would not), and having stood still past the drop it says it was
// dropped, never that the host left. Up to the drop it ran what everyone
// ran.
TEST(NetPlayDrop, AFrozenMachineIsDroppedAndItsRoundEnds)
{
    NetMachinesRun run;
    run.joiners = 2;
    run.steps = 1200;
    run.freeze = 2;
    run.freeze_at = 300;
    run.freeze_ms = 3500;
    play_run(run);
    uint32_t drop_step = Lockstep::NO_STEP;
    for (const NetNotice &n : run.machines[0].notices)
        if (n.kind == NET_NOTICE_DROPPED && n.machine == 2)
            drop_step = n.step;
    ASSERT_NE(drop_step, Lockstep::NO_STEP);
    for (int i = 0; i < 2; ++i) {
        const NetMachine &m = run.machines[i];
        SCOPED_TRACE("machine " + std::to_string(i));
        ASSERT_EQ(m.ran, run.steps);
        for (uint32_t s = 0; s < run.steps; ++s)
            ASSERT_EQ(m.seen[2][s], s < drop_step ? scripted(run, 2, s) : STEER_NONE) << s;
    }
    const NetMachine &frozen = run.machines[2];
    bool told = false;
    for (const NetNotice &n : frozen.notices) {
        told |= n.kind == NET_NOTICE_DROPPED_HERE && n.text == "The host dropped this machine";
        EXPECT_NE(n.kind, NET_NOTICE_HOST_LEFT);
    }
    EXPECT_TRUE(told);
    EXPECT_FALSE(frozen.game->in_round());
    ASSERT_LE(frozen.ran, drop_step + static_cast<uint32_t>(run.delay));
    for (int w = 0; w < 3; ++w)
        for (uint32_t s = 0; s < std::min(frozen.ran, drop_step); ++s)
            ASSERT_EQ(frozen.seen[w][s], run.machines[0].seen[w][s]) << w << " " << s;
}

TEST(NetPlayDrop, AKilledHostIsNoticedByEveryMachine)
{
    NetMachinesRun run;
    run.faults = NET_NO_FAULTS;
    run.joiners = 2;
    run.steps = 100000; // never reached: the host goes first
    run.kill = 0;
    run.kill_at = 200;
    play_run(run);
    for (const NetMachine &m : run.machines) {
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
