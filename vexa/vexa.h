// Vexa: the game's dialog toolkit. Custom-drawn dialog procedures over
// Allegro's dialog manager with a bevelled grey look, the frame primitive
// they share, a modal runner that restores what lay beneath a dialog, and a
// small alert box.
#pragma once
#include <allegro.h>

#include <string>

// Colour scheme entries, each 0x00BBGGRR.
struct ColourScheme {
    int light, highlight, face, shadow, dark, text, text_disabled, select_bg, select_text, field;
};
extern const ColourScheme vx_scheme;

// Frame style bits for vx_frame.
enum FrameStyle {
    FS_SUNKEN = 0x01,
    FS_RAISED = 0x02,
    FS_FILL_FACE = 0x04,
    FS_INNER_DARK = 0x08,
    FS_FILL_DITHER = 0x10,
    FS_FILL_FIELD = 0x20,
    FS_FILL_TITLE = 0x80
};

// Window drag modes (the window row's d1).
enum DragMode { DRAG_LIVE = 0, DRAG_BUFFERED = 1, DRAG_SNAPSHOT = 2 };

// The background saved beneath a running dialog, parked in row 0's dp3:
// only the part of the dialog's box that lies on the screen, whose top-left
// pixel is (x, y) of the screen. under is null when no pixel of the box is
// on the screen or its memory could not be had.
struct SaveUnder {
    BITMAP *under;
    int x;
    int y;
    int grab_x;
    int grab_y;
};

// The three 12 x 12 radio glyphs made by vx_init (null before it).
extern BITMAP *vx_radio_unselected;
extern BITMAP *vx_radio_selected;
extern BITMAP *vx_radio_disabled;

// Returns the screen colour (makecol in the current depth) of a scheme value.
int vx_colour(int value);
// Draws an edge and/or fill over the box x..x+w, y..y+h (both inclusive) on
// bmp. Nothing for w < 1 or h < 1. Neither hides the mouse nor acquires bmp.
// The checker fill leaves the drawing mode solid.
void vx_frame(BITMAP *bmp, int x, int y, int w, int h, int style);
// Dotted rectangle on screen: every other pixel of each side, from the corner.
void vx_dotted_rect(int x1, int y1, int x2, int y2, int colour);
// Paints width x height art codes into bmp from its top-left pixel, row by
// row (codes: 0 transparent, 1 highlight, 2 field, 3 light, 4 shadow, 5 and
// 6 dark, 7 face, others transparent).
void vx_art_to_bitmap(const unsigned char *art, BITMAP *bmp, int width, int height);
// The 12 x 12 art grid of glyph 0 (unselected), 1 (selected) or 2
// (disabled); null for any other number.
const unsigned char *vx_radio_art(int which);
// Builds the radio glyphs (again after a second call); goes through
// vx_out_of_memory if one cannot be created.
void vx_init();

// What the toolkit does when it cannot get the memory it must have: the
// program sets the hook at start-up; it is given a detail text (or null) and
// is expected not to return. Without a hook the toolkit shows the detail
// through allegro_message and exits with code 1.
extern void (*vx_out_of_memory_hook)(const char *detail);
// The toolkit's own hook: text mode, the detail through allegro_message,
// exit code 1.
void vx_exit_out_of_memory(const char *detail);
// Does nothing for a non-null pointer; for null calls vx_out_of_memory_hook.
void vx_need(const void *pointer, const char *detail = nullptr);

// Dialog procedures, in Allegro's form.
int vx_text_proc(int msg, DIALOG *d, int c);
int vx_ctext_proc(int msg, DIALOG *d, int c);
int vx_button_proc(int msg, DIALOG *d, int c);
int vx_action_button_proc(int msg, DIALOG *d, int c);
int vx_check_proc(int msg, DIALOG *d, int c);
int vx_edit_proc(int msg, DIALOG *d, int c);
int vx_slider_proc(int msg, DIALOG *d, int c);
int vx_list_proc(int msg, DIALOG *d, int c);
int vx_window_proc(int msg, DIALOG *d, int c);

// True when (mx, my) lies where a press starts dragging window row d: the
// title bar and the one row below it.
bool vx_in_drag_area(const DIALOG *d, int mx, int my);

// Draws the whole list box of row d on screen.
void vx_list_draw(DIALOG *d);
// Draws the list box edge, the scroll bar when count > vis, and the outline.
void vx_scrollbar(DIALOG *d, int count, int first, int vis);

// Runs the dialog modally over a saved background, as do_dialog does, and
// returns the same: the row that closed it, or -1. Between two passes of
// the dialog manager it rests through vx_idle, unless the last pass left
// work that needs no input (a key in the buffer, a redraw asked for). A
// click never waits for a double click (no row uses them), and Allegro's
// double-click timer is stopped while the dialog runs.
int vx_run_dialog(DIALOG *dialog, int focus);
// True while the first joystick's first stick is pushed or one of its first
// two buttons is down (reads joy[0], after poll_joystick when a joystick is
// installed): what Allegro's dialog manager takes for joystick input. A
// dialog opened meanwhile keeps Allegro's wait for its release; otherwise
// vx_run_dialog skips that wait, which costs Allegro's first pass two
// 20 ms rests.
bool vx_joystick_held();
// The two halves of vx_run_dialog; both return 0. Whatever the size and
// place of row d's box (x..x+w, y..y+h), they read and write only pixels of
// the screen.
int vx_save_under(DIALOG *d);
int vx_restore_under(DIALOG *d);

// Lets the processor rest while a dialog waits for the user: called by
// vx_run_dialog between passes, by the window drag while the mouse stands
// still, and by loops that wait for a key or a button. The program sets a
// hook that sleeps until new input; tests may replace it (or set it null
// for no rest); the default sleeps 5 ms, half of Allegro's 10 ms input
// period, so no press is missed.
extern void (*vx_idle_hook)();
// Puts vx_idle_hook and vx_out_of_memory_hook back to the toolkit's own,
// and vx_stop_hook to null (for tests).
void vx_reset_hooks();
// Calls vx_idle_hook when it is set.
void vx_idle();

// The key code of Escape as the dialogs see it, for a button's key.
constexpr int VX_KEY_ESC = 27;

// A fixed text in a dialog row's dp: the toolkit only ever reads it.
constexpr void *vx_text(const char *text)
{
    return const_cast<char *>(text);
}

// Asks whether the program wants every dialog gone: when set and returning
// true, a running dialog closes on its window row's next idle pass with
// none of its buttons (do_dialog returns 0, so an alert answers 3 and
// vx_alert 2), and an alert stops waiting for the mouse buttons. Null (never
// asked) unless the program sets it.
extern bool (*vx_stop_hook)();
// True when vx_stop_hook is set and returns true.
bool vx_stop_requested();

// The longest beginning of text, whole characters only, that prints at
// most max_width wide in the font in use.
std::string vx_fitting_start(const char *text, int max_width);
// text when it prints at most max_width wide, else its longest beginning
// that leaves room for "..." after it, and the "...": a name cut to its
// column still shows that it goes on (a column narrower than the dots
// gets the plain beginning).
std::string vx_fit_text(const char *text, int max_width);

// Asks a question with up to three buttons, centred on the screen, the
// first shown button focused; returns 1, 2 or 3 for the slot that closed
// it, 3 for any other way of closing (Escape without a button keyed VX_KEY_ESC).
int vx_alert3(const char *title, const char *line1, const char *line2, const char *button1,
              const char *button2, const char *button3, int key1, int key2, int key3);
// The alert's table: window, two centred lines, three button slots (rows 3
// to 5) and the end row. Rewritten by every alert.
extern DIALOG vx_alert_dialog[];
// Fills the alert table for these texts and buttons around row 0's current
// position, without centring it; null texts and captions are left out. The
// box is never wider than the screen: a text too wide for it is shown cut
// at the last whole character that fits (the caller's text is not changed).
// Returns the row of the first button shown (3 when button1 is given), the
// one to focus, or -1 when no button is shown.
int vx_alert_layout(const char *title, const char *line1, const char *line2, const char *button1,
                    const char *button2, const char *button3, int key1, int key2, int key3);
// Two-button form: 1 for the first button, 2 for anything else.
int vx_alert(const char *title, const char *line1, const char *line2, const char *button1,
             const char *button2, int key1, int key2);
