// The window frame: its title bar, the saved background, the drag by the
// title bar in its three modes (driven by a scripted mouse through Allegro's
// GUI hooks) and the rest it takes while the dialog is idle.
#include "tests/unit/test_vexa_support.h"

#include <climits>
#include <functional>

namespace {

// A row that counts the messages the window broadcasts, and looks on at
// each idle pass of the row when told to.
int draws = 0, idles = 0;
std::function<void()> on_row_idle;
int counting_proc(int msg, DIALOG *, int)
{
    if (msg == MSG_DRAW)
        ++draws;
    if (msg == MSG_IDLE) {
        ++idles;
        if (on_row_idle)
            on_row_idle();
    }
    return D_O_K;
}

std::function<void()> on_idle;
void test_idle()
{
    if (on_idle)
        on_idle();
}

char title[] = "Coilrunner";
char caption[] = "&OK";

enum { WINDOW_X = 60, WINDOW_Y = 40, WINDOW_W = 120, WINDOW_H = 80 };

class VexaWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        bmp = headless_screen(320, 240);
        // A background in which every pixel differs from its neighbours.
        for (int y = 0; y < bmp->h; ++y)
            for (int x = 0; x < bmp->w; ++x)
                putpixel(bmp, x, y, makecol((x * 7) & 255, (y * 5) & 255, (x + y) & 255));
        background = snapshot(bmp);
        DIALOG rows[] = {
            // proc, x, y, w, h, fg, bg, key, flags, d1, d2, dp, dp2, dp3
            {vx_window_proc, WINDOW_X, WINDOW_Y, WINDOW_W, WINDOW_H, 0, 0, 0, 0, 0, 0, title,
             nullptr, nullptr},
            {vx_button_proc, WINDOW_X + 20, WINDOW_Y + 40, 60, 16, 0, 0, 0, D_EXIT, 0, 0, caption,
             nullptr, nullptr},
            {counting_proc, WINDOW_X + 5, WINDOW_Y + 30, 1, 1, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
             nullptr},
            {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
        };
        for (int i = 0; i < 4; ++i)
            dialog[i] = rows[i];
        active_dialog = dialog;
        hooks.scripted_mouse();
        hooks.idle(test_idle);
        on_idle = nullptr;
        draws = idles = 0;
    }
    void TearDown() override
    {
        if (dialog[0].dp3)
            vx_restore_under(dialog);
        active_dialog = nullptr;
        on_idle = nullptr;
        destroy_bitmap(background);
    }
    // Saves the background and draws the dialog, as the runner does.
    void open_dialog()
    {
        vx_save_under(dialog);
        broadcast_dialog_message(MSG_DRAW, 0);
        draws = idles = 0;
    }
    // Presses at (x, y), walks the mouse through the moves (each relative to
    // the press) and releases there.
    void drag(int x, int y, const std::vector<std::pair<int, int>> &moves)
    {
        std::vector<MouseState> script = {{x, y, 1}, {x, y, 1}};
        int mx = x, my = y;
        for (auto m : moves) {
            mx = x + m.first;
            my = y + m.second;
            script.push_back({mx, my, 1});
        }
        script.push_back({mx, my, 0});
        play_mouse(script);
        EXPECT_EQ(vx_window_proc(MSG_CLICK, dialog, 0), D_O_K);
    }
    // The screen as it should look with the dialog drawn at its place.
    BITMAP *expected_with_dialog()
    {
        BITMAP *want = snapshot(background);
        BITMAP *real = screen;
        screen = want;
        broadcast_dialog_message(MSG_DRAW, 0);
        screen = real;
        return want;
    }
    BITMAP *bmp = nullptr;
    BITMAP *background = nullptr;
    DIALOG dialog[4];
    HookSwap hooks;
};

TEST_F(VexaWindow, TitleBarAndBody)
{
    const int x = WINDOW_X, y = WINDOW_Y, w = WINDOW_W, h = WINDOW_H;
    EXPECT_EQ(vx_window_proc(MSG_DRAW, dialog, 0), D_O_K);
    int navy = letter_colour('T'), white = letter_colour('W');
    // The bar: columns x+3 to x+w-3, rows y+3 to y+15 (8-pixel font).
    EXPECT_EQ(count_other(bmp, x + 3, y + 3, x + w - 3, y + 15, navy),
              count_colour(bmp, x + 3, y + 3, x + w - 3, y + 15, white));
    EXPECT_EQ(count_colour(bmp, x + 3, y + 3, x + w - 3, y + 4, navy), (w - 5) * 2);
    EXPECT_EQ(getpixel(bmp, x + 2, y + 3), letter_colour('F'));
    EXPECT_EQ(getpixel(bmp, x + w - 2, y + 3), letter_colour('F'));
    EXPECT_EQ(getpixel(bmp, x + 3, y + 16), letter_colour('F'));
    EXPECT_EQ(getpixel(bmp, x, y), letter_colour('H'));
    EXPECT_EQ(getpixel(bmp, x + w, y + h), letter_colour('D'));
    EXPECT_EQ(getpixel(bmp, x + 50, y + 50), letter_colour('F'));
    // The title in white from (x+4, y+5), not centred.
    BITMAP *ref = create_bitmap(bmp->w, bmp->h);
    clear_to_color(ref, navy);
    gui_textout_ex(ref, title, x + 4, y + 5, white, -1, FALSE);
    for (int py = y + 3; py <= y + 15; ++py)
        for (int px = x + 3; px <= x + w - 3; ++px)
            ASSERT_EQ(getpixel(bmp, px, py), getpixel(ref, px, py)) << px << ", " << py;
    destroy_bitmap(ref);
}

TEST_F(VexaWindow, NoTitleMeansNoTitleBar)
{
    char empty[] = "";
    char *titles[] = {nullptr, empty};
    for (char *t : titles) {
        dialog[0].dp = t;
        vx_window_proc(MSG_DRAW, dialog, 0);
        EXPECT_EQ(count_colour(bmp, WINDOW_X, WINDOW_Y, WINDOW_X + WINDOW_W, WINDOW_Y + WINDOW_H,
                               letter_colour('T')),
                  0);
        EXPECT_EQ(getpixel(bmp, WINDOW_X + 3, WINDOW_Y + 3), letter_colour('F'));
    }
}

struct AreaCase {
    int dx, dy;
    bool inside;
};

TEST_F(VexaWindow, DragAreaIsTheTitleBarAndTheRowBelow)
{
    const AreaCase cases[] = {
        {3, 3, true},   {WINDOW_W - 3, 3, true}, {3, 16, true},  {WINDOW_W - 3, 16, true},
        {2, 5, false},  {WINDOW_W - 2, 5, false}, {3, 2, false},  {50, 17, false},
        {50, 40, false}, {60, 10, true},
    };
    for (const AreaCase &c : cases)
        EXPECT_EQ(vx_in_drag_area(dialog, WINDOW_X + c.dx, WINDOW_Y + c.dy), c.inside)
            << c.dx << ", " << c.dy;
}

TEST_F(VexaWindow, SaveUnderKeepsTheBoxInclusive)
{
    DIALOG menu = make_row(vx_window_proc, 100, 50, 324, 220);
    menu.dp = title;
    headless_screen(640, 480);
    vx_save_under(&menu);
    SaveUnder *save = static_cast<SaveUnder *>(menu.dp3);
    ASSERT_NE(save, nullptr);
    ASSERT_NE(save->under, nullptr);
    EXPECT_EQ(save->under->w, 325);
    EXPECT_EQ(save->under->h, 221);
    vx_restore_under(&menu);
    EXPECT_EQ(menu.dp3, nullptr);
    vx_restore_under(&menu);  // nothing left to restore
}

// A box saved and restored on a 12 x 8 screen of dark and magenta
// columns: after the save the screen is cleared to face grey, so the
// restore shows in the map exactly which pixels it wrote back.
struct SaveUnderCase {
    const char *name;
    int x, y, w, h;
    bool saved;
    int under_w, under_h;
    std::vector<std::string> after_restore;
};

TEST_F(VexaWindow, SaveUnderTouchesOnlyTheScreenWhateverTheBox)
{
    const SaveUnderCase cases[] = {
        {"inside", 2, 1, 4, 2, true, 5, 3,
         {"FFFFFFFFFFFF", "FFDMDMDFFFFF", "FFDMDMDFFFFF", "FFDMDMDFFFFF", "FFFFFFFFFFFF",
          "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF"}},
        {"past the right and bottom edges", 8, 5, 10, 10, true, 4, 3,
         {"FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF",
          "FFFFFFFFDMDM", "FFFFFFFFDMDM", "FFFFFFFFDMDM"}},
        {"past the left and top edges", -3, -2, 5, 4, true, 3, 3,
         {"DMDFFFFFFFFF", "DMDFFFFFFFFF", "DMDFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF",
          "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF"}},
        {"larger than the screen every way", -100, -100, 1000, 1000, true, 12, 8,
         {"DMDMDMDMDMDM", "DMDMDMDMDMDM", "DMDMDMDMDMDM", "DMDMDMDMDMDM", "DMDMDMDMDMDM",
          "DMDMDMDMDMDM", "DMDMDMDMDMDM", "DMDMDMDMDMDM"}},
        {"as wide as the largest int", 0, 6, INT_MAX, INT_MAX, true, 12, 2,
         {"FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF",
          "FFFFFFFFFFFF", "DMDMDMDMDMDM", "DMDMDMDMDMDM"}},
        {"eighty million pixels wide", 9, 2, 80000000, 3, true, 3, 4,
         {"FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFMDM", "FFFFFFFFFMDM", "FFFFFFFFFMDM",
          "FFFFFFFFFMDM", "FFFFFFFFFFFF", "FFFFFFFFFFFF"}},
        {"wholly right of the screen", 12, 0, 5, 5, false, 0, 0,
         {"FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF",
          "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF"}},
        {"wholly above the screen", 0, -10, 5, 9, false, 0, 0,
         {"FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF",
          "FFFFFFFFFFFF", "FFFFFFFFFFFF", "FFFFFFFFFFFF"}},
    };
    for (const SaveUnderCase &c : cases) {
        SCOPED_TRACE(c.name);
        BITMAP *small = headless_screen(12, 8);
        for (int x = 0; x < small->w; ++x)
            vline(small, x, 0, small->h - 1, letter_colour(x % 2 ? 'M' : 'D'));
        BITMAP *before = snapshot(small);
        DIALOG box = make_row(vx_window_proc, c.x, c.y, c.w, c.h);
        vx_save_under(&box);
        EXPECT_TRUE(same_pixels(small, before));
        SaveUnder *save = static_cast<SaveUnder *>(box.dp3);
        ASSERT_NE(save, nullptr);
        ASSERT_EQ(save->under != nullptr, c.saved);
        if (save->under) {
            EXPECT_EQ(save->under->w, c.under_w);
            EXPECT_EQ(save->under->h, c.under_h);
        }
        clear_to_color(small, letter_colour('F'));
        vx_restore_under(&box);
        EXPECT_EQ(box.dp3, nullptr);
        EXPECT_EQ(compare_map(small, 0, 0, c.after_restore), "");
        destroy_bitmap(before);
    }
}

struct DragCase {
    const char *name;
    int mode;
    std::vector<std::pair<int, int>> moves;
};

TEST_F(VexaWindow, DragMovesTheDialogAndClosingLeavesNoTrace)
{
    const DragCase cases[] = {
        {"live, down right", DRAG_LIVE, {{30, 20}}},
        {"live, wandering", DRAG_LIVE, {{5, 3}, {-7, 10}, {-30, -25}, {12, -2}, {12, -2}, {40, 1}}},
        {"buffered", DRAG_BUFFERED, {{5, 3}, {-7, 10}, {-30, -25}, {40, 1}}},
        {"snapshot", DRAG_SNAPSHOT, {{5, 3}, {-7, 10}, {-30, -25}, {40, 1}}},
        {"unknown mode drags live", 7, {{-20, 30}}},
        {"live, half past the left edge", DRAG_LIVE, {{-40, 0}, {-100, 10}}},
        {"buffered, past the bottom edge", DRAG_BUFFERED, {{0, 100}, {10, 190}}},
        {"snapshot, back from past the right edge", DRAG_SNAPSHOT, {{230, 0}, {20, 5}}},
    };
    for (const DragCase &c : cases) {
        SCOPED_TRACE(c.name);
        blit(background, bmp, 0, 0, 0, 0, bmp->w, bmp->h);
        position_dialog(dialog, WINDOW_X, WINDOW_Y);
        dialog[0].d1 = c.mode;
        open_dialog();
        drag(WINDOW_X + 10, WINDOW_Y + 5, c.moves);
        auto last = c.moves.back();
        EXPECT_EQ(dialog[0].x, WINDOW_X + last.first);
        EXPECT_EQ(dialog[0].y, WINDOW_Y + last.second);
        EXPECT_EQ(dialog[1].x, WINDOW_X + 20 + last.first);
        EXPECT_EQ(screen, bmp);
        // Live and buffered redraw the rows on every pass that moved, a
        // snapshot only once at the end.
        int moved = 0;
        std::pair<int, int> at = {0, 0};
        for (auto m : c.moves) {
            moved += m != at;
            at = m;
        }
        EXPECT_EQ(draws, c.mode == DRAG_SNAPSHOT ? 1 : moved + 1);
        BITMAP *want = expected_with_dialog();
        EXPECT_TRUE(same_pixels(bmp, want));
        destroy_bitmap(want);
        // Closing restores the background of the new place.
        vx_restore_under(dialog);
        EXPECT_TRUE(same_pixels(bmp, background));
    }
}

TEST_F(VexaWindow, OnePixelLeftUncoversTwoColumnsAtTheNewRightEdge)
{
    open_dialog();
    BITMAP *seen = nullptr;
    // The live drag's idle pass comes between the uncovering and the redraw.
    on_row_idle = [&] {
        if (!seen && dialog[0].x != WINDOW_X)
            seen = snapshot(screen);
    };
    drag(WINDOW_X + 10, WINDOW_Y + 5, {{-1, 0}});
    on_row_idle = nullptr;
    ASSERT_NE(seen, nullptr);
    const int right = WINDOW_X + WINDOW_W;  // the old right edge
    for (int y = WINDOW_Y; y <= WINDOW_Y + WINDOW_H; ++y) {
        // Before the redraw: columns right-1 and right show the background,
        // right-2 still the old window.
        ASSERT_EQ(getpixel(seen, right - 1, y), getpixel(background, right - 1, y)) << y;
        ASSERT_EQ(getpixel(seen, right, y), getpixel(background, right, y)) << y;
        ASSERT_NE(getpixel(seen, right - 2, y), getpixel(background, right - 2, y)) << y;
        // After it the window's new edge covers the first of them.
        ASSERT_EQ(getpixel(bmp, right - 1, y), letter_colour('D')) << y;
        ASSERT_EQ(getpixel(bmp, right, y), getpixel(background, right, y)) << y;
    }
    destroy_bitmap(seen);
}

TEST_F(VexaWindow, PressReleasedWithoutMovingRedrawsOnceAndChangesNothing)
{
    open_dialog();
    BITMAP *before = snapshot(bmp);
    SaveUnder *save = static_cast<SaveUnder *>(dialog[0].dp3);
    BITMAP *under_before = snapshot(save->under);
    drag(WINDOW_X + 10, WINDOW_Y + 16, {{0, 0}, {0, 0}});
    EXPECT_EQ(dialog[0].x, WINDOW_X);
    EXPECT_EQ(dialog[0].y, WINDOW_Y);
    EXPECT_TRUE(same_pixels(bmp, before));
    EXPECT_TRUE(same_pixels(save->under, under_before));
    EXPECT_EQ(draws, 1);
    // Idle while the mouse rests: the click's own and one per still pass.
    EXPECT_GE(idles, 3);
    destroy_bitmap(before);
    destroy_bitmap(under_before);
}

struct NoDragCase {
    const char *name;
    int press_dx, press_dy;
    bool with_title, with_save;
};

TEST_F(VexaWindow, ClicksThatCannotDragOnlyBroadcastIdle)
{
    const NoDragCase cases[] = {
        {"column x+2", 2, 5, true, true},
        {"below the drag area", 10, 17, true, true},
        {"no title", 10, 5, false, true},
        {"run without the saved background", 10, 5, true, false},
    };
    for (const NoDragCase &c : cases) {
        SCOPED_TRACE(c.name);
        position_dialog(dialog, WINDOW_X, WINDOW_Y);
        dialog[0].dp = c.with_title ? title : nullptr;
        if (c.with_save)
            open_dialog();
        draws = idles = 0;
        drag(WINDOW_X + c.press_dx, WINDOW_Y + c.press_dy, {{25, 25}});
        EXPECT_EQ(dialog[0].x, WINDOW_X);
        EXPECT_EQ(draws, 0);
        EXPECT_EQ(idles, 1);
        if (c.with_save)
            vx_restore_under(dialog);
    }
}

TEST_F(VexaWindow, ReleasedBeforeTheClickArrivesDoesNotDrag)
{
    open_dialog();
    play_mouse({{WINDOW_X + 10, WINDOW_Y + 5, 0}, {WINDOW_X + 10, WINDOW_Y + 5, 0}});
    vx_window_proc(MSG_CLICK, dialog, 0);
    EXPECT_EQ(draws, 0);
}

TEST_F(VexaWindow, IdleLeavesTheRestToTheRunnerAndOtherMessagesAreIgnored)
{
    // The rows after the window still have their idle pass to make: the
    // runner rests once the whole pass is done.
    int rests = 0;
    on_idle = [&] { ++rests; };
    EXPECT_EQ(vx_window_proc(MSG_IDLE, dialog, 0), D_O_K);
    EXPECT_EQ(rests, 0);
    const int others[] = {MSG_START, MSG_WANTFOCUS, MSG_KEY, MSG_CHAR, MSG_END};
    for (int msg : others)
        EXPECT_EQ(vx_window_proc(msg, dialog, 'x'), D_O_K) << msg;
    EXPECT_TRUE(same_pixels(bmp, background));
}

// Allegro's rests, counted: the dialog manager's own waits go through the
// timer driver's rest, the runner's through vx_idle.
int rests_taken = 0;
void counting_rest(unsigned int, void (*)()) { ++rests_taken; }

struct HeldCase {
    const char *name;
    int axis_d1, button;
    bool held;
};

TEST(VexaJoystick, HeldIsWhatTheDialogManagerTakesForJoystickInput)
{
    const HeldCase cases[] = {
        {"at rest", 0, 0, false},
        {"stick pushed left", 1, 0, true},
        {"first button down", 0, 1, true},
    };
    for (const HeldCase &c : cases) {
        SCOPED_TRACE(c.name);
        joy[0] = JOYSTICK_INFO();
        joy[0].stick[0].axis[0].d1 = c.axis_d1;
        joy[0].button[0].b = c.button;
        EXPECT_EQ(vx_joystick_held(), c.held);
    }
    joy[0] = JOYSTICK_INFO();
}

class VexaRun : public VexaWindow {
protected:
    void SetUp() override
    {
        VexaWindow::SetUp();
        saved_timer = timer_driver;
        saved_keyboard = keyboard_driver;
        counting_timer = still_timer;
        counting_timer.rest = counting_rest;
        timer_driver = &counting_timer;
        keyboard_driver = &still_keyboard;
        rests_taken = 0;
        joy[0] = JOYSTICK_INFO();
        clear_keybuf();
        play_mouse({{5, 5, 0}}); // at rest, away from the window
    }
    void TearDown() override
    {
        on_row_idle = nullptr;
        joy[0] = JOYSTICK_INFO();
        clear_keybuf();
        timer_driver = saved_timer;
        keyboard_driver = saved_keyboard;
        VexaWindow::TearDown();
    }
    TIMER_DRIVER counting_timer = {};
    TIMER_DRIVER *saved_timer = nullptr;
    KEYBOARD_DRIVER *saved_keyboard = nullptr;
};

TEST_F(VexaRun, NothingHeldMeansNoRestBeforeTheFirstKey)
{
    on_row_idle = [] { simulate_keypress(VX_KEY_ESC); };
    EXPECT_EQ(vx_run_dialog(dialog, 1), -1);
    EXPECT_EQ(rests_taken, 0);
}

TEST_F(VexaRun, AButtonHeldAsTheDialogOpensKeepsAllegrosWaitForItsRelease)
{
    joy[0].button[0].b = 1;
    on_row_idle = [] {
        if (idles == 3) {
            joy[0].button[0].b = 0;
            simulate_keypress(VX_KEY_ESC);
        }
    };
    EXPECT_EQ(vx_run_dialog(dialog, 1), -1);
    EXPECT_GT(rests_taken, 0);
}

} // namespace
