#include "session/clock.h"

#include <allegro.h>

#include <semaphore.h>

#include <ctime>

#include "game/settings.h"
#include "game/steering.h"
#include "shell/background.h"
#include "shell/end_request.h"
#include "shell/shell.h"

std::atomic<int> tick_count{0};
bool tick_taken = true;

namespace {

// The doorbell the timer rings at every tick; tick_count stays the count
// of ticks, so a stale ring costs one more look and nothing else.
struct TickBell {
    sem_t bell;
    TickBell() { sem_init(&bell, 0, 0); }
    ~TickBell() { sem_destroy(&bell); }
};
TickBell tick_bell;

} // namespace

void tick_callback()
{
    ++tick_count;
    sem_post(&tick_bell.bell);
}
END_OF_FUNCTION(tick_callback)

namespace {

void real_start()
{
    LOCK_VARIABLE(tick_count);
    LOCK_FUNCTION(tick_callback);
    install_int(tick_callback, game_settings.speed);
}

void real_stop()
{
    remove_int(tick_callback);
}

// The longest the tick wait sleeps before it looks at the close button and
// the end request again; longer than the slowest tick, so a round wakes
// only for its ticks.
constexpr long CLOSE_CHECK_NS = 50 * 1000000L;

// Sleeps on the timer's bell until a tick is pending, CLOSE_CHECK_NS has
// passed or a signal arrives. Rings left from ticks already taken are
// cleared first, so the sleep ends only for a tick that came after the
// last look.
void sleep_for_tick()
{
    while (sem_trywait(&tick_bell.bell) == 0) {
    }
    if (tick_count.load() > 0)
        return;
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += CLOSE_CHECK_NS;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    // A signal cuts the sleep short, and the caller looks at the end
    // request again before sleeping anew.
    sem_clockwait(&tick_bell.bell, CLOCK_MONOTONIC, &until);
}

// Drops a stall's backlog: the ticks that piled up while the process
// could not run are not played at full speed without steering.
void drop_stalled_ticks()
{
    const int pending = tick_count.load();
    const int kept = kept_backlog(pending, game_settings.speed);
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
    const unsigned presses = key_presses_noted();
    while (tick_count.load() <= 0) {
        if (close_requested || end_requested() || key_presses_noted() != presses)
            return;
        sleep_for_tick();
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
