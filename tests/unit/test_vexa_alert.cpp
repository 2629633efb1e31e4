// The alert box: its run-time layout, and the answers it gives when run by
// the dialog manager with a scripted mouse and simulated keys.
#include "tests/unit/test_vexa_support.h"

#include <functional>
#include <string>

namespace {

const char TITLE15[] = "Delete a player";           // 15 characters
const char LINE16[] = "Remove this one?";           // 16
const char LINE24[] = "Scores are lost with it.";   // 24

class VexaAlertLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(640, 480);
        position_dialog(vx_alert_dialog, X0, Y0);
    }
    static constexpr int X0 = 40, Y0 = 30;
    DIALOG *t = vx_alert_dialog;
};

TEST_F(VexaAlertLayout, TwoButtonExample)
{
    EXPECT_EQ(vx_alert_layout(TITLE15, LINE16, LINE24, "&OK", "Cancel", nullptr, 'o', 27, 0), 3);
    EXPECT_EQ(t[0].x, X0);
    EXPECT_EQ(t[0].w, 224);  // bw = 48 + 24 = 72; 192 + 32
    EXPECT_EQ(t[0].h, 64);
    EXPECT_STREQ(static_cast<char *>(t[0].dp), TITLE15);
    EXPECT_STREQ(static_cast<char *>(t[1].dp), LINE16);
    EXPECT_STREQ(static_cast<char *>(t[2].dp), LINE24);
    EXPECT_EQ(t[1].x, X0 + 112);
    EXPECT_EQ(t[2].x, X0 + 112);
    EXPECT_EQ(t[1].y, Y0 + 21);
    EXPECT_EQ(t[2].y, Y0 + 29);
    EXPECT_EQ(t[1].h, 8);
    EXPECT_EQ(t[3].x, X0 + 32);
    EXPECT_EQ(t[4].x, X0 + 120);
    EXPECT_EQ(t[5].x, X0 + 112 - 36);
    for (int row = 3; row <= 5; ++row) {
        EXPECT_EQ(t[row].y, Y0 + 40) << row;
        EXPECT_EQ(t[row].w, 72) << row;
        EXPECT_EQ(t[row].h, 16) << row;
        EXPECT_TRUE(t[row].flags & D_EXIT) << row;
    }
    EXPECT_FALSE(t[3].flags & D_HIDDEN);
    EXPECT_FALSE(t[4].flags & D_HIDDEN);
    EXPECT_TRUE(t[5].flags & D_HIDDEN);
    EXPECT_EQ(t[3].key, 'o');
    EXPECT_EQ(t[4].key, 27);
    EXPECT_STREQ(static_cast<char *>(t[3].dp), "&OK");
    EXPECT_STREQ(static_cast<char *>(t[4].dp), "Cancel");
    EXPECT_EQ(t[6].proc, nullptr);
}

TEST_F(VexaAlertLayout, MissingTextsLeaveEmptyRowsAndTheSamePlaces)
{
    vx_alert_layout(nullptr, LINE16, nullptr, "&OK", "Cancel", nullptr, 'o', 27, 0);
    EXPECT_STREQ(static_cast<char *>(t[0].dp), "");
    EXPECT_STREQ(static_cast<char *>(t[2].dp), "");
    EXPECT_EQ(t[1].y, Y0 + 21);
    EXPECT_EQ(t[2].y, Y0 + 29);
    // Only the 16-character line is measured: max(128, 144) + 32.
    EXPECT_EQ(t[0].w, 176);
}

TEST_F(VexaAlertLayout, SlotsTwoAndThreeTakeTheTwoButtonPlaces)
{
    EXPECT_EQ(vx_alert_layout("Question", "Line", nullptr, nullptr, "&Yes", "&No", 'x', 'y', 'n'), 4);
    // bw = 24 + 24 = 48; w = 96 + 32 = 128; cx = x0 + 64.
    EXPECT_EQ(t[0].w, 128);
    EXPECT_TRUE(t[3].flags & D_HIDDEN);
    EXPECT_FALSE(t[4].flags & D_HIDDEN);
    EXPECT_FALSE(t[5].flags & D_HIDDEN);
    EXPECT_EQ(t[3].x, X0 + 64 - 24);
    EXPECT_EQ(t[4].x, X0 + 64 - 48 - 8);
    EXPECT_EQ(t[5].x, X0 + 64 + 8);
    EXPECT_EQ(t[4].key, 'y');
    EXPECT_EQ(t[5].key, 'n');
}

TEST_F(VexaAlertLayout, ThreeButtonsSitOneSpaceApart)
{
    vx_alert_layout("T", nullptr, nullptr, "&Save", "&Drop", "Cancel", 's', 'd', 27);
    const int bw = 48 + 24, cx = X0 + (3 * bw + 32) / 2;
    EXPECT_EQ(t[0].w, 3 * bw + 32);
    EXPECT_EQ(t[3].x, cx - (3 * bw) / 2 - 8);
    EXPECT_EQ(t[4].x, cx - bw / 2);
    EXPECT_EQ(t[5].x, cx + bw / 2 + 8);
    EXPECT_EQ(t[3].x + bw + 8, t[4].x);
    EXPECT_EQ(t[4].x + bw + 8, t[5].x);
}

TEST_F(VexaAlertLayout, OneButtonIsCentredAndHiddenSlotsKeepTheirOldValues)
{
    vx_alert_layout("T", "A long line of text, longer", nullptr, "&Yes", "&No", "Cancel", 'y', 'n', 27);
    vx_alert_layout("T", "A long line of text, longer", nullptr, "&OK", nullptr, nullptr, 'o', 0, 0);
    const int w = 27 * 8 + 32, bw = 16 + 24;
    EXPECT_EQ(t[0].w, w);
    EXPECT_EQ(t[3].x, X0 + w / 2 - bw / 2);
    EXPECT_TRUE(t[4].flags & D_HIDDEN);
    EXPECT_TRUE(t[5].flags & D_HIDDEN);
    EXPECT_STREQ(static_cast<char *>(t[4].dp), "");  // every call empties rows 0 to 4
    EXPECT_STREQ(static_cast<char *>(t[5].dp), "Cancel");
    EXPECT_EQ(t[4].key, 'n');
    EXPECT_EQ(t[5].key, 27);
}

TEST_F(VexaAlertLayout, NoTextAtAllStillFitsItsButtons)
{
    vx_alert_layout(nullptr, nullptr, nullptr, "&OK", "Cancel", nullptr, 'o', 27, 0);
    EXPECT_EQ(t[0].w, 2 * 72 + 32);
    EXPECT_EQ(vx_alert_layout(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0), -1);
    EXPECT_EQ(t[0].h, 64);
}

TEST_F(VexaAlertLayout, DrawnBoxIsSixtyFourHigh)
{
    vx_alert_layout(TITLE15, LINE16, LINE24, "&OK", "Cancel", nullptr, 'o', 27, 0);
    position_dialog(vx_alert_dialog, X0, Y0);
    int obj;
    dialog_message(vx_alert_dialog, MSG_DRAW, 0, &obj);
    BITMAP *bmp = screen;
    const int navy = letter_colour('T'), face = letter_colour('F'), text = letter_colour('D');
    // Title bar rows 3 to 15 of the window.
    EXPECT_EQ(getpixel(bmp, X0 + 200, Y0 + 2), face);
    EXPECT_EQ(count_colour(bmp, X0 + 200, Y0 + 3, X0 + 200, Y0 + 15, navy), 13);
    EXPECT_EQ(getpixel(bmp, X0 + 200, Y0 + 16), face);
    // The lines' text within rows 21 to 28 and 29 to 36.
    EXPECT_GT(count_colour(bmp, X0 + 40, Y0 + 21, X0 + 180, Y0 + 28, text), 0);
    EXPECT_GT(count_colour(bmp, X0 + 16, Y0 + 29, X0 + 208, Y0 + 36, text), 0);
    EXPECT_EQ(count_colour(bmp, X0 + 4, Y0 + 17, X0 + 220, Y0 + 20, text), 0);
    // The buttons from row 40 to 56; the hidden third is not drawn.
    EXPECT_EQ(getpixel(bmp, X0 + 32, Y0 + 40), letter_colour('H'));
    EXPECT_EQ(getpixel(bmp, X0 + 32 + 72, Y0 + 56), letter_colour('D'));
    EXPECT_EQ(getpixel(bmp, X0 + 120, Y0 + 40), letter_colour('H'));
    EXPECT_EQ(getpixel(bmp, X0 + 112, Y0 + 48), face);
    EXPECT_EQ(getpixel(bmp, X0 + 224, Y0 + 64), letter_colour('D'));
}

// A text too wide for the screen is cut at the last whole character that
// fits two spaces inside the box, and the box is never wider than the screen.
struct WideCase {
    const char *name;
    int screen_w;
    int row;          // which text is the long one
    size_t length;    // of the long text
    size_t shown;     // characters of it that fit
    int box_w;
};

TEST_F(VexaAlertLayout, TextsWiderThanTheScreenAreCutAndTheBoxFits)
{
    const WideCase cases[] = {
        // 640 wide: a box of 639 holds 639 - 32 = 607 pixels, 75 characters,
        // and the box is then as wide as the cut text and its margins.
        {"ten megabyte name", 640, 2, 10000000, 75, 632},
        {"long first line", 640, 1, 81, 75, 632},
        {"long title", 640, 0, 500, 75, 632},
        {"just fits", 640, 2, 75, 75, 632},
        // 200 wide: 199 - 32 = 167 pixels, 20 characters.
        {"narrow screen", 200, 1, 300, 20, 192},
        // Narrower than the margins: the text is left out, the box still fits.
        {"screen narrower than the margins", 30, 1, 40, 0, 29},
    };
    for (const WideCase &c : cases) {
        SCOPED_TRACE(c.name);
        headless_screen(c.screen_w, 100);
        position_dialog(vx_alert_dialog, 0, 0);
        std::string long_text(c.length, 'N');
        long_text[0] = 'A';
        const std::string kept = long_text;
        const char *texts[3] = {TITLE15, "Line", nullptr};
        texts[c.row] = long_text.c_str();
        vx_alert_layout(texts[0], texts[1], texts[2], "&OK", nullptr, nullptr, 'o', 0, 0);
        EXPECT_EQ(t[0].w, c.box_w);
        EXPECT_EQ(std::string(static_cast<char *>(t[c.row].dp)), kept.substr(0, c.shown));
        EXPECT_EQ(long_text, kept);
        if (c.row != 1) {
            EXPECT_STREQ(static_cast<char *>(t[1].dp), "Line");
        }
    }
}

TEST_F(VexaAlertLayout, CutFallsBetweenMultiByteCharacters)
{
    // Each "\xc3\xa9" is one character in Allegro's UTF-8 text.
    std::string line;
    for (int i = 0; i < 100; ++i)
        line += "\xc3\xa9";
    headless_screen(200, 100);
    vx_alert_layout(nullptr, line.c_str(), nullptr, "&OK", nullptr, nullptr, 'o', 0, 0);
    EXPECT_EQ(std::string(static_cast<char *>(t[1].dp)), line.substr(0, 2 * 20));
}

// Running the alert: the scripted mouse presses the centre of a row for a
// few polls and then lets go; keys go in through simulate_keypress.
int click_row = -1;
int polls = 0;
int press_polls = 0;
int row_x()
{
    const DIALOG &d = vx_alert_dialog[click_row < 0 ? 0 : click_row];
    return click_row < 0 ? 0 : d.x + d.w / 2;
}
int row_y()
{
    const DIALOG &d = vx_alert_dialog[click_row < 0 ? 0 : click_row];
    return click_row < 0 ? 0 : d.y + d.h / 2;
}
int scripted_b()
{
    ++polls;
    return click_row >= 0 && polls > 2 && polls <= 2 + press_polls;
}

std::function<void()> on_idle;
int idle_calls = 0;
bool stop_wanted = false;
bool stop_hook() { return stop_wanted; }
void counting_idle()
{
    ++idle_calls;
    if (on_idle)
        on_idle();
}

class VexaAlertRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        bmp = headless_screen(640, 480);
        use_still_drivers();
        clear_to_color(bmp, makecol(0, 128, 0));
        background = snapshot(bmp);
        hooks.mouse(row_x, row_y, scripted_b);
        hooks.idle(counting_idle);
        on_idle = nullptr;
        idle_calls = 0;
        polls = 0;
        press_polls = 3;
        click_row = -1;
        clear_keybuf();
    }
    void TearDown() override
    {
        on_idle = nullptr;
        vx_stop_hook = nullptr;
        stop_wanted = false;
        mouse_b = 0;
        clear_keybuf();
        destroy_bitmap(background);
    }
    int ask3(const char *b1, const char *b2, const char *b3)
    {
        return vx_alert3("Question", "Really?", nullptr, b1, b2, b3, 'a', 'b', 'c');
    }
    BITMAP *bmp = nullptr;
    BITMAP *background = nullptr;
    HookSwap hooks;
};

struct ClickCase {
    const char *b1, *b2, *b3;
    int row;
    int answer;
};

TEST_F(VexaAlertRun, ClickedSlotGivesItsNumber)
{
    const ClickCase cases[] = {
        {"&One", "&Two", "T&hree", 3, 1},
        {"&One", "&Two", "T&hree", 4, 2},
        {"&One", "&Two", "T&hree", 5, 3},
        {nullptr, "&Two", "T&hree", 4, 2},
        {nullptr, "&Two", "T&hree", 5, 3},
    };
    for (const ClickCase &c : cases) {
        polls = 0;
        click_row = c.row;
        EXPECT_EQ(ask3(c.b1, c.b2, c.b3), c.answer) << c.row;
        // Closed without a trace.
        EXPECT_TRUE(same_pixels(bmp, background)) << c.row;
        EXPECT_EQ(vx_alert_dialog[0].dp3, nullptr);
    }
}

TEST_F(VexaAlertRun, CentredWhereverTheLastOneWasLeft)
{
    position_dialog(vx_alert_dialog, 100, 70);
    click_row = 3;
    ask3("&One", nullptr, nullptr);
    // centre_dialog centres on SCREEN_W x SCREEN_H, which are 0 headless.
    const DIALOG &w = vx_alert_dialog[0];
    EXPECT_EQ(w.x + w.w / 2, SCREEN_W / 2);
    EXPECT_NEAR(w.y + w.h / 2, SCREEN_H / 2, 1);
}

// The alert empties the key buffer before it opens, so keys are typed from
// the first idle pass of the running dialog on.
void type_when_open(std::vector<int> keys)
{
    on_idle = [keys]() mutable {
        for (int k : keys)
            simulate_keypress(k);
        keys.clear();
    };
}

struct KeyCase {
    int keypress;  // scancode << 8 | character
    int answer;
};

TEST_F(VexaAlertRun, KeysAnswerLikeTheirButtons)
{
    const KeyCase cases[] = {
        {(KEY_O << 8) | 'o', 1},
        {(KEY_O << 8) | 'O', 1},
        {(KEY_ESC << 8) | 27, 2},  // Cancel is keyed to Escape
    };
    for (const KeyCase &c : cases) {
        type_when_open({c.keypress});
        EXPECT_EQ(vx_alert("Quit", "Leave the game?", nullptr, "&OK", "Cancel", 'o', 27), c.answer)
            << c.keypress;
    }
}

TEST_F(VexaAlertRun, TenMegabyteLineRunsAndClosesWithoutATrace)
{
    std::string name(10000000, 'n');
    type_when_open({(KEY_ESC << 8) | 27});
    EXPECT_EQ(vx_alert("Delete Player", "Are you sure you delete the player", name.c_str(), "&OK",
                       "Cancel", 'o', 27),
              2);
    EXPECT_LE(vx_alert_dialog[0].w, bmp->w - 1);
    EXPECT_TRUE(same_pixels(bmp, background));
    EXPECT_EQ(name, std::string(10000000, 'n'));
}

TEST_F(VexaAlertRun, KeysTypedBeforeTheAlertAreDropped)
{
    simulate_keypress((KEY_O << 8) | 'o');
    type_when_open({(KEY_ESC << 8) | 27});
    EXPECT_EQ(vx_alert("Quit", "Leave the game?", nullptr, "&OK", "Cancel", 'o', 27), 2);
}

TEST_F(VexaAlertRun, EscapeWithoutAButtonForItGivesThree)
{
    type_when_open({(KEY_ESC << 8) | 27});
    EXPECT_EQ(vx_alert3("Q", nullptr, nullptr, "&Yes", "&No", nullptr, 'y', 'n', 0), 3);
    type_when_open({(KEY_ESC << 8) | 27});
    EXPECT_EQ(vx_alert("Q", nullptr, nullptr, "&Yes", "&No", 'y', 'n'), 2);
}

TEST_F(VexaAlertRun, KeysOfHiddenSlotsDoNothing)
{
    // Slot 1 hidden but keyed 'a': the key is ignored, Escape closes.
    type_when_open({(KEY_A << 8) | 'a', (KEY_ESC << 8) | 27});
    EXPECT_EQ(ask3(nullptr, "&Two", "T&hree"), 3);
}

TEST_F(VexaAlertRun, EnterAnswersWithTheFirstShownButton)
{
    type_when_open({(KEY_ENTER << 8) | 13});
    EXPECT_EQ(ask3("&One", "&Two", nullptr), 1);
    // Slot 1 hidden: the focus is on slot 2, not on the hidden row.
    type_when_open({(KEY_ENTER << 8) | 13});
    EXPECT_EQ(ask3(nullptr, "&Two", "T&hree"), 2);
    // No button at all: Enter does nothing, Escape closes.
    type_when_open({(KEY_ENTER << 8) | 13, (KEY_ESC << 8) | 27});
    EXPECT_EQ(ask3(nullptr, nullptr, nullptr), 3);
}

TEST_F(VexaAlertRun, WaitsForTheMouseButtonsToBeReleasedFirst)
{
    mouse_b = 1;
    int calls_while_held = 0;
    bool drawn_while_held = false;
    on_idle = [&] {
        if (!mouse_b)
            return;
        ++calls_while_held;
        drawn_while_held = drawn_while_held || !same_pixels(screen, background);
        if (calls_while_held == 5)
            mouse_b = 0;
    };
    click_row = 3;
    EXPECT_EQ(ask3("&One", "&Two", nullptr), 1);
    EXPECT_EQ(calls_while_held, 5);
    EXPECT_FALSE(drawn_while_held);
}

TEST_F(VexaAlertRun, StopRequestClosesWithNoButtonAndLeavesNoTrace)
{
    vx_stop_hook = stop_hook;
    // Asked after a few idle passes of the open alert, or standing before
    // it opens; the two-button form then answers as its second button.
    for (int asked_at : {3, 0}) {
        for (bool three : {true, false}) {
            idle_calls = 0;
            stop_wanted = asked_at == 0;
            on_idle = [&] { stop_wanted = stop_wanted || idle_calls >= asked_at; };
            const int answer = three ? ask3("&One", "&Two", "T&hree")
                                     : vx_alert("Q", "Really?", nullptr, "&OK", "Cancel", 'o', 27);
            EXPECT_EQ(answer, three ? 3 : 2) << asked_at;
            EXPECT_TRUE(same_pixels(bmp, background)) << asked_at;
            EXPECT_EQ(vx_alert_dialog[0].dp3, nullptr);
        }
    }
}

TEST_F(VexaAlertRun, StopRequestEndsTheWaitForTheMouseButtons)
{
    vx_stop_hook = stop_hook;
    mouse_b = 1;
    on_idle = [&] { stop_wanted = idle_calls >= 4; };
    EXPECT_EQ(ask3("&One", "&Two", nullptr), 3);
    EXPECT_EQ(mouse_b, 1) << "left while the button was still down";
    EXPECT_LE(idle_calls, 6);
}

TEST_F(VexaAlertRun, WaitingDialogRestsOnEveryIdlePass)
{
    // The press comes only after many polls: the dialog sits idle first.
    press_polls = 3;
    polls = -200;
    click_row = 4;
    EXPECT_EQ(ask3("&One", "&Two", nullptr), 2);
    EXPECT_GE(idle_calls, 50);
}

} // namespace
