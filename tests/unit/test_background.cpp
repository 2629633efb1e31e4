// The background thread behind Allegro's manager interface, driven
// directly with a pipe standing in for the X connection.
#include <gtest/gtest.h>

#include <allegro.h>
#include <allegro/platform/aintunix.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "shell/background.h"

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
void drain_pipe(int)
{
    char bytes[64];
    while (read(pipe_ends[0], bytes, sizeof bytes) > 0) {
    }
    ++calls;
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
        self_removals = 0;
        background_watch(read_end);
        manager = background_manager();
        ASSERT_EQ(0, manager->init());
    }
    void TearDown() override
    {
        manager->exit();
        background_watch(nullptr);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
    }
    void send_input() { ASSERT_EQ(1, write(pipe_ends[1], "k", 1)); }

    bg_manager *manager = nullptr;
};

TEST_F(BackgroundTest, CallbacksRunOnTheirScheduleWithoutInputAndNoMore)
{
    ASSERT_EQ(0, manager->register_func(count_call));
    sleep_ms(300);
    // Thirty passes are due; a loaded machine may lose some, a thread that
    // spins or runs the callbacks at every wake makes far more.
    EXPECT_GE(calls.load(), 10);
    EXPECT_LE(calls.load(), 40);
    EXPECT_EQ(0ul, background_input_passes());
}

TEST_F(BackgroundTest, InputRunsTheCallbacksAndEndsTheInputWait)
{
    ASSERT_EQ(0, manager->register_func(drain_pipe));
    sleep_ms(30);
    const int before = calls.load();
    // Input that lands while a scheduled pass is reading the pipe is handled
    // without ending the wait, which then ends at its limit; a few tries
    // keep that rare race from failing the test, never a thread that does
    // not wake on input at all.
    bool woken = false;
    for (int tries = 0; tries < 5 && !woken; ++tries) {
        std::thread typist([this] {
            sleep_ms(20);
            send_input();
        });
        woken = background_wait_input(2000);
        typist.join();
    }
    EXPECT_TRUE(woken) << "the wait must end on input, not on its limit";
    EXPECT_GT(calls.load(), before);
    EXPECT_GE(background_input_passes(), 1ul);
}

TEST_F(BackgroundTest, InputWaitEndsAtItsLimitWithoutInput)
{
    ASSERT_EQ(0, manager->register_func(count_call));
    // The scheduled passes go on meanwhile; none of them is input.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(background_wait_input(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    EXPECT_EQ(0ul, background_input_passes());
}

TEST_F(BackgroundTest, InputNobodyReadsDoesNotMakeTheThreadSpin)
{
    ASSERT_EQ(0, manager->register_func(count_call));
    send_input(); // left in the pipe: it stays readable
    sleep_ms(100);
    // At most one input pass a millisecond, plus the schedule's.
    EXPECT_GE(calls.load(), 5);
    EXPECT_LE(calls.load(), 150);
}

TEST_F(BackgroundTest, DisabledInterruptsHoldTheCallbacksOffAndNest)
{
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
    ASSERT_EQ(0, manager->register_func(remove_itself));
    for (int waited = 0; waited < 2000 && self_removals.load() == 0; waited += 10)
        sleep_ms(10);
    sleep_ms(50); // a callback still registered would run again meanwhile
    EXPECT_EQ(1, self_removals.load());
}

TEST_F(BackgroundTest, NothingRunsAfterExitAndWaitsRestTheirLimit)
{
    ASSERT_EQ(0, manager->register_func(count_call));
    sleep_ms(30);
    manager->exit();
    const int last = calls.load();
    send_input();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(background_wait_input(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
    EXPECT_EQ(last, calls.load());
    ASSERT_EQ(0, manager->init()); // for TearDown
}

} // namespace
