// Measures what Allegro itself costs while the program does nothing: sets
// the menu mode with the game's own mode selection, installs sound,
// keyboard, joystick, timer and mouse as start-up does, then sleeps and
// counts the processor time of every thread (Allegro's input and timer
// threads keep running). This is the floor under every idle figure of the
// real program.
//
// Before Allegro starts it also times a bare loop of 1 ms sleeps, which
// tells what one wake-up of a thread costs on this machine: the input
// thread of Allegro's X11 port wakes about that often.
//
// By default Allegro keeps its own background thread, the floor of a bare
// Allegro program; --background installs the program's own first, as the
// game does, which is the floor under the game's idle figures.
//
// Prints one JSON object. usage: idle_floor [--seconds S] [--background]
#include <allegro.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tools/measure.h"

namespace {

// Processor time per second of a loop that only sleeps 1 ms at a time.
double wake_loop_share(double seconds)
{
    const timespec one_ms = {0, 1000000};
    double cpu_start = cpu_seconds();
    double wall_start = now_seconds();
    while (now_seconds() - wall_start < seconds)
        nanosleep(&one_ms, nullptr);
    return (cpu_seconds() - cpu_start) / (now_seconds() - wall_start);
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 10.0;
    bool own_background = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else if (!strcmp(argv[i], "--background")) {
            own_background = true;
        } else {
            fprintf(stderr, "usage: idle_floor [--seconds S] [--background]\n");
            return 2;
        }
    }
    alarm(static_cast<unsigned>(seconds) * 2 + 60);
    double wake_share = wake_loop_share(seconds / 2);

    if (!start_menu_mode(own_background))
        return 1;

    sleep_seconds(1.0); // let the window settle first
    std::vector<ThreadSample> threads_start = sample_threads();
    double cpu_start = cpu_seconds();
    double wall_start = now_seconds();
    sleep_seconds(seconds);
    double cpu = cpu_seconds() - cpu_start;
    double wall = now_seconds() - wall_start;
    std::vector<ThreadSample> threads_end = sample_threads();
    printf("{\"seconds\": %.4f, \"cpu_seconds\": %.4f, \"cpu_share\": %.5f, "
           "\"wake_loop_share\": %.5f, \"own_background\": %s, ",
           wall, cpu, cpu / wall, wake_share, own_background ? "true" : "false");
    print_threads(threads_start, threads_end, wall);
    printf("}\n");
    fflush(stdout);
    allegro_exit();
    return 0;
}
END_OF_MAIN()
