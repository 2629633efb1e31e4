// Measures input latency inside the program: the time from a key event
// sent to the X server until Allegro's key[] shows it. Starts Allegro in
// the menu mode as the game does, gives the window
// the keyboard focus, then presses and releases A through the X test
// extension on a second connection of its own, watching key[] without
// sleeping. The pauses between presses are drawn at random over 0..20 ms,
// so the presses land at every point of the background thread's 10 ms
// schedule. The time measured includes the X server passing the event on,
// a few tens of microseconds.
//
// By default the program's own background thread is installed as in the
// game; --stock-background keeps Allegro's.
//
// Prints one JSON object. usage: input_latency [--presses N] [--stock-background]
#include <X11/extensions/XTest.h>
#include <allegro.h>
#include <xalleg.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "tools/key_series.h"
#include "tools/measure.h"

namespace {

const double GIVE_UP_SECONDS = 1.0;

// Waits without sleeping until key[scancode] reads down; returns the
// seconds taken from start, or a negative value after GIVE_UP_SECONDS.
double watch_key(int scancode, bool down, double start)
{
    for (;;) {
        const double now = now_seconds();
        if ((key[scancode] != 0) == down)
            return now - start;
        if (now - start > GIVE_UP_SECONDS)
            return -1.0;
    }
}

} // namespace

int main(int argc, char **argv)
{
    int presses = 200;
    bool stock = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--presses") && i + 1 < argc) {
            presses = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--stock-background")) {
            stock = true;
        } else {
            fprintf(stderr, "usage: input_latency [--presses N] [--stock-background]\n");
            return 2;
        }
    }
    alarm(static_cast<unsigned>(presses / 10) + 60);

    if (!start_menu_mode(!stock))
        return 1;

    Display *sender = XOpenDisplay(nullptr);
    int event_base, error_base, major, minor;
    if (!sender || !XTestQueryExtension(sender, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "input_latency: no X test extension\n");
        return 1;
    }
    const KeyCode a_key = XKeysymToKeycode(sender, XK_a);
    sleep_seconds(0.5); // the window maps and settles
    KeySeries::focus(sender, _xwin.window);
    KeySeries series;
    for (int i = 0; i < presses; ++i) {
        KeySeries::pause();
        double start = now_seconds();
        XTestFakeKeyEvent(sender, a_key, True, CurrentTime);
        XFlush(sender);
        series.note(watch_key(KEY_A, true, start));
        KeySeries::pause();
        XTestFakeKeyEvent(sender, a_key, False, CurrentTime);
        XFlush(sender);
        watch_key(KEY_A, false, now_seconds());
    }
    XCloseDisplay(sender);

    printf("{\"background\": \"%s\", ", stock ? "allegro" : "own");
    series.print_fields(presses);
    printf("}\n");
    fflush(stdout);
    allegro_exit();
    return 0;
}
END_OF_MAIN()
