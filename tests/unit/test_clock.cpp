// The real clock's catch-up: an ordinary backlog of ticks is played at
// once, a stall's (a stopped or suspended process) is dropped.
#include <gtest/gtest.h>

#include "session/clock.h"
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

} // namespace
