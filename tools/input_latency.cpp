// Measures input latency inside the program: the time from a key event
// sent to the X server until Allegro's key[] shows it. Starts Allegro in
// the menu mode as the game does, gives the window
// the keyboard focus, then presses and releases A through the X test
// extension on a second connection of its own. The time of arrival is taken
// inside Allegro's low-level keyboard callback, which its keyboard driver
// calls as it writes key[]; meanwhile the main thread sleeps in short naps
// rather than spinning on key[], since a thread that spins delays the X
// server and the thread it measures on this machine kind.
// The pauses between presses are drawn at random over 0..20 ms, so the
// presses land at every point of any schedule. The time measured includes
// the X server passing the event on (see tools/x_key_floor.cpp).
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
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "tools/key_series.h"
#include "tools/measure.h"

namespace {

const double GIVE_UP_SECONDS = 1.0;

// When key A last went down or up, by the clock of now_seconds(); written
// by the keyboard driver's callback on the background thread.
std::atomic<double> a_went_down{0.0};
std::atomic<double> a_went_up{0.0};

void note_key(int scancode)
{
    if ((scancode & 0x7f) != KEY_A)
        return;
    (scancode & 0x80 ? a_went_up : a_went_down).store(now_seconds());
}
END_OF_FUNCTION(note_key)

// The seconds from start until key A's edge (down or up) is stamped, or a
// negative value after GIVE_UP_SECONDS. The stamp is checked against key[]
// too, so that a callback the driver never calls shows as lost.
double watch_key(bool down, double start)
{
    return nap_until_stamped(down ? a_went_down : a_went_up, start, GIVE_UP_SECONDS,
                             [down] { return (key[KEY_A] != 0) == down; });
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
    LOCK_FUNCTION(note_key);
    keyboard_lowlevel_callback = note_key;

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
        series.note(watch_key(true, start));
        KeySeries::pause();
        XTestFakeKeyEvent(sender, a_key, False, CurrentTime);
        XFlush(sender);
        watch_key(false, now_seconds());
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
