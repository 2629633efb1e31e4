// The round's clock: its ticks, the count of ticks passed and the wait for
// the next one.
#pragma once
#include <atomic>

// Ticks passed and not yet consumed; the clock adds, the session takes.
extern std::atomic<int> tick_count;

// The three things a test bed replaces: starting and stopping the ticks,
// and waiting for the next tick (which must consume exactly one).
struct RoundClock {
    void (*start)(int speed_ms); // starts the ticks: one each speed_ms
    void (*stop)();      // stops them
    void (*wait_tick)(); // returns once tick_count was above 0, after taking one
};

// The real clock: a tick due every speed_ms from the start, each at an
// absolute time on the monotonic clock, and a wait that counts the ticks
// due and, while none is pending, sleeps to the next due time in the one
// wait's time limit (or until tick_callback rings, for ticks that come from
// elsewhere): one wake-up a tick, and no timer thread. A backlog is
// taken at once, one tick per call, but a backlog longer than
// TICK_BACKLOG_MS of ticks, left by a stopped or suspended process, is
// dropped, so that play resumes where it stopped. The wait also ends,
// taking nothing, when the window's close button has been pressed, an end
// is requested (end_requested) or a key is pressed while it waits
// (key_presses_noted), so that however slow the ticks, a key is seen within
// 50 ms; it looks at all three at least every 50 ms.
extern const RoundClock REAL_CLOCK;
// The clock the session uses; REAL_CLOCK unless a test swaps it.
extern RoundClock round_clock;

// False after a wait of the real clock that ended without taking a tick (a
// key, the close button, an end request); true otherwise, and after every
// wait of a clock a test puts in. A pass plays its step only after a wait
// that took a tick, so that a wait cut short for a key plays no step early.
extern bool tick_taken;

// The longest backlog of ticks that is still caught up, in milliseconds.
constexpr int TICK_BACKLOG_MS = 100;

// Adds one to tick_count and wakes the real clock's wait: a tick from
// outside the clock (a test's). Safe in Allegro's timer thread.
void tick_callback();

// The backlog the real wait keeps of pending ticks at speed_ms a tick:
// pending when it is within TICK_BACKLOG_MS, else one tick (the stall's
// ticks are dropped). Never below 0.
int kept_backlog(int pending, int speed_ms);
