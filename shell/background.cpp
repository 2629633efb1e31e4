#include "shell/background.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <xalleg.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "shell/wait.h"

namespace {

constexpr int MAX_CALLBACKS = 16;
constexpr long long PERIOD_NS = BACKGROUND_PERIOD_MS * 1000000LL;
// A descriptor that stays readable after a pass (input the handler does not
// read) must not make the thread spin: input passes keep this gap on
// average. A few may come back to back (INPUT_BURST), so that a key pressed
// just after another is released is not held back by the gap: with pauses
// drawn over 0..20 ms, one press in twenty came within it, which was most of
// the 99th percentile of key to key[].
constexpr long long INPUT_GAP_NS = 1000000LL;
constexpr long long INPUT_BURST = 4;
// Allegro's software cursor is drawn by a timer of its own, every 10 ms, on
// Allegro's timer thread, once the mouse has moved, and nothing there sends
// the drawing to the X server. While the cursor is shown, the thread sends
// it this long after the last input pass: by then the timer has drawn it.
constexpr long long CURSOR_FLUSH_NS = 15000000LL;
// While the input handler needs time (Allegro's warped mouse mode, left
// after a count of its passes), it runs this often, so that the mode, in
// which the handler drops motion, ends within a few milliseconds.
constexpr long long HANDLER_TIMED_NS = 1000000LL;

long long now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

timespec to_timespec(long long ns)
{
    if (ns < 0)
        ns = 0;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    ts.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return ts;
}

// The callbacks and the count of disable_interrupts calls not yet undone,
// both under lock; the thread holds it while it runs the callbacks. Place 0
// of input_place is the input handler once one is registered.
std::mutex lock;
std::condition_variable enabled;
bg_func callbacks[MAX_CALLBACKS];
int callback_end = 0;     // one past the highest place in use
int input_place = -1;     // the input handler's place, -1 before it registers
bool input_named = false; // the first registration since init has been made
std::atomic<int> timed_count{0};
std::atomic<bool> input_registered{false};
std::atomic<int> disabled{0};

pthread_t thread;
bool thread_started = false;
std::atomic<bool> stopping{false};

// The thread's doorbell: rung when it must look again (a registration, the
// exit, input found queued by a flush of the main thread).
int bell = -1;
std::atomic<bool> queued_by_flush{false};
// Whether the thread keeps the input handler on a schedule of its own now.
std::atomic<bool> handler_scheduled{false};

std::atomic<unsigned long> input_passes{0};
std::atomic<unsigned long> timed_passes{0};

// The X connection of Allegro's display. The display pointer is only
// compared until it changes, so a display being closed is never read.
// Allegro opens its display after the manager has started.
Display *seen_display = nullptr;
int seen_fd = -1;

int x_connection()
{
    Display *display = _xwin.display;
    if (display != seen_display) {
        seen_display = display;
        seen_fd = display ? ConnectionNumber(display) : -1;
    }
    return seen_fd;
}

void lock_x()
{
    if (_xwin.mutex)
        _unix_lock_mutex(_xwin.mutex);
}

void unlock_x()
{
    if (_xwin.mutex)
        _unix_unlock_mutex(_xwin.mutex);
}

// Sends what the handler drew (an exposed part of the window repainted) and
// tells whether events are left that the X library has read from the
// connection and not yet handed out: reading without blocking also takes in
// events that arrived behind the reply to the handler's XSync. Called with
// the input handler registered, so the display is open.
bool x_events_queued()
{
    lock_x();
    Display *display = _xwin.display;
    const bool queued = display && XEventsQueued(display, QueuedAfterFlush) > 0;
    unlock_x();
    return queued;
}

// Allegro's X handler keeps one thing that changes with time alone: the
// warped mouse mode (set as the mouse driver starts and by mickey reads),
// which it leaves only after 200 of its passes, and in which it drops the
// motion events that follow each warp. While the mode is on, the handler
// runs on the timed schedule too.
bool x_handler_needs_time()
{
    return _xwin.mouse_warped != 0;
}

bool x_cursor_shown()
{
    return _mouse_screen != nullptr;
}

int (*watched)() = x_connection;
bool (*still_queued)() = x_events_queued;
bool (*handler_needs_time)() = x_handler_needs_time;

bool cursor_shown()
{
    return watched == x_connection && x_cursor_shown();
}

void ring_bell()
{
    const uint64_t one = 1;
    if (bell >= 0 && write(bell, &one, sizeof one) < 0) {
        // A full counter is still readable: the thread wakes all the same.
    }
}

void drain_bell()
{
    uint64_t rings;
    while (read(bell, &rings, sizeof rings) > 0) {
    }
}

void block_all_signals()
{
    sigset_t mask;
    sigfillset(&mask);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
}

// Runs the input handler (input) or every other callback (!input), once
// interrupts are enabled. After the handler, returns whether input is still
// queued behind it; asked under lock, so a handler being removed (the
// display closing) is never asked after.
bool run_callbacks(bool input)
{
    std::unique_lock<std::mutex> held(lock);
    enabled.wait(held, [] { return disabled.load() == 0; });
    if (input) {
        if (input_place < 0 || !callbacks[input_place])
            return false;
        callbacks[input_place](1);
        ++input_passes;
        return still_queued && still_queued();
    }
    for (int i = 0; i < callback_end; ++i) {
        if (i != input_place && callbacks[i])
            callbacks[i](1);
    }
    ++timed_passes;
    return false;
}

// Sleeps until the watched descriptor is readable (returns true), the bell
// rings or deadline passes (-1: no deadline). The descriptor is watched only
// while an input handler is registered; one that is not open (POLLNVAL, a
// display gone) is left alone until another takes its place.
bool sleep_until(long long deadline, int &dead_fd)
{
    int fd = input_registered ? watched() : -1;
    if (fd != dead_fd)
        dead_fd = -1;
    if (fd == dead_fd)
        fd = -1;
    pollfd polled[2] = {{bell, POLLIN, 0}, {fd, POLLIN, 0}};
    const nfds_t count = fd >= 0 ? 2 : 1;
    const timespec span = to_timespec(deadline - now_ns());
    if (ppoll(polled, count, deadline < 0 ? nullptr : &span, nullptr) <= 0)
        return false;
    if (polled[0].revents)
        drain_bell();
    if (count < 2 || !polled[1].revents)
        return false;
    if (polled[1].revents & POLLNVAL) {
        dead_fd = fd;
        return false;
    }
    return true;
}

// The earlier of two deadlines, -1 standing for none.
long long earlier(long long a, long long b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return a < b ? a : b;
}

void *thread_main(void *)
{
    block_all_signals();
    long long due = -1;             // the next timed pass, -1 while none is needed
    long long handler_due = -1;     // the handler's next pass while it needs time
    long long flush_due = -1;       // the cursor's flush, -1 while none is due
    long long input_allowed_at = 0; // when the input passes' bucket is full again
    int dead_fd = -1;
    bool queued = false;
    while (!stopping) {
        const bool handler_timed = input_registered && handler_needs_time && handler_needs_time();
        handler_scheduled = handler_timed;
        if (timed_count.load() == 0)
            due = -1;
        else if (due < 0)
            due = now_ns() + PERIOD_NS;
        if (!handler_timed)
            handler_due = -1;
        else if (handler_due < 0)
            handler_due = now_ns();
        bool readable = false;
        if (!queued)
            readable = sleep_until(earlier(earlier(due, handler_due), flush_due), dead_fd);
        if (stopping)
            break;
        long long now = now_ns();
        const bool handler_pass = handler_due >= 0 && now >= handler_due;
        const bool input = queued || readable || queued_by_flush.exchange(false) || handler_pass;
        if (readable) {
            // A pass is due one gap after the last, less the burst's
            // allowance (a leaky bucket of INPUT_BURST passes).
            const long long earliest = input_allowed_at - (INPUT_BURST - 1) * INPUT_GAP_NS;
            if (now < earliest) {
                const timespec gap = to_timespec(earliest - now);
                clock_nanosleep(CLOCK_MONOTONIC, 0, &gap, nullptr);
                now = now_ns();
            }
            input_allowed_at = (input_allowed_at > now ? input_allowed_at : now) + INPUT_GAP_NS;
        }
        queued = false;
        if (input) {
            // The handler's XSync may read events that arrive behind its
            // reply: they are handled by the next pass, at once.
            queued = run_callbacks(true);
            wait_ring(WAIT_INPUT);
            flush_due = cursor_shown() ? now + CURSOR_FLUSH_NS : -1;
            if (handler_due >= 0)
                handler_due = now + HANDLER_TIMED_NS;
        } else if (flush_due >= 0 && now >= flush_due) {
            flush_due = -1;
            flush_display();
        }
        if (due >= 0 && now >= due) {
            run_callbacks(false);
            // Keeps the period's grid; after a long stall it starts afresh
            // rather than running the callbacks back to back.
            due += PERIOD_NS;
            if (due <= now)
                due = now + PERIOD_NS;
        }
    }
    return nullptr;
}

int manager_init()
{
    for (bg_func &f : callbacks)
        f = nullptr;
    callback_end = 0;
    input_place = -1;
    input_named = false;
    timed_count = 0;
    input_registered = false;
    disabled = 0;
    input_passes = 0;
    timed_passes = 0;
    stopping = false;
    queued_by_flush = false;
    seen_display = nullptr;
    seen_fd = -1;
    bell = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (bell < 0)
        return -1;
    if (pthread_create(&thread, nullptr, thread_main, nullptr) != 0) {
        close(bell);
        bell = -1;
        return -1;
    }
    pthread_setname_np(thread, "background");
    thread_started = true;
    wait_input_rung(true);
    return 0;
}

void manager_exit()
{
    if (!thread_started)
        return;
    stopping = true;
    wait_input_rung(false);
    ring_bell();
    if (pthread_equal(pthread_self(), thread)) {
        pthread_detach(thread); // exit() called from a callback
        // The bell stays open: the thread still polls it on its way out.
    } else {
        pthread_join(thread, nullptr);
        close(bell);
        bell = -1;
    }
    thread_started = false;
}

void manager_disable()
{
    std::lock_guard<std::mutex> held(lock);
    ++disabled;
}

void manager_enable()
{
    {
        std::lock_guard<std::mutex> held(lock);
        --disabled;
    }
    enabled.notify_all();
}

int manager_disabled()
{
    return disabled.load();
}

int register_unlocked(bg_func f)
{
    int i = 0;
    while (i < MAX_CALLBACKS && callbacks[i])
        ++i;
    if (i == MAX_CALLBACKS)
        return -1;
    callbacks[i] = f;
    if (i == callback_end)
        ++callback_end;
    if (!input_named) {
        input_named = true;
        input_place = i;
        input_registered = true;
    } else {
        ++timed_count;
    }
    return 0;
}

int unregister_unlocked(bg_func f)
{
    int i = 0;
    while (i < callback_end && callbacks[i] != f)
        ++i;
    if (i == callback_end)
        return -1;
    callbacks[i] = nullptr;
    if (i == input_place) {
        input_place = -1;
        input_registered = false;
    } else {
        --timed_count;
    }
    while (callback_end > 0 && !callbacks[callback_end - 1])
        --callback_end;
    return 0;
}

int manager_register(bg_func f)
{
    int result;
    {
        std::lock_guard<std::mutex> held(lock);
        result = register_unlocked(f);
    }
    // A timed callback needs its schedule, an input handler its descriptor.
    ring_bell();
    return result;
}

int manager_unregister(bg_func f)
{
    // A callback that ends the program (the X handler on a close without a
    // close callback) unregisters from this thread while the lock is held.
    if (thread_started && pthread_equal(pthread_self(), thread))
        return unregister_unlocked(f);
    std::lock_guard<std::mutex> held(lock);
    return unregister_unlocked(f);
}

bg_manager manager = {
    1, // multi-threaded: Allegro then guards X with its own mutex
    manager_init,
    manager_exit,
    manager_register,
    manager_unregister,
    manager_enable,
    manager_disable,
    manager_disabled,
};

} // namespace

void install_background_manager()
{
    // The X11 system driver always takes Allegro's pthreads manager; its
    // table is an ordinary exported variable, so filling it with this
    // module's functions hands the work to this thread.
    _bg_man_pthreads = manager;
    wait_before_sleep(flush_display);
}

bg_manager *background_manager()
{
    return &manager;
}

void background_watch(int (*descriptor)(), bool (*queued)(), bool (*needs_time)())
{
    watched = descriptor ? descriptor : x_connection;
    still_queued = descriptor ? queued : x_events_queued;
    handler_needs_time = descriptor ? needs_time : x_handler_needs_time;
}

void flush_display()
{
    lock_x();
    Display *display = _xwin.display;
    bool queued = false;
    if (display) {
        XFlush(display);
        queued = XEventsQueued(display, QueuedAfterReading) > 0;
    }
    unlock_x();
    if (!thread_started)
        return;
    if (queued)
        queued_by_flush = true;
    // The warped mouse mode starts on the main thread (the mouse driver's
    // start, a mickey read), which the sleeping thread does not see.
    const bool needs_schedule =
        input_registered && handler_needs_time && handler_needs_time() && !handler_scheduled;
    if (queued || needs_schedule)
        ring_bell();
}

unsigned long background_input_passes()
{
    return input_passes.load();
}

unsigned long background_timed_passes()
{
    return timed_passes.load();
}
