// The toolkit's look: the colour scheme, the bevel-and-fill primitive every
// control draws with, the dotted focus mark and the radio glyphs.
#include "vexa/vexa.h"

#include <cstdlib>
#include <cstring>

// clang-format off
//                              light     highlight face      shadow    dark
const ColourScheme vx_scheme = {0xE0E0E0, 0xFAFAFA, 0xC0C0C0, 0x808080, 0x1E1E1E,
//                              text      text_dis. select_bg select_tx field
                                0x1E1E1E, 0x808080, 0x800000, 0xFFFFFF, 0xFFFFFF};
// clang-format on

BITMAP *vx_radio_unselected = nullptr;
BITMAP *vx_radio_selected = nullptr;
BITMAP *vx_radio_disabled = nullptr;

int vx_colour(int value)
{
    return makecol(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// One line of a bevel: a row (horizontal) from a to b, or a column.
struct EdgeLine {
    bool row;
    int at;       // 0: y (or x); 1: y+1; -1: y2 (or x2); -2: y2-1
    int from, to; // offsets: 0..1 from x (or y), -1..-2 from x2 (or y2)
    int ColourScheme::*colour;
};

// Offsets of 0 and above count from the box's start, below 0 from its end
// (-1 is the end itself).
static int edge_coord(int start, int end, int offset)
{
    return offset >= 0 ? start + offset : end + offset + 1;
}

// clang-format off
// The eight lines of an edge, drawn in table order: later lines overwrite
// earlier ones where they meet, which shapes the corners.
static const EdgeLine RAISED_EDGE[8] = {
    //  row    at  from  to   colour
    {true,   0,  0,  -2, &ColourScheme::highlight},
    {false,  0,  0,  -2, &ColourScheme::highlight},
    {true,   1,  1,  -3, &ColourScheme::light},
    {false,  1,  1,  -3, &ColourScheme::light},
    {true,  -1,  0,  -1, &ColourScheme::dark},
    {false, -1,  0,  -1, &ColourScheme::dark},
    {true,  -2,  1,  -2, &ColourScheme::shadow},
    {false, -2,  1,  -3, &ColourScheme::shadow},
};

static const EdgeLine SUNKEN_EDGE[8] = {
    //  row    at  from  to   colour
    {true,  -1,  0,  -1, &ColourScheme::highlight},
    {false, -1,  0,  -1, &ColourScheme::highlight},
    {true,  -2,  1,  -2, &ColourScheme::light},
    {false, -2,  1,  -3, &ColourScheme::light},
    {true,   0,  0,  -1, &ColourScheme::dark},
    {false,  0,  0,  -1, &ColourScheme::dark},
    {true,   1,  1,  -2, &ColourScheme::shadow},
    {false,  1,  1,  -2, &ColourScheme::shadow},
};

// The input-well look: the dark line moves inside the shadow line.
static const EdgeLine SUNKEN_INNER_DARK_EDGE[8] = {
    //  row    at  from  to   colour
    {true,  -1,  0,  -1, &ColourScheme::highlight},
    {false, -1,  0,  -1, &ColourScheme::highlight},
    {true,  -2,  1,  -2, &ColourScheme::light},
    {false, -2,  1,  -3, &ColourScheme::light},
    {true,   1,  1,  -2, &ColourScheme::dark},
    {false,  1,  1,  -2, &ColourScheme::dark},
    {true,   0,  0,  -1, &ColourScheme::shadow},
    {false,  0,  0,  -1, &ColourScheme::shadow},
};
// clang-format on

static void draw_edge(BITMAP *bmp, const EdgeLine *lines, int x, int y, int x2, int y2)
{
    for (int i = 0; i < 8; ++i) {
        const EdgeLine &l = lines[i];
        int colour = vx_colour(vx_scheme.*l.colour);
        if (l.row)
            hline(bmp, edge_coord(x, x2, l.from), edge_coord(y, y2, l.at), edge_coord(x, x2, l.to),
                  colour);
        else
            vline(bmp, edge_coord(x, x2, l.at), edge_coord(y, y2, l.from), edge_coord(y, y2, l.to),
                  colour);
    }
}

// The checker of highlight and light, anchored at the target's origin so
// that neighbouring checkered areas line up. Without its pattern bitmap the
// area still gets a plain light fill.
static void fill_dither(BITMAP *bmp, int x1, int y1, int x2, int y2)
{
    BITMAP *pattern = create_bitmap(2, 2);
    if (!pattern) {
        rectfill(bmp, x1, y1, x2, y2, vx_colour(vx_scheme.light));
        return;
    }
    int highlight = vx_colour(vx_scheme.highlight);
    int light = vx_colour(vx_scheme.light);
    putpixel(pattern, 0, 0, highlight);
    putpixel(pattern, 1, 1, highlight);
    putpixel(pattern, 1, 0, light);
    putpixel(pattern, 0, 1, light);
    drawing_mode(DRAW_MODE_COPY_PATTERN, pattern, 0, 0);
    rectfill(bmp, x1, y1, x2, y2, 0);
    solid_mode();
    destroy_bitmap(pattern);
}

void vx_frame(BITMAP *bmp, int x, int y, int w, int h, int style)
{
    if (w < 1 || h < 1)
        return;
    if (style & (FS_RAISED | FS_SUNKEN)) {
        const EdgeLine *lines = RAISED_EDGE;
        if (!(style & FS_RAISED))
            lines = (style & FS_INNER_DARK) ? SUNKEN_INNER_DARK_EDGE : SUNKEN_EDGE;
        draw_edge(bmp, lines, x, y, x + w, y + h);
        x += 2;
        y += 2;
        w -= 4;
        h -= 4;
    }
    // A box of 3 comes out with w (or h) = -1 here; rectfill orders the
    // corners itself and fills over the inner edge lines.
    if (style & FS_FILL_FACE)
        rectfill(bmp, x, y, x + w, y + h, vx_colour(vx_scheme.face));
    else if (style & FS_FILL_FIELD)
        rectfill(bmp, x, y, x + w, y + h, vx_colour(vx_scheme.field));
    else if (style & FS_FILL_DITHER)
        fill_dither(bmp, x, y, x + w, y + h);
    else if (style & FS_FILL_TITLE)
        rectfill(bmp, x, y, x + w, y + h, vx_colour(vx_scheme.select_bg));
}

void vx_dotted_rect(int x1, int y1, int x2, int y2, int colour)
{
    for (int x = x1; x <= x2; x += 2) {
        putpixel(screen, x, y1, colour);
        putpixel(screen, x, y2, colour);
    }
    for (int y = y1; y < y2; y += 2) {
        putpixel(screen, x1, y, colour);
        putpixel(screen, x2, y, colour);
    }
}

// Pixel colour of one art code on bmp; unknown codes are transparent.
static int art_colour(unsigned char code, BITMAP *bmp)
{
    switch (code) {
    case 1:
        return vx_colour(vx_scheme.highlight);
    case 2:
        return vx_colour(vx_scheme.field);
    case 3:
        return vx_colour(vx_scheme.light);
    case 4:
        return vx_colour(vx_scheme.shadow);
    case 5:
    case 6:
        return vx_colour(vx_scheme.dark);
    case 7:
        return vx_colour(vx_scheme.face);
    default:
        return bitmap_color_depth(bmp) == 8 ? 0 : makecol(255, 0, 255);
    }
}

void vx_art_to_bitmap(const unsigned char *art, BITMAP *bmp, int width, int height)
{
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j)
            putpixel(bmp, j, i, art_colour(art[i * width + j], bmp));
}

static const int GLYPH_SIZE = 12;

static const unsigned char RADIO_UNSELECTED_ART[GLYPH_SIZE * GLYPH_SIZE] = {
    0, 0, 0, 0, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 4, 4, 5, 5, 5, 5, 4, 4, 0, 0, 0, 4, 5, 5, 2,
    2, 2, 2, 5, 5, 1, 0, 0, 4, 5, 2, 2, 2, 2, 2, 2, 3, 1, 0, 4, 5, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 1, 4, 5, 2, 2, 2, 2, 2, 2, 2, 2, 3, 1, 4, 5, 2, 2, 2, 2, 2, 2, 2, 2, 3, 1, 4, 5, 2,
    2, 2, 2, 2, 2, 2, 2, 3, 1, 0, 4, 5, 2, 2, 2, 2, 2, 2, 3, 1, 0, 0, 4, 3, 3, 2, 2, 2, 2,
    3, 3, 1, 0, 0, 0, 1, 1, 3, 3, 3, 3, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0,
};

// The art codes of a glyph, one byte a pixel, row after row.
struct GlyphArt {
    unsigned char code[GLYPH_SIZE * GLYPH_SIZE];
};

// The selected glyph is the unselected one with a dark dot in the middle:
// (row, first column, last column) of each run of dot pixels.
static const int RADIO_DOT_RUNS[][3] = {{4, 5, 6}, {5, 4, 7}, {6, 4, 7}, {7, 5, 6}};
static const unsigned char ART_FIELD = 2;
static const unsigned char ART_DOT = 6;
static const unsigned char ART_FACE = 7;

static GlyphArt selected_art()
{
    GlyphArt art;
    std::memcpy(art.code, RADIO_UNSELECTED_ART, sizeof art.code);
    for (const auto &run : RADIO_DOT_RUNS)
        for (int c = run[1]; c <= run[2]; ++c)
            art.code[run[0] * GLYPH_SIZE + c] = ART_DOT;
    return art;
}

// The disabled glyph is the unselected one with its white well grey.
static GlyphArt disabled_art()
{
    GlyphArt art;
    for (int i = 0; i < GLYPH_SIZE * GLYPH_SIZE; ++i) {
        const unsigned char code = RADIO_UNSELECTED_ART[i];
        art.code[i] = code == ART_FIELD ? ART_FACE : code;
    }
    return art;
}

const unsigned char *vx_radio_art(int which)
{
    static const GlyphArt selected = selected_art();
    static const GlyphArt disabled = disabled_art();
    switch (which) {
    case 0:
        return RADIO_UNSELECTED_ART;
    case 1:
        return selected.code;
    case 2:
        return disabled.code;
    default:
        return nullptr;
    }
}

// Without a hook the program still ends plainly rather than drawing with a
// null bitmap.
void vx_exit_out_of_memory(const char *detail)
{
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("Out of memory.%s", detail ? detail : "");
    exit(1);
}

void (*vx_out_of_memory_hook)(const char *detail) = vx_exit_out_of_memory;

void vx_need(const void *pointer, const char *detail)
{
    if (pointer)
        return;
    if (vx_out_of_memory_hook)
        vx_out_of_memory_hook(detail);
    vx_exit_out_of_memory(detail);
}

void vx_init()
{
    static const char *const OUT_OF_MEMORY = " \n Radio button ran out of memory \n ";
    BITMAP **glyphs[3] = {&vx_radio_unselected, &vx_radio_selected, &vx_radio_disabled};
    for (BITMAP **glyph : glyphs) {
        if (*glyph)
            destroy_bitmap(*glyph);
        *glyph = nullptr;
    }
    // All three are asked for before the first check.
    for (BITMAP **glyph : glyphs)
        *glyph = create_bitmap(GLYPH_SIZE, GLYPH_SIZE);
    for (BITMAP **glyph : glyphs)
        vx_need(*glyph, OUT_OF_MEMORY);
    for (int i = 0; i < 3; ++i)
        vx_art_to_bitmap(vx_radio_art(i), *glyphs[i], GLYPH_SIZE, GLYPH_SIZE);
}
