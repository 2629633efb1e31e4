// The real clock's ticks and catch-up: ticks at their due times, an
// ordinary backlog of ticks played at once, a stall's (a stopped or
// suspended process) dropped, and the wait a key ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "persist/replay_file.h"
#include "session/clock.h"
#include "session/replay.h"
#include "tests/unit/test_round_support.h"

namespace {

TEST(ClockBacklog, KeptOrDropped)
{
    struct Case {
        int pending;
        int speed_ms;
        int kept;
    };
    const Case cases[] = {
        {0, 5, 0},      {-3, 5, 0},     // nothing pending
        {1, 5, 1},      {20, 5, 20},    // within 100 ms at 5 ms a tick: caught up
        {21, 5, 1},     {840, 5, 1},    // past it: the stall is dropped
        {100, 1, 100},  {101, 1, 1},    // 1 ms ticks
        {2, 41, 2},     {3, 41, 1},     // 41 ms: two ticks still count as lag
        {1, 500, 1},    {2, 500, 1},    // a tick longer than the limit keeps one
        {50, 0, 50},    {101, 0, 1},    // a damaged speed of 0 counts as 1 ms
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.kept, kept_backlog(c.pending, c.speed_ms))
            << c.pending << " pending at " << c.speed_ms << " ms";
}

// The real wait after a stall: the pile of ticks is gone after one call,
// which takes a single tick, and the round resumes where it stopped.
TEST(ClockBacklog, RealWaitDropsAStall)
{
    set_play_field(200, 150);
    reset_program_state();
    game_settings.speed = 5;
    tick_count = 840;
    REAL_CLOCK.wait_tick();
    EXPECT_EQ(0, tick_count.load());
    tick_count = 10;
    REAL_CLOCK.wait_tick();
    EXPECT_EQ(9, tick_count.load()) << "an ordinary backlog is kept";
    tick_count = 0;
}

// The running clock keeps its ticks to their due times: forty ticks at
// 5 ms take no less than 200 ms from the start (a machine may be slow, so
// the upper margin is wide), a short lag is caught up tick by tick, and a
// stall's ticks are dropped.
TEST(ClockRunning, TicksComeAtTheirDueTimesAndAStallIsDropped)
{
    set_play_field(200, 150);
    reset_program_state();
    tick_count = 0;
    const auto began = std::chrono::steady_clock::now();
    REAL_CLOCK.start(5);
    for (int i = 0; i < 40; ++i) {
        REAL_CLOCK.wait_tick();
        ASSERT_TRUE(tick_taken);
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - began);
    EXPECT_GE(took.count(), 200000);
    EXPECT_LT(took.count(), 600000);
    // A lag of about 30 ms: its ticks wait to be taken, one a call.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    REAL_CLOCK.wait_tick();
    EXPECT_GE(tick_count.load(), 5);
    EXPECT_LE(tick_count.load(), 19) << "a lag within the backlog is kept";
    // A stall of 300 ms (60 ticks, past the 100 ms kept): one tick is taken,
    // the rest dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    REAL_CLOCK.wait_tick();
    EXPECT_EQ(0, tick_count.load());
    REAL_CLOCK.stop();
    tick_count = 0;
}

// A key pressed from another thread, as Allegro's keyboard handler does.
void press_later(int scancode)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    keyboard_lowlevel_callback(scancode);
    keyboard_lowlevel_callback(scancode | 0x80);
}

// However long a tick, a key pressed during the wait ends it, taking no
// tick; the next tick is taken as ever.
TEST(ClockWait, AKeyEndsTheWaitWithoutATick)
{
    set_play_field(200, 150);
    reset_program_state();
    install_key_taps();
    tick_count = 0;
    std::thread presser(press_later, KEY_SPACE);
    REAL_CLOCK.wait_tick();
    presser.join();
    EXPECT_FALSE(tick_taken);
    EXPECT_EQ(0, tick_count.load());
    tick_callback();
    REAL_CLOCK.wait_tick();
    EXPECT_TRUE(tick_taken);
    EXPECT_EQ(0, tick_count.load());
    remove_key_taps();
}

// A replay at the slowest speed a damaged file can hold: ESC ends it at
// once, and the wait cut short by the key plays no step.
TEST(ClockWait, ReplayAtAHugeSpeedEndsAtEsc)
{
    reset_program_state();
    RoundRecording recording;
    std::string reason;
    const std::string path = std::string(SOURCE_DIR) + "/tests/rounds/two_people.replay";
    ASSERT_TRUE(read_replay_file(path.c_str(), recording, reason)) << reason;
    recording.settings.speed = 100000000;
    set_play_field(recording.settings.width, recording.settings.height);
    round_clock = RoundClock{[](int) {}, [] {}, REAL_CLOCK.wait_tick};
    install_key_taps();
    PlayerList roster;
    fill_roster_from_recording(roster, recording);
    ReplayRun replay;
    ASSERT_TRUE(replay_begin(replay, roster, recording));
    std::thread presser(press_later, KEY_ESC);
    EXPECT_TRUE(replay_pass(replay)) << "the first step, then the wait the key ends";
    presser.join();
    EXPECT_FALSE(replay_pass(replay));
    EXPECT_EQ(REPLAY_STOPPED, replay.end);
    EXPECT_EQ(1u, replay.run.round.step) << "no step was played for the key";
    remove_key_taps();
    reset_round_state();
}

} // namespace
