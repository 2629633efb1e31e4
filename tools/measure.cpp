/*
 * Starts Allegro for a measuring tool and turns the counters under /proc/self into figures. A tool
 * takes one thread sample, lets some time pass and takes another; the printing step matches the
 * two by thread id and divides the differences by the wall time. Readers of /proc return -1 when a
 * file or field can't be read, and a thread with such a value is left out of its sample.
 */
#include "tools/measure.h"

#include <allegro.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/background.h"
#include "shell/shell.h"

namespace {

// utime + stime from a stat file, the fields after the command's ")".
long stat_ticks(const char *path)
{
    char text[1024] = {0};
    FILE *file = fopen(path, "r");
    if (!file)
        return -1;
    size_t n = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[n] = 0;
    // The command name may itself hold spaces or ")", as in "7 (a) b) S 1", so counting fields
    // starts after the last ")".
    const char *rest = strrchr(text, ')');
    if (!rest)
        return -1;
    long utime = 0, stime = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
    if (sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) !=
        2)
        return -1;
    return utime + stime;
}

long voluntary_switches(const char *path)
{
    FILE *file = fopen(path, "r");
    if (!file)
        return -1;
    char line[256];
    // Stays -1 if no line matches. The "nonvoluntary_ctxt_switches" line can't match, as sscanf
    // compares from the start of the line.
    long value = -1;
    while (fgets(line, sizeof line, file)) {
        if (sscanf(line, "voluntary_ctxt_switches: %ld", &value) == 1)
            break;
    }
    fclose(file);
    return value;
}

const ThreadSample *find(const std::vector<ThreadSample> &list, int tid)
{
    for (const ThreadSample &s : list)
        if (s.tid == tid)
            return &s;
    return nullptr;
}

} // namespace

bool start_menu_mode(bool own_background)
{
    if (own_background)
        install_background_manager();
    install_allegro(SYSTEM_AUTODETECT, &errno, atexit);
    // Has to be set before the mode is selected, because Allegro looks up the configured driver
    // while opening a mode.
    set_config_string("graphics", "gfx_card", "XWIN");
    if (select_graphics_mode(MENU_MODE, 0, 0))
        return false;
    set_up_window();
    install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
    install_keyboard();
    install_joystick(JOY_TYPE_AUTODETECT);
    install_timer();
    install_mouse();
    return true;
}

void sleep_seconds(double seconds)
{
    timespec left;
    left.tv_sec = static_cast<time_t>(seconds);
    left.tv_nsec = static_cast<long>((seconds - left.tv_sec) * 1e9);
    // An interrupted nanosleep writes the unslept time back into left, so the next call sleeps
    // only the remainder.
    while (nanosleep(&left, &left) != 0) {
    }
}

std::vector<ThreadSample> sample_threads()
{
    std::vector<ThreadSample> threads;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return threads;
    while (dirent *entry = readdir(dir)) {
        int tid = atoi(entry->d_name);
        // Skips "." and "..", for which atoi gives 0.
        if (tid <= 0)
            continue;
        char path[96];
        snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
        long ticks = stat_ticks(path);
        snprintf(path, sizeof path, "/proc/self/task/%d/status", tid);
        long sleeps = voluntary_switches(path);
        // A thread can end between the directory read and the opening of its files; it then reads
        // as -1 and is dropped.
        if (ticks >= 0 && sleeps >= 0)
            threads.push_back({tid, ticks, sleeps});
    }
    closedir(dir);
    // print_threads names threads by position, so the order matters.
    std::sort(threads.begin(), threads.end(),
              [](const ThreadSample &a, const ThreadSample &b) { return a.tid < b.tid; });
    return threads;
}

long peak_memory_kib()
{
    FILE *status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status)) {
        if (sscanf(line, "VmHWM: %ld", &kib) == 1)
            break;
    }
    fclose(status);
    return kib;
}

void print_threads(const std::vector<ThreadSample> &before, const std::vector<ThreadSample> &after,
                   double wall)
{
    static const char *const NAMES[] = {"main", "background", "timer"};
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    printf("\"threads\": [");
    // Counts only threads found in both samples, so one that began in between takes neither a name
    // nor a comma.
    int index = 0;
    for (const ThreadSample &now : after) {
        const ThreadSample *then = find(before, now.tid);
        if (!then)
            continue;
        char name[32];
        if (index < 3)
            snprintf(name, sizeof name, "%s", NAMES[index]);
        else
            snprintf(name, sizeof name, "thread %d", index + 1);
        // With 100 ticks a second, 30 more ticks and 50 more sleeps over 10 seconds print 0.03000
        // and 5.0. wall must not be zero.
        printf("%s{\"name\": \"%s\", \"cpu_share\": %.5f, "
               "\"wakes_per_second\": %.1f}",
               index ? ", " : "", name, (now.ticks - then->ticks) / hz / wall,
               (now.sleeps - then->sleeps) / wall);
        ++index;
    }
    printf("]");
}
