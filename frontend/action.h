// Action codes: how the buttons of the menu and the editor report a click
// to the loop that showed their dialog, which acts with the dialog closed.
#pragma once
#include <allegro.h>

// -1 none pending; otherwise the code of the last button clicked.
extern int pending_action;

constexpr int ACTION_NONE = -1;

// Families of codes share pending_action, one per dialog loop: each loop
// reads only its own family, so a number that stands in several (0, 1, 2)
// is never read by the wrong loop.

// The codes of the main menu's buttons (the row's d2); 0 is set by the
// menu itself once Quit is confirmed.
enum MenuAction {
    ACTION_QUIT_CONFIRMED = 0,
    ACTION_PLAY = 1,
    ACTION_ADD = 2,
    ACTION_EDIT = 3,
    ACTION_DELETE = 4,
    ACTION_QUIT_ASKED = 5,
    ACTION_ACTIVATE = 6,
    ACTION_OPTIONS = 7, // the key o, which has no button: the Options dialog
    ACTION_NETWORK = 8, // the key n, which has no button: play across machines
    ACTION_REPLAYS = 9  // the key w, which has no button: the Replays dialog
};

// The codes of the player editor's buttons (and the Options dialog's OK
// and Cancel).
enum EditorAction { ACTION_CANCEL = 0, ACTION_OK = 1, ACTION_SET_CONTROLS = 2 };

// The codes of the Replays dialog's buttons and keys.
enum ReplaysAction { ACTION_LEAVE_REPLAYS = 0, ACTION_WATCH = 1, ACTION_REMOVE = 2 };

// No action pending (for tests).
void reset_pending_action();

// Button callback: plays CUE_CLICK, stores code in pending_action, returns
// D_O_K so the dialog stays open until the watcher closes it.
int button_action(void *data, int code);

// The watcher row's d1: whether a press of the window's close button is its
// own to turn into ACTION_QUIT_ASKED, or is left for an outer dialog.
constexpr int WATCH_CLOSE_WAITS = 0;
constexpr int WATCH_CLOSE_ASKS_QUIT = 1;

// Invisible row: on MSG_IDLE returns D_CLOSE once an action is pending,
// D_O_K otherwise; every other message gives D_O_K. With d1 =
// WATCH_CLOSE_ASKS_QUIT a press of the window's close button
// (take_close_request) first becomes ACTION_QUIT_ASKED; with
// WATCH_CLOSE_WAITS the press is left standing for a watcher that counts it.
int action_watch_proc(int msg, DIALOG *d, int c);
