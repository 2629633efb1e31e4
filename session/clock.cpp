#include "session/clock.h"

#include <allegro.h>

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

// The period of the timer installed, for the backlog's length: the clock is
// Allegro's one timer, so its speed is the one thing kept here.
int running_speed_ms = 1;

void real_start(int speed_ms)
{
    LOCK_VARIABLE(tick_count);
    LOCK_FUNCTION(tick_callback);
    running_speed_ms = speed_ms > 0 ? speed_ms : 1;
    install_int(tick_callback, running_speed_ms);
}

void real_stop()
{
    remove_int(tick_callback);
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

// Sleeps until the timer ticks rather than resting in slices, so a round
// wakes once per tick. A backlog of ticks is taken one per call without
// sleeping, which lets slow steps catch up. The close button ends the wait
// too, so the window can always be closed, and so does an end request.
void real_wait_tick()
{
    drop_stalled_ticks();
    tick_taken = false;
    // The mark is taken before the first look, so a tick that lands between
    // the look and the sleep ends the sleep at once.
    WaitMark mark = wait_mark();
    const unsigned presses = key_presses_noted();
    while (tick_count.load() <= 0) {
        if (close_requested || end_requested() || key_presses_noted() != presses)
            return;
        wait_for(mark, WAIT_TICK | WAIT_INPUT | WAIT_DESCRIPTOR, CLOSE_CHECK_MS);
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
