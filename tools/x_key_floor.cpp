// The floor that key to key[] is measured against: a bare Xlib program
// with the same shape as input_latency, without Allegro. One thread sleeps
// in poll() on its own X connection and stamps each key event as it reads
// it, as the game's background thread does; the main thread presses and
// releases A through the X test extension on a second connection, with the
// same random pauses, and naps until the stamp appears. What it measures is
// the X server and the system passing an event on and waking a sleeping
// thread; no program that sleeps until input can be quicker on the same
// machine in the same run.
//
// Prints one JSON object. usage: x_key_floor [--presses N]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/key_series.h"
#include "tools/measure.h"

namespace {

const double GIVE_UP_SECONDS = 1.0;

Display *receiver = nullptr;
std::atomic<double> went_down{0.0};
std::atomic<double> went_up{0.0};
std::atomic<bool> stopping{false};

// Reads the receiver's events as they come and stamps key presses and
// releases.
void *receive(void *)
{
    const int fd = ConnectionNumber(receiver);
    while (!stopping) {
        pollfd polled = {fd, POLLIN, 0};
        if (poll(&polled, 1, 100) <= 0)
            continue;
        while (XPending(receiver)) {
            XEvent event;
            XNextEvent(receiver, &event);
            if (event.type == KeyPress)
                went_down = now_seconds();
            else if (event.type == KeyRelease)
                went_up = now_seconds();
        }
    }
    return nullptr;
}

double watch(const std::atomic<double> &edge, double start)
{
    return nap_until_stamped(edge, start, GIVE_UP_SECONDS, [] { return true; });
}

} // namespace

int main(int argc, char **argv)
{
    int presses = 200;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--presses") && i + 1 < argc) {
            presses = atoi(argv[++i]);
        } else {
            fprintf(stderr, "usage: x_key_floor [--presses N]\n");
            return 2;
        }
    }
    alarm(static_cast<unsigned>(presses / 10) + 60);
    XInitThreads();
    receiver = XOpenDisplay(nullptr);
    Display *sender = XOpenDisplay(nullptr);
    int event_base, error_base, major, minor;
    if (!receiver || !sender ||
        !XTestQueryExtension(sender, &event_base, &error_base, &major, &minor)) {
        fprintf(stderr, "x_key_floor: no X display with the test extension\n");
        return 1;
    }
    const Window window =
        XCreateSimpleWindow(receiver, DefaultRootWindow(receiver), 0, 0, 64, 64, 0, 0, 0);
    XSelectInput(receiver, window, KeyPressMask | KeyReleaseMask);
    XStoreName(receiver, window, "x key floor");
    XMapWindow(receiver, window);
    XSync(receiver, False);
    sleep_seconds(0.3); // the window maps
    KeySeries::focus(sender, window);
    while (XPending(receiver)) {
        XEvent event;
        XNextEvent(receiver, &event);
    }
    pthread_t thread;
    if (pthread_create(&thread, nullptr, receive, nullptr) != 0)
        return 1;
    const KeyCode a_key = XKeysymToKeycode(sender, XK_a);
    KeySeries series;
    for (int i = 0; i < presses; ++i) {
        KeySeries::pause();
        const double start = now_seconds();
        XTestFakeKeyEvent(sender, a_key, True, CurrentTime);
        XFlush(sender);
        series.note(watch(went_down, start));
        KeySeries::pause();
        const double release = now_seconds();
        XTestFakeKeyEvent(sender, a_key, False, CurrentTime);
        XFlush(sender);
        watch(went_up, release);
    }
    stopping = true;
    pthread_join(thread, nullptr);
    XCloseDisplay(sender);
    XCloseDisplay(receiver);
    printf("{\"background\": \"bare xlib\", ");
    series.print_fields(presses);
    printf("}\n");
    return 0;
}
