// Measures from outside how soon a worm's turn reaches the screen: the time
// from an arrow key's event, sent to the X server through the X test
// extension, until the first pixel of the turn is in the game's window.
//
// Run the game with two players in its round: the one watched, green and
// steered with the arrow keys, and a computer worm of another colour (its
// trail is told apart by colour). A worm running straight changes only the
// pixels on its line of motion, so the first pixel of the watched colour
// that appears beside that line marks the turn, and tells the place of the
// turn and the new heading for the next press. The tool reads a strip three
// pixels wide along the line ahead of the worm with XGetImage until such a
// pixel appears.
//
// The presses make a staircase, turns alternating left and right, with
// pauses drawn at random over 0..20 ms before the press and before the
// release, so that the presses land at every point of a step. The staircase
// bounces off walls and trails: a turn towards less than a short run of
// free pixels is made to the other side. When the worm is lost (it crashed,
// or the round ended) ENTER starts the next round, and the worm is found
// again from three pictures of the window.
//
// Prints one JSON object: the timed presses' figures, the presses dropped
// because the worm was gone and the ENTER presses that started rounds.
//
// usage: turn_to_screen --name WINDOW_NAME --speed MS [--presses N]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/key_series.h"
#include "tools/x_window.h"

namespace {

// Headings as the game numbers them.
enum Heading { HEAD_LEFT = 0, HEAD_UP = 1, HEAD_RIGHT = 2, HEAD_DOWN = 3 };
const int DX[4] = {-1, 0, 1, 0};
const int DY[4] = {0, -1, 0, 1};
const KeySym ARROWS[4] = {XK_Left, XK_Up, XK_Right, XK_Down};

// A turn not seen in this time is not timed (shorter than the X server's
// key repeat delay).
const double GIVE_UP_SECONDS = 0.5;
// Between the pictures that find a worm again.
const double LOOK_APART_SECONDS = 0.04;
// A turn towards fewer free pixels than this goes the other way.
const int ROOM_NEEDED = 40;
// How far ahead the free run is looked at.
const int LOOK_AHEAD = 400;
// The time a press takes to turn the worm, at most: a pause and a slow
// answer; the worm runs on meanwhile.
const double PRESS_SPAN_MS = 40.0;
// Tries to find a worm before the run gives up.
const int FIND_TRIES = 40;

bool horizontal(int heading)
{
    return heading == HEAD_LEFT || heading == HEAD_RIGHT;
}

// A picture of a part of the window, its pixels sorted into the watched
// worm's colour (green), black and anything else.
class Picture {
public:
    Picture(Display *display, Window window, int x, int y, int w, int h)
        : x_(x), y_(y), image_(XGetImage(display, window, x, y, w, h, AllPlanes, ZPixmap))
    {}
    ~Picture()
    {
        if (image_)
            XDestroyImage(image_);
    }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;

    bool ok() const { return image_ != nullptr; }

    // (x, y) in the window's coordinates.
    bool inside(int x, int y) const
    {
        return image_ && x >= x_ && y >= y_ && x < x_ + image_->width && y < y_ + image_->height;
    }
    bool ours(int x, int y) const
    {
        int r, g, b;
        return rgb(x, y, &r, &g, &b) && g >= 128 && r < 96 && b < 96;
    }
    bool black(int x, int y) const
    {
        int r, g, b;
        return rgb(x, y, &r, &g, &b) && r < 24 && g < 24 && b < 24;
    }

private:
    // One channel of a pixel, scaled to 0..255.
    static int channel(unsigned long pixel, unsigned long mask)
    {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long top = mask >> shift;
        return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
    }
    bool rgb(int x, int y, int *r, int *g, int *b) const
    {
        if (!inside(x, y))
            return false;
        const unsigned long pixel = XGetPixel(image_, x - x_, y - y_);
        *r = channel(pixel, image_->red_mask);
        *g = channel(pixel, image_->green_mask);
        *b = channel(pixel, image_->blue_mask);
        return true;
    }

    int x_, y_;
    XImage *image_;
};

// The watched worm: a point of its line of motion (the place of its last
// turn, or where it was found) and its heading.
struct Worm {
    int x, y, heading;
};

struct Watch {
    Display *display;
    Window window;
    int width, height;
    double speed_ms;
};

Picture *whole(const Watch &w)
{
    return new Picture(w.display, w.window, 0, 0, w.width, w.height);
}

// Black pixels from (x, y), not counting it, heading dir; at most limit.
int free_run(const Picture &p, int x, int y, int dir, int limit)
{
    int run = 0;
    while (run < limit && p.black(x + DX[dir] * (run + 1), y + DY[dir] * (run + 1)))
        ++run;
    return run;
}

// The worm's head in p: the last pixel of its colour along its line.
void head_in(const Picture &p, const Worm &worm, int *x, int *y)
{
    *x = worm.x;
    *y = worm.y;
    while (p.ours(*x + DX[worm.heading], *y + DY[worm.heading])) {
        *x += DX[worm.heading];
        *y += DY[worm.heading];
    }
}

// Finds the worm from three pictures: what it drew between the first two
// and between the last two lies on one line, the later part ahead of the
// earlier. False when it drew nothing or not on one line (not running, or
// turning).
bool find_worm(const Watch &w, Worm *worm)
{
    Picture *shots[3];
    for (int i = 0; i < 3; ++i) {
        if (i)
            sleep_seconds(LOOK_APART_SECONDS);
        shots[i] = whole(w);
    }
    // Bounds of what each span drew.
    int lo_x[2] = {w.width, w.width}, hi_x[2] = {-1, -1};
    int lo_y[2] = {w.height, w.height}, hi_y[2] = {-1, -1};
    bool fine = shots[0]->ok() && shots[1]->ok() && shots[2]->ok();
    for (int y = 0; fine && y < w.height; ++y)
        for (int x = 0; x < w.width; ++x)
            for (int span = 0; span < 2; ++span)
                if (shots[span + 1]->ours(x, y) && !shots[span]->ours(x, y)) {
                    lo_x[span] = std::min(lo_x[span], x);
                    hi_x[span] = std::max(hi_x[span], x);
                    lo_y[span] = std::min(lo_y[span], y);
                    hi_y[span] = std::max(hi_y[span], y);
                }
    for (Picture *shot : shots)
        delete shot;
    if (!fine || hi_x[0] < 0 || hi_x[1] < 0)
        return false;
    const bool one_row = lo_y[0] == hi_y[0] && lo_y[1] == hi_y[1] && lo_y[0] == lo_y[1];
    const bool one_column = lo_x[0] == hi_x[0] && lo_x[1] == hi_x[1] && lo_x[0] == lo_x[1];
    if (one_row && lo_x[1] > hi_x[0])
        *worm = {hi_x[1], lo_y[0], HEAD_RIGHT};
    else if (one_row && hi_x[1] < lo_x[0])
        *worm = {lo_x[1], lo_y[0], HEAD_LEFT};
    else if (one_column && lo_y[1] > hi_y[0])
        *worm = {lo_x[0], hi_y[1], HEAD_DOWN};
    else if (one_column && hi_y[1] < lo_y[0])
        *worm = {lo_x[0], lo_y[1], HEAD_UP};
    else
        return false;
    return true;
}

void tap(const Watch &w, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(w.display, sym);
    XTestFakeKeyEvent(w.display, code, True, CurrentTime);
    XFlush(w.display);
    sleep_seconds(0.03);
    XTestFakeKeyEvent(w.display, code, False, CurrentTime);
    XFlush(w.display);
}

// Finds the worm, starting a round with ENTER whenever it is not found
// (ENTER does nothing while a round runs). False after FIND_TRIES.
bool find_or_start(const Watch &w, Worm *worm, int *enter_presses)
{
    for (int i = 0; i < FIND_TRIES; ++i) {
        if (find_worm(w, worm))
            return true;
        tap(w, XK_Return);
        ++*enter_presses;
        sleep_seconds(0.1);
    }
    return false;
}

// The strip along the worm's line ahead of its last known point, three
// pixels wide, clipped to the window.
struct Strip {
    int x, y, w, h;
};

Strip strip_ahead(const Watch &w, const Worm &worm)
{
    Strip s;
    if (horizontal(worm.heading)) {
        s.y = std::max(worm.y - 1, 0);
        s.h = std::min(worm.y + 1, w.height - 1) - s.y + 1;
        s.x = worm.heading == HEAD_RIGHT ? worm.x : 0;
        s.w = worm.heading == HEAD_RIGHT ? w.width - worm.x : worm.x + 1;
    } else {
        s.x = std::max(worm.x - 1, 0);
        s.w = std::min(worm.x + 1, w.width - 1) - s.x + 1;
        s.y = worm.heading == HEAD_DOWN ? worm.y : 0;
        s.h = worm.heading == HEAD_DOWN ? w.height - worm.y : worm.y + 1;
    }
    return s;
}

Picture *read_strip(const Watch &w, const Strip &s)
{
    return new Picture(w.display, w.window, s.x, s.y, s.w, s.h);
}

// A pixel of the worm's colour beside its line in now and not in before:
// the first pixel of a turn. Gives the worm after the turn.
bool turn_seen(const Worm &worm, const Strip &s, const Picture &before, const Picture &now,
               Worm *after)
{
    const bool flat = horizontal(worm.heading);
    const int length = flat ? s.w : s.h;
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 0; i < length; ++i) {
            const int x = flat ? s.x + i : worm.x + side;
            const int y = flat ? worm.y + side : s.y + i;
            if (now.ours(x, y) && !before.ours(x, y)) {
                const int heading =
                    flat ? (side < 0 ? HEAD_UP : HEAD_DOWN) : (side < 0 ? HEAD_LEFT : HEAD_RIGHT);
                *after = {flat ? x : worm.x, flat ? worm.y : y, heading};
                return true;
            }
        }
    }
    return false;
}

// The staircase's next turn: the other axis's heading of the diagonal,
// which flips when the worm would run out of room that way. The diagonal
// is kept as one horizontal and one vertical heading.
int next_turn(const Watch &w, const Worm &worm, int diagonal[2], bool *urgent)
{
    Picture *now = whole(w);
    int hx, hy;
    head_in(*now, worm, &hx, &hy);
    // Where the worm will be when the turn comes, at the latest.
    const int lead = static_cast<int>(PRESS_SPAN_MS / w.speed_ms) + 1;
    *urgent = free_run(*now, hx, hy, worm.heading, LOOK_AHEAD) <= lead;
    const int ax = hx + DX[worm.heading] * lead, ay = hy + DY[worm.heading] * lead;
    int &turn = diagonal[horizontal(worm.heading) ? 1 : 0];
    const int other = (turn + 2) & 3;
    const int room = free_run(*now, ax, ay, turn, LOOK_AHEAD);
    if (room < ROOM_NEEDED && free_run(*now, ax, ay, other, LOOK_AHEAD) > room)
        turn = other;
    delete now;
    return turn;
}

// One timed press: the seconds from the key event to the first pixel of
// the turn, or a negative value when none came. Moves worm on.
double timed_turn(const Watch &w, Worm *worm, int turn, bool urgent)
{
    if (!urgent)
        KeySeries::pause();
    const Strip s = strip_ahead(w, *worm);
    Picture *before = read_strip(w, s);
    const KeyCode code = XKeysymToKeycode(w.display, ARROWS[turn]);
    const double start = now_seconds();
    XTestFakeKeyEvent(w.display, code, True, CurrentTime);
    XFlush(w.display);
    double taken = -1.0;
    Worm after = *worm;
    while (now_seconds() - start < GIVE_UP_SECONDS) {
        Picture *now = read_strip(w, s);
        const bool seen = now->ok() && turn_seen(*worm, s, *before, *now, &after);
        delete now;
        if (seen) {
            taken = now_seconds() - start;
            break;
        }
    }
    delete before;
    *worm = after;
    KeySeries::pause();
    XTestFakeKeyEvent(w.display, code, False, CurrentTime);
    XFlush(w.display);
    sleep_seconds(0.005); // the release reaches the game before the next press
    return taken;
}

// True when the worm's head moves along its line.
bool still_running(const Watch &w, const Worm &worm)
{
    Picture *first = whole(w);
    int x0, y0, x1, y1;
    head_in(*first, worm, &x0, &y0);
    delete first;
    sleep_seconds(LOOK_APART_SECONDS);
    Picture *second = whole(w);
    head_in(*second, worm, &x1, &y1);
    delete second;
    return x0 != x1 || y0 != y1;
}

int usage()
{
    fprintf(stderr, "usage: turn_to_screen --name WINDOW_NAME --speed MS [--presses N]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const char *name = nullptr;
    int presses = 200;
    double speed_ms = 0;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--name") && i + 1 < argc)
            name = argv[++i];
        else if (!strcmp(argv[i], "--speed") && i + 1 < argc)
            speed_ms = atof(argv[++i]);
        else if (!strcmp(argv[i], "--presses") && i + 1 < argc)
            presses = atoi(argv[++i]);
        else
            return usage();
    }
    if (!name || presses < 1 || speed_ms <= 0)
        return usage();
    alarm(static_cast<unsigned>(presses / 5) + 120);

    Display *display = nullptr;
    const Window window = open_named_window("turn_to_screen", name, &display);
    XWindowAttributes attributes;
    if (window == None || !XGetWindowAttributes(display, window, &attributes))
        return 1;
    const Watch w = {display, window, attributes.width, attributes.height, speed_ms};
    KeySeries::focus(display, window);

    KeySeries series;
    int timed = 0, dropped = 0, enter_presses = 0;
    Worm worm;
    bool found = find_or_start(w, &worm, &enter_presses);
    // Up and right to begin with; each flips at a wall.
    int diagonal[2] = {HEAD_RIGHT, HEAD_UP};
    while (found && timed < presses) {
        bool urgent = false;
        const int turn = next_turn(w, worm, diagonal, &urgent);
        const Worm was = worm;
        const double taken = timed_turn(w, &worm, turn, urgent);
        if (taken >= 0) {
            series.note(taken);
            ++timed;
            continue;
        }
        // No turn: the worm crashed (or the round ended), or the press was
        // lost while it ran on.
        if (still_running(w, was)) {
            series.note(taken);
            ++timed;
        } else {
            ++dropped;
        }
        found = find_or_start(w, &worm, &enter_presses);
    }
    XCloseDisplay(display);

    printf("{\"window\": \"%s\", \"speed_ms\": %g, \"dropped\": %d, \"enter_presses\": %d, "
           "\"found\": %s, ",
           name, speed_ms, dropped, enter_presses, found ? "true" : "false");
    series.print_fields(timed);
    printf("}\n");
    return found ? 0 : 1;
}
