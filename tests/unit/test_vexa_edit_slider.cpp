// The edit box (well, characters, block caret) and the slider (groove and
// handle positions), checked pixel by pixel.
#include "tests/unit/test_vexa_support.h"

#include <cstring>

namespace {

class VexaEdit : public ::testing::Test {
protected:
    static const int X = 10, Y = 8, W = 44, H = 14;
    void SetUp() override { bmp = headless_screen(120, 40); }
    DIALOG row(char *buffer, int max, int caret, int flags)
    {
        return make_row(vx_edit_proc, X, Y, W, H, flags, max, caret, buffer);
    }
    // The text cell of column X = cell * 8 (8-pixel font).
    int cell_x(int cell) { return X + 3 + cell * 8; }
    // Pixels of the cell that are colour.
    int cell_count(int cell, char letter)
    {
        return count_colour(bmp, cell_x(cell), Y + 3, cell_x(cell) + 7, Y + 10, letter_colour(letter));
    }
    // True when the cells from cell on hold text drawn in dark on white
    // (or, inverted, white on dark).
    bool shows_text(const char *text, int cell, bool inverted = false)
    {
        BITMAP *ref = create_bitmap(bmp->w, bmp->h);
        clear_to_color(ref, 0);
        int dark = letter_colour('D'), white = letter_colour('W');
        textout_ex(ref, font, text, cell_x(cell), Y + 3, inverted ? white : dark,
                   inverted ? dark : white);
        int n = static_cast<int>(std::strlen(text)) * 8;
        bool same = true;
        for (int y = Y + 3; y <= Y + 10; ++y)
            for (int x = cell_x(cell); x < cell_x(cell) + n; ++x)
                same = same && getpixel(ref, x, y) == getpixel(bmp, x, y);
        destroy_bitmap(ref);
        return same;
    }
    BITMAP *bmp = nullptr;
};

TEST_F(VexaEdit, FourDigitsAndTheCaretFillTheMainMenuBox)
{
    char text[8] = "1024";
    DIALOG d = row(text, 4, 4, D_GOTFOCUS);
    EXPECT_EQ(vx_edit_proc(MSG_DRAW, &d, 0), D_O_K);
    EXPECT_TRUE(shows_text("1024", 0));
    // The caret cell after the text: an inverted blank, 8 x 8 of dark.
    EXPECT_EQ(cell_count(4, 'D'), 64);
    // It ends at x+42, inside the well's inner edge at x+w-2.
    EXPECT_EQ(getpixel(bmp, X + 43, Y + 5), letter_colour('L'));
    // The well and its edge.
    EXPECT_EQ(getpixel(bmp, X, Y), letter_colour('S'));
    EXPECT_EQ(getpixel(bmp, X + 1, Y + 1), letter_colour('D'));
    EXPECT_EQ(getpixel(bmp, X + W, Y + H), letter_colour('H'));
    EXPECT_EQ(getpixel(bmp, X + 2, Y + H - 2), letter_colour('W'));
}

struct EmptyEditCase {
    int flags;
    int caret_dark;
};

TEST_F(VexaEdit, EmptyBoxShowsTheCaretOnlyWithFocus)
{
    const EmptyEditCase cases[] = {{D_GOTFOCUS, 64}, {0, 0}};
    for (const EmptyEditCase &c : cases) {
        clear_to_color(bmp, 0);
        char text[8] = "";
        DIALOG d = row(text, 4, 0, c.flags);
        vx_edit_proc(MSG_DRAW, &d, 0);
        EXPECT_EQ(cell_count(0, 'D'), c.caret_dark) << c.flags;
        int field = letter_colour('W');
        EXPECT_EQ(count_other(bmp, cell_x(1), Y + 2, X + W - 2, Y + H - 2, field), 0);
        EXPECT_EQ(count_other(bmp, X + 2, Y + 2, X + 2, Y + H - 2, field), 0);
    }
}

TEST_F(VexaEdit, CaretBeyondTheTextIsPulledBack)
{
    char text[8] = "12";
    DIALOG d = row(text, 4, 9, D_GOTFOCUS);
    vx_edit_proc(MSG_DRAW, &d, 0);
    EXPECT_EQ(d.d2, 2);
    EXPECT_TRUE(shows_text("12", 0));
    EXPECT_EQ(cell_count(2, 'D'), 64);
    EXPECT_EQ(cell_count(3, 'D'), 0);
}

TEST_F(VexaEdit, CaretInsideTheTextInvertsItsCharacter)
{
    char text[8] = "1024";
    DIALOG d = row(text, 4, 1, D_GOTFOCUS);
    vx_edit_proc(MSG_DRAW, &d, 0);
    EXPECT_TRUE(shows_text("1", 0));
    EXPECT_TRUE(shows_text("24", 2));
    EXPECT_TRUE(shows_text("0", 1, true));
    EXPECT_FALSE(shows_text("0", 1));
    // The blank after the text stays white.
    EXPECT_EQ(cell_count(4, 'W'), 64);
}

TEST_F(VexaEdit, LongTextScrollsToKeepTheCaretInView)
{
    char text[16] = "ABCDEFGHIJ";
    DIALOG d = row(text, 15, 10, D_GOTFOCUS);
    vx_edit_proc(MSG_DRAW, &d, 0);
    EXPECT_TRUE(shows_text("GHIJ", 0));
    EXPECT_EQ(cell_count(4, 'D'), 64);
}

TEST_F(VexaEdit, TypingGoesThroughTheStockEditBox)
{
    char text[8] = "12";
    DIALOG d = row(text, 4, 2, D_GOTFOCUS);
    EXPECT_EQ(vx_edit_proc(MSG_UCHAR, &d, '5'), D_USED_CHAR);
    EXPECT_STREQ(text, "125");
    EXPECT_EQ(d.d2, 3);
    // Redrawn through this procedure: the caret moved with the text.
    EXPECT_TRUE(shows_text("125", 0));
    EXPECT_EQ(cell_count(3, 'D'), 64);
}

class VexaSlider : public ::testing::Test {
protected:
    void SetUp() override { bmp = headless_screen(200, 140); }
    void draw(DIALOG &d) { EXPECT_EQ(vx_slider_proc(MSG_DRAW, &d, 0), D_O_K); }
    int px(int x, int y) { return getpixel(bmp, x, y); }
    int c(char letter) { return letter_colour(letter); }
    BITMAP *bmp = nullptr;
};

struct HorizontalCase {
    const char *name;
    int w, d1, d2;
    int handle_x;  // the handle box's left column, relative to x
};

TEST_F(VexaSlider, HorizontalHandlePositions)
{
    const int x = 20, y = 10, h = 12;
    const HorizontalCase cases[] = {
        {"half of 40", 130, 40, 20, 62},
        {"at the maximum", 130, 40, 40, 122},
        {"at zero", 130, 40, 0, 2},
        {"maximum 0", 130, 0, 0, 2},
        {"colour part", 80, 255, 128, 37},
    };
    for (const HorizontalCase &k : cases) {
        clear_to_color(bmp, 0);
        DIALOG d = make_row(vx_slider_proc, x, y, k.w, h, 0, k.d1, k.d2);
        draw(d);
        int hx = x + k.handle_x;
        // The raised handle box, 9 columns over the full height.
        EXPECT_EQ(px(hx, y), c('H')) << k.name;
        EXPECT_EQ(px(hx + 8, y + h), c('D')) << k.name;
        EXPECT_EQ(px(hx + 8, y), c('D')) << k.name;
        EXPECT_EQ(px(hx + 4, y + 4), c('F')) << k.name;
        if (hx - 1 > x) {
            EXPECT_EQ(px(hx - 1, y), c('F')) << k.name;
        }
        if (hx + 9 <= x + k.w) {
            EXPECT_EQ(px(hx + 9, y), c('F')) << k.name;
        }
    }
}

TEST_F(VexaSlider, HandleAtTheMaximumEndsOnTheRightEdge)
{
    DIALOG d = make_row(vx_slider_proc, 20, 10, 130, 12, 0, 40, 40);
    draw(d);
    EXPECT_EQ(px(20 + 130, 10), c('D'));
    EXPECT_EQ(px(20 + 130 - 8, 10), c('H'));
    EXPECT_EQ(px(20 + 131, 10), 0);
}

TEST_F(VexaSlider, GrooveShowsShadowFaceFaceHighlightAcrossItsThickness)
{
    const int x = 20, y = 10, h = 12;
    DIALOG d = make_row(vx_slider_proc, x, y, 130, h, 0, 40, 40);
    draw(d);
    // The groove box is (x, y + 4, 130, 3): rows y+4 to y+7.
    const char expected[] = {'F', 'S', 'F', 'F', 'H', 'F'};
    for (int col : {x + 5, x + 60, x + 100})
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(px(col, y + 3 + i), c(expected[i])) << "column " << col << " row " << i;
    // The background fills the whole box.
    EXPECT_EQ(px(x + 60, y), c('F'));
    EXPECT_EQ(px(x + 60, y + h), c('F'));
    // The dark and light lines are left only at the ends.
    EXPECT_EQ(px(x + 1, y + 5), c('D'));
}

struct VerticalCase {
    const char *name;
    int w, h, d1, d2;
    int handle_y;  // the handle box's first row, relative to y
};

TEST_F(VexaSlider, VerticalAndSquareSlidersGrowUpwards)
{
    const int x = 30, y = 10;
    const VerticalCase cases[] = {
        {"vertical at zero", 12, 100, 40, 0, 92},
        {"vertical at the maximum", 12, 100, 40, 40, 2},
        {"vertical half", 12, 100, 40, 20, 47},
        {"square", 20, 20, 10, 0, 12},
        {"vertical maximum 0", 12, 100, 0, 0, 92},
    };
    for (const VerticalCase &k : cases) {
        clear_to_color(bmp, 0);
        DIALOG d = make_row(vx_slider_proc, x, y, k.w, k.h, 0, k.d1, k.d2);
        draw(d);
        int hy = y + k.handle_y;
        EXPECT_EQ(px(x, hy), c('H')) << k.name;
        EXPECT_EQ(px(x + k.w, hy + 8), c('D')) << k.name;
        EXPECT_EQ(px(x, hy + 8), c('D')) << k.name;
        EXPECT_EQ(px(x, hy - 1), c('F')) << k.name;
        if (hy + 9 <= y + k.h) {
            EXPECT_EQ(px(x, hy + 9), c('F')) << k.name;
        }
        // The groove runs down the middle: columns x + w/2 - 2 to x + w/2 + 1.
        int gx = x + k.w / 2 - 2;
        int free_row = hy > y + k.h / 2 ? y + 3 : y + k.h - 2;
        EXPECT_EQ(px(gx, free_row), c('S')) << k.name;
        EXPECT_EQ(px(gx + 3, free_row), c('H')) << k.name;
    }
}

TEST_F(VexaSlider, BitmapHandleIsDrawnAsASprite)
{
    BITMAP *handle = create_bitmap(6, 4);
    clear_to_color(handle, makecol(250, 0, 0));
    DIALOG d = make_row(vx_slider_proc, 20, 10, 130, 12, 0, 40, 20, handle);
    draw(d);
    // pos = 124 * 20 / 40 = 62; top at y + h/2 - 2.
    EXPECT_EQ(px(20 + 62, 14), makecol(250, 0, 0));
    EXPECT_EQ(px(20 + 67, 17), makecol(250, 0, 0));
    EXPECT_NE(px(20 + 61, 14), makecol(250, 0, 0));
    EXPECT_NE(px(20 + 68, 14), makecol(250, 0, 0));
    destroy_bitmap(handle);
}

TEST_F(VexaSlider, KeysGoThroughTheStockSlider)
{
    DIALOG d = make_row(vx_slider_proc, 20, 10, 130, 12, D_GOTFOCUS, 40, 20);
    vx_slider_proc(MSG_CHAR, &d, KEY_RIGHT << 8);
    EXPECT_EQ(d.d2, 21);
    // Redrawn by this procedure: pos = 120 * 21 / 40 = 63.
    EXPECT_EQ(px(20 + 65, 10), c('H'));
}

} // namespace
