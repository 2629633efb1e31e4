// Measures input latency from outside a program, end to end: the time from
// a key event sent to the X server through the X test extension until the
// first pixel of the program's window changes because of it. Finds the
// window by its name, gives it the keyboard focus, then presses and releases
// the key presses times, with pauses drawn at random over 0..20 ms, and
// after each press reads a region of the window with XGetImage until it
// differs from what it showed before the press. One read of a small region
// takes a few tens of microseconds on Xvfb, which bounds the resolution.
//
// The key should change the region at every press (a key that a test
// program echoes, Tab walking the focus round a dialog, a key taken by a
// prompt that then asks for the next); a press that changes nothing within
// half a second counts as lost and is not timed (Tab on a row that shows no
// focus). A prompt that closes after a few keys is opened again with
// --reopen N X Y: after every N presses a click of the first mouse button
// at the window's point X, Y, and a wait until the region has changed and
// settled.
//
// Prints one JSON object. usage: key_to_screen --name WINDOW_NAME [--key
// KEYSYM] [--presses N] [--region X Y W H] [--reopen N X Y]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tools/key_series.h"
#include "tools/x_window.h"

namespace {

// Shorter than the X server's key repeat delay (660 ms by default): a press
// that changes nothing must not be timed by its repeat.
const double GIVE_UP_SECONDS = 0.5;
// What a reopened prompt is given to draw itself and take the focus.
const double SETTLE_SECONDS = 0.3;

// Clicks the first mouse button at the window's point (x, y), then waits
// until the region differs from before (or half a second) and settles.
void click_and_settle(Display *display, Window window, int x, int y,
                      const std::vector<char> &before, const int region[4])
{
    int root_x = 0, root_y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &root_x, &root_y,
                          &child);
    XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
    XFlush(display);
    sleep_seconds(0.05);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    sleep_seconds(0.05);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    const double start = now_seconds();
    while (now_seconds() - start < GIVE_UP_SECONDS &&
           read_region(display, window, region[0], region[1], region[2], region[3]) == before)
        sleep_seconds(0.005);
    sleep_seconds(SETTLE_SECONDS);
}

int usage()
{
    fprintf(stderr, "usage: key_to_screen --name WINDOW_NAME [--key KEYSYM] [--presses N] "
                    "[--region X Y W H] [--reopen N X Y]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const char *name = nullptr;
    const char *key_name = "Tab";
    int presses = 200;
    int rx = 0, ry = 0, rw = 64, rh = 64;
    int reopen_every = 0, reopen_x = 0, reopen_y = 0;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--name") && i + 1 < argc) {
            name = argv[++i];
        } else if (!strcmp(argv[i], "--key") && i + 1 < argc) {
            key_name = argv[++i];
        } else if (!strcmp(argv[i], "--presses") && i + 1 < argc) {
            presses = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--region") && i + 4 < argc) {
            rx = atoi(argv[++i]);
            ry = atoi(argv[++i]);
            rw = atoi(argv[++i]);
            rh = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--reopen") && i + 3 < argc) {
            reopen_every = atoi(argv[++i]);
            reopen_x = atoi(argv[++i]);
            reopen_y = atoi(argv[++i]);
        } else {
            return usage();
        }
    }
    if (!name || presses < 1 || rw < 1 || rh < 1 || reopen_every < 0)
        return usage();
    const int region[4] = {rx, ry, rw, rh};
    // A reopening takes about half a second.
    alarm(static_cast<unsigned>(presses / 10 + (reopen_every ? presses / reopen_every : 0)) + 60);

    Display *display = nullptr;
    const Window window = open_named_window("key_to_screen", name, &display);
    if (window == None)
        return 1;
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(key_name));
    KeySeries::focus(display, window);
    KeySeries series;
    for (int i = 0; i < presses; ++i) {
        KeySeries::pause();
        const std::vector<char> before = read_region(display, window, rx, ry, rw, rh);
        const double start = now_seconds();
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XFlush(display);
        double taken = -1.0;
        while (now_seconds() - start < GIVE_UP_SECONDS) {
            if (read_region(display, window, rx, ry, rw, rh) != before) {
                taken = now_seconds() - start;
                break;
            }
        }
        series.note(taken);
        KeySeries::pause();
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        sleep_seconds(0.005); // what the release draws, if anything, lands first
        if (reopen_every && (i + 1) % reopen_every == 0) {
            sleep_seconds(SETTLE_SECONDS);
            click_and_settle(display, window, reopen_x, reopen_y,
                             read_region(display, window, rx, ry, rw, rh), region);
        }
    }
    XCloseDisplay(display);

    printf("{\"window\": \"%s\", \"key\": \"%s\", ", name, key_name);
    series.print_fields(presses);
    printf("}\n");
    return 0;
}
