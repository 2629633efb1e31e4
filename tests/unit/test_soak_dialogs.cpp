// Soak of the dialogs: the real main menu loop (run_main_menu) shows the
// menu, the player editor, Set Controls and the alerts hundreds of times
// each, driven headless by a script of mouse clicks, title-bar drags and key
// presses fed through Allegro's GUI mouse hooks and keyboard hooks. Every
// episode of the script leaves the roster as it found it (Cancel, OK without
// a change, a toggle done twice, a player added and deleted again), so at the
// end the roster, the settings and the backdrop must be exactly as before.
// Run in the sanitizer build, the process must end without a leak or error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frontend/action.h"
#include "frontend/editor.h"
#include "frontend/main_menu.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/settings.h"
#include "shell/sound_bank.h"
#include "tests/support/headless.h"
#include "tests/unit/reliability_support.h"
#include "tests/unit/test_vexa_support.h"
#include "vexa/vexa.h"

namespace {

// Showings of each dialog at least: 300, or COILRUNNER_SOAK_SHOWINGS for a
// longer soak.
int showings_wanted()
{
    const char *env = std::getenv("COILRUNNER_SOAK_SHOWINGS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 300;
}
constexpr long IDLE_LIMIT = 1000000; // a showing this long is taken as stuck

enum Kind { MENU, EDITOR, SET_CONTROLS, ALERT, KIND_COUNT };
const char *const KIND_NAMES[KIND_COUNT] = {"main menu", "player editor", "Set Controls",
                                            "alert"};

enum ActionType { CLICK_ROW, CLICK_CAPTION, CLICK_LIST, CLICK_SLIDER, DRAG, KEY };

struct Action {
    ActionType type;
    int row;             // CLICK_ROW, CLICK_LIST, CLICK_SLIDER
    const char *caption; // CLICK_CAPTION
    int a;               // list index, slider per mille, drag target x, key
    int b;               // drag target y, ascii
};

struct Showing {
    Kind kind;
    std::vector<Action> actions;
};

// ---- The scripted mouse: a press at a point, moving to another while it
// lasts, released by itself after a number of button reads.

struct Press {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int total = 0;
    int left = 0;
    // A read has seen the button up since the press ended: whatever loop
    // tracked the press has let go of it.
    bool released = true;
};
Press press;
// Set while the timer's interrupts run: their reads of the button say
// nothing about whether the dialog has seen the release.
bool in_timer = false;
int mouse_x_now = 0, mouse_y_now = 0;

// The first reads of a press hold still, as a hand does before it moves:
// the dialog manager and the row it clicks both look where it went down.
constexpr int HOLD_READS = 4;

void update_mouse_position()
{
    int done = press.total - press.left - HOLD_READS;
    int t = press.total - HOLD_READS;
    if (done <= 0 || t <= 0)
        return;
    mouse_x_now = press.x0 + (press.x1 - press.x0) * done / t;
    mouse_y_now = press.y0 + (press.y1 - press.y0) * done / t;
}

int script_mouse_b()
{
    if (press.left > 0) {
        --press.left;
        update_mouse_position();
        return 1;
    }
    if (!in_timer)
        press.released = true;
    return 0;
}
int script_mouse_x() { return mouse_x_now; }
int script_mouse_y() { return mouse_y_now; }

void start_press(int x0, int y0, int x1, int y1, int reads)
{
    press.x0 = x0;
    press.y0 = y0;
    press.x1 = x1;
    press.y1 = y1;
    press.total = press.left = reads;
    press.released = false;
    mouse_x_now = x0;
    mouse_y_now = y0;
}

// ---- The scripted keyboard.

std::vector<int> key_queue;
std::mt19937 random_source(1234);

int script_keypressed()
{
    return !key_queue.empty();
}

int script_readkey()
{
    if (key_queue.empty())
        return 0;
    int k = key_queue.front();
    key_queue.erase(key_queue.begin());
    return k;
}

// Set Controls waits for each of its four keys on its idle pass, after the
// window's: a random scancode queued there is the next key it captures.
void offer_capture_key()
{
    if (active_dialog == set_controls_dialog && key_queue.empty())
        key_queue.push_back(std::uniform_int_distribution<int>(1, KEY_MAX - 1)(random_source)
                            << 8);
}

// ---- A timer for the dialog manager. Allegro's system-less mode has none,
// yet init_dialog installs the interrupt that times double clicks and the
// dialog manager waits on it after every click. Here the interrupts are
// called once per idle pass of the dialog, as if each pass took a tick, and
// rests take no time.

std::vector<void (*)()> timer_procs;

int fake_init() { return 0; }
void fake_exit() { timer_procs.clear(); }
int fake_install_int(void (*proc)(), long)
{
    if (std::find(timer_procs.begin(), timer_procs.end(), proc) == timer_procs.end())
        timer_procs.push_back(proc);
    return 0;
}
void fake_remove_int(void (*proc)())
{
    timer_procs.erase(std::remove(timer_procs.begin(), timer_procs.end(), proc),
                      timer_procs.end());
}
int fake_install_param_int(void (*)(void *), void *, long) { return -1; }
void fake_remove_param_int(void (*)(void *), void *) {}
int fake_can_simulate_retrace() { return 0; }
void fake_simulate_retrace(int) {}
// The dialog manager rests 20 ms after each key; simulated time need not.
void fake_rest(unsigned int, void (*callback)())
{
    if (callback)
        callback();
}
TIMER_DRIVER fake_timer = {
    AL_ID('F', 'A', 'K', 'E'), "script timer", "script timer", "script timer",
    fake_init, fake_exit, fake_install_int, fake_remove_int, fake_install_param_int,
    fake_remove_param_int, fake_can_simulate_retrace, fake_simulate_retrace, fake_rest};

void tick_timer()
{
    in_timer = true;
    std::vector<void (*)()> procs = timer_procs;
    for (void (*proc)() : procs)
        proc();
    in_timer = false;
}

const bool tracing = std::getenv("SOAK_TRACE") != nullptr;

// ---- The driver, called on every idle pass of a running dialog.

struct Driver {
    std::vector<Showing> script;
    size_t next_showing = 0;
    size_t next_action = 0;
    bool in_showing = false;
    bool waiting_close = false;
    DIALOG *closing_dialog = nullptr;
    long idles = 0;
    long idles_in_showing = 0;
    bool bailed = false;
    std::string failure;
    int expected_selection = -1;
    int counts[KIND_COUNT] = {};
    int drags = 0;
};
Driver driver;

Kind kind_of(DIALOG *d)
{
    if (d == main_menu_dialog)
        return MENU;
    if (d == editor_dialog)
        return EDITOR;
    if (d == set_controls_dialog)
        return SET_CONTROLS;
    return ALERT;
}

void fail_script(const std::string &why)
{
    if (driver.failure.empty())
        driver.failure = why;
    driver.bailed = true;
}

// Leaves whatever runs: every dialog closes on a pending Quit or Escape.
void bail_out()
{
    pending_action = ACTION_QUIT_CONFIRMED;
    if (kind_of(active_dialog) == ALERT && key_queue.empty())
        key_queue.push_back(KEY_ESC << 8 | 27);
}

void centre_of(const DIALOG &d, int *x, int *y)
{
    *x = d.x + d.w / 2;
    *y = d.y + d.h / 2;
}

const DIALOG *row_with_caption(const char *caption)
{
    for (DIALOG *d = active_dialog + 1; d->proc; ++d)
        if (d->dp && !(d->flags & D_HIDDEN) && d->proc == vx_button_proc &&
            std::strcmp(static_cast<const char *>(d->dp), caption) == 0)
            return d;
    return nullptr;
}

// Starts the input of one action in the running dialog; closes says that
// the action is meant to close it.
void perform(const Action &act, bool closes)
{
    DIALOG *dlg = active_dialog;
    if (tracing)
        std::fprintf(stderr, "showing %zu (%s) action %zu: type %d row %d a %d b %d%s\n",
                     driver.next_showing, KIND_NAMES[kind_of(dlg)], driver.next_action,
                     act.type, act.row, act.a, act.b, closes ? " closes" : "");
    int x, y;
    switch (act.type) {
    case CLICK_ROW:
        centre_of(dlg[act.row], &x, &y);
        start_press(x, y, x, y, 6);
        break;
    case CLICK_CAPTION: {
        const DIALOG *button = row_with_caption(act.caption);
        if (!button) {
            fail_script(std::string("no button ") + act.caption);
            return;
        }
        centre_of(*button, &x, &y);
        start_press(x, y, x, y, 6);
        break;
    }
    case CLICK_LIST: {
        const DIALOG &list = dlg[act.row];
        int th = text_height(font);
        int count = 0;
        reinterpret_cast<const char *(*)(int, int *)>(list.dp)(-1, &count);
        int visible = (list.h - 4) / th;
        int last = std::min(count, list.d2 + visible) - 1;
        int index = act.a;
        if (index < 0 && last >= list.d2)
            index = std::uniform_int_distribution<int>(list.d2, last)(random_source);
        if (index < list.d2 || index > last) {
            fail_script("list item " + std::to_string(index) + " not shown");
            return;
        }
        if (dlg == main_menu_dialog)
            driver.expected_selection = index;
        x = list.x + list.w / 3;
        y = list.y + 2 + (index - list.d2) * th + th / 2;
        start_press(x, y, x, y, 4);
        break;
    }
    case CLICK_SLIDER: {
        const DIALOG &s = dlg[act.row];
        x = s.x + 2 + (s.w - 4) * act.a / 1000;
        y = s.y + s.h / 2;
        start_press(x, y, x, y, 5);
        break;
    }
    case DRAG: {
        // Grab the title bar left of the close button and move the mouse to a
        // point anywhere on the screen, as a real mouse can.
        const DIALOG &w = dlg[0];
        x = w.x + 20;
        y = w.y + 6;
        start_press(x, y, act.a, act.b, 40);
        ++driver.drags;
        break;
    }
    case KEY:
        key_queue.push_back(act.a << 8 | act.b);
        break;
    }
    if (closes) {
        driver.waiting_close = true;
        driver.closing_dialog = dlg;
    }
}

// Checks before an action that relies on the list selection.
void check_selection(const Action &act)
{
    if (active_dialog != main_menu_dialog || act.type != CLICK_ROW)
        return;
    if ((act.row == MM_DELETE || act.row == MM_ACTIVATE || act.row == MM_EDIT) &&
        main_menu_dialog[MM_LIST].d1 != driver.expected_selection)
        fail_script("list selection is " + std::to_string(main_menu_dialog[MM_LIST].d1) +
                    ", clicked " + std::to_string(driver.expected_selection));
}

// The point an action clicks at, if it is a click on a row.
bool click_point(const Action &act, int *x, int *y)
{
    if (act.type == CLICK_ROW || act.type == CLICK_LIST || act.type == CLICK_SLIDER) {
        centre_of(active_dialog[act.row], x, y);
        return true;
    }
    if (act.type == CLICK_CAPTION) {
        if (const DIALOG *button = row_with_caption(act.caption)) {
            centre_of(*button, x, y);
            return true;
        }
    }
    return false;
}

// A user who dragged a window partly off the screen drags it back before
// clicking what went out of sight. Returns true when it started that drag.
bool bring_back_into_view(const Action &act)
{
    int x, y;
    if (!click_point(act, &x, &y) || (x >= 0 && x < 640 && y >= 0 && y < 480))
        return false;
    const DIALOG &w = active_dialog[0];
    if (tracing)
        std::fprintf(stderr, "bring back from %d,%d for %d,%d\n", w.x, w.y, x, y);
    start_press(w.x + 20, w.y + 6, (640 - w.w) / 2 + 20, (480 - w.h) / 2 + 6, 40);
    ++driver.drags;
    return true;
}

// True while the dialog that the last action closed is still the one
// running (its last idle pass before it closes).
bool old_showing_still_running()
{
    if (active_dialog != driver.closing_dialog)
        return false;
    // The menu and the editor close on a pending action; their next showing
    // starts with none pending.
    return pending_action != ACTION_NONE || kind_of(active_dialog) == ALERT ||
           kind_of(active_dialog) == SET_CONTROLS;
}

void drive_step();

void drive_idle()
{
    drive_step();
    offer_capture_key();
    tick_timer();
}

void drive_step()
{
    ++driver.idles;
    if (++driver.idles_in_showing > IDLE_LIMIT && !driver.bailed)
        fail_script("showing " + std::to_string(driver.next_showing) + " did not finish");
    if (driver.bailed) {
        bail_out();
        return;
    }
    if (press.left > 0 || !press.released || !key_queue.empty())
        return;
    if (driver.waiting_close) {
        if (old_showing_still_running())
            return;
        driver.waiting_close = false;
        driver.in_showing = false;
    }
    if (!driver.in_showing) {
        if (driver.next_showing >= driver.script.size()) {
            fail_script("a dialog showed after the end of the script");
            return;
        }
        const Showing &s = driver.script[driver.next_showing];
        Kind kind = kind_of(active_dialog);
        if (kind != s.kind) {
            fail_script("showing " + std::to_string(driver.next_showing) + ": expected the " +
                        KIND_NAMES[s.kind] + ", got the " + KIND_NAMES[kind]);
            return;
        }
        ++driver.counts[kind];
        driver.idles_in_showing = 0;
        driver.in_showing = true;
        driver.next_action = 0;
    }
    const Showing &s = driver.script[driver.next_showing];
    if (driver.next_action >= s.actions.size()) {
        // Set Controls closes by itself after its four keys.
        if (s.kind == SET_CONTROLS) {
            driver.waiting_close = true;
            driver.closing_dialog = active_dialog;
            ++driver.next_showing;
        }
        return;
    }
    const Action &act = s.actions[driver.next_action];
    if (bring_back_into_view(act))
        return;
    ++driver.next_action;
    check_selection(act);
    bool last = driver.next_action == s.actions.size();
    if (last && s.kind != SET_CONTROLS)
        ++driver.next_showing;
    perform(act, last && s.kind != SET_CONTROLS);
}


// ---- The script.

class ScriptWriter {
public:
    explicit ScriptWriter(int players) : roster_size(players) {}

    std::vector<Showing> write()
    {
        while (!enough()) {
            switch (pick(0, 6)) {
            case 0: add_and_cancel(); break;
            case 1: add_and_delete(); break;
            case 2: edit_and_cancel(); break;
            case 3: edit_without_change(); break;
            case 4: delete_and_cancel(); break;
            case 5: quit_and_cancel(); break;
            case 6: activate_twice(); break;
            }
        }
        Showing menu = menu_showing();
        menu.actions.push_back(click(MM_QUIT));
        script.push_back(menu);
        script.push_back({ALERT, {caption("&OK")}});
        return script;
    }

    int planned(Kind k) const
    {
        int n = 0;
        for (const Showing &s : script)
            n += s.kind == k;
        return n;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }

    bool enough() const
    {
        for (int k = 0; k < KIND_COUNT; ++k)
            if (planned(Kind(k)) < wanted)
                return false;
        return true;
    }

    static Action click(int row) { return {CLICK_ROW, row, nullptr, 0, 0}; }
    static Action caption(const char *text) { return {CLICK_CAPTION, 0, text, 0, 0}; }
    static Action key(int scancode, int ascii) { return {KEY, 0, nullptr, scancode, ascii}; }
    Action drag() { return {DRAG, 0, nullptr, pick(0, 639), pick(0, 479)}; }
    Action list_item(int row, int index) { return {CLICK_LIST, row, nullptr, index, 0}; }
    Action slider(int row) { return {CLICK_SLIDER, row, nullptr, pick(0, 1000), 0}; }

    // A menu showing that may start with a drag and a double toggle of
    // Mortar Fire (its shortcut key), which changes nothing.
    Showing menu_showing()
    {
        Showing s{MENU, {}};
        if (pick(0, 2) == 0)
            s.actions.push_back(drag());
        if (pick(0, 3) == 0) {
            s.actions.push_back(key(KEY_M, 'm'));
            s.actions.push_back(key(KEY_M, 'm'));
        }
        return s;
    }

    // An editor showing that plays with everything it will not keep: drags,
    // the colour sliders, both lists and the name.
    void fiddle(Showing &s)
    {
        if (pick(0, 1))
            s.actions.push_back(drag());
        for (int i = pick(0, 3); i > 0; --i)
            s.actions.push_back(slider(ED_RED + 2 * pick(0, 2)));
        if (pick(0, 1))
            s.actions.push_back(list_item(ED_SOUND, -1));
        if (pick(0, 2) == 0)
            s.actions.push_back(list_item(ED_CONTROL, 0));
        if (pick(0, 1))
            type_name(s);
    }

    void type_name(Showing &s)
    {
        s.actions.push_back(click(ED_NAME));
        for (int i = pick(1, 20); i > 0; --i) {
            int letter = pick(0, 25);
            s.actions.push_back(key(KEY_A + letter, 'a' + letter));
        }
    }

    // Editor showings ending in a Cancel, perhaps through Set Controls.
    void editor_then_cancel()
    {
        while (pick(0, 1)) {
            Showing e{EDITOR, {}};
            fiddle(e);
            e.actions.push_back(click(ED_SET_CONTROLS));
            script.push_back(e);
            Showing sc{SET_CONTROLS, {}};
            if (pick(0, 3) == 0)
                sc.actions.push_back(drag());
            script.push_back(sc);
        }
        Showing e{EDITOR, {}};
        fiddle(e);
        switch (pick(0, 1)) {
        case 0: e.actions.push_back(click(ED_CANCEL)); break;
        case 1: e.actions.push_back(click(ED_CLOSE)); break;
        }
        script.push_back(e);
    }

    void add_and_cancel()
    {
        Showing m = menu_showing();
        m.actions.push_back(pick(0, 1) ? click(MM_ADD) : key(KEY_A, 'a'));
        script.push_back(m);
        editor_then_cancel();
    }

    // A new player is named and kept, then selected and deleted again.
    void add_and_delete()
    {
        Showing m = menu_showing();
        m.actions.push_back(click(MM_ADD));
        script.push_back(m);
        Showing e{EDITOR, {}};
        if (pick(0, 1))
            e.actions.push_back(drag());
        type_name(e);
        e.actions.push_back(click(ED_OK));
        script.push_back(e);
        Showing m2 = menu_showing();
        m2.actions.push_back(list_item(MM_LIST, 0));
        m2.actions.push_back(pick(0, 1) ? click(MM_DELETE) : key(KEY_D, 'd'));
        script.push_back(m2);
        script.push_back(alert_showing(true));
    }

    void edit_and_cancel()
    {
        Showing m = menu_showing();
        m.actions.push_back(list_item(MM_LIST, pick(0, roster_size - 1)));
        m.actions.push_back(click(MM_EDIT));
        script.push_back(m);
        editor_then_cancel();
    }

    // OK with nothing changed stores what the player already had.
    void edit_without_change()
    {
        Showing m = menu_showing();
        m.actions.push_back(list_item(MM_LIST, pick(0, roster_size - 1)));
        m.actions.push_back(pick(0, 1) ? click(MM_EDIT) : key(KEY_E, 'e'));
        script.push_back(m);
        Showing e{EDITOR, {}};
        if (pick(0, 1))
            e.actions.push_back(drag());
        e.actions.push_back(click(ED_OK));
        script.push_back(e);
    }

    Showing alert_showing(bool confirm)
    {
        Showing a{ALERT, {}};
        if (pick(0, 1))
            a.actions.push_back(drag());
        if (confirm)
            a.actions.push_back(pick(0, 1) ? caption("&OK") : key(KEY_O, 'o'));
        else
            a.actions.push_back(pick(0, 1) ? caption("Cancel") : key(KEY_ESC, 27));
        return a;
    }

    void delete_and_cancel()
    {
        Showing m = menu_showing();
        m.actions.push_back(list_item(MM_LIST, pick(0, roster_size - 1)));
        m.actions.push_back(click(MM_DELETE));
        script.push_back(m);
        script.push_back(alert_showing(false));
    }

    void quit_and_cancel()
    {
        Showing m = menu_showing();
        switch (pick(0, 2)) {
        case 0: m.actions.push_back(click(MM_QUIT)); break;
        case 1: m.actions.push_back(click(MM_CLOSE)); break;
        case 2: m.actions.push_back(key(KEY_Q, 'q')); break;
        }
        script.push_back(m);
        script.push_back(alert_showing(false));
    }

    void activate_twice()
    {
        Showing m = menu_showing();
        m.actions.push_back(list_item(MM_LIST, pick(0, roster_size - 1)));
        m.actions.push_back(click(MM_ACTIVATE));
        script.push_back(m);
        Showing m2 = menu_showing();
        m2.actions.push_back(pick(0, 1) ? click(MM_ACTIVATE) : key(KEY_V, 'v'));
        script.push_back(m2);
    }

    int roster_size;
    int wanted = showings_wanted();
    std::mt19937 random{99};
    std::vector<Showing> script;
};

TEST(SoakDialogs, HundredsOfShowingsOfEveryDialogChangeNothing)
{
    BITMAP *shown = headless_screen(640, 480);
    ScreenSize size(640, 480);
    std::string build_dir = std::string(SOUNDS_DIR) + "/..";
    ASSERT_EQ(chdir(build_dir.c_str()), 0);
    ASSERT_FALSE(load_sound_bank());
    timer_driver = &fake_timer;
    vx_init();
    gui_mouse_focus = 0;
    gui_mouse_x = script_mouse_x;
    gui_mouse_y = script_mouse_y;
    gui_mouse_b = script_mouse_b;
    install_keyboard_hooks(script_keypressed, script_readkey);
    vx_idle_hook = drive_idle;

    PlayerList roster;
    const int players = 6;
    for (int i = 0; i < players; ++i) {
        Player *p = new Player;
        p->set_name(("Soaker" + std::to_string(i)).c_str());
        p->set_turn_sound(i % 7);
        // Keys of its own, none an arrow key: a player added with the
        // default keys shares none, and OK asks no question.
        p->set_keys(KEY_A + 4 * i, KEY_A + 4 * i + 1, KEY_A + 4 * i + 2, KEY_A + 4 * i + 3);
        if (i % 3 == 0)
            p->toggle_active();
        roster.push_front(p);
    }
    // What one pass of the settings through the menu's controls gives.
    game_settings = {DEFAULT_SPEED, DEFAULT_WIDTH, DEFAULT_HEIGHT, DEFAULT_MORTAR_FIRE,
                     DEFAULT_MORTAR_DELAY};
    settings_to_menu(roster);
    menu_to_settings();
    const GameSettings settings_before = game_settings;
    const std::vector<PlayerFields> roster_before = roster_fields(roster);
    draw_menu_backdrop();
    BITMAP *backdrop = create_bitmap(640, 480);
    blit(shown, backdrop, 0, 0, 0, 0, 640, 480);

    ScriptWriter writer(players);
    driver.script = writer.write();
    pending_action = ACTION_NONE;
    const bool play = run_main_menu(roster);

    EXPECT_FALSE(play);
    EXPECT_EQ(driver.failure, "");
    EXPECT_EQ(driver.next_showing, driver.script.size());
    for (int k = 0; k < KIND_COUNT; ++k) {
        EXPECT_EQ(driver.counts[k], writer.planned(Kind(k))) << KIND_NAMES[k];
        EXPECT_GE(driver.counts[k], showings_wanted()) << KIND_NAMES[k];
    }
    EXPECT_TRUE(same_rosters(roster_fields(roster), roster_before, same_fields));
    EXPECT_TRUE(same_settings(game_settings, settings_before));
    // Every dialog put back what lay beneath it, wherever it was dragged.
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            differing += getpixel(shown, x, y) != getpixel(backdrop, x, y);
    EXPECT_EQ(differing, 0) << "pixels of the backdrop not restored";
    std::printf("showings: %d menu, %d editor, %d Set Controls, %d alert; %d drags, "
                "%ld idle passes\n",
                driver.counts[MENU], driver.counts[EDITOR], driver.counts[SET_CONTROLS],
                driver.counts[ALERT], driver.drags, driver.idles);

    destroy_bitmap(backdrop);
    vx_idle_hook = nullptr;
    unload_sound_bank();
    timer_driver = nullptr;
}

} // namespace
