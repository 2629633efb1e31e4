// The single-line edit box and the slider in the toolkit's look; typing,
// caret movement, clicks and drags stay with Allegro's stock procedures.
#include "vexa/vexa.h"

#include <cstdint>
#include <cstring>

// One byte of the buffer as a string of its own. The spare zero bytes keep
// a stray multi-byte lead byte from reading past the cell.
struct CharCell {
    char s[8];
    explicit CharCell(char c) : s{c, 0, 0, 0, 0, 0, 0, 0} {}
};

static int char_width(char c)
{
    return text_length(font, CharCell(c).s);
}

// The characters first..last to show so that the caret stays in view.
// Measured against the full width w, while drawing stops at w - 4.
static void shown_range(const char *text, int length, int caret, int w, int *first, int *last)
{
    int sum = caret == length ? text_length(font, " ") : 0;
    int count = 0;
    for (int p = caret; p >= 0; --p) {
        sum += char_width(text[p]);
        ++count;
        if (sum > w) {
            // Scrolled: the characters up to the caret that fit, the
            // caret's own character last.
            int fitting = count - 1;
            *first = caret - fitting + 1;
            *last = caret;
            return;
        }
    }
    // Everything up to the caret fits: the cells run to the terminator.
    *first = 0;
    *last = length;
}

static void draw_edit(DIALOG *d)
{
    char *text = static_cast<char *>(d->dp);
    if (!text)
        text = const_cast<char *>("");
    int length = static_cast<int>(std::strlen(text));
    if (d->d2 > length)
        d->d2 = length;
    if (d->d2 < 0)
        d->d2 = 0;
    int caret = d->d2;
    int first, last;
    shown_range(text, length, caret, d->w, &first, &last);

    scare_mouse();
    vx_frame(screen, d->x + 2, d->y + 2, d->w - 4, d->h - 4, FS_FILL_FIELD);
    int text_colour = vx_colour(vx_scheme.text);
    int field = vx_colour(vx_scheme.field);
    bool focused = d->flags & D_GOTFOCUS;
    int X = 0;
    for (int p = first; p <= last; ++p) {
        CharCell cell(text[p] ? text[p] : ' ');
        int cw = text_length(font, cell.s);
        if (X + cw > d->w - 4)
            break;
        bool is_caret = focused && p == caret;
        text_mode(is_caret ? text_colour : field);
        textout(screen, font, cell.s, d->x + 3 + X, d->y + 3, is_caret ? field : text_colour);
        X += cw;
    }
    vx_frame(screen, d->x, d->y, d->w, d->h, FS_SUNKEN | FS_INNER_DARK);
    unscare_mouse();
}

int vx_edit_proc(int msg, DIALOG *d, int c)
{
    if (msg != MSG_DRAW)
        return d_edit_proc(msg, d, c);
    draw_edit(d);
    return D_O_K;
}

static const int SLIDER_HANDLE = 10;

// Handle offset from the track's start, rounded to the nearest pixel in
// 16.16 fixed point. A slider without range keeps its handle at the start.
static int slider_offset(int free_length, int maximum, int value)
{
    if (maximum == 0)
        return 0;
    int32_t ratio = static_cast<int32_t>(static_cast<int64_t>(free_length) * 65536 / maximum);
    uint32_t product = static_cast<uint32_t>(ratio) * static_cast<uint32_t>(value);
    int32_t offset = static_cast<int32_t>(product);
    return (offset >> 16) + ((offset >> 15) & 1);
}

static void draw_slider(DIALOG *d)
{
    bool vertical = d->h >= d->w;
    BITMAP *handle = static_cast<BITMAP *>(d->dp);
    int hs = SLIDER_HANDLE;
    if (handle)
        hs = vertical ? handle->h : handle->w;
    int len = vertical ? d->h : d->w;
    int pos = slider_offset(len - hs, d->d1, d->d2);

    scare_mouse();
    rectfill(screen, d->x, d->y, d->x + d->w, d->y + d->h, vx_colour(vx_scheme.face));
    const int groove = FS_SUNKEN | FS_INNER_DARK | FS_FILL_FACE;
    if (vertical)
        vx_frame(screen, d->x + d->w / 2 - 2, d->y, 3, d->h, groove);
    else
        vx_frame(screen, d->x, d->y + d->h / 2 - 2, d->w, 3, groove);
    if (handle) {
        if (vertical)
            draw_sprite(screen, handle, d->x + d->w / 2 - handle->w / 2, d->y + d->h - hs - pos);
        else
            draw_sprite(screen, handle, d->x + pos, d->y + d->h / 2 - handle->h / 2);
    } else if (vertical) {
        vx_frame(screen, d->x, d->y + d->h - hs - pos + 2, d->w, hs - 2, FS_RAISED | FS_FILL_FACE);
    } else {
        vx_frame(screen, d->x + pos + 2, d->y, hs - 2, d->h, FS_RAISED | FS_FILL_FACE);
    }
    unscare_mouse();
}

int vx_slider_proc(int msg, DIALOG *d, int c)
{
    if (msg != MSG_DRAW)
        return d_slider_proc(msg, d, c);
    draw_slider(d);
    return D_O_K;
}
