#include "shell/background.h"

#include <allegro.h>
#include <xalleg.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace {

constexpr int MAX_CALLBACKS = 16;
constexpr long long PERIOD_NS = BACKGROUND_PERIOD_MS * 1000000LL;
// A descriptor that stays readable after a pass (input the callbacks do not
// read) must not make the thread spin: input passes keep this gap at least.
constexpr long long INPUT_GAP_NS = 1000000LL;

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
// both under lock; the thread holds it while it runs the callbacks.
std::mutex lock;
std::condition_variable enabled;
bg_func callbacks[MAX_CALLBACKS];
int callback_end = 0; // one past the highest place in use
std::atomic<int> disabled{0};

pthread_t thread;
bool thread_started = false;
std::atomic<bool> running{false};
std::atomic<bool> stopping{false};

// Input waiters sleep on this until input_passes moves on.
std::mutex input_lock;
std::condition_variable input_done;
std::atomic<unsigned long> passes{0};
std::atomic<unsigned long> input_passes{0};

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

int (*watched)() = x_connection;

void block_all_signals()
{
    sigset_t mask;
    sigfillset(&mask);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
}

void run_callbacks()
{
    std::unique_lock<std::mutex> held(lock);
    enabled.wait(held, [] { return disabled.load() == 0; });
    for (int i = 0; i < callback_end; ++i) {
        if (callbacks[i])
            callbacks[i](1);
    }
    ++passes;
}

void announce_input()
{
    {
        std::lock_guard<std::mutex> held(input_lock);
        ++input_passes;
    }
    input_done.notify_all();
}

// Waits until the descriptor is readable or limit has passed; returns true
// for input. A descriptor that is not open (POLLNVAL) is no input, and
// without one the wait is a plain sleep.
bool wait_readable(const timespec &limit)
{
    const int fd = watched();
    if (fd < 0) {
        clock_nanosleep(CLOCK_MONOTONIC, 0, &limit, nullptr);
        return false;
    }
    pollfd watch = {fd, POLLIN, 0};
    if (ppoll(&watch, 1, &limit, nullptr) <= 0)
        return false;
    if (watch.revents & POLLNVAL) {
        clock_nanosleep(CLOCK_MONOTONIC, 0, &limit, nullptr);
        return false;
    }
    return true;
}

bool sleep_until(long long deadline)
{
    return wait_readable(to_timespec(deadline - now_ns()));
}

// Input that arrived after the sleep ended is handled by the pass about to
// run; asking just before lets that pass wake the input waiters too.
bool readable_now()
{
    const timespec zero = {0, 0};
    return watched() >= 0 && wait_readable(zero);
}

void *thread_main(void *)
{
    block_all_signals();
    long long due = now_ns() + PERIOD_NS;
    long long last_input = 0;
    while (!stopping) {
        bool input = sleep_until(due);
        if (stopping)
            break;
        long long now = now_ns();
        if (!input && now >= due)
            input = readable_now();
        if (input && now - last_input < INPUT_GAP_NS) {
            const timespec gap = to_timespec(last_input + INPUT_GAP_NS - now);
            clock_nanosleep(CLOCK_MONOTONIC, 0, &gap, nullptr);
            now = now_ns();
        }
        if (!input && now < due)
            continue; // woken early by a signal or a short sleep
        run_callbacks();
        if (input) {
            last_input = now;
            announce_input();
        }
        if (now >= due) {
            // Keeps the 10 ms grid; after a long stall it starts afresh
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
    disabled = 0;
    passes = 0;
    input_passes = 0;
    stopping = false;
    seen_display = nullptr;
    seen_fd = -1;
    if (pthread_create(&thread, nullptr, thread_main, nullptr) != 0)
        return -1;
    pthread_setname_np(thread, "background");
    thread_started = true;
    running = true;
    return 0;
}

void manager_exit()
{
    if (!thread_started)
        return;
    stopping = true;
    running = false;
    // Woken waiters find the thread gone and return at once.
    input_done.notify_all();
    if (pthread_equal(pthread_self(), thread))
        pthread_detach(thread); // exit() called from a callback
    else
        pthread_join(thread, nullptr);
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
    while (callback_end > 0 && !callbacks[callback_end - 1])
        --callback_end;
    return 0;
}

int manager_register(bg_func f)
{
    std::lock_guard<std::mutex> held(lock);
    return register_unlocked(f);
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
}

bg_manager *background_manager()
{
    return &manager;
}

void background_watch(int (*descriptor)())
{
    watched = descriptor ? descriptor : x_connection;
}

bool background_wait_input(int limit_ms)
{
    const auto limit = std::chrono::milliseconds(limit_ms);
    if (!running) {
        const timespec whole = to_timespec(limit_ms * 1000000LL);
        clock_nanosleep(CLOCK_MONOTONIC, 0, &whole, nullptr);
        return false;
    }
    std::unique_lock<std::mutex> held(input_lock);
    const unsigned long start = input_passes.load();
    return input_done.wait_for(held, limit, [start] {
        return input_passes.load() != start || !running;
    }) && running;
}

void background_idle()
{
    background_wait_input(BACKGROUND_IDLE_LIMIT_MS);
}

unsigned long background_passes()
{
    return passes.load();
}

unsigned long background_input_passes()
{
    return input_passes.load();
}
