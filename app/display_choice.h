// Puts the command line's choice of graphics driver into Allegro's
// configuration for this run only.
#pragma once
#include "app/command_line.h"

// DISPLAY_WINDOWED and DISPLAY_FULLSCREEN set [graphics] gfx_card to the X11
// windowed or fullscreen driver through Allegro's override configuration,
// which wins over allegro.cfg and ~/.allegrorc and is never written to a
// file; GFX_AUTODETECT then picks that driver. DISPLAY_CONFIGURED changes
// nothing. Call after install_allegro and before the first set_gfx_mode.
void apply_display_choice(DisplayChoice choice);
