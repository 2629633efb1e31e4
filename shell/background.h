// The thread that runs Allegro's background work on Unix: the X11 input
// handler and, where a sound card is present, the sound drivers' mixing.
// Allegro's own thread wakes every millisecond and runs that work every
// tenth time; this one sleeps until there is work:
// - input on the X connection runs the input handler at once, and again
//   while the X library still holds events it has read; after each such pass
//   it rings WAIT_INPUT (shell/wait.h), so a waiting main thread finds key[],
//   the mouse and the close button up to date;
// - while Allegro's software cursor is shown, which Allegro's timer thread
//   draws after the mouse moved and never sends, the thread sends the
//   drawing (flush_display) once, 15 ms after the last input pass;
// - every other callback (sound mixing) runs every BACKGROUND_PERIOD_MS.
// With no such callback registered the thread makes no timed passes at all.
//
// The input handler is the first callback registered after init: Allegro's
// X11 system driver registers its handler right after starting the manager
// and opening the display, before any sound driver starts. Passes that input
// started do not run the timed callbacks, and a timed pass runs the input
// handler only while it needs time: Allegro's handler leaves its warped mouse
// mode (on as the mouse driver starts, and after each get_mouse_mickeys)
// after a count of its passes, and drops motion meanwhile. So it runs every
// millisecond while the mode is on (a few milliseconds after the mouse
// starts), and never otherwise.
#pragma once

struct bg_manager;

// The period of the timed callbacks, in milliseconds.
constexpr int BACKGROUND_PERIOD_MS = 10;

// Makes Allegro's X11 system driver use this module's thread, and every
// wait (shell/wait.h) send the drawing to the X server before it sleeps
// (flush_display). Call before install_allegro: the driver picks its manager
// while it starts. Without the call Allegro keeps its own, and everything
// still works, only dearer.
void install_background_manager();

// The manager itself, behind Allegro's interface: init starts the thread
// (0 on success, -1 when it cannot start), exit stops and joins it,
// register_func adds a callback (-1 when all 16 places are taken; the first
// one after init is the input handler), unregister_func removes one (-1
// when it was not registered; safe from a callback), disable_interrupts /
// enable_interrupts nest and hold the callbacks off meanwhile. Tests drive
// it directly.
bg_manager *background_manager();

// Test seam: the function that names the descriptor whose readability
// counts as input (-1 for none yet), the one that tells, after an input
// pass, whether input is still queued behind it, and the one that tells
// whether the input handler needs timed passes (null: never, for both). Null
// for descriptor puts back the defaults: the X connection of Allegro's
// display once it is open, the X library's event queue, and Allegro's warped
// mouse mode. Set before init.
void background_watch(int (*descriptor)(), bool (*queued)(), bool (*needs_time)());

// Sends what has been drawn on the screen to the X server (XFlush under
// Allegro's X lock). A flush may read events from the connection into the X
// library's queue, after which the connection no longer shows them as
// readable: then the background thread is woken to handle them. It is woken
// too when the input handler has come to need time (the warped mouse mode,
// which the main thread starts). Does nothing while no display is open.
void flush_display();

// Passes the thread has made since init: over the input handler (those that
// input or queued input started) and over the timed callbacks.
unsigned long background_input_passes();
unsigned long background_timed_passes();
