/*
 * Starts Allegro once per process and keeps one memory bitmap that later calls of headless_screen
 * share. A reset of the program state leaves both in place, so screen still points at that bitmap.
 */
#include "tests/support/headless.h"

#include "frontend/action.h"
#include "game/play_options.h"
#include "session/session.h"
#include "game/settings.h"
#include "persist/settings.h"
#include "shell/random.h"
#include "shell/shell.h"
#include "vexa/vexa.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

static bool started = false;
static BITMAP *memory_screen = nullptr;

BITMAP *headless_screen(int w, int h)
{
    if (!started) {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        started = true;
    }
    // Must come before create_bitmap, which takes its depth from this setting.
    set_color_depth(16);
    // A bitmap of the same size is only cleared, so earlier pointers to it stay valid; another
    // size destroys it and they dangle.
    if (memory_screen && (memory_screen->w != w || memory_screen->h != h)) {
        destroy_bitmap(memory_screen);
        memory_screen = nullptr;
    }
    if (!memory_screen)
        memory_screen = create_bitmap(w, h);
    clear_to_color(memory_screen, 0);
    screen = memory_screen;
    return memory_screen;
}

void release_all_keys()
{
    // key[] is declared volatile char[KEY_MAX]; tests own it headless.
    for (int i = 0; i < KEY_MAX; ++i)
        key[i] = 0;
}

void reset_program_state()
{
    reset_game_settings();
    reset_play_options();
    reset_random();
    reset_round_state();
    reset_close_request();
    reset_pending_action();
    vx_reset_hooks();
    reset_settings_file();
    release_all_keys();
    num_joysticks = 0;
    std::memset(joy, 0, sizeof(JOYSTICK_INFO) * MAX_JOYSTICKS);
}
