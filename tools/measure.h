// Clocks shared by the measurement tools: monotonic wall time and the
// processor time of the whole process (every thread, Allegro's included).
#pragma once
#include <sys/resource.h>

#include <ctime>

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
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 +
           usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}
