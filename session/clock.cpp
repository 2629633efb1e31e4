#include "session/clock.h"

#include <allegro.h>

#include <cstdint>
#include <ctime>

#include "game/steering.h"
#include "shell/end_request.h"
#include "shell/shell.h"
#include "shell/wait.h"

std::atomic<int> tick_count{0};
bool tick_taken = true;


void tick_callback()
{
    ++tick_count;
    wait_ring(WAIT_TICK);
}
END_OF_FUNCTION(tick_callback)

namespace {

// The running clock: a tick is due every running_speed_ms from its start,
// each at an absolute time on the monotonic clock, so that waking late
// for one never moves the ones after it. No timer thread rings for it:
// the wait sleeps to the next due time itself, one wake-up a tick.
int running_speed_ms = 1;
bool running = false;
int64_t next_due_ns = 0;

int64_t monotonic_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void real_start(int speed_ms)
{
    running_speed_ms = speed_ms > 0 ? speed_ms : 1;
    next_due_ns = monotonic_ns() + static_cast<int64_t>(running_speed_ms) * 1000000;
    running = true;
}

void real_stop()
{
    running = false;
}

// Counts every tick due by now into tick_count and moves the due time
// past now. The milliseconds to the next due time, rounded up (at most
// limit_ms; limit_ms when the clock is not running).
int count_due_ticks(int limit_ms)
{
    if (!running)
        return limit_ms;
    const int64_t period = static_cast<int64_t>(running_speed_ms) * 1000000;
    const int64_t now = monotonic_ns();
    if (now >= next_due_ns) {
        const int64_t due = (now - next_due_ns) / period + 1;
        tick_count += static_cast<int>(due < 1000000 ? due : 1000000);
        next_due_ns += due * period;
    }
    const int64_t left_ms = (next_due_ns - now + 999999) / 1000000;
    return left_ms < limit_ms ? static_cast<int>(left_ms) : limit_ms;
}

// The longest the tick wait sleeps before it looks at the close button and
// the end request again; longer than the slowest tick, so a round wakes
// only for its ticks and its input.
constexpr int CLOSE_CHECK_MS = 50;

// Drops a stall's backlog: the ticks that piled up while the process
// could not run are not played at full speed without steering.
void drop_stalled_ticks()
{
    const int pending = tick_count.load();
    const int kept = kept_backlog(pending, running_speed_ms);
    if (kept < pending)
        tick_count -= pending - kept;
}

// Sleeps until the next tick is due rather than resting in slices, so a
// round wakes once per tick. A backlog of ticks is taken one per call
// without sleeping, which lets slow steps catch up. The close button ends
// the wait too, so the window can always be closed, and so does an end
// request. The tick bell (tick_callback) ends it as well, for a clock
// that is not running here.
void real_wait_tick()
{
    int sleep_ms = count_due_ticks(CLOSE_CHECK_MS);
    drop_stalled_ticks();
    tick_taken = false;
    // The mark is taken before the first look, so a tick that lands between
    // the look and the sleep ends the sleep at once.
    WaitMark mark = wait_mark();
    const unsigned presses = key_presses_noted();
    while (tick_count.load() <= 0) {
        if (close_requested || end_requested() || key_presses_noted() != presses)
            return;
        wait_for(mark, WAIT_TICK | WAIT_INPUT | WAIT_DESCRIPTOR, sleep_ms);
        sleep_ms = count_due_ticks(CLOSE_CHECK_MS);
    }
    --tick_count;
    tick_taken = true;
}

} // namespace

int kept_backlog(int pending, int speed_ms)
{
    if (pending <= 0)
        return 0;
    const int limit = speed_ms > 0 ? TICK_BACKLOG_MS / speed_ms : TICK_BACKLOG_MS;
    return pending > (limit > 1 ? limit : 1) ? 1 : pending;
}

const RoundClock REAL_CLOCK = {real_start, real_stop, real_wait_tick};
RoundClock round_clock = {real_start, real_stop, real_wait_tick};
