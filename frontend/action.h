// Action codes: how the buttons of the menu and the editor report a click
// to the loop that showed their dialog, which acts with the dialog closed.
#pragma once
#include <allegro.h>

// -1 none pending; otherwise the code of the last button clicked.
extern int pending_action;

constexpr int ACTION_NONE = -1;

// Button callback: plays CUE_CLICK, stores code in pending_action, returns
// D_O_K so the dialog stays open until the watcher closes it.
int button_action(void *data, int code);

// Invisible row: on MSG_IDLE returns D_CLOSE once an action is pending
// (a close-button press of the window counts as the Quit action, 5, when
// the row's d1 is 1); D_O_K otherwise.
int action_watch_proc(int msg, DIALOG *d, int c);
