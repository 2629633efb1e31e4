// The list box in the toolkit's look: rows with a dark selection bar, texts
// cut to fit, and a scroll bar with a checkered trough. Clicks, keys and
// scrolling stay with Allegro's stock list box.
#include "vexa/vexa.h"

// Allegro's list getter: index -1 stores the count, else the item's text.
typedef char *(*ListGetter)(int index, int *count);

static const int LIST_TEXT_BUFFER = 1024;

static int list_count(DIALOG *d)
{
    int count = 0;
    auto getter = reinterpret_cast<ListGetter>(d->dp);
    if (getter)
        getter(-1, &count);
    return count < 0 ? 0 : count;
}

static bool item_selected(DIALOG *d, int n)
{
    const char *marks = static_cast<const char *>(d->dp2);
    return n == d->d1 || (marks && marks[n]);
}

// Draws item n as the row at top ry, between the well's left edge and rx.
static void draw_item(DIALOG *d, int n, int ry, int rx, int widest)
{
    int th = text_height(font);
    bool selected = item_selected(d, n);
    int background = vx_colour(selected ? vx_scheme.text : vx_scheme.field);
    int colour = vx_colour(selected ? vx_scheme.field : vx_scheme.text);

    char text[LIST_TEXT_BUFFER];
    const char *item = reinterpret_cast<ListGetter>(d->dp)(n, nullptr);
    ustrzcpy(text, sizeof text, item ? item : "");

    rectfill(screen, d->x + 2, ry, d->x + 9, ry + th - 1, background);
    int length = ustrlen(text);
    while (length > 0 && text_length(font, text) >= widest)
        usetat(text, --length, 0);
    int tw = text_length(font, text);
    text_mode(background);
    textout(screen, font, text, d->x + 10, ry, colour);
    if (d->x + 10 + tw <= rx)
        rectfill(screen, d->x + 10 + tw, ry, rx, ry + th - 1, background);
}

void vx_list_draw(DIALOG *d)
{
    int th = text_height(font);
    int count = list_count(d);
    int vis = (d->h - 3) / th;
    bool scroll_bar = count > vis;
    int rx = d->x + d->w - (scroll_bar ? 14 : 2);
    int widest = d->w - (scroll_bar ? 22 : 10);
    if (widest < 1)
        widest = 1;
    int field = vx_colour(vx_scheme.field);

    for (int i = 0; i < vis; ++i) {
        int n = d->d2 + i;
        int ry = d->y + 3 + i * th;
        if (n < 0 || n >= count)
            rectfill(screen, d->x + 2, ry, rx, ry + th - 1, field);
        else
            draw_item(d, n, ry, rx, widest);
    }
    int below = d->y + 3 + vis * th;
    if (below <= d->y + d->h - 2)
        rectfill(screen, d->x + 2, below, rx, d->y + d->h - 2, field);
    vx_scrollbar(d, count, d->d2, vis);
}

void vx_scrollbar(DIALOG *d, int count, int first, int vis)
{
    int x = d->x, y = d->y, w = d->w, h = d->h;
    int field = vx_colour(vx_scheme.field);
    vx_frame(screen, x, y, w, h, FS_SUNKEN | FS_INNER_DARK);
    if (count <= vis) {
        rect(screen, x + 2, y + 2, x + w - 2, y + h - 2, field);
        return;
    }
    int sx = x + w - 12;
    int len = h - 4;
    int tl = (len * vis + count / 2) / count;
    int tp = first > 0 ? (len * first + count / 2) / count : 0;
    if (tp > 0)
        vx_frame(screen, sx, y + 2, 10, tp - 1, FS_FILL_DITHER);
    int ts = y + 2 + tp;
    if (ts + tl < y + h - 2) {
        vx_frame(screen, sx, ts + tl, 10, y + h - 2 - ts - tl, FS_FILL_DITHER);
        vx_frame(screen, sx, ts, 10, tl, FS_RAISED | FS_FILL_FACE);
    } else {
        // The thumb ends at the trough's bottom however far it scrolled.
        vx_frame(screen, sx, ts, 10, y + h - 2 - ts, FS_RAISED | FS_FILL_FACE);
    }
    rect(screen, x + 2, y + 2, x + w - 13, y + h - 2, field);
}

int vx_list_proc(int msg, DIALOG *d, int c)
{
    if (msg != MSG_DRAW)
        return d_list_proc(msg, d, c);
    vx_list_draw(d);
    return D_O_K;
}
