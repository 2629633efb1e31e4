#include "shell/wait.h"

#include <allegro.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace {

// The counts of rings, and a doorbell per source that a sleeping wait
// polls: a wait sleeps through the rings of sources it does not wait for
// (a prompt through the ticks). The eventfds are made before main, so that
// a ring from a signal handler or a timer thread never has to make them.
std::atomic<unsigned long> tick_rings{0};
std::atomic<unsigned long> input_rings{0};
std::atomic<unsigned long> end_rings{0};
static_assert(std::atomic<unsigned long>::is_always_lock_free, "rings are counted in handlers");

enum Bell { BELL_TICK, BELL_INPUT, BELL_END, BELL_COUNT };

struct Doorbells {
    int fd[BELL_COUNT] = {-1, -1, -1};
    Doorbells()
    {
        for (int &f : fd)
            f = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~Doorbells()
    {
        for (int f : fd) {
            if (f >= 0)
                close(f);
        }
    }
};
Doorbells doorbells;

int watched[WAIT_DESCRIPTOR_MAX];
int watched_count = 0;

void (*before_sleep)() = nullptr;
std::atomic<bool> input_is_rung{false};

long long now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The sources among wanted whose counts have moved past mark.
int rung_since(const WaitMark &mark, int wanted)
{
    int rung = 0;
    if ((wanted & WAIT_TICK) && tick_rings.load() != mark.tick)
        rung |= WAIT_TICK;
    if ((wanted & WAIT_INPUT) && input_rings.load() != mark.input)
        rung |= WAIT_INPUT;
    if ((wanted & WAIT_END) && end_rings.load() != mark.end)
        rung |= WAIT_END;
    return rung;
}

// Empties a doorbell. Done before the counts are looked at again, so a
// ring that lands after this read is either in the counts already or
// leaves the doorbell readable for the next poll.
void drain(int bell)
{
    uint64_t rings;
    while (read(bell, &rings, sizeof rings) > 0) {
    }
}

void ring_bell(int bell)
{
    const uint64_t one = 1;
    if (write(bell, &one, sizeof one) < 0) {
        // Only a full counter refuses, and a full counter is still readable.
    }
}

} // namespace

WaitMark wait_mark()
{
    WaitMark mark;
    mark.tick = tick_rings.load();
    mark.input = input_rings.load();
    mark.end = end_rings.load();
    return mark;
}

void wait_ring(WaitSource source)
{
    const int saved = errno; // a signal handler leaves errno as it found it
    switch (source) {
    case WAIT_TICK:
        ++tick_rings;
        ring_bell(doorbells.fd[BELL_TICK]);
        break;
    case WAIT_INPUT:
        ++input_rings;
        ring_bell(doorbells.fd[BELL_INPUT]);
        break;
    case WAIT_END:
        ++end_rings;
        ring_bell(doorbells.fd[BELL_END]);
        break;
    case WAIT_DESCRIPTOR:
        break;
    }
    errno = saved;
}

int wait_for(WaitMark &mark, int sources, int limit_ms)
{
    sources |= WAIT_END;
    if ((sources & WAIT_INPUT) && !input_is_rung && (limit_ms < 0 || limit_ms > WAIT_INPUT_POLL_MS))
        limit_ms = WAIT_INPUT_POLL_MS;
    const long long deadline = limit_ms < 0 ? -1 : now_ns() + limit_ms * 1000000LL;
    pollfd polled[BELL_COUNT + WAIT_DESCRIPTOR_MAX];
    int woke = 0;
    for (;;) {
        woke = rung_since(mark, sources);
        if (woke)
            break;
        int count = 0;
        polled[count++] = {doorbells.fd[BELL_END], POLLIN, 0};
        if (sources & WAIT_TICK)
            polled[count++] = {doorbells.fd[BELL_TICK], POLLIN, 0};
        if (sources & WAIT_INPUT)
            polled[count++] = {doorbells.fd[BELL_INPUT], POLLIN, 0};
        const int bells = count;
        if (sources & WAIT_DESCRIPTOR) {
            for (int i = 0; i < watched_count; ++i)
                polled[count++] = {watched[i], POLLIN, 0};
        }
        long long left = 0;
        if (deadline >= 0) {
            left = deadline - now_ns();
            if (left < 0)
                left = 0;
        }
        // Drawing is sent before a sleep, not before a look that finds a
        // descriptor ready: the hook runs on every pass that may sleep.
        if (before_sleep && (deadline < 0 || left > 0))
            before_sleep();
        timespec span = {static_cast<time_t>(left / 1000000000LL),
                         static_cast<long>(left % 1000000000LL)};
        const int ready =
            ppoll(polled, static_cast<nfds_t>(count), deadline >= 0 ? &span : nullptr, nullptr);
        if (ready < 0 && errno != EINTR)
            break; // cannot sleep: the caller looks again, as after a limit
        if (ready > 0) {
            for (int i = 0; i < bells; ++i) {
                if (polled[i].revents)
                    drain(polled[i].fd);
            }
            for (int i = bells; i < count; ++i) {
                if (polled[i].revents & (POLLIN | POLLHUP | POLLERR))
                    woke |= WAIT_DESCRIPTOR;
            }
        }
        woke |= rung_since(mark, sources);
        if (woke || (deadline >= 0 && now_ns() >= deadline))
            break;
    }
    mark = wait_mark();
    return woke;
}

bool wait_watch(int fd)
{
    if (fd < 0 || watched_count == WAIT_DESCRIPTOR_MAX)
        return false;
    for (int i = 0; i < watched_count; ++i) {
        if (watched[i] == fd)
            return false;
    }
    watched[watched_count++] = fd;
    return true;
}

bool wait_unwatch(int fd)
{
    for (int i = 0; i < watched_count; ++i) {
        if (watched[i] == fd) {
            watched[i] = watched[--watched_count];
            return true;
        }
    }
    return false;
}

void wait_input_rung(bool rung)
{
    input_is_rung = rung;
}

void wait_before_sleep(void (*hook)())
{
    before_sleep = hook;
}

int wait_for_prompt(WaitMark &mark)
{
    return wait_for(mark, WAIT_INPUT | WAIT_DESCRIPTOR,
                    num_joysticks > 0 ? WAIT_JOYSTICK_POLL_MS : WAIT_NO_LIMIT);
}

void wait_idle()
{
    static WaitMark mark = wait_mark();
    wait_for_prompt(mark);
}
