// The thread that runs Allegro's background work on Unix: the X11 input
// handler and, where a sound card is present, the sound drivers' mixing.
// Allegro's own thread wakes every millisecond and runs that work every
// tenth time; this one sleeps on the X connection instead, runs the work as
// soon as input arrives there, and at the latest every 10 ms. Waits that
// only watch for input (the dialogs, the prompts) can sleep until it has
// handled some.
#pragma once

struct bg_manager;

// The period within which every registered callback runs, in milliseconds.
constexpr int BACKGROUND_PERIOD_MS = 10;

// Makes Allegro's X11 system driver use this module's thread. Call before
// install_allegro: the driver picks its manager while it starts. Without
// the call Allegro keeps its own, and everything still works, only dearer.
void install_background_manager();

// The manager itself, behind Allegro's interface: init starts the thread
// (0 on success, -1 when it cannot start), exit stops and joins it,
// register_func adds a callback (-1 when all 16 places are taken),
// unregister_func removes one (-1 when it was not registered; safe from a
// callback), disable_interrupts / enable_interrupts nest and hold the
// callbacks off meanwhile. Tests drive it directly.
bg_manager *background_manager();

// Test seam: the function that names the descriptor whose readability
// counts as input (-1 for none yet). Null puts back the default, the X
// connection of Allegro's display once it is open. Set before init.
void background_watch(int (*descriptor)());

// Sleeps until the background thread has run the callbacks for input that
// arrived after this call, or limit_ms milliseconds have passed. Returns
// true when input ended the wait. Input that lands just as a scheduled pass
// reads it is handled without ending the wait, so the limit also bounds how
// late a waiter may see it. While the thread is not running there is
// nothing to wake on: it rests the whole limit and returns false.
bool background_wait_input(int limit_ms);

// The longest background_idle sleeps: it covers what changes without
// input, such as Allegro's double-click timer, stepped every 20 ms.
constexpr int BACKGROUND_IDLE_LIMIT_MS = 20;

// background_wait_input(BACKGROUND_IDLE_LIMIT_MS) without its result: the
// rest of a loop that waits for keys or the mouse (a dialog's idle pass).
void background_idle();

// Passes the thread has made over its callbacks since init: in total, and
// those that input started ahead of the 10 ms schedule.
unsigned long background_passes();
unsigned long background_input_passes();
