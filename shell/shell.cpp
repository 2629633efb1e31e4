#include "shell/shell.h"

#include <allegro.h>
// Allegro's X state, with its X headers and the video mode extension's,
// and the lock that guards the X connection; in this order.
#include <xalleg.h>

#include <allegro/platform/aintunix.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

std::atomic<bool> close_requested(false);

// Window sides travel as 16-bit values to the X server, which rejects a
// side below one pixel or beyond 32767 by ending the program instead of
// failing the mode change; such a size is refused here first.
static constexpr int PLAY_SIDE_MAX = 32767;

static bool play_size_usable(int w, int h)
{
    if (w >= 1 && h >= 1 && w <= PLAY_SIDE_MAX && h <= PLAY_SIDE_MAX)
        return true;
    uszprintf(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Unsupported screen size %d x %d"),
              w, h);
    return false;
}

int free_descriptors(int most)
{
    std::vector<int> opened;
    for (int fd; static_cast<int>(opened.size()) < most &&
                 (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        opened.push_back(fd);
    for (int fd : opened)
        close(fd);
    return static_cast<int>(opened.size());
}

// Descriptors the X connection needs at the least (its socket, and
// Allegro's pipes beside it).
constexpr int X_DESCRIPTORS_NEEDED = 4;

// Why no system driver came up. Allegro leaves its error text empty when
// X cannot be reached, so the reason is told from the environment then;
// a process out of descriptors cannot reach any display.
static void no_display_reason(char *reason, size_t size)
{
    const char *display = std::getenv("DISPLAY");
    if (free_descriptors(X_DESCRIPTORS_NEEDED) < X_DESCRIPTORS_NEEDED)
        std::snprintf(reason, size, "Too many open files");
    else if (allegro_error[0])
        std::snprintf(reason, size, "%s", allegro_error);
    else if (!display || !*display)
        std::snprintf(reason, size, "DISPLAY is not set");
    else
        std::snprintf(reason, size, "no X server answers at \"%s\"", display);
}

bool start_allegro_system()
{
    // Without a system driver the first mode change would crash.
    if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0 && system_driver &&
        system_driver->id != SYSTEM_NONE)
        return false;
    char reason[ALLEGRO_ERROR_SIZE + 64];
    no_display_reason(reason, sizeof reason);
    // Without a system driver allegro_message would only print the same
    // line again, on standard output.
    std::fprintf(stderr, "Cannot open the display: %s\n", reason);
    return true;
}

// True when the X display shows w x h as a video mode of that size: the
// mode line of the video mode extension, or without that extension the
// screen's own size.
static bool display_mode_is(int w, int h)
{
    Display *display = _xwin.display;
    if (!display)
        return true;
    XLOCK();
    int event_base = 0, error_base = 0, dot_clock = 0;
    XF86VidModeModeLine line{};
    bool same;
    if (XF86VidModeQueryExtension(display, &event_base, &error_base) &&
        XF86VidModeGetModeLine(display, _xwin.screen, &dot_clock, &line)) {
        if (line.privsize)
            XFree(line.c_private);
        same = line.hdisplay == w && line.vdisplay == h;
    } else {
        same =
            DisplayWidth(display, _xwin.screen) == w && DisplayHeight(display, _xwin.screen) == h;
    }
    XUNLOCK();
    return same;
}

// Allegro's fullscreen driver on a display that cannot switch modes shows
// the picture in the middle of a screen that keeps its size; said once a
// run, at the first mode it sets so.
static void tell_fullscreen_without_mode_switch(int w, int h)
{
    static bool told = false;
    if (told || !gfx_driver || gfx_driver->id != GFX_XWINDOWS_FULLSCREEN || display_mode_is(w, h))
        return;
    told = true;
    std::fprintf(stderr,
                 "coilrunner: the display cannot switch to %d x %d for fullscreen, so the game "
                 "shows in the middle of the screen; --windowed plays in a window\n",
                 w, h);
}

int first_mode_depth(int desktop_depth)
{
    return desktop_depth == 15 ? 15 : 16;
}

bool try_graphics_mode(GraphicsMode mode, int play_width, int play_height)
{
    if (mode != MENU_MODE && mode != PLAY_MODE)
        return true;
    if (mode == PLAY_MODE && !play_size_usable(play_width, play_height))
        return true;
    const int width = mode == MENU_MODE ? MENU_WIDTH : play_width;
    const int height = mode == MENU_MODE ? MENU_HEIGHT : play_height;
    const int first = first_mode_depth(desktop_color_depth());
    for (int depth : {first, first == 16 ? 15 : 16}) {
        set_color_depth(depth);
        if (set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) == 0) {
            tell_fullscreen_without_mode_switch(width, height);
            return false;
        }
    }
    return true;
}

bool select_graphics_mode(GraphicsMode mode, int play_width, int play_height)
{
    if (mode != MENU_MODE && mode != PLAY_MODE)
        return true;
    if (!try_graphics_mode(mode, play_width, play_height))
        return false;
    // Kept aside: switching to text mode may overwrite allegro_error.
    char reason[ALLEGRO_ERROR_SIZE];
    std::snprintf(reason, sizeof reason, "%s", allegro_error);
    // A failed play mode goes back to text mode before the message; a failed
    // menu mode shows it as things stand.
    if (mode == PLAY_MODE)
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    std::fprintf(stderr, "Graphics error: %s\n", reason);
    allegro_message("Graphics error: %s", reason);
    return true;
}

void fatal_if_null(const void *pointer, const char *message)
{
    if (pointer)
        return;
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    if (message)
        allegro_message("The program that you are running has run out of "
                        "memory, and cannot continue. %s ",
                        message);
    else
        allegro_message("The program that you are running has run out of "
                        "memory, and cannot continue.");
    exit(1);
}

static void on_close_button()
{
    close_requested = true;
}

void reset_close_request()
{
    close_requested = false;
}

bool take_close_request()
{
    return close_requested.exchange(false);
}

static std::string window_title;

void set_up_window()
{
    show_window_title(WINDOW_TITLE);
    set_close_button_callback(on_close_button);
}

void show_window_title(const char *title)
{
    window_title = title;
    set_window_title(title);
}

const char *shown_window_title()
{
    return window_title.c_str();
}
