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
// Prints one JSON object. usage: idle_floor [--seconds S]
#include <allegro.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "shell/shell.h"
#include "tools/measure.h"

namespace {

// Sleeps the whole time, also across signals that cut a sleep short.
void sleep_for(double seconds)
{
    timespec left;
    left.tv_sec = static_cast<time_t>(seconds);
    left.tv_nsec = static_cast<long>((seconds - left.tv_sec) * 1e9);
    while (nanosleep(&left, &left) != 0) {
    }
}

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
    if (argc == 3 && !strcmp(argv[1], "--seconds"))
        seconds = atof(argv[2]);
    else if (argc != 1) {
        fprintf(stderr, "usage: idle_floor [--seconds S]\n");
        return 2;
    }
    alarm(static_cast<unsigned>(seconds) * 2 + 60);
    double wake_share = wake_loop_share(seconds / 2);

    install_allegro(SYSTEM_AUTODETECT, &errno, atexit);
    set_config_string("graphics", "gfx_card", "XWIN");
    if (select_graphics_mode(MENU_MODE, 0, 0))
        return 1;
    set_up_window();
    install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
    install_keyboard();
    install_joystick(JOY_TYPE_AUTODETECT);
    install_timer();
    install_mouse();

    sleep_for(1.0);  // let the window settle first
    double cpu_start = cpu_seconds();
    double wall_start = now_seconds();
    sleep_for(seconds);
    double cpu = cpu_seconds() - cpu_start;
    double wall = now_seconds() - wall_start;
    printf("{\"seconds\": %.4f, \"cpu_seconds\": %.4f, \"cpu_share\": %.5f, "
           "\"wake_loop_share\": %.5f}\n",
           wall, cpu, cpu / wall, wake_share);
    fflush(stdout);
    allegro_exit();
    return 0;
}
END_OF_MAIN()
