// The window frame that heads every dialog, its drag by the title bar, and
// the modal runner that puts back what lay beneath a dialog.
#include "vexa/vexa.h"

#include <allegro/internal/aintern.h>

#include <algorithm>
#include <new>

// Allegro's dialog manager polls without pause; resting on each idle pass
// keeps a waiting dialog from taking a whole core. Allegro's input thread
// updates the mouse and keys every 10 ms, so a 5 ms rest still sees every
// state it shows.
static void rest_briefly()
{
    rest(5);
}

void (*vx_idle_hook)() = rest_briefly;

void vx_reset_hooks()
{
    vx_idle_hook = rest_briefly;
    vx_out_of_memory_hook = vx_exit_out_of_memory;
    vx_stop_hook = nullptr;
}

void vx_idle()
{
    if (vx_idle_hook)
        vx_idle_hook();
}

bool (*vx_stop_hook)() = nullptr;

bool vx_stop_requested()
{
    return vx_stop_hook && vx_stop_hook();
}

static bool has_title(const DIALOG *d)
{
    const char *title = static_cast<const char *>(d->dp);
    return title && *title;
}

static void draw_window(DIALOG *d)
{
    vx_frame(screen, d->x, d->y, d->w, d->h, FS_RAISED | FS_FILL_FACE);
    if (!has_title(d))
        return;
    int th = text_height(font);
    vx_frame(screen, d->x + 3, d->y + 3, d->w - 6, th + 4, FS_FILL_TITLE);
    text_mode(-1);
    gui_textout(screen, static_cast<const char *>(d->dp), d->x + 4, d->y + 5,
                vx_colour(vx_scheme.select_text), FALSE);
}

bool vx_in_drag_area(const DIALOG *d, int mx, int my)
{
    int th = text_height(font);
    return mx >= d->x + 3 && mx <= d->x + d->w - 3 && my >= d->y + 3 && my <= d->y + th + 8;
}

// The part of d's box x..x+w, y..y+h that lies on bmp, as its top-left
// corner and size; false when none of it does. Taken in 64 bits: a box of
// any size from a table must not wrap around.
static bool box_on_bitmap(const BITMAP *bmp, const DIALOG *d, int *x, int *y, int *w, int *h)
{
    long long left = std::max<long long>(d->x, 0);
    long long top = std::max<long long>(d->y, 0);
    long long right = std::min<long long>(static_cast<long long>(d->x) + d->w, bmp->w - 1);
    long long bottom = std::min<long long>(static_cast<long long>(d->y) + d->h, bmp->h - 1);
    if (left > right || top > bottom)
        return false;
    *x = static_cast<int>(left);
    *y = static_cast<int>(top);
    *w = static_cast<int>(right - left + 1);
    *h = static_cast<int>(bottom - top + 1);
    return true;
}

// Keeps in save a copy of what from (screen-sized) holds beneath d's box,
// as far as the box lies on it.
static void grab_under(BITMAP *from, const DIALOG *d, SaveUnder *save)
{
    int x, y, w, h;
    save->under = nullptr;
    if (!box_on_bitmap(from, d, &x, &y, &w, &h))
        return;
    save->under = create_bitmap(w, h);
    save->x = x;
    save->y = y;
    if (save->under)
        blit(from, save->under, x, y, 0, 0, w, h);
}

// Copies into copy everything of the screen outside the window's box.
static void copy_around_window(BITMAP *copy, const DIALOG *d)
{
    int x = d->x, y = d->y, w = d->w, h = d->h;
    int sw = screen->w, sh = screen->h;
    blit(screen, copy, 0, 0, 0, 0, x, sh);
    blit(screen, copy, x, 0, x, 0, w + 2, y);
    blit(screen, copy, x + w + 1, 0, x + w + 1, 0, sw - x - w - 1, sh);
    blit(screen, copy, x, y + h + 1, x, y + h + 1, w + 1, sh - y - h - 1);
}

// Puts back from copy what the window left when it moved by dx, dy to its
// current place.
static void uncover(BITMAP *copy, const DIALOG *d, int dx, int dy)
{
    int x = d->x, y = d->y, w = d->w, h = d->h;
    int ox = x - dx, oy = y - dy;
    acquire_screen();
    if (dx > 0)
        blit(copy, screen, ox, oy, ox, oy, dx, h + 1);
    else
        blit(copy, screen, x + w, oy, x + w, oy, 1 - dx, h + 1);
    if (dy > 0)
        blit(copy, screen, ox, oy, ox, oy, w + 1, dy);
    else
        blit(copy, screen, ox, y + h + 1, ox, y + h + 1, w + 1, -dy);
    release_screen();
}

// Shows the window at its new place in the way the drag mode asks.
static void show_moved_window(DIALOG *d, int mode, BITMAP *window)
{
    int x = d->x, y = d->y;
    if (mode == DRAG_BUFFERED) {
        // Every row draws itself into the buffer, none of it on the screen.
        position_dialog(d, 0, 0);
        BITMAP *real_screen = screen;
        screen = window;
        broadcast_dialog_message(MSG_IDLE, 0);
        broadcast_dialog_message(MSG_DRAW, 0);
        screen = real_screen;
        position_dialog(d, x, y);
        acquire_screen();
        blit(window, screen, 0, 0, x, y, d->w + 1, d->h + 1);
        release_screen();
    } else if (mode == DRAG_SNAPSHOT) {
        blit(window, screen, 0, 0, x, y, d->w + 1, d->h + 1);
    } else {
        broadcast_dialog_message(MSG_IDLE, 0);
        broadcast_dialog_message(MSG_DRAW, 0);
    }
}

// Follows the mouse until its buttons are released, with the mouse hidden.
static void drag_window(DIALOG *d, SaveUnder *save)
{
    int mode = (d->d1 == DRAG_BUFFERED || d->d1 == DRAG_SNAPSHOT) ? d->d1 : DRAG_LIVE;
    BITMAP *copy = create_bitmap(screen->w, screen->h);
    BITMAP *window = nullptr;
    // A buffer is only made for a window that fits on the screen.
    if (mode != DRAG_LIVE && d->w < screen->w && d->h < screen->h)
        window = create_bitmap(d->w + 1, d->h + 1);
    vx_need(copy);
    // Without its window buffer a drag still works live.
    if (!window)
        mode = DRAG_LIVE;

    acquire_screen();
    copy_around_window(copy, d);
    if (window)
        blit(screen, window, d->x, d->y, 0, 0, d->w + 1, d->h + 1);
    release_screen();
    // The copy now shows the screen as it would be without the dialog.
    blit(save->under, copy, 0, 0, save->x, save->y, save->under->w, save->under->h);

    while (gui_mouse_b() && !vx_stop_requested()) {
        int dx = gui_mouse_x() - save->grab_x - d->x;
        int dy = gui_mouse_y() - save->grab_y - d->y;
        if (dx == 0 && dy == 0) {
            broadcast_dialog_message(MSG_IDLE, 0);
            vx_idle();
            continue;
        }
        position_dialog(d, d->x + dx, d->y + dy);
        uncover(copy, d, dx, dy);
        show_moved_window(d, mode, window);
    }

    // What lies on the screen of the new box may differ in size from the
    // old one, so the saved background is taken anew.
    destroy_bitmap(save->under);
    grab_under(copy, d, save);
    destroy_bitmap(copy);
    if (window)
        destroy_bitmap(window);
}

static int click_window(DIALOG *d)
{
    broadcast_dialog_message(MSG_IDLE, 0);
    SaveUnder *save = static_cast<SaveUnder *>(d->dp3);
    if (!has_title(d) || !save || !save->under)
        return D_O_K;
    int mx = gui_mouse_x();
    int my = gui_mouse_y();
    if (!vx_in_drag_area(d, mx, my) || !gui_mouse_b())
        return D_O_K;
    scare_mouse();
    save->grab_x = mx - d->x;
    save->grab_y = my - d->y;
    drag_window(d, save);
    broadcast_dialog_message(MSG_DRAW, 0);
    unscare_mouse();
    return D_O_K;
}

int vx_window_proc(int msg, DIALOG *d, int)
{
    switch (msg) {
    case MSG_DRAW:
        scare_mouse();
        draw_window(d);
        unscare_mouse();
        break;
    case MSG_CLICK:
        return click_window(d);
    case MSG_IDLE:
        // The window row closes its dialog: the runner then names row 0,
        // which no button of any dialog is. The rest between passes is the
        // runner's: rows after this one still have their idle pass to make.
        if (vx_stop_requested())
            return D_CLOSE;
        break;
    }
    return D_O_K;
}

int vx_save_under(DIALOG *d)
{
    // Nowhere to keep it: nothing is restored for this run.
    SaveUnder *save = new (std::nothrow) SaveUnder;
    if (save) {
        save->x = 0;
        save->y = 0;
        save->grab_x = 0;
        save->grab_y = 0;
        scare_mouse();
        grab_under(screen, d, save);
        unscare_mouse();
    }
    d->dp3 = save;
    return 0;
}

int vx_restore_under(DIALOG *d)
{
    SaveUnder *save = static_cast<SaveUnder *>(d->dp3);
    if (!save)
        return 0;
    if (save->under) {
        scare_mouse();
        blit(save->under, screen, 0, 0, save->x, save->y, save->under->w, save->under->h);
        destroy_bitmap(save->under);
        unscare_mouse();
    }
    delete save;
    d->dp3 = nullptr;
    return 0;
}

// init_dialog starts Allegro's double-click timer, every 20 ms while any
// dialog runs. It serves double clicks (MSG_DCLICK, which no row of the
// toolkit uses: the list boxes have neither D_EXIT nor a selection array)
// and the auto-opening of menus (the toolkit has none); the runner ends a
// click's wait for its verdict when the button is released. So the timer that init_dialog added to
// Allegro's queue is removed again: the timer thread then sleeps while a
// dialog waits. Nothing is found under a timer driver of its own queue.
static void stop_double_click_timer(const TIMER_QUEUE (&before)[MAX_TIMERS])
{
    for (int i = 0; i < MAX_TIMERS; ++i) {
        void (*proc)() = _timer_queue[i].proc;
        if (proc && proc != before[i].proc && _timer_queue[i].speed == MSEC_TO_TIMER(20)) {
            remove_int(proc);
            return;
        }
    }
}

// Work that update_dialog has left which needs no new input: a key still in
// the buffer (it takes one a pass), a redraw or a focus change asked for in
// the last pass, a row marked for redrawing.
static bool pass_pending(const DIALOG_PLAYER *player)
{
    if (keypressed() || (player->res & (D_REDRAW | D_REDRAW_ALL | D_WANTFOCUS)))
        return true;
    for (const DIALOG *d = player->dialog; d->proc; ++d) {
        if ((d->flags & (D_DIRTY | D_HIDDEN)) == D_DIRTY)
            return true;
    }
    return false;
}

bool vx_joystick_held()
{
    if (num_joysticks > 0)
        poll_joystick();
    const JOYSTICK_INFO &first = joy[0];
    const JOYSTICK_AXIS_INFO *axis = first.stick[0].axis;
    return axis[0].d1 || axis[0].d2 || axis[1].d1 || axis[1].d2 || first.button[0].b ||
           first.button[1].b;
}

int vx_run_dialog(DIALOG *dialog, int focus)
{
    vx_save_under(dialog);
    // As do_dialog: the software cursor on the dialog's bitmap meanwhile.
    BITMAP *gui_bmp = gui_get_screen();
    BITMAP *mouse_screen = _mouse_screen;
    const int mode_sets = _gfx_mode_set_count;
    if (!is_same_bitmap(_mouse_screen, gui_bmp) && !(gfx_capabilities & GFX_HW_CURSOR))
        show_mouse(gui_bmp);
    TIMER_QUEUE before[MAX_TIMERS];
    std::copy(_timer_queue, _timer_queue + MAX_TIMERS, before);
    DIALOG_PLAYER *player = init_dialog(dialog, focus);
    stop_double_click_timer(before);
    // init_dialog sets joy_on so that a joystick button that opened the
    // dialog is not taken again; the first pass then rests 20 ms, looks at
    // the joystick and, finding it at rest, rests 20 ms more before it reads
    // a key or draws. With nothing held there is nothing to wait for.
    if (player && !vx_joystick_held())
        player->joy_on = FALSE;
    while (update_dialog(player)) {
        // Without double clicks a click's verdict is in once the button is
        // up: the keys after it are taken at once. While it is held the
        // click waits, as it does in Allegro, and is not sent again.
        if (player->click_wait && !gui_mouse_b())
            player->click_wait = FALSE;
        if (!pass_pending(player))
            vx_idle();
    }
    if (_gfx_mode_set_count == mode_sets && !(gfx_capabilities & GFX_HW_CURSOR))
        show_mouse(mouse_screen);
    int result = shutdown_dialog(player);
    vx_restore_under(dialog);
    return result;
}
