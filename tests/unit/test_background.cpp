// The background thread behind Allegro's manager interface, driven
// directly with a pipe standing in for the X connection. The first callback
// registered is the input handler; the others are timed.
#include <gtest/gtest.h>

#include <allegro.h>
#include <allegro/platform/aintunix.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/background.h"
#include "shell/wait.h"

namespace {

int pipe_ends[2] = {-1, -1};
int read_end()
{
    return pipe_ends[0];
}

std::atomic<int> calls{0};
void count_call(int)
{
    ++calls;
}

// The input handler's part: reads what the pipe holds.
std::atomic<int> drains{0};
void drain_pipe(int)
{
    char bytes[64];
    while (read(pipe_ends[0], bytes, sizeof bytes) > 0) {
    }
    ++drains;
}

// Whether the input handler needs the timed schedule for now.
std::atomic<bool> handler_wants_time{false};
bool handler_timed()
{
    return handler_wants_time.load();
}

// The X library's queue: input still queued after this many passes.
std::atomic<int> queued_passes{0};
bool still_queued()
{
    return queued_passes.fetch_sub(1) > 0;
}

std::atomic<int> self_removals{0};
void remove_itself(int)
{
    ++self_removals;
    background_manager()->unregister_func(remove_itself);
}

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class BackgroundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, pipe2(pipe_ends, O_NONBLOCK));
        calls = 0;
        drains = 0;
        queued_passes = 0;
        handler_wants_time = false;
        self_removals = 0;
        background_watch(read_end, still_queued, handler_timed);
        manager = background_manager();
        ASSERT_EQ(0, manager->init());
    }
    void TearDown() override
    {
        manager->exit();
        background_watch(nullptr, nullptr, nullptr);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
    }
    void send_input() { ASSERT_EQ(1, write(pipe_ends[1], "k", 1)); }

    bg_manager *manager = nullptr;
};

TEST_F(BackgroundTest, NothingRunsWithoutInputUnlessATimedCallbackIsRegistered)
{
    // Nothing registered, then only the input handler: no pass at all.
    sleep_ms(100);
    ASSERT_EQ(0, manager->register_func(drain_pipe));
    sleep_ms(200);
    EXPECT_EQ(0ul, background_timed_passes());
    EXPECT_EQ(0ul, background_input_passes());
    EXPECT_EQ(0, drains.load());
}

TEST_F(BackgroundTest, TimedCallbacksKeepTheirPeriodAndTheInputHandlerIsNotTimed)
{
    ASSERT_EQ(0, manager->register_func(drain_pipe));
    ASSERT_EQ(0, manager->register_func(count_call));
    sleep_ms(300);
    // Thirty passes are due; a loaded machine may lose some, a thread that
    // spins or runs the callbacks at every wake makes far more.
    EXPECT_GE(calls.load(), 10);
    EXPECT_LE(calls.load(), 32);
    EXPECT_EQ(static_cast<unsigned long>(calls.load()), background_timed_passes());
    EXPECT_EQ(0, drains.load()) << "the input handler runs for input only";
    // Removing the last timed callback ends the timed passes.
    ASSERT_EQ(0, manager->unregister_func(count_call));
    sleep_ms(20);
    const int left = calls.load();
    sleep_ms(100);
    EXPECT_EQ(left, calls.load());
}

TEST_F(BackgroundTest, AnInputHandlerThatNeedsTimeRunsEveryMillisecondMeanwhile)
{
    ASSERT_EQ(0, manager->register_func(drain_pipe));
    handler_wants_time = true;
    send_input(); // wakes the thread to look at the handler's needs anew
    sleep_ms(100);
    handler_wants_time = false;
    const int timed = drains.load();
    // A hundred passes are due; a loaded machine loses some, a thread that
    // spins makes far more.
    EXPECT_GE(timed, 20);
    EXPECT_LE(timed, 130);
    sleep_ms(20);
    const int settled = drains.load();
    sleep_ms(100);
    EXPECT_EQ(settled, drains.load()) << "no schedule once the handler needs none";
}

TEST_F(BackgroundTest, InputRunsTheInputHandlerAndRingsTheWaitAtOnce)
{
    ASSERT_EQ(0, manager->register_func(drain_pipe));
    ASSERT_EQ(0, manager->register_func(count_call));
    sleep_ms(30);
    WaitMark mark = wait_mark();
    std::thread typist([this] {
        sleep_ms(20);
        send_input();
    });
    const int woke = wait_for(mark, WAIT_INPUT, 2000);
    typist.join();
    EXPECT_EQ(WAIT_INPUT, woke) << "the wait must end on input, not on its limit";
    EXPECT_EQ(1, drains.load());
    EXPECT_EQ(1ul, background_input_passes());
}

TEST_F(BackgroundTest, InputStillQueuedAfterAPassRunsTheHandlerAgain)
{
    ASSERT_EQ(0, manager->register_func(drain_pipe));
    queued_passes = 3;
    WaitMark mark = wait_mark();
    send_input();
    EXPECT_EQ(WAIT_INPUT, wait_for(mark, WAIT_INPUT, 2000));
    for (int waited = 0; waited < 2000 && drains.load() < 4; waited += 10)
        sleep_ms(10);
    EXPECT_EQ(4, drains.load()) << "one pass for the input, three for what stayed queued";
}

TEST_F(BackgroundTest, InputWaitEndsAtItsLimitWithoutInput)
{
    ASSERT_EQ(0, manager->register_func(drain_pipe));
    ASSERT_EQ(0, manager->register_func(count_call));
    // The timed passes go on meanwhile; none of them is input.
    WaitMark mark = wait_mark();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, wait_for(mark, WAIT_INPUT, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    EXPECT_EQ(0ul, background_input_passes());
}

TEST_F(BackgroundTest, InputNobodyReadsDoesNotMakeTheThreadSpin)
{
    ASSERT_EQ(0, manager->register_func(count_call));
    send_input(); // left in the pipe: it stays readable
    sleep_ms(100);
    // At most one input pass a millisecond, after a burst of a few.
    EXPECT_GE(calls.load(), 5);
    EXPECT_LE(calls.load(), 150);
}

TEST_F(BackgroundTest, DisabledInterruptsHoldTheCallbacksOffAndNest)
{
    ASSERT_EQ(0, manager->register_func(drain_pipe));
    ASSERT_EQ(0, manager->register_func(count_call));
    manager->disable_interrupts();
    manager->disable_interrupts();
    EXPECT_EQ(2, manager->interrupts_disabled());
    sleep_ms(20); // a pass already running may still finish
    const int held = calls.load();
    sleep_ms(50);
    EXPECT_EQ(held, calls.load());
    manager->enable_interrupts();
    sleep_ms(50);
    EXPECT_EQ(held, calls.load()) << "still disabled once";
    manager->enable_interrupts();
    EXPECT_EQ(0, manager->interrupts_disabled());
    sleep_ms(50);
    EXPECT_GT(calls.load(), held);
}

TEST_F(BackgroundTest, RegistrationHasSixteenPlacesAndRemovalFindsItsCallback)
{
    EXPECT_EQ(-1, manager->unregister_func(count_call));
    // The same function may take every place; the seventeenth is refused.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(0, manager->register_func(count_call)) << i;
    EXPECT_EQ(-1, manager->register_func(drain_pipe));
    EXPECT_EQ(0, manager->unregister_func(count_call));
    EXPECT_EQ(0, manager->register_func(drain_pipe));
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(0, manager->unregister_func(count_call)) << i;
    EXPECT_EQ(-1, manager->unregister_func(count_call));
    EXPECT_EQ(0, manager->unregister_func(drain_pipe));
}

TEST_F(BackgroundTest, ACallbackMayRemoveItself)
{
    ASSERT_EQ(0, manager->register_func(drain_pipe));
    ASSERT_EQ(0, manager->register_func(remove_itself));
    for (int waited = 0; waited < 2000 && self_removals.load() == 0; waited += 10)
        sleep_ms(10);
    sleep_ms(50); // a callback still registered would run again meanwhile
    EXPECT_EQ(1, self_removals.load());
}

TEST_F(BackgroundTest, NothingRunsAfterExit)
{
    ASSERT_EQ(0, manager->register_func(drain_pipe));
    ASSERT_EQ(0, manager->register_func(count_call));
    sleep_ms(30);
    manager->exit();
    const int last = calls.load();
    WaitMark mark = wait_mark();
    send_input();
    EXPECT_EQ(0, wait_for(mark, WAIT_INPUT, 30)) << "no thread rings for the input";
    EXPECT_EQ(last, calls.load());
    EXPECT_EQ(0, drains.load());
    ASSERT_EQ(0, manager->init()); // for TearDown
}

} // namespace
