// The toolkit's look: colours, bevelled frames and their fills, the dotted
// focus mark and the radio glyphs, checked pixel by pixel.
#include "tests/unit/test_vexa_support.h"

namespace {

// Draws frames, dotted marks and radio glyphs on a tiny bitmap and compares them pixel by pixel
// with pictures written as letters, each letter standing for a scheme colour. The frame tests
// clear the bitmap to 0 or rely on it starting that way, so an untouched pixel shows as '.'. The
// glyph tests derive their expected pictures from one written drawing, and need vx_init to run
// before the glyph bitmaps are read.
class VexaLook : public ::testing::Test {
protected:
    void SetUp() override { bmp = headless_screen(12, 10); }
    BITMAP *bmp = nullptr;
};

TEST_F(VexaLook, ColourSwapsTheScheme0x00BBGGRRIntoMakecol)
{
    EXPECT_EQ(vx_colour(0x123456), makecol(0x56, 0x34, 0x12));
    EXPECT_EQ(vx_colour(vx_scheme.select_bg), makecol(0, 0, 128));
    // The picture tests tell H from W by colour alone, so these two near neighbours must not
    // become equal.
    EXPECT_NE(vx_colour(vx_scheme.highlight), vx_colour(vx_scheme.field));
}

struct EmptyFrameCase {
    int w, h, style;
};

TEST_F(VexaLook, FramesWithoutAreaOrStyleDrawNothing)
{
    // A width of 0 has to be caught on its own, because boxes include their far edge and would
    // otherwise still be one column wide. FS_INNER_DARK only alters a sunken edge and draws
    // nothing by itself.
    const EmptyFrameCase cases[] = {
        {0, 5, FS_RAISED | FS_FILL_FACE},
        {5, 0, FS_SUNKEN | FS_FILL_FIELD},
        {0, 0, FS_FILL_TITLE},
        {-3, 4, FS_FILL_DITHER},
        {6, 5, 0},
        {6, 5, FS_INNER_DARK},
    };
    for (const EmptyFrameCase &c : cases) {
        clear_to_color(bmp, 0);
        vx_frame(bmp, 2, 2, c.w, c.h, c.style);
        EXPECT_EQ(count_other(bmp, 0, 0, bmp->w - 1, bmp->h - 1, 0), 0)
            << "w " << c.w << " h " << c.h << " style " << c.style;
    }
}

TEST_F(VexaLook, FillWithoutEdgeCoversTheWholeBoxInclusive)
{
    // Columns 2 to 6 and rows 3 to 8 are covered, one more each way than the width and height: 5 *
    // 6 = 30 pixels.
    vx_frame(bmp, 2, 3, 4, 5, FS_FILL_FIELD);
    int field = letter_colour('W');
    EXPECT_EQ(count_other(bmp, 2, 3, 6, 8, field), 0);
    EXPECT_EQ(count_colour(bmp, 0, 0, bmp->w - 1, bmp->h - 1, field), 5 * 6);
}

struct EdgeCase {
    const char *name;
    int style;
    std::vector<std::string> map;
};

TEST_F(VexaLook, EdgesFollowTheirLineOrder)
{
    const std::vector<std::string> raised_face = {
        "..........",
        ".HHHHHHD..",
        ".HLLLLSD..",
        ".HLFFFSD..",
        ".HLFFFSD..",
        ".HSSSSSD..",
        ".DDDDDDD..",
        "..........",
    };
    // The drawing order shows in the top-right and bottom-left corners, where two lines meet: in
    // these maps the darker line of the pair holds both, for the outer and the inner edge alike.
    const EdgeCase cases[] = {
        {"raised", FS_RAISED | FS_FILL_FACE, raised_face},
        {"raised wins over sunken", FS_RAISED | FS_SUNKEN | FS_FILL_FACE, raised_face},
        {"face wins over field", FS_RAISED | FS_FILL_FACE | FS_FILL_FIELD, raised_face},
        {"pressed",
         FS_SUNKEN | FS_FILL_FIELD,
         {
             "..........",
             ".DDDDDDD..",
             ".DSSSSSH..",
             ".DSWWWLH..",
             ".DSWWWLH..",
             ".DSLLLLH..",
             ".DHHHHHH..",
             "..........",
         }},
        {"well",
         FS_SUNKEN | FS_INNER_DARK | FS_FILL_FIELD,
         {
             "..........",
             ".SSSSSSS..",
             ".SDDDDDH..",
             ".SDWWWLH..",
             ".SDWWWLH..",
             ".SDLLLLH..",
             ".SHHHHHH..",
             "..........",
         }},
        {"raised edge alone",
         FS_RAISED,
         {
             "..........",
             ".HHHHHHD..",
             ".HLLLLSD..",
             ".HL...SD..",
             ".HL...SD..",
             ".HSSSSSD..",
             ".DDDDDDD..",
             "..........",
         }},
    };
    for (const EdgeCase &c : cases) {
        clear_to_color(bmp, 0);
        // The box covers columns 1 to 7 and rows 1 to 6. Two edge lines on each side leave a fill
        // of 3 by 2, and the outer ring of the map proves nothing spills over.
        vx_frame(bmp, 1, 1, 6, 5, c.style);
        EXPECT_EQ(compare_map(bmp, 0, 0, c.map), "") << c.name;
    }
}

TEST_F(VexaLook, FourByFourEdgeLeavesOneFillPixel)
{
    // The fill is inset by 2 and loses 4 in width and height, so a 4 by 4 box leaves width 0,
    // which still means one pixel, at (2, 2).
    vx_frame(bmp, 0, 0, 4, 4, FS_RAISED | FS_FILL_FIELD);
    int field = letter_colour('W');
    EXPECT_EQ(getpixel(bmp, 2, 2), field);
    EXPECT_EQ(count_colour(bmp, 0, 0, bmp->w - 1, bmp->h - 1, field), 1);
}

TEST_F(VexaLook, ThreeWideEdgeFillsItsTwoMiddleColumnsOverTheInnerLines)
{
    // The empty-box test looks only at the size passed in, not at what is left after the inset.
    // rectfill accepts the reversed ends 2 and 1, so column 1 loses its light line on rows 2 to 4.
    vx_frame(bmp, 0, 0, 3, 6, FS_RAISED | FS_FILL_FIELD);
    // After the inset the box is x 2, w -1: rectfill covers columns 1 and 2
    // of rows 2 to 4.
    EXPECT_EQ(compare_map(bmp, 0, 0,
                          {
                              "HHHD",
                              "HLSD",
                              "HWWD",
                              "HWWD",
                              "HWWD",
                              "HSSD",
                              "DDDD",
                          }),
              "");
}

TEST_F(VexaLook, CheckerIsAnchoredAtTheTargetOrigin)
{
    int highlight = letter_colour('H'), light = letter_colour('L');
    BITMAP *other = create_bitmap(9, 7);
    clear_to_color(other, 0);
    // Both boxes start where x + y is 3, an odd sum, so their corner pixel must be light. A
    // pattern anchored at the box's own corner would put highlight there and fail.
    struct Target {
        BITMAP *bmp;
        int x, y, w, h;
    } targets[] = {{bmp, 1, 2, 5, 4}, {other, 2, 1, 4, 3}};
    for (const Target &t : targets) {
        vx_frame(t.bmp, t.x, t.y, t.w, t.h, FS_FILL_DITHER);
        for (int y = t.y; y <= t.y + t.h; ++y)
            for (int x = t.x; x <= t.x + t.w; ++x)
                ASSERT_EQ(getpixel(t.bmp, x, y), (x + y) % 2 == 0 ? highlight : light)
                    << "at " << x << ", " << y;
        EXPECT_EQ(getpixel(t.bmp, t.x - 1, t.y), 0);
        EXPECT_EQ(getpixel(t.bmp, t.x + t.w + 1, t.y + t.h), 0);
    }
    // The mode is solid again: a plain fill is plain.
    rectfill(other, 0, 0, 8, 6, letter_colour('F'));
    // The drawing mode is global in Allegro, so a pattern left switched on would also show in this
    // unrelated fill.
    EXPECT_EQ(count_other(other, 0, 0, 8, 6, letter_colour('F')), 0);
    destroy_bitmap(other);
}

TEST_F(VexaLook, DottedRectangleSetsEveryOtherPixelFromTheCorner)
{
    int colour = letter_colour('S');
    // This function takes no bitmap and draws on the global screen, so the picture is read from
    // there.
    vx_dotted_rect(0, 0, 4, 4, colour);
    EXPECT_EQ(compare_map(screen, 0, 0,
                          {
                              "S.S.S.",
                              "......",
                              "S...S.",
                              "......",
                              "S.S.S.",
                              "......",
                          }),
              "");
}

// The unselected glyph as the art is written, one letter a code.
const char *const UNSELECTED[12] = {
    "000044440000", "004455554400", "045522225510", "045222222310",
    "452222222231", "452222222231", "452222222231", "452222222231",
    "045222222310", "043322223310", "001133331100", "000011110000",
};

int code_colour(int code)
{
    static const char LETTERS[] = "MHWLSDDF";
    // The code is the index: 0 is M, 2 is W, 7 is F. Codes 5 and 6 both give dark, and a code must
    // stay within 0 to 7.
    return letter_colour(LETTERS[code]);
}

// Code at row r, column c of glyph which (0 unselected, 1 selected, 2
// disabled), derived from the unselected art by the glyphs' rules.
int glyph_code(int which, int r, int c)
{
    int code = UNSELECTED[r][c] - '0';
    // The dot is a 4 by 4 square without its corners, 12 pixels. At row 5, column 5 the code is 2
    // unselected, 6 selected and 7 disabled.
    if (which == 1 && (((r == 4 || r == 7) && (c == 5 || c == 6)) ||
                       ((r == 5 || r == 6) && c >= 4 && c <= 7)))
        return 6;
    if (which == 2 && code == 2)
        return 7;
    return code;
}

TEST_F(VexaLook, InitPaintsTheThreeRadioGlyphsFromTheirArt)
{
    vx_init();
    BITMAP *glyphs[3] = {vx_radio_unselected, vx_radio_selected, vx_radio_disabled};
    for (int which = 0; which < 3; ++which) {
        ASSERT_NE(glyphs[which], nullptr);
        EXPECT_EQ(glyphs[which]->w, 12);
        EXPECT_EQ(glyphs[which]->h, 12);
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c) {
                ASSERT_EQ(getpixel(glyphs[which], c, r), code_colour(glyph_code(which, r, c)))
                    << "glyph " << which << " row " << r << " column " << c;
                // The pixels cannot tell code 5 from 6, as both are dark, so the raw codes are
                // compared too. They lie row after row: row 5, column 5 is index 65.
                ASSERT_EQ(vx_radio_art(which)[r * 12 + c], glyph_code(which, r, c));
            }
    }
    // A second call replaces them.
    vx_init();
    // The local array still holds the pointers from the first call, so the new glyphs are read
    // through the globals.
    EXPECT_NE(vx_radio_unselected, nullptr);
    EXPECT_EQ(getpixel(vx_radio_selected, 5, 5), letter_colour('D'));
}

TEST_F(VexaLook, ArtTransparencyDependsOnTheBitmapDepth)
{
    // Code 9 lies beyond the codes in use and must come out transparent, just like 0.
    const unsigned char art[4] = {0, 9, 2, 6};
    BITMAP *hi = create_bitmap_ex(16, 4, 1);
    vx_art_to_bitmap(art, hi, 4, 1);
    // Bright magenta is Allegro's mask colour above 8 bits. makecol packs for the current colour
    // depth, so these comparisons need that to be 16 bits as well.
    EXPECT_EQ(getpixel(hi, 0, 0), makecol(255, 0, 255));
    EXPECT_EQ(getpixel(hi, 1, 0), makecol(255, 0, 255));
    EXPECT_EQ(getpixel(hi, 2, 0), letter_colour('W'));
    EXPECT_EQ(getpixel(hi, 3, 0), letter_colour('D'));
    destroy_bitmap(hi);

    BITMAP *low = create_bitmap_ex(8, 2, 1);
    // Starting from 77 shows that transparent pixels are written as 0, the 8-bit mask colour, and
    // not merely skipped.
    clear_to_color(low, 77);
    vx_art_to_bitmap(art, low, 2, 1);
    EXPECT_EQ(getpixel(low, 0, 0), 0);
    EXPECT_EQ(getpixel(low, 1, 0), 0);
    destroy_bitmap(low);
}

} // namespace
