// Pixel helpers shared by the toolkit's tests: scheme colours by letter,
// expected pictures drawn as character maps, and region checks.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/headless.h"
#include "vexa/vexa.h"

// The screen colour a map letter stands for:
// H highlight, L light, F face, S shadow, D dark (also text), T title
// (select_bg), W field (also select_text), G grey text, M magenta.
inline int letter_colour(char c)
{
    switch (c) {
    case 'H': return vx_colour(vx_scheme.highlight);
    case 'L': return vx_colour(vx_scheme.light);
    case 'F': return vx_colour(vx_scheme.face);
    case 'S': return vx_colour(vx_scheme.shadow);
    case 'D': return vx_colour(vx_scheme.dark);
    case 'T': return vx_colour(vx_scheme.select_bg);
    case 'W': return vx_colour(vx_scheme.field);
    case 'G': return vx_colour(vx_scheme.text_disabled);
    case 'M': return makecol(255, 0, 255);
    default: return 0;
    }
}

// Compares bmp from (x0, y0) with a map, one string a row; '.' is colour 0
// and '?' is not checked. Returns the first mismatch as text, "" if none.
inline std::string compare_map(BITMAP *bmp, int x0, int y0, const std::vector<std::string> &map)
{
    for (size_t r = 0; r < map.size(); ++r)
        for (size_t c = 0; c < map[r].size(); ++c) {
            char want = map[r][c];
            if (want == '?')
                continue;
            int x = x0 + static_cast<int>(c), y = y0 + static_cast<int>(r);
            if (getpixel(bmp, x, y) != letter_colour(want))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") is not '" + std::string(1, want) + "'";
        }
    return "";
}

// Number of pixels in x1..x2 by y1..y2 (inclusive) that are not colour.
inline int count_other(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (getpixel(bmp, x, y) != colour)
                ++n;
    return n;
}

// Number of pixels in the box that are colour.
inline int count_colour(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
    return (x2 - x1 + 1) * (y2 - y1 + 1) - count_other(bmp, x1, y1, x2, y2, colour);
}

// True when the two bitmaps hold the same pixels.
inline bool same_pixels(BITMAP *a, BITMAP *b)
{
    if (a->w != b->w || a->h != b->h)
        return false;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (getpixel(a, x, y) != getpixel(b, x, y))
                return false;
    return true;
}

// A copy of bmp, for comparing before and after.
inline BITMAP *snapshot(BITMAP *bmp)
{
    BITMAP *copy = create_bitmap(bmp->w, bmp->h);
    blit(bmp, copy, 0, 0, 0, 0, bmp->w, bmp->h);
    return copy;
}

// A scripted mouse: each gui_mouse_b call moves it on to the next state (the
// last one stays); the position hooks report the current state.
struct MouseState {
    int x, y, b;
};
inline std::vector<MouseState> mouse_script;
inline size_t mouse_step = 0;
inline int script_mouse_x() { return mouse_script[mouse_step].x; }
inline int script_mouse_y() { return mouse_script[mouse_step].y; }
inline int script_mouse_b()
{
    if (mouse_step + 1 < mouse_script.size())
        ++mouse_step;
    return mouse_script[mouse_step].b;
}
inline void play_mouse(const std::vector<MouseState> &states)
{
    mouse_script = states;
    mouse_step = 0;
}

// Puts test hooks in place of Allegro's GUI mouse hooks and the toolkit's
// idle hook, and puts the old ones back when it goes.
class HookSwap {
public:
    HookSwap()
        : x_(gui_mouse_x), y_(gui_mouse_y), b_(gui_mouse_b), idle_(vx_idle_hook) {}
    ~HookSwap()
    {
        gui_mouse_x = x_;
        gui_mouse_y = y_;
        gui_mouse_b = b_;
        vx_idle_hook = idle_;
    }
    void mouse(int (*x)(), int (*y)(), int (*b)())
    {
        gui_mouse_x = x;
        gui_mouse_y = y;
        gui_mouse_b = b;
    }
    void scripted_mouse() { mouse(script_mouse_x, script_mouse_y, script_mouse_b); }
    void idle(void (*hook)()) { vx_idle_hook = hook; }
    HookSwap(const HookSwap &) = delete;
    HookSwap &operator=(const HookSwap &) = delete;

private:
    int (*x_)();
    int (*y_)();
    int (*b_)();
    void (*idle_)();
};

// Allegro's dialog manager installs a timer for double clicks and reads
// keys only with a keyboard driver, which the system-less headless mode
// lacks. These two stand in: a timer that accepts interrupts and never
// ticks, a keyboard whose only keys are the simulated ones
// (simulate_keypress). use_still_drivers puts them in where none is.
inline int still_init() { return 0; }
inline void still_exit() {}
inline int still_install_int(void (*)(), long) { return 0; }
inline void still_remove_int(void (*)()) {}
inline void still_rest(unsigned int ms, void (*)()) { usleep(ms * 1000); }
inline TIMER_DRIVER still_timer = {
    AL_ID('S', 'T', 'I', 'L'), "still", "still", "still", still_init, still_exit,
    still_install_int, still_remove_int, nullptr, nullptr, nullptr, nullptr, still_rest,
};
inline void still_leds(int) {}
inline void still_keyboard_rate(int, int) {}
inline void still_wait() {}
inline KEYBOARD_DRIVER still_keyboard = {
    AL_ID('S', 'T', 'I', 'L'), "still", "still", "still", FALSE, still_init, still_exit,
    nullptr, still_leds, still_keyboard_rate, still_wait, still_wait, nullptr, nullptr,
};
inline void use_still_drivers()
{
    if (!timer_driver)
        timer_driver = &still_timer;
    if (!keyboard_driver)
        keyboard_driver = &still_keyboard;
}

// The screen size. Headless there is no graphics driver and SCREEN_W and
// SCREEN_H read 0, so centre_dialog would put every dialog around the
// top-left corner. A driver record that only tells the size (and is never
// asked to draw: the screen is a memory bitmap) centres them as in the game,
// for as long as the object lives.
inline GFX_DRIVER size_only_driver;

struct ScreenSize {
    explicit ScreenSize(int w, int h)
    {
        size_only_driver = GFX_DRIVER();
        size_only_driver.w = w;
        size_only_driver.h = h;
        size_only_driver.windowed = TRUE;
        gfx_driver = &size_only_driver;
    }
    ~ScreenSize() { gfx_driver = nullptr; }
    ScreenSize(const ScreenSize &) = delete;
    ScreenSize &operator=(const ScreenSize &) = delete;
};

// A DIALOG row with the fields the toolkit's procedures read.
inline DIALOG make_row(DIALOG_PROC proc, int x, int y, int w, int h, int flags = 0,
                       int d1 = 0, int d2 = 0, void *dp = nullptr)
{
    DIALOG d = {proc, x, y, w, h, 0, 0, 0, flags, d1, d2, dp, nullptr, nullptr};
    return d;
}
