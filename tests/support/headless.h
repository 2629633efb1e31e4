// Headless Allegro for unit tests: the library started with no system
// driver, 16-bit colour, and screen pointed at a memory bitmap.
#pragma once
#include <allegro.h>

// Starts Allegro once per process (idempotent) and makes screen a cleared
// memory bitmap of w x h at 16 bits. Returns the bitmap (owned by the
// support code; a later call with another size replaces it).
BITMAP *headless_screen(int w, int h);

// Clears every entry of key[].
void release_all_keys();

// Every global of the program back to its start: game_settings,
// play_options, the random source, the round's tick count, mortar countdown
// and clock, the close request, the pending action, the toolkit's hooks,
// the save error, every key released and no joystick.
void reset_program_state();
