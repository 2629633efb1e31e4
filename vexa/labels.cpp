// Labels, push buttons, action buttons and the check box: the toolkit draws
// them, Allegro's stock button does everything else.
#include "vexa/vexa.h"

// Colour of a label's text for its fg code.
static int label_text_colour(int fg)
{
    return vx_colour(fg == -2 ? vx_scheme.select_text : vx_scheme.text);
}

// text_mode value for a label's bg code.
static int label_background(int bg)
{
    if (bg == -1)
        return -1;
    return vx_colour(bg == -2 ? vx_scheme.select_bg : vx_scheme.face);
}

// Writes s through the GUI text routine over the given text background;
// returns the printed width, which leaves out the '&' markers.
static int print_caption(const char *s, int x, int y, int colour, int background, int centre)
{
    text_mode(background);
    int width = gui_textout(screen, s ? s : "", x, y, colour, centre);
    return width;
}

static int draw_label(DIALOG *d, int centre)
{
    scare_mouse();
    print_caption(static_cast<const char *>(d->dp), d->x, d->y, label_text_colour(d->fg),
                  label_background(d->bg), centre);
    unscare_mouse();
    return D_O_K;
}

int vx_text_proc(int msg, DIALOG *d, int)
{
    return msg == MSG_DRAW ? draw_label(d, FALSE) : D_O_K;
}

int vx_ctext_proc(int msg, DIALOG *d, int)
{
    return msg == MSG_DRAW ? draw_label(d, TRUE) : D_O_K;
}

static void draw_button(DIALOG *d)
{
    scare_mouse();
    bool pressed = d->flags & D_SELECTED;
    vx_frame(screen, d->x, d->y, d->w, d->h, (pressed ? FS_SUNKEN : FS_RAISED) | FS_FILL_FACE);
    int colour = vx_colour((d->flags & D_DISABLED) ? vx_scheme.text_disabled : vx_scheme.text);
    int th = text_height(font);
    // The caption stays put while the button is held down.
    print_caption(static_cast<const char *>(d->dp), d->x + d->w / 2, d->y + d->h / 2 - th / 2 + 1,
                  colour, -1, TRUE);
    // An exit button drops its focus dots while it is held down.
    bool held_exit = pressed && (d->flags & D_EXIT);
    if ((d->flags & D_GOTFOCUS) && !held_exit)
        vx_dotted_rect(d->x + 3, d->y + 3, d->x + d->w - 3, d->y + d->h - 3,
                       vx_colour(vx_scheme.shadow));
    unscare_mouse();
}

int vx_button_proc(int msg, DIALOG *d, int c)
{
    if (msg != MSG_DRAW)
        return d_button_proc(msg, d, c);
    draw_button(d);
    return D_O_K;
}

int vx_action_button_proc(int msg, DIALOG *d, int c)
{
    // As an exit row the stock button answers a completed click and the
    // shortcut key with D_CLOSE, which this procedure turns into the call.
    d->flags |= D_EXIT;
    int result = vx_button_proc(msg, d, c);
    if (result != D_CLOSE)
        return result;
    scare_mouse();
    acquire_screen();
    d->proc(MSG_DRAW, d, 0);
    release_screen();
    unscare_mouse();
    if (d->dp2) {
        auto callback = reinterpret_cast<int (*)(void *, int)>(d->dp2);
        callback(d->dp3, d->d2);
    }
    return D_O_K;
}

static void draw_check(DIALOG *d)
{
    scare_mouse();
    bool disabled = d->flags & D_DISABLED;
    int fg = vx_colour(disabled ? vx_scheme.text_disabled : vx_scheme.text);
    int face = vx_colour(vx_scheme.face);
    int th = text_height(font);
    int ty = d->y + (d->h - th + gui_font_baseline) / 2;
    const char *label = static_cast<const char *>(d->dp);
    int bx = d->x;
    if (d->d1) {
        bx = d->x + print_caption(label, d->x, ty, fg, face, FALSE) + th / 2;
    } else {
        print_caption(label, d->x + d->h + th / 2, ty, fg, face, FALSE);
    }
    int h = d->h;
    vx_frame(screen, bx, d->y, h, h,
             FS_SUNKEN | FS_INNER_DARK | (disabled ? FS_FILL_FACE : FS_FILL_FIELD));
    if (d->flags & D_SELECTED) {
        line(screen, bx + 2, d->y + 2, bx + h - 2, d->y + h - 2, fg);
        line(screen, bx + 2, d->y + h - 2, bx + h - 2, d->y + 2, fg);
    }
    unscare_mouse();
}

int vx_check_proc(int msg, DIALOG *d, int c)
{
    if (msg != MSG_DRAW)
        return d_button_proc(msg, d, c);
    draw_check(d);
    return D_O_K;
}

std::string vx_fitting_start(const char *text, int max_width)
{
    const char *p = text;
    int width = 0;
    for (;;) {
        const char *start = p;
        int c = ugetxc(&p);
        if (c == 0)
            break;
        char one[8] = {0};
        usetc(one, c);
        width += text_length(font, one);
        if (width > max_width)
            return std::string(text, start);
    }
    return text;
}

std::string vx_fit_text(const char *text, int max_width)
{
    static const char *const MORE = "...";
    if (text_length(font, text) <= max_width)
        return text;
    const int dots = text_length(font, MORE);
    if (max_width < dots)
        return vx_fitting_start(text, max_width);
    return vx_fitting_start(text, max_width - dots) + MORE;
}
