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
// program echoes, Tab walking the focus round a dialog); a press that
// changes nothing within half a second counts as lost and is not timed (Tab
// on a row that shows no focus).
//
// Prints one JSON object. usage: key_to_screen --name WINDOW_NAME [--key
// KEYSYM] [--presses N] [--region X Y W H]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

namespace {

// Shorter than the X server's key repeat delay (660 ms by default): a press
// that changes nothing must not be timed by its repeat.
const double GIVE_UP_SECONDS = 0.5;

// The first window below top (depth first) whose name is name.
Window find_named(Display *display, Window top, const char *name)
{
    char *found = nullptr;
    if (XFetchName(display, top, &found) && found) {
        const bool same = strcmp(found, name) == 0;
        XFree(found);
        if (same)
            return top;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, top, &root, &parent, &children, &count))
        return None;
    Window hit = None;
    for (unsigned int i = 0; i < count && hit == None; ++i)
        hit = find_named(display, children[i], name);
    if (children)
        XFree(children);
    return hit;
}

// The region's pixels as bytes, empty when the window cannot be read.
std::vector<char> read_region(Display *display, Window window, int x, int y, int w, int h)
{
    XImage *image = XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<char> bytes(image->data, image->data + image->bytes_per_line * image->height);
    XDestroyImage(image);
    return bytes;
}

int usage()
{
    fprintf(stderr, "usage: key_to_screen --name WINDOW_NAME [--key KEYSYM] [--presses N] "
                    "[--region X Y W H]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const char *name = nullptr;
    const char *key_name = "Tab";
    int presses = 200;
    int rx = 0, ry = 0, rw = 64, rh = 64;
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
        } else {
            return usage();
        }
    }
    if (!name || presses < 1 || rw < 1 || rh < 1)
        return usage();
    alarm(static_cast<unsigned>(presses / 10) + 60);

    Display *display = XOpenDisplay(nullptr);
    int event_base, error_base, major, minor;
    if (!display || !XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "key_to_screen: no display with the X test extension\n");
        return 1;
    }
    const Window window = find_named(display, DefaultRootWindow(display), name);
    if (window == None) {
        fprintf(stderr, "key_to_screen: no window named %s\n", name);
        return 1;
    }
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
    }
    XCloseDisplay(display);

    printf("{\"window\": \"%s\", \"key\": \"%s\", ", name, key_name);
    series.print_fields(presses);
    printf("}\n");
    return 0;
}
