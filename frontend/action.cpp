#include "frontend/action.h"

#include "shell/shell.h"
#include "shell/sound_bank.h"

int pending_action = ACTION_NONE;

void reset_pending_action()
{
    pending_action = ACTION_NONE;
}

int button_action(void *data, int code)
{
    (void)data;
    play_cue(CUE_CLICK);
    pending_action = code;
    return D_O_K;
}

int action_watch_proc(int msg, DIALOG *d, int c)
{
    (void)c;
    if (msg != MSG_IDLE)
        return D_O_K;
    // Only the menu's watcher (d1 = 1) takes a close-button press: one made
    // while the editor is up stays standing until the menu is back.
    if (d->d1 == WATCH_CLOSE_ASKS_QUIT && take_close_request())
        pending_action = ACTION_QUIT_ASKED;
    return pending_action != ACTION_NONE ? D_CLOSE : D_O_K;
}
