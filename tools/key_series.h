// What the key latency tools share: the keyboard focus, the random pauses
// between presses, and the figures of a series of timed presses.
#pragma once
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "tools/measure.h"

// Naps (in steps of 0.2 ms, so that the watcher does not spin and slow the
// thread it watches) until stamp holds a time at or after start and seen()
// agrees; returns the seconds from start to the stamp, or a negative value
// after give_up seconds.
template <class Seen>
double nap_until_stamped(const std::atomic<double> &stamp, double start, double give_up, Seen seen)
{
    for (;;) {
        const double at = stamp.load();
        if (at >= start && seen())
            return at - start;
        if (now_seconds() - start > give_up)
            return -1.0;
        sleep_seconds(0.0002);
    }
}

class KeySeries {
public:
    // Gives window the keyboard focus through display, lets it settle and
    // seeds the pauses.
    static void focus(Display *display, Window window)
    {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
        sleep_seconds(0.2);
        srand(static_cast<unsigned>(time(nullptr)));
    }

    // A pause before a press or a release, at random over 0..20 ms, so that
    // the presses land at every point of any 10 ms schedule.
    static void pause() { sleep_seconds((rand() % 20000) * 1e-6); }

    // One press: the seconds it took, or a negative value for one lost.
    void note(double taken)
    {
        if (taken < 0)
            ++lost_;
        else
            delays_.push_back(taken);
    }

    // Writes the series' fields of a JSON object: presses, seen, lost and
    // median, 99th percentile and worst in milliseconds.
    void print_fields(int presses)
    {
        std::sort(delays_.begin(), delays_.end());
        printf("\"presses\": %d, \"seen\": %zu, \"lost\": %d, \"median_ms\": %.3f, "
               "\"p99_ms\": %.3f, \"max_ms\": %.3f",
               presses, delays_.size(), lost_, 1000 * percentile(0.5), 1000 * percentile(0.99),
               1000 * (delays_.empty() ? 0.0 : delays_.back()));
    }

private:
    double percentile(double p) const
    {
        if (delays_.empty())
            return 0.0;
        const size_t index = static_cast<size_t>(p * (delays_.size() - 1) + 0.5);
        return delays_[std::min(index, delays_.size() - 1)];
    }

    std::vector<double> delays_;
    int lost_ = 0;
};
