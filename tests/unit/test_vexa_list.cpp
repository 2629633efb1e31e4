// The list box: rows, selection bars, cut texts and the scroll bar.
#include "tests/unit/test_vexa_support.h"

#include <string>

namespace {

std::vector<std::string> items;

char *get_item(int index, int *count)
{
    if (index < 0) {
        *count = static_cast<int>(items.size());
        return nullptr;
    }
    return const_cast<char *>(items[index].c_str());
}

const std::vector<std::string> TURN_SOUNDS = {"Zinga", "Mouse", "Neenee", "Haha",
                                              "Beep",  "Bip",   "Boop"};

class VexaList : public ::testing::Test {
protected:
    static const int X = 10, Y = 6;
    void SetUp() override { bmp = headless_screen(200, 110); }
    DIALOG row(int w, int h, int current, int first)
    {
        return make_row(vx_list_proc, X, Y, w, h, 0, current, first,
                        reinterpret_cast<void *>(get_item));
    }
    void draw(DIALOG &d) { EXPECT_EQ(vx_list_proc(MSG_DRAW, &d, 0), D_O_K); }
    // Rows of the well (x+3 to the row's right end) that hold a dark bar.
    std::vector<int> bar_rows(const DIALOG &d, int rx)
    {
        std::vector<int> rows;
        for (int y = d.y + 2; y <= d.y + d.h - 2; ++y)
            if (getpixel(bmp, d.x + 3, y) == letter_colour('D') &&
                getpixel(bmp, rx, y) == letter_colour('D'))
                rows.push_back(y - d.y);
        return rows;
    }
    // Scroll-bar colours inside the edge.
    int bar_pixels(const DIALOG &d)
    {
        return count_colour(bmp, d.x + 2, d.y + 2, d.x + d.w - 2, d.y + d.h - 2, letter_colour('H')) +
               count_colour(bmp, d.x + 2, d.y + 2, d.x + d.w - 2, d.y + d.h - 2, letter_colour('F'));
    }
    BITMAP *bmp = nullptr;
};

std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

struct RowsCase {
    int h, count, current;
    std::vector<int> bar;  // rows relative to y
};

TEST_F(VexaList, RowsShownFollowTheHeight)
{
    const RowsCase cases[] = {
        // The last row reaches y+h-2, where the inner outline stands.
        {76, 12, 8, range(67, 73)},  // the main menu's list: 9 rows
        {76, 12, 9, {}},
        {44, 7, 4, range(35, 41)},   // the editor's lists: 5 rows
        {44, 7, 5, {}},
        {44, 7, 0, range(3, 10)},
    };
    for (const RowsCase &c : cases) {
        items.assign(c.count, "Item");
        clear_to_color(bmp, 0);
        DIALOG d = row(120, c.h, c.current, 0);
        draw(d);
        EXPECT_EQ(bar_rows(d, X + 120 - 14), c.bar) << c.h << " " << c.current;
    }
}

TEST_F(VexaList, TurnSoundsScrollBarAtTheTop)
{
    items = TURN_SOUNDS;
    DIALOG d = row(100, 44, 0, 0);
    draw(d);
    int sx = X + 100 - 12;
    // The thumb's box (sx, y+2, 10, 29), raised.
    EXPECT_EQ(getpixel(bmp, sx, Y + 2), letter_colour('H'));
    EXPECT_EQ(getpixel(bmp, sx + 10, Y + 31), letter_colour('D'));
    EXPECT_EQ(getpixel(bmp, sx + 5, Y + 15), letter_colour('F'));
    // The trough below it, rows y+32 to y+42 checkered, its row y+31 under
    // the thumb's bottom line.
    for (int y = Y + 32; y <= Y + 42; ++y)
        for (int x = sx; x <= sx + 10; ++x)
            ASSERT_EQ(getpixel(bmp, x, y), letter_colour((x + y) % 2 ? 'L' : 'H')) << x << ", " << y;
    // The inner outline cuts through the selection bar at x+2.
    EXPECT_EQ(getpixel(bmp, X + 2, Y + 3), letter_colour('W'));
    EXPECT_EQ(getpixel(bmp, X + 3, Y + 3), letter_colour('D'));
    EXPECT_EQ(getpixel(bmp, X + 100 - 13, Y + 3), letter_colour('W'));
    EXPECT_EQ(getpixel(bmp, X + 100 - 14, Y + 3), letter_colour('D'));
}

TEST_F(VexaList, TurnSoundsScrollBarScrolledByTwo)
{
    items = TURN_SOUNDS;
    DIALOG d = row(100, 44, 2, 2);
    draw(d);
    int sx = X + 100 - 12;
    for (int y = Y + 2; y <= Y + 12; ++y)
        for (int x = sx; x <= sx + 10; ++x)
            ASSERT_EQ(getpixel(bmp, x, y), letter_colour((x + y) % 2 ? 'L' : 'H')) << x << ", " << y;
    EXPECT_EQ(getpixel(bmp, sx, Y + 13), letter_colour('H'));
    EXPECT_EQ(getpixel(bmp, sx + 10, Y + 42), letter_colour('D'));
    EXPECT_EQ(getpixel(bmp, sx + 1, Y + 41), letter_colour('S'));
    // The current item "Neenee" is the first row shown.
    EXPECT_EQ(bar_rows(d, X + 100 - 14), range(3, 10));
}

TEST_F(VexaList, ExactlyVisItemsNeedNoScrollBar)
{
    items.assign(5, "Item");
    DIALOG d = row(100, 44, 0, 0);
    draw(d);
    EXPECT_EQ(bar_pixels(d), 0);
    items.assign(6, "Item");
    draw(d);
    EXPECT_GT(bar_pixels(d), 0);
    items.assign(5, "Item");
    draw(d);
    // The rows reach x+w-2, where the outline stands.
    EXPECT_EQ(getpixel(bmp, X + 100 - 3, Y + 3), letter_colour('D'));
    EXPECT_EQ(getpixel(bmp, X + 100 - 2, Y + 3), letter_colour('W'));
    EXPECT_EQ(getpixel(bmp, X + 100, Y + 3), letter_colour('H'));
}

TEST_F(VexaList, MarkedItemsShareTheSelectionBar)
{
    items = TURN_SOUNDS;
    char marks[7] = {0, 0, 1, 0, 1, 0, 0};
    DIALOG d = row(100, 44, 0, 0);
    d.dp2 = marks;
    draw(d);
    std::vector<int> want = range(3, 10);
    for (int r : range(19, 26))
        want.push_back(r);
    for (int r : range(35, 41))
        want.push_back(r);
    EXPECT_EQ(bar_rows(d, X + 100 - 14), want);
}

TEST_F(VexaList, EmptyListShowsWhiteRowsOnly)
{
    items.clear();
    DIALOG d = row(100, 44, 0, 0);
    draw(d);
    EXPECT_EQ(count_other(bmp, X + 2, Y + 2, X + 98, Y + 42, letter_colour('W')), 0);
    EXPECT_EQ(getpixel(bmp, X, Y), letter_colour('S'));
}

TEST_F(VexaList, ListTooLowForARowShowsOnlyEdgeOutlineAndScrollBar)
{
    items = TURN_SOUNDS;
    DIALOG d = row(100, 10, 0, 0);
    draw(d);
    EXPECT_EQ(bar_rows(d, X + 100 - 14), std::vector<int>{});
    EXPECT_EQ(getpixel(bmp, X + 100 - 12, Y + 2), letter_colour('H'));
    EXPECT_EQ(count_other(bmp, X + 2, Y + 2, X + 87, Y + 8, letter_colour('W')), 0);
}

struct CutCase {
    int w;
    const char *text;
    const char *shown;
};

TEST_F(VexaList, TextsAreCutUntilNarrowerThanTheWidestAllowed)
{
    const CutCase cases[] = {
        {64, "ABCDEFGHIJKL", "ABCDEF"},  // widest 54
        {58, "ABCDEF", "ABCDE"},         // exactly the widest: cut
        {59, "ABCDEF", "ABCDEF"},
        {64, "", ""},
        {8, "AB", ""},                   // widest 1
    };
    for (const CutCase &c : cases) {
        items = {c.text};
        clear_to_color(bmp, 0);
        DIALOG d = row(c.w, 20, 1, 0);
        draw(d);
        BITMAP *ref = create_bitmap(bmp->w, bmp->h);
        clear_to_color(ref, 0);
        rectfill(ref, X + 3, Y + 3, X + c.w - 3, Y + 10, letter_colour('W'));
        textout_ex(ref, font, c.shown, X + 10, Y + 3, letter_colour('D'), -1);
        int mismatches = 0;
        for (int y = Y + 3; y <= Y + 10; ++y)
            for (int x = X + 3; x <= X + c.w - 3; ++x)
                mismatches += getpixel(ref, x, y) != getpixel(bmp, x, y);
        EXPECT_EQ(mismatches, 0) << c.w << " " << c.text;
        destroy_bitmap(ref);
    }
}

TEST_F(VexaList, KeysGoThroughTheStockListBox)
{
    items = TURN_SOUNDS;
    DIALOG d = row(100, 44, 4, 0);
    d.flags = D_GOTFOCUS;
    vx_list_proc(MSG_CHAR, &d, KEY_DOWN << 8);
    EXPECT_EQ(d.d1, 5);
    EXPECT_EQ(d.d2, 1);
    // The dialog manager redraws the row; here the test does: the bar on
    // the last row, the thumb moved.
    draw(d);
    EXPECT_EQ(bar_rows(d, X + 100 - 14), range(35, 41));
    EXPECT_EQ(getpixel(bmp, X + 100 - 12, Y + 2 + 6), letter_colour('H'));
}

} // namespace
