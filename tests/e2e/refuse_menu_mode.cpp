// Preloaded into the game by the end-to-end tests (LD_PRELOAD): once a mode
// other than the 640 x 480 menu mode has been set, every later request for
// the menu mode is refused, as a display may refuse it after play. All other
// calls go to Allegro's own set_gfx_mode.
#include <allegro.h>
#include <dlfcn.h>

#include <cstdio>

namespace {

using SetGfxMode = int (*)(int, int, int, int, int);

bool played = false;

SetGfxMode real_set_gfx_mode()
{
    static SetGfxMode real =
        reinterpret_cast<SetGfxMode>(dlsym(RTLD_NEXT, "set_gfx_mode"));
    return real;
}

} // namespace

extern "C" int set_gfx_mode(int card, int w, int h, int v_w, int v_h)
{
    if (card != GFX_TEXT && w == 640 && h == 480 && played) {
        std::snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "menu mode refused after play");
        return -1;
    }
    int result = real_set_gfx_mode()(card, w, h, v_w, v_h);
    if (result == 0 && card != GFX_TEXT && (w != 640 || h != 480))
        played = true;
    return result;
}
