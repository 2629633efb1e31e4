// The alert box: a short question in a small window, laid out at run time
// around its texts and up to three buttons.
#include "vexa/vexa.h"

#include <algorithm>
#include <climits>
#include <string>

// Rows of the alert table.
enum AlertRow {
    ALERT_WINDOW = 0,
    ALERT_LINE1 = 1,
    ALERT_LINE2 = 2,
    ALERT_BUTTON1 = 3,
    ALERT_BUTTON2 = 4,
    ALERT_BUTTON3 = 5,
    ALERT_END = 6
};

static char empty_text[] = "";

DIALOG vx_alert_dialog[] = {
    // proc, x, y, w, h, fg, bg, key, flags, d1, d2, dp, dp2, dp3
    {vx_window_proc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {vx_ctext_proc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {vx_ctext_proc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {vx_button_proc, 0, 0, 0, 0, 0, 0, 0, D_EXIT, 0, 0, nullptr, nullptr, nullptr},
    {vx_button_proc, 0, 0, 0, 0, 0, 0, 0, D_EXIT, 0, 0, nullptr, nullptr, nullptr},
    {vx_button_proc, 0, 0, 0, 0, 0, 0, 0, D_EXIT, 0, 0, nullptr, nullptr, nullptr},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
};
static_assert(sizeof vx_alert_dialog / sizeof vx_alert_dialog[0] == ALERT_END + 1,
              "a row for each AlertRow and the end row");

// The shortened copies of texts too wide for the screen, one per text row.
static std::string cut_texts[ALERT_LINE2 + 1];

// The widest box the screen holds: a box covers x..x+w, so w + 1 columns.
static int widest_box()
{
    return screen ? screen->w - 1 : INT_MAX;
}

// Puts a given text on its row, cut to max_width when it is wider (the
// caller's text is never changed); returns the width shown, 0 when not
// given.
static int set_text(int row, const char *text, int max_width)
{
    if (!text)
        return 0;
    int width = text_length(font, text);
    if (width > max_width) {
        cut_texts[row] = vx_fitting_start(text, std::max(max_width, 0));
        text = cut_texts[row].c_str();
        width = text_length(font, text);
    }
    vx_alert_dialog[row].dp = const_cast<char *>(text);
    return width;
}

// Shows or hides a button slot; returns the caption's printed width (0 for
// a hidden slot). A hidden slot keeps its old caption and key.
static int set_button(int row, const char *caption, int shortcut)
{
    DIALOG &d = vx_alert_dialog[row];
    if (!caption) {
        d.flags |= D_HIDDEN;
        return 0;
    }
    d.flags &= ~D_HIDDEN;
    d.key = shortcut;
    d.dp = const_cast<char *>(caption);
    return gui_strlen(caption);
}

int vx_alert_layout(const char *title, const char *line1, const char *line2, const char *button1,
                    const char *button2, const char *button3, int key1, int key2, int key3)
{
    DIALOG *t = vx_alert_dialog;
    int sw = text_length(font, " ");
    int th = text_height(font);
    int x0 = t[ALERT_WINDOW].x;
    int y0 = t[ALERT_WINDOW].y;

    for (int row = ALERT_WINDOW; row <= ALERT_BUTTON2; ++row)
        t[row].dp = empty_text;
    // The texts keep a margin of two spaces each side inside the box.
    const int text_max = widest_box() - 4 * sw;
    int tw =
        std::max({set_text(ALERT_WINDOW, title, text_max), set_text(ALERT_LINE1, line1, text_max),
                  set_text(ALERT_LINE2, line2, text_max)});

    const char *captions[3] = {button1, button2, button3};
    const int keys[3] = {key1, key2, key3};
    int shown[3] = {-1, -1, -1};
    int n = 0;
    int bmax = 0;
    for (int slot = 0; slot < 3; ++slot) {
        int row = ALERT_BUTTON1 + slot;
        bmax = std::max(bmax, set_button(row, captions[slot], keys[slot]));
        if (captions[slot])
            shown[n++] = row;
    }

    int bw = bmax + 3 * sw;
    int w = std::min(std::max(tw, n * bw) + 4 * sw, widest_box());
    int cx = x0 + w / 2;
    t[ALERT_WINDOW].w = w;
    t[ALERT_WINDOW].h = 8 * th;
    t[ALERT_LINE1].x = cx;
    t[ALERT_LINE2].x = cx;
    t[ALERT_LINE1].y = y0 + 2 * th + 5;
    t[ALERT_LINE2].y = y0 + 3 * th + 5;
    t[ALERT_LINE1].h = th;
    for (int row = ALERT_BUTTON1; row <= ALERT_BUTTON3; ++row) {
        t[row].x = cx - bw / 2;
        t[row].y = y0 + 5 * th;
        t[row].w = bw;
        t[row].h = 2 * th;
    }
    if (n == 3) {
        t[shown[0]].x = cx - (3 * bw) / 2 - sw;
        t[shown[2]].x = cx + bw / 2 + sw;
    } else if (n == 2) {
        t[shown[0]].x = cx - bw - sw;
        t[shown[1]].x = cx + sw;
    }
    return n > 0 ? shown[0] : -1;
}

int vx_alert3(const char *title, const char *line1, const char *line2, const char *button1,
              const char *button2, const char *button3, int key1, int key2, int key3)
{
    // The focus goes to the first button shown: a hidden slot holding it
    // would still answer Enter with its own number.
    int focus = vx_alert_layout(title, line1, line2, button1, button2, button3, key1, key2, key3);
    centre_dialog(vx_alert_dialog);
    clear_keybuf();
    // The click that asked the question must not press one of its buttons.
    while (mouse_b && !vx_stop_requested())
        vx_idle();
    int r = vx_run_dialog(vx_alert_dialog, focus);
    if (r == ALERT_BUTTON1)
        return 1;
    if (r == ALERT_BUTTON2)
        return 2;
    return 3;
}

int vx_alert(const char *title, const char *line1, const char *line2, const char *button1,
             const char *button2, int key1, int key2)
{
    int r = vx_alert3(title, line1, line2, button1, button2, nullptr, key1, key2, 0);
    return std::min(r, 2);
}
