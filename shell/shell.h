// Services of the program's window: choosing a graphics mode, the
// out-of-memory guard, and the window's close button.
#pragma once
#include <atomic>

enum GraphicsMode { MENU_MODE = 0, PLAY_MODE = 1 };

// The size of the menu's screen.
constexpr int MENU_WIDTH = 640;
constexpr int MENU_HEIGHT = 480;

// The descriptors this process may still open, counted up to most (each
// opened on /dev/null and closed again at once).
int free_descriptors(int most);
// Descriptors a run needs free as it starts: the X connection, Allegro's
// threads and sound, the network's sockets, and the files it reads and
// writes. With fewer, the run says "Too many open files", not what the
// first call to fail would make of it.
constexpr int RUN_DESCRIPTORS_NEEDED = 16;

// Starts Allegro with its automatic system driver. Returns false when a
// system driver came up; true when none did (no X display to run on: the
// DISPLAY variable unset, or naming a server that does not answer, or no
// descriptor left to reach it with: "Too many open files"), after
// "Cannot open the display: <reason>" has been written to standard error
// (once: without a display there is nothing else to show it on). Reads the
// environment's DISPLAY.
bool start_allegro_system();

// Sets the mode (MENU_WIDTH x MENU_HEIGHT for MENU_MODE, play_width x
// play_height for PLAY_MODE; the play size is ignored for the menu), at 16
// then 15 bits per pixel, or 15 then 16 on a desktop of 15 bits
// (first_mode_depth). Returns false on success; true when the mode cannot
// be set, after "Graphics error: %s" has been shown (through
// allegro_message and on standard error). Any other mode value
// returns true with no message and no change.
bool select_graphics_mode(GraphicsMode mode, int play_width, int play_height);

// The colour depth a mode is tried at first on a desktop of desktop_depth
// bits (Allegro's desktop_color_depth(), 0 when it cannot tell): 15 on a
// 15-bit desktop, else 16. Allegro's X driver sets a 16-bit mode on a
// 15-bit X server too, but copies its 5-6-5 pixels into the 5-5-5 window
// unconverted (grey shows as dark blue), so there 15 bits come first; the
// rounds do not depend on the depth (they play on their own arena).
int first_mode_depth(int desktop_depth);

// As select_graphics_mode but silent: returns true on failure and leaves the
// reason in allegro_error for the caller to show. A play side below 1 or
// above 32767 is refused before any mode change. The first mode of a run
// that Allegro's X fullscreen driver sets without switching the display to
// its size (no video mode extension, or no such mode) is told on standard
// error once, with the hint --windowed.
bool try_graphics_mode(GraphicsMode mode, int play_width, int play_height);

// Does nothing for a non-null pointer. For null: text mode, the out-of-memory
// message (with the detail text when given), then exit(1). Never returns then.
void fatal_if_null(const void *pointer, const char *message = nullptr);

// Set by the window manager's close button (from Allegro's own thread).
// The menu turns it into the Quit question, play treats it like ESC.
extern std::atomic<bool> close_requested;

// Clears a pending close request (for tests).
void reset_close_request();

// Returns true once for each press of the close button, clearing the request.
bool take_close_request();

// Installs the close button callback and the window title WINDOW_TITLE.
// Call after every successful change of graphics mode.
void set_up_window();

constexpr const char *WINDOW_TITLE = "Coilrunner";
// Sets the window's title (where there is a window) and keeps it for
// shown_window_title.
void show_window_title(const char *title);
// The title last given by show_window_title or set_up_window; "" before.
const char *shown_window_title();
