// Labels, push buttons, action buttons and the check box: what they draw
// and how they answer the stock button's messages.
#include "tests/unit/test_vexa_support.h"

#include <set>
#include <utility>

namespace {

// Draws the labels, buttons and check box on a small screen and compares the pixels and the
// returned codes with what is expected. The fixtures clear the screen to a sentinel colour first,
// so a pixel that still has it was not painted. A test then builds one DIALOG row, sends it a
// message directly, without a dialog loop, and reads the screen back. Text is checked by drawing
// the same string on a separate bitmap and comparing the two as PixelSets. The action button tests
// add a scripted mouse and a global recorder for the callback.
typedef std::set<std::pair<int, int>> PixelSet;

// Pixels of colour in the box x1..x2, y1..y2, relative to (x1, y1).
PixelSet ink(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
    // Both corners are inclusive. Points are stored relative to (x1, y1), so sets from two bitmaps
    // are equal when the shapes match and sit at the same place in their boxes.
    PixelSet s;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (getpixel(bmp, x, y) == colour)
                s.insert({x - x1, y - y1});
    return s;
}

// Pixels that gui_textout puts down for text at (x, y), as ink of the box.
PixelSet reference_text(const char *text, int x, int y, int centre, int x1, int y1, int x2, int y2)
{
    BITMAP *ref = create_bitmap(screen->w, screen->h);
    // A new bitmap has undefined contents, so it is cleared before drawing. The text goes down
    // with background -1 (transparent), which leaves the glyphs and the underline of an '&'
    // character as the only yellow pixels.
    clear_to_color(ref, 0);
    gui_textout_ex(ref, text, x, y, makecol(255, 255, 0), -1, centre);
    PixelSet s = ink(ref, x1, y1, x2, y2, makecol(255, 255, 0));
    destroy_bitmap(ref);
    return s;
}

// The pixel counts work only while this colour differs from the colours the controls paint with.
const int SENTINEL_RGB[3] = {10, 200, 30};

class VexaLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The screen comes first: makecol packs a colour for the current colour depth, and
        // reference_text takes its size from the global screen.
        bmp = headless_screen(160, 60);
        sentinel = makecol(SENTINEL_RGB[0], SENTINEL_RGB[1], SENTINEL_RGB[2]);
        clear_to_color(bmp, sentinel);
    }
    BITMAP *bmp = nullptr;
    int sentinel = 0;
};

struct LabelCase {
    int fg, bg;
    char text_letter, back_letter;  // '\0' back: untouched
};

TEST_F(VexaLabels, LabelColoursFollowTheirCodes)
{
    // Code 0 gives dark text on face, and the positive codes 5 and 7 give the same as 0. Code -2
    // gives 'W' as text but 'T' as background, and a background of -1 leaves the screen as it was.
    const LabelCase cases[] = {
        {0, 0, 'D', 'F'},
        {0, -1, 'D', '\0'},
        {-2, -2, 'W', 'T'},
        {-2, 5, 'W', 'F'},
        {7, -1, 'D', '\0'},
    };
    static char text[] = "Ab&c";
    for (const LabelCase &c : cases) {
        clear_to_color(bmp, sentinel);
        DIALOG d = make_row(vx_text_proc, 4, 6, 0, 0, 0, 0, 0, text);
        d.fg = c.fg;
        d.bg = c.bg;
        EXPECT_EQ(vx_text_proc(MSG_DRAW, &d, 0), D_O_K);
        int width = gui_strlen(text);
        int text_colour = letter_colour(c.text_letter);
        // For a transparent label the sentinel is the expected background, so the count below also
        // proves that the gaps between the glyphs were left alone.
        int back = c.back_letter ? letter_colour(c.back_letter) : sentinel;
        PixelSet want = reference_text(text, 4, 6, FALSE, 4, 6, 4 + width - 1, 6 + 7);
        EXPECT_EQ(ink(bmp, 4, 6, 4 + width - 1, 6 + 7, text_colour), want) << c.fg << "/" << c.bg;
        // The number of pixels in the text's box. "Ab&c" shows three characters, so it is 24 wide
        // and 24 * 8 = 192; one pixel in a third colour makes the sum fall short.
        int cells = width * 8;
        EXPECT_EQ(count_colour(bmp, 4, 6, 4 + width - 1, 6 + 7, back) + static_cast<int>(want.size()),
                  cells)
            << c.fg << "/" << c.bg;
        // Nothing outside the text's cells.
        EXPECT_EQ(count_other(bmp, 0, 15, bmp->w - 1, bmp->h - 1, sentinel), 0);
    }
}

TEST_F(VexaLabels, CentredLabelCentresOnX)
{
    static char text[] = "Centre";
    DIALOG d = make_row(vx_ctext_proc, 80, 10, 0, 0, 0, 0, 0, text);
    vx_ctext_proc(MSG_DRAW, &d, 0);
    // "Centre" is 48 pixels wide, so half is 24 and the cells run from x = 56 to 103. The whole
    // screen is compared, so dark pixels anywhere else fail too.
    int half = gui_strlen(text) / 2;
    EXPECT_EQ(ink(bmp, 0, 0, bmp->w - 1, bmp->h - 1, letter_colour('D')),
              reference_text(text, 80 - half, 10, FALSE, 0, 0, bmp->w - 1, bmp->h - 1));
    // The opaque cells run from x - width/2 for the text's width.
    int left = 80 - half, right = left + gui_strlen(text) - 1;
    EXPECT_EQ(count_colour(bmp, left, 10, right, 17, sentinel), 0);
    EXPECT_EQ(getpixel(bmp, left - 1, 10), sentinel);
    EXPECT_EQ(getpixel(bmp, right + 1, 17), sentinel);
}

TEST_F(VexaLabels, LabelsIgnoreEveryOtherMessage)
{
    static char text[] = "Label";
    DIALOG d = make_row(vx_text_proc, 4, 6, 0, 0, 0, 0, 0, text);
    // With a shortcut set and 'l' passed along, the key messages have something to match, and the
    // label must still neither react nor draw.
    d.key = 'l';
    const int messages[] = {MSG_START, MSG_WANTFOCUS, MSG_GOTFOCUS, MSG_CLICK, MSG_DCLICK,
                            MSG_KEY, MSG_CHAR, MSG_XCHAR, MSG_IDLE, MSG_END};
    for (int msg : messages) {
        EXPECT_EQ(vx_text_proc(msg, &d, 'l'), D_O_K) << msg;
        EXPECT_EQ(vx_ctext_proc(msg, &d, 'l'), D_O_K) << msg;
    }
    EXPECT_EQ(count_other(bmp, 0, 0, bmp->w - 1, bmp->h - 1, sentinel), 0);
}

// The main menu's buttons are 98 x 16.
class VexaButton : public VexaLabels {
protected:
    // The edge is drawn at x+w and y+h inclusive, so the button covers 99 x 17 pixels.
    static const int X = 20, Y = 10, W = 98, H = 16;
    DIALOG row(int flags)
    {
        // Static because the returned row keeps a pointer to it after this function ends.
        static char caption[] = "&Play";
        return make_row(vx_button_proc, X, Y, W, H, flags, 0, 0, caption);
    }
    // The dotted mark's corners (grey caption text shares the colour).
    bool has_dots()
    {
        int s = letter_colour('S');
        return getpixel(bmp, X + 3, Y + 3) == s && getpixel(bmp, X + 95, Y + 13) == s &&
               getpixel(bmp, X + 3, Y + 11) == s;
    }
    PixelSet caption_ink(char letter)
    {
        // The box stops short of the edge lines, whose dark pixels would otherwise count as
        // caption, and of the right and bottom dots at x+95 and y+13.
        return ink(bmp, X + 3, Y + 3, X + W - 4, Y + H - 4, letter_colour(letter));
    }
    PixelSet reference_caption()
    {
        // x+49 is the middle of the 98-pixel width. The 32 pixels of "Play" therefore run from
        // x+33 to x+64.
        return reference_text("&Play", X + 49, Y + 5, TRUE, X + 3, Y + 3, X + W - 4, Y + H - 4);
    }
};

TEST_F(VexaButton, CaptionCentredWithFocusDots)
{
    DIALOG d = row(D_GOTFOCUS);
    EXPECT_EQ(vx_button_proc(MSG_DRAW, &d, 0), D_O_K);
    EXPECT_EQ(caption_ink('D'), reference_caption());
    // Without this, two empty sets would compare equal and the check above would pass with no
    // caption drawn.
    EXPECT_FALSE(reference_caption().empty());
    int shadow = letter_colour('S');
    // Dots from (x+3, y+3) to (x+95, y+13), every other pixel.
    for (int x = X + 3; x <= X + 95; x += 2) {
        EXPECT_EQ(getpixel(bmp, x, Y + 3), shadow) << x;
        EXPECT_EQ(getpixel(bmp, x, Y + 13), shadow) << x;
    }
    EXPECT_EQ(getpixel(bmp, X + 4, Y + 3), letter_colour('F'));
    EXPECT_EQ(getpixel(bmp, X + 3, Y + 5), shadow);
    EXPECT_EQ(getpixel(bmp, X + 95, Y + 11), shadow);
    EXPECT_EQ(getpixel(bmp, X + 96, Y + 5), letter_colour('F'));
    // The raised edge around the face.
    EXPECT_EQ(getpixel(bmp, X, Y), letter_colour('H'));
    EXPECT_EQ(getpixel(bmp, X + W, Y + H), letter_colour('D'));
    EXPECT_EQ(getpixel(bmp, X + W + 1, Y + H), sentinel);
}

struct ButtonStateCase {
    const char *name;
    int flags;
    bool dots;
    char corner;  // top-left pixel: H raised, D sunken
    char text;
};

TEST_F(VexaButton, StatesDecideEdgeDotsAndTextColour)
{
    // The dots need focus, and they vanish while a D_EXIT button is held down. A pressed button
    // without D_EXIT keeps them, so the two pressed cases differ in that flag alone.
    const ButtonStateCase cases[] = {
        {"up", 0, false, 'H', 'D'},
        {"focused", D_GOTFOCUS, true, 'H', 'D'},
        {"pressed exit with focus", D_SELECTED | D_GOTFOCUS | D_EXIT, false, 'D', 'D'},
        {"pressed toggle with focus", D_SELECTED | D_GOTFOCUS, true, 'D', 'D'},
        {"focused exit, up", D_GOTFOCUS | D_EXIT, true, 'H', 'D'},
        {"disabled", D_DISABLED, false, 'H', 'G'},
    };
    for (const ButtonStateCase &c : cases) {
        clear_to_color(bmp, sentinel);
        DIALOG d = row(c.flags);
        vx_button_proc(MSG_DRAW, &d, 0);
        EXPECT_EQ(has_dots(), c.dots) << c.name;
        EXPECT_EQ(getpixel(bmp, X, Y), letter_colour(c.corner)) << c.name;
        // The caption does not move when pressed.
        EXPECT_EQ(caption_ink(c.text), reference_caption()) << c.name;
    }
}

struct Recorded {
    int calls = 0;
    void *data = nullptr;
    int code = 0;
};
// Global because the callback is a plain function that cannot reach the fixture; SetUp resets it
// so that calls do not carry over from one test to the next.
Recorded recorded;

int record_action(void *data, int code)
{
    ++recorded.calls;
    recorded.data = data;
    recorded.code = code;
    return D_CLOSE;  // ignored
}

class VexaActionButton : public VexaButton {
protected:
    void SetUp() override
    {
        VexaButton::SetUp();
        recorded = Recorded();
        hooks.scripted_mouse();
    }
    DIALOG action_row(void *callback)
    {
        // The caption and the token are static because the returned row points at them. Only the
        // token's address matters, as the value expected back from dp3; 17 is the d2 code.
        static char caption[] = "&Add";
        static int token;
        DIALOG d = make_row(vx_action_button_proc, X, Y, W, H, 0, 0, 17, caption);
        d.key = 'a';
        d.dp2 = callback;
        d.dp3 = &token;
        return d;
    }
    HookSwap hooks;
};

TEST_F(VexaActionButton, ShortcutKeyCallsBackWithDp3AndD2AndStaysOpen)
{
    DIALOG d = action_row(reinterpret_cast<void *>(record_action));
    EXPECT_EQ(vx_action_button_proc(MSG_KEY, &d, 0), D_O_K);
    // The row was built with flags 0, so the procedure set D_EXIT itself. The result above is
    // D_O_K although the callback returned D_CLOSE, which keeps the dialog open.
    EXPECT_TRUE(d.flags & D_EXIT);
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.data, d.dp3);
    EXPECT_EQ(recorded.code, 17);
    // Redrawn released.
    EXPECT_EQ(getpixel(bmp, X, Y), letter_colour('H'));
    EXPECT_FALSE(d.flags & D_SELECTED);
}

TEST_F(VexaActionButton, CompletedClickCallsBackOnce)
{
    DIALOG d = action_row(reinterpret_cast<void *>(record_action));
    // Each entry is x, y and the button state. The button is held through a one-pixel move and let
    // go at (X+11, Y+6), still inside, so the click counts once.
    play_mouse({{X + 10, Y + 5, 1}, {X + 10, Y + 5, 1}, {X + 11, Y + 6, 1}, {X + 11, Y + 6, 0}});
    EXPECT_EQ(vx_action_button_proc(MSG_CLICK, &d, 0), D_O_K);
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_FALSE(d.flags & D_SELECTED);
    EXPECT_EQ(getpixel(bmp, X, Y), letter_colour('H'));
}

TEST_F(VexaActionButton, ClickReleasedOutsideDoesNothing)
{
    DIALOG d = action_row(reinterpret_cast<void *>(record_action));
    // The press starts inside, but the release is at (X+118, Y+50), beyond the 98 x 16 button, so
    // the callback must not run.
    play_mouse({{X + 10, Y + 5, 1}, {X + 10, Y + 5, 1}, {X + W + 20, Y + 40, 1}, {X + W + 20, Y + 40, 0}});
    EXPECT_EQ(vx_action_button_proc(MSG_CLICK, &d, 0), D_O_K);
    EXPECT_EQ(recorded.calls, 0);
}

TEST_F(VexaActionButton, WithoutCallbackTheClickHasNoEffect)
{
    DIALOG d = action_row(nullptr);
    // A null dp2 must be neither called nor allowed to close the dialog: the result is still D_O_K
    // and the button is drawn raised again.
    EXPECT_EQ(vx_action_button_proc(MSG_KEY, &d, 0), D_O_K);
    EXPECT_EQ(recorded.calls, 0);
    EXPECT_EQ(getpixel(bmp, X, Y), letter_colour('H'));
    // Other messages pass through from the stock button.
    EXPECT_EQ(vx_action_button_proc(MSG_WANTFOCUS, &d, 0), D_WANTFOCUS);
}

// The check box of the main menu: label first, 12 pixels high.
class VexaCheck : public VexaLabels {
protected:
    static const int X = 10, Y = 20, H = 12;
    DIALOG row(int flags, int d1)
    {
        static char label[] = "&Mortar Fire";
        return make_row(vx_check_proc, X, Y, 120, H, flags, d1, 0, label);
    }
};

struct CheckCase {
    const char *name;
    int flags, d1;
    char fill, text;
    bool cross;
};

TEST_F(VexaCheck, BoxPlacementWellAndCross)
{
    const int th = 8;
    const int label_width = gui_strlen("&Mortar Fire");
    ASSERT_EQ(label_width, 88);
    const CheckCase cases[] = {
        {"label first", 0, 1, 'W', 'D', false},
        {"label first, ticked", D_SELECTED, 1, 'W', 'D', true},
        {"box first, ticked", D_SELECTED, 0, 'W', 'D', true},
        {"disabled, ticked", D_SELECTED | D_DISABLED, 1, 'F', 'G', true},
        {"disabled", D_DISABLED, 0, 'F', 'G', false},
    };
    for (const CheckCase &c : cases) {
        clear_to_color(bmp, sentinel);
        DIALOG d = row(c.flags, c.d1);
        EXPECT_EQ(vx_check_proc(MSG_DRAW, &d, 0), D_O_K);
        // With d1 set the label comes first: the box is at 10 + 88 + 4 = 102 and the text at 10.
        // With d1 zero the box is at 10 and the text at 10 + 12 + 4 = 26.
        int bx = c.d1 ? X + label_width + th / 2 : X;
        int tx = c.d1 ? X : X + H + th / 2;
        int ty = Y + (H - th + gui_font_baseline) / 2;
        // The well: shadow outside, dark inside, then the fill.
        EXPECT_EQ(getpixel(bmp, bx, Y), letter_colour('S')) << c.name;
        EXPECT_EQ(getpixel(bmp, bx + 1, Y + 1), letter_colour('D')) << c.name;
        EXPECT_EQ(getpixel(bmp, bx + H, Y + H), letter_colour('H')) << c.name;
        // In row y+2 the cross touches only columns bx+2 and bx+10, so bx+4 shows the fill whether
        // or not the box is ticked.
        EXPECT_EQ(getpixel(bmp, bx + 4, Y + 2), letter_colour(c.fill)) << c.name;
        // The cross from corner to corner, in the text colour.
        int text_colour = letter_colour(c.text);
        // Comparing with c.cross tests both ways: the text colour must be there when ticked and
        // absent when not.
        EXPECT_EQ(getpixel(bmp, bx + 2, Y + 2) == text_colour, c.cross) << c.name;
        EXPECT_EQ(getpixel(bmp, bx + H - 2, Y + 2) == text_colour, c.cross) << c.name;
        EXPECT_EQ(getpixel(bmp, bx + H / 2, Y + H / 2) == text_colour, c.cross) << c.name;
        // The label, opaque on face.
        EXPECT_EQ(ink(bmp, tx, ty, tx + label_width - 1, ty + 7, text_colour),
                  reference_text("&Mortar Fire", tx, ty, FALSE, tx, ty, tx + label_width - 1, ty + 7))
            << c.name;
        EXPECT_EQ(count_colour(bmp, tx, ty, tx + label_width - 1, ty + 7, sentinel), 0) << c.name;
    }
}

TEST_F(VexaCheck, KeyTogglesThroughTheStockButton)
{
    DIALOG d = row(0, 1);
    EXPECT_EQ(vx_check_proc(MSG_KEY, &d, 0), D_O_K);
    EXPECT_TRUE(d.flags & D_SELECTED);
    // The label comes first here, so the box starts at 102. Its inner corner at bx+2 belongs to
    // the cross, and shows white again once the second key press clears D_SELECTED.
    int bx = X + 88 + 4;
    EXPECT_EQ(getpixel(bmp, bx + 2, Y + 2), letter_colour('D'));
    vx_check_proc(MSG_KEY, &d, 0);
    EXPECT_FALSE(d.flags & D_SELECTED);
    EXPECT_EQ(getpixel(bmp, bx + 2, Y + 2), letter_colour('W'));
}

// A text cut to a column: whole when it fits, else as many whole
// characters as leave room for "..." (the 8-pixel font: 8 pixels each).
TEST_F(VexaLabels, FitTextCutsWithDotsAtWholeCharacters)
{
    // Widths are in pixels. At 72 the dots take 24, which leaves 48 for six characters. At 39 the
    // five two-byte characters need 40, so one stays, with both its bytes. At 16 the dots alone
    // would not fit, so the text is cut without them.
    struct Case {
        const char *text;
        int width;
        const char *shown;
    } cases[] = {
        {"Machine 3", 72, "Machine 3"},            // exactly fits
        {"Machine 3  12 ms", 72, "Machin..."},      // 9 wide: 6 and the dots
        {"Machine 3  12 ms", 79, "Machin..."},      // 7 pixels short of one more
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 39, "\xc3\xa9..."}, // whole characters
        {"Kim", 16, "Ki"},                          // no room for the dots
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string shown = vx_fit_text(c.text, c.width);
        EXPECT_EQ(shown, c.shown);
        // The limit holds with or without dots. text_length measures the string as it stands,
        // whereas gui_strlen would leave out an '&'.
        EXPECT_LE(text_length(font, shown.c_str()), c.width);
    }
}

} // namespace
