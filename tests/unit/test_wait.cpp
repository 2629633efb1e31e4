// The one wait: its rings, its marks, its descriptors and its limit.
#include <gtest/gtest.h>

#include <allegro.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "shell/end_request.h"
#include "shell/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int hook_calls = 0;
void count_hook()
{
    ++hook_calls;
}

class WaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, pipe2(ends, O_NONBLOCK));
        clear_end_request();
        hook_calls = 0;
        wait_input_rung(true); // as the background thread says at its start
    }
    void TearDown() override
    {
        wait_unwatch(ends[0]);
        wait_before_sleep(nullptr);
        wait_input_rung(false);
        clear_end_request();
        close(ends[0]);
        close(ends[1]);
    }
    int ends[2] = {-1, -1};
};

TEST_F(WaitTest, ARingAfterTheMarkEndsTheWaitEvenWhenItCameBeforeTheSleep)
{
    // The look between the mark and the wait missed it: the wait must not.
    const struct {
        WaitSource rung;
        int sources;
    } cases[] = {
        {WAIT_TICK, WAIT_TICK},
        {WAIT_INPUT, WAIT_INPUT},
        {WAIT_INPUT, WAIT_TICK | WAIT_INPUT},
        {WAIT_END, WAIT_TICK}, // an end request ends every wait
    };
    for (const auto &c : cases) {
        WaitMark mark = wait_mark();
        wait_ring(c.rung);
        const auto start = Clock::now();
        EXPECT_EQ(c.rung, wait_for(mark, c.sources, 5000)) << c.rung;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(4)) << c.rung;
        // The mark has moved on: the same ring ends no second wait.
        EXPECT_EQ(0, wait_for(mark, c.sources, 0)) << c.rung;
    }
}

TEST_F(WaitTest, RingsOfOtherSourcesDoNotEndTheWait)
{
    WaitMark mark = wait_mark();
    wait_ring(WAIT_TICK);
    const auto start = Clock::now();
    EXPECT_EQ(0, wait_for(mark, WAIT_INPUT, 30));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(29));
    // A mark taken after a ring does not see it.
    wait_ring(WAIT_INPUT);
    mark = wait_mark();
    EXPECT_EQ(0, wait_for(mark, WAIT_INPUT, 0));
}

TEST_F(WaitTest, ARingFromAnotherThreadWakesASleepingWait)
{
    for (WaitSource source : {WAIT_TICK, WAIT_INPUT}) {
        WaitMark mark = wait_mark();
        std::thread ringer([source] {
            sleep_ms(20);
            wait_ring(source);
        });
        EXPECT_EQ(source, wait_for(mark, source, WAIT_NO_LIMIT)) << source;
        ringer.join();
    }
}

TEST_F(WaitTest, AnEndRequestWakesEveryWait)
{
    WaitMark mark = wait_mark();
    std::thread signaller([] {
        sleep_ms(20);
        request_end(SIGTERM);
    });
    EXPECT_EQ(WAIT_END, wait_for(mark, WAIT_TICK, WAIT_NO_LIMIT));
    signaller.join();
    EXPECT_TRUE(end_requested());
}

TEST_F(WaitTest, AWatchedDescriptorWakesTheWaitWhileReadable)
{
    ASSERT_TRUE(wait_watch(ends[0]));
    EXPECT_FALSE(wait_watch(ends[0])) << "watched once";
    EXPECT_FALSE(wait_watch(-1));
    WaitMark mark = wait_mark();
    std::thread sender([this] {
        sleep_ms(20);
        ASSERT_EQ(1, write(ends[1], "x", 1));
    });
    EXPECT_EQ(WAIT_DESCRIPTOR, wait_for(mark, WAIT_DESCRIPTOR, WAIT_NO_LIMIT));
    sender.join();
    // Still readable: every wait for descriptors ends at once, and a wait
    // that does not ask for them sleeps its limit.
    EXPECT_EQ(WAIT_DESCRIPTOR, wait_for(mark, WAIT_DESCRIPTOR | WAIT_TICK, 5000));
    EXPECT_EQ(0, wait_for(mark, WAIT_TICK, 20));
    // Unwatched, it ends no wait.
    EXPECT_TRUE(wait_unwatch(ends[0]));
    EXPECT_FALSE(wait_unwatch(ends[0]));
    EXPECT_EQ(0, wait_for(mark, WAIT_DESCRIPTOR, 20));
}

TEST_F(WaitTest, DescriptorPlacesAreLimited)
{
    int fds[WAIT_DESCRIPTOR_MAX + 1];
    for (int &fd : fds)
        fd = dup(ends[0]);
    for (int i = 0; i < WAIT_DESCRIPTOR_MAX; ++i)
        EXPECT_TRUE(wait_watch(fds[i])) << i;
    EXPECT_FALSE(wait_watch(fds[WAIT_DESCRIPTOR_MAX]));
    EXPECT_TRUE(wait_unwatch(fds[3]));
    EXPECT_TRUE(wait_watch(fds[WAIT_DESCRIPTOR_MAX]));
    for (int i = 0; i <= WAIT_DESCRIPTOR_MAX; ++i) {
        wait_unwatch(fds[i]);
        close(fds[i]);
    }
}

TEST_F(WaitTest, TheLimitEndsTheWaitAndTheHookRunsBeforeEachSleepOnly)
{
    wait_before_sleep(count_hook);
    WaitMark mark = wait_mark();
    const auto start = Clock::now();
    EXPECT_EQ(0, wait_for(mark, WAIT_TICK | WAIT_INPUT, 40));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(39));
    EXPECT_GE(hook_calls, 1);
    // A wait that finds its ring at once, or only looks, does not sleep.
    hook_calls = 0;
    wait_ring(WAIT_TICK);
    EXPECT_EQ(WAIT_TICK, wait_for(mark, WAIT_TICK, 1000));
    EXPECT_EQ(0, wait_for(mark, WAIT_TICK, 0));
    EXPECT_EQ(0, hook_calls);
    // A wait without a limit sleeps too.
    std::thread ringer([] {
        sleep_ms(20);
        wait_ring(WAIT_INPUT);
    });
    EXPECT_EQ(WAIT_INPUT, wait_for(mark, WAIT_INPUT, WAIT_NO_LIMIT));
    ringer.join();
    EXPECT_GE(hook_calls, 1);
}

TEST_F(WaitTest, WithoutAThreadThatRingsInputAWaitForInputPolls)
{
    wait_input_rung(false);
    WaitMark mark = wait_mark();
    const auto start = Clock::now();
    EXPECT_EQ(0, wait_for(mark, WAIT_INPUT, WAIT_NO_LIMIT));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    // A wait for ticks alone keeps its own limit.
    const auto ticks_start = Clock::now();
    EXPECT_EQ(0, wait_for(mark, WAIT_TICK, 40));
    EXPECT_GE(Clock::now() - ticks_start, std::chrono::milliseconds(39));
}

TEST_F(WaitTest, APromptWaitsForInputAndPollsOnlyForJoysticks)
{
    // Without joysticks nothing but input (or an end) ends it.
    num_joysticks = 0;
    WaitMark mark = wait_mark();
    std::thread typist([] {
        sleep_ms(60);
        wait_ring(WAIT_INPUT);
    });
    const auto start = Clock::now();
    EXPECT_EQ(WAIT_INPUT, wait_for_prompt(mark));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(59));
    typist.join();
    // With one, it looks again within the poll period.
    num_joysticks = 1;
    EXPECT_EQ(0, wait_for_prompt(mark));
    num_joysticks = 0;
}

} // namespace
