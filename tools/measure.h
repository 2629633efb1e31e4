// Clocks shared by the measurement tools: monotonic wall time and the
// processor time of the whole process (every thread, Allegro's included).
#pragma once
#include <sys/resource.h>

#include <ctime>
#include <vector>

// Seconds on the monotonic clock.
inline double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// User plus system time of all threads of this process, in seconds.
inline double cpu_seconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec * 1e-6;
}

// Starts Allegro as the game's start-up does, in the menu mode with the
// windowed driver: sound (none is fine), keyboard, joystick, timer, mouse.
// own_background installs the program's background thread first, as the
// game does; otherwise Allegro keeps its own. Returns false when the mode
// cannot be set (the message has been shown).
bool start_menu_mode(bool own_background);

// Sleeps the whole time, also across signals that cut a sleep short.
void sleep_seconds(double seconds);

// One thread of this process as /proc shows it: processor time in clock
// ticks and the times it went to sleep of its own accord (each sleep ends
// in one wake-up).
struct ThreadSample {
    int tid;
    long ticks;
    long sleeps;
};

// Every thread of this process, oldest (lowest id) first.
std::vector<ThreadSample> sample_threads();

// The peak resident memory of this process (VmHWM) in KiB, or -1 when
// /proc does not tell.
long peak_memory_kib();

// Writes "threads": [...] for the span between two samples of wall seconds:
// per thread its name (main, background, timer by the order Allegro starts
// them, then thread 4, 5, ...), processor share and wake-ups a second.
void print_threads(const std::vector<ThreadSample> &before, const std::vector<ThreadSample> &after,
                   double wall);
