// Draws every control of the toolkit in each of its states onto one
// 640 x 480 picture and saves it (BMP or PCX, by the file name's ending),
// so the whole look can be seen at a glance. Runs without a display.
//
//   vexa_gallery gallery.bmp
#define ALLEGRO_NO_MAGIC_MAIN
#include "vexa/vexa.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

char *text(const char *s)
{
    return const_cast<char *>(s);
}

void *getter(char *(*g)(int, int *))
{
    return reinterpret_cast<void *>(g);
}

const char *const ROSTER[] = {"Anna      3  1", "Bert      0  4", "Cleo      2  2",
                              "Dario     5  0", "Eve       1  3", "Farid     0  0",
                              "Greta     4  1", "Hugo      2  5", "Ines      0  1",
                              "Jonas     1  1", "Kim       3  3", "Lars      0  2"};
const char *const SOUNDS[] = {"Zinga", "Mouse", "Neenee", "Haha", "Beep", "Bip", "Boop"};
const char *const CUT[] = {"A text far too long for this narrow list", "", "Short"};

// List getter over the first N texts of a table.
template <const char *const *TEXTS, int N>
char *items(int index, int *count)
{
    if (index < 0) {
        *count = N;
        return nullptr;
    }
    return text(TEXTS[index]);
}

const auto roster_item = items<ROSTER, 12>;
const auto sound_item = items<SOUNDS, 7>;
const auto five_items = items<SOUNDS, 5>;
const auto cut_item = items<CUT, 3>;
const auto no_items = items<CUT, 0>;

char marks[12] = {0, 0, 1, 0, 1};

char size_focused[8] = "1024";
char size_middle[8] = "1024";
char empty_focused[8] = "";
char empty_plain[8] = "";
char name_long[24] = "Maximilian Ohne";
char name_scroll[24] = "ABCDEFGHIJ";

// Rows of the gallery window, in drawing order.
DIALOG gallery[] = {
    // proc, x, y, w, h, fg, bg, key, flags, d1, d2, dp, dp2, dp3
    {vx_window_proc, 4, 4, 631, 471, 0, 0, 0, 0, 0, 0,
     text("Vexa gallery: every control, every state"), nullptr, nullptr},

    // Buttons: up, focused, pressed exit, pressed toggle with focus, disabled.
    {vx_text_proc, 12, 22, 0, 0, 0, 0, 0, 0, 0, 0, text("Buttons"), nullptr, nullptr},
    {vx_button_proc, 12, 34, 98, 16, 0, 0, 0, 0, 0, 0, text("&Up"), nullptr, nullptr},
    {vx_button_proc, 12, 54, 98, 16, 0, 0, 0, D_GOTFOCUS, 0, 0, text("&Focused"), nullptr, nullptr},
    {vx_button_proc, 12, 74, 98, 16, 0, 0, 0, D_SELECTED | D_GOTFOCUS | D_EXIT, 0, 0,
     text("Held e&xit"), nullptr, nullptr},
    {vx_button_proc, 12, 94, 98, 16, 0, 0, 0, D_SELECTED | D_GOTFOCUS, 0, 0, text("Held &toggle"),
     nullptr, nullptr},
    {vx_button_proc, 12, 114, 98, 16, 0, 0, 0, D_DISABLED, 0, 0, text("&Disabled"), nullptr,
     nullptr},

    // Labels: opaque face, transparent, navy code -2, centred.
    {vx_text_proc, 12, 140, 0, 0, 0, 0, 0, 0, 0, 0, text("Label on &face"), nullptr, nullptr},
    {vx_text_proc, 12, 152, 0, 0, 0, -1, 0, 0, 0, 0, text("Clear label"), nullptr, nullptr},
    {vx_text_proc, 12, 164, 0, 0, -2, -2, 0, 0, 0, 0, text("Select colours"), nullptr, nullptr},
    {vx_ctext_proc, 61, 176, 0, 0, 0, 0, 0, 0, 0, 0, text("Centred"), nullptr, nullptr},

    // Check boxes: label first off and on, box first on, disabled on and off.
    {vx_text_proc, 130, 22, 0, 0, 0, 0, 0, 0, 0, 0, text("Check boxes"), nullptr, nullptr},
    {vx_check_proc, 130, 34, 140, 12, 0, 0, 0, 0, 1, 0, text("&Mortar Fire"), nullptr, nullptr},
    {vx_check_proc, 130, 50, 140, 12, 0, 0, 0, D_SELECTED, 1, 0, text("&Mortar Fire"), nullptr,
     nullptr},
    {vx_check_proc, 130, 66, 140, 12, 0, 0, 0, D_SELECTED, 0, 0, text("Box first"), nullptr,
     nullptr},
    {vx_check_proc, 130, 82, 140, 12, 0, 0, 0, D_SELECTED | D_DISABLED, 1, 0, text("Disabled on"),
     nullptr, nullptr},
    {vx_check_proc, 130, 98, 140, 12, 0, 0, 0, D_DISABLED, 1, 0, text("Disabled off"), nullptr,
     nullptr},

    // Edit boxes: caret at the end, caret inside, empty with and without
    // focus, the name box, a scrolled text.
    {vx_text_proc, 130, 120, 0, 0, 0, 0, 0, 0, 0, 0, text("Edit boxes"), nullptr, nullptr},
    {vx_edit_proc, 130, 132, 44, 14, 0, 0, 0, D_GOTFOCUS, 4, 4, size_focused, nullptr, nullptr},
    {vx_edit_proc, 180, 132, 44, 14, 0, 0, 0, D_GOTFOCUS, 4, 1, size_middle, nullptr, nullptr},
    {vx_edit_proc, 130, 150, 44, 14, 0, 0, 0, D_GOTFOCUS, 4, 0, empty_focused, nullptr, nullptr},
    {vx_edit_proc, 180, 150, 44, 14, 0, 0, 0, 0, 4, 0, empty_plain, nullptr, nullptr},
    {vx_edit_proc, 130, 168, 132, 14, 0, 0, 0, 0, 15, 0, name_long, nullptr, nullptr},
    {vx_edit_proc, 130, 186, 44, 14, 0, 0, 0, D_GOTFOCUS, 15, 10, name_scroll, nullptr, nullptr},

    // Sliders: horizontal at 0, 20 of 40 and the maximum, a colour part,
    // maximum 0; vertical at 0, half and the maximum; square.
    {vx_text_proc, 290, 22, 0, 0, 0, 0, 0, 0, 0, 0, text("Sliders"), nullptr, nullptr},
    {vx_slider_proc, 290, 34, 130, 12, 0, 0, 0, 0, 40, 0, nullptr, nullptr, nullptr},
    {vx_slider_proc, 290, 50, 130, 12, 0, 0, 0, 0, 40, 20, nullptr, nullptr, nullptr},
    {vx_slider_proc, 290, 66, 130, 12, 0, 0, 0, 0, 40, 40, nullptr, nullptr, nullptr},
    {vx_slider_proc, 290, 82, 130, 12, 0, 0, 0, 0, 255, 128, nullptr, nullptr, nullptr},
    {vx_slider_proc, 290, 98, 130, 12, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {vx_slider_proc, 430, 34, 12, 90, 0, 0, 0, 0, 40, 0, nullptr, nullptr, nullptr},
    {vx_slider_proc, 450, 34, 12, 90, 0, 0, 0, 0, 40, 20, nullptr, nullptr, nullptr},
    {vx_slider_proc, 470, 34, 12, 90, 0, 0, 0, 0, 40, 40, nullptr, nullptr, nullptr},
    {vx_slider_proc, 490, 34, 24, 24, 0, 0, 0, 0, 10, 3, nullptr, nullptr, nullptr},

    // List boxes: the roster with its scroll bar, the turn sounds at scroll
    // 0 and 2, exactly five items, marked items, cut texts, empty.
    {vx_text_proc, 12, 212, 0, 0, 0, 0, 0, 0, 0, 0, text("List boxes"), nullptr, nullptr},
    {vx_list_proc, 12, 224, 160, 76, 0, 0, 0, 0, 3, 1, getter(roster_item), nullptr, nullptr},
    {vx_list_proc, 180, 224, 100, 44, 0, 0, 0, 0, 0, 0, getter(sound_item), nullptr, nullptr},
    {vx_list_proc, 290, 224, 100, 44, 0, 0, 0, 0, 2, 2, getter(sound_item), nullptr, nullptr},
    {vx_list_proc, 400, 224, 100, 44, 0, 0, 0, 0, 0, 0, getter(five_items), nullptr, nullptr},
    {vx_list_proc, 510, 224, 110, 44, 0, 0, 0, 0, 0, 0, getter(roster_item), marks, nullptr},
    {vx_list_proc, 180, 276, 100, 28, 0, 0, 0, 0, 2, 0, getter(cut_item), nullptr, nullptr},
    {vx_list_proc, 290, 276, 100, 28, 0, 0, 0, 0, 0, 0, getter(no_items), nullptr, nullptr},
    {vx_list_proc, 400, 276, 100, 9, 0, 0, 0, 0, 0, 0, getter(sound_item), nullptr, nullptr},

    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
};

// A small window without a title, for the look of an untitled dialog.
DIALOG untitled[] = {
    {vx_window_proc, 530, 34, 90, 60, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {vx_ctext_proc, 575, 58, 0, 0, 0, 0, 0, 0, 0, 0, text("No title"), nullptr, nullptr},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
};

void draw_all(DIALOG *dialog)
{
    int obj;
    dialog_message(dialog, MSG_DRAW, 0, &obj);
}

// The bare frames and fills, the dotted mark and the radio glyphs.
void draw_primitives()
{
    const int y = 318;
    DIALOG caption = {
        vx_text_proc, 12,     y, 0, 0, 0, 0, 0, 0, 0, 0, text("Frames, fills, glyphs"),
        nullptr,      nullptr};
    vx_text_proc(MSG_DRAW, &caption, 0);
    // clang-format off
    const int styles[] = {
        FS_RAISED | FS_FILL_FACE,           FS_SUNKEN | FS_FILL_FACE,
        FS_SUNKEN | FS_INNER_DARK | FS_FILL_FIELD, FS_SUNKEN | FS_INNER_DARK,
        FS_FILL_DITHER,                     FS_FILL_TITLE,
        FS_RAISED | FS_FILL_DITHER,         FS_SUNKEN | FS_INNER_DARK | FS_FILL_FACE,
    };
    // clang-format on
    int x = 12;
    for (int style : styles) {
        vx_frame(screen, x, y + 12, 40, 24, style);
        x += 48;
    }
    // Transparent labels over the checker and the title fill.
    DIALOG over_checker = {vx_text_proc,  12 + 4 * 48 + 4, y + 20, 0, 0, 0, -1, 0, 0, 0, 0,
                           text("bg -1"), nullptr,         nullptr};
    DIALOG over_title = {vx_text_proc,  12 + 5 * 48 + 4, y + 20, 0, 0, -2, -1, 0, 0, 0, 0,
                         text("fg -2"), nullptr,         nullptr};
    vx_text_proc(MSG_DRAW, &over_checker, 0);
    vx_text_proc(MSG_DRAW, &over_title, 0);
    vx_frame(screen, x, y + 12, 4, 4, FS_RAISED | FS_FILL_FIELD);
    vx_frame(screen, x + 10, y + 12, 3, 24, FS_RAISED | FS_FILL_FIELD);
    vx_frame(screen, x + 20, y + 12, 24, 3, FS_SUNKEN | FS_INNER_DARK | FS_FILL_FACE);
    vx_dotted_rect(x + 50, y + 12, x + 54, y + 16, vx_colour(vx_scheme.shadow));
    vx_dotted_rect(x + 60, y + 12, x + 100, y + 36, vx_colour(vx_scheme.shadow));
    draw_sprite(screen, vx_radio_unselected, x + 110, y + 12);
    draw_sprite(screen, vx_radio_selected, x + 126, y + 12);
    draw_sprite(screen, vx_radio_disabled, x + 142, y + 12);
}

// Lays the alert out for these texts and draws it with its top-left corner
// at (x, y), the first shown button focused.
void draw_alert(int x, int y, const char *title, const char *line1, const char *line2,
                const char *b1, const char *b2, const char *b3)
{
    position_dialog(vx_alert_dialog, 0, 0);
    int first = vx_alert_layout(title, line1, line2, b1, b2, b3, 'a', 'b', 'c');
    vx_alert_dialog[first].flags |= D_GOTFOCUS;
    position_dialog(vx_alert_dialog, x, y);
    draw_all(vx_alert_dialog);
    vx_alert_dialog[first].flags &= ~D_GOTFOCUS;
}

void draw_alerts()
{
    const int y = 372;
    DIALOG caption = {vx_text_proc,   12,      y - 12, 0, 0, 0, 0, 0, 0, 0, 0,
                      text("Alerts"), nullptr, nullptr};
    vx_text_proc(MSG_DRAW, &caption, 0);
    draw_alert(12, y, "Delete a player", "Remove this one?", "Scores are lost with it.", "&OK",
               "Cancel", nullptr);
    draw_alert(244, y, "Three answers", "Save the roster?", nullptr, "&Save", "&Drop", "Cancel");
    draw_alert(500, y, nullptr, "No title", nullptr, nullptr, "&Yes", "&No");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s picture.bmp\n", argv[0]);
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0)
        return 1;
    set_color_depth(16);
    BITMAP *picture = create_bitmap(640, 480);
    if (!picture)
        return 1;
    clear_to_color(picture, makecol(0, 64, 64));
    screen = picture;
    vx_init();

    draw_all(gallery);
    draw_all(untitled);
    draw_primitives();
    draw_alerts();

    if (save_bitmap(argv[1], picture, nullptr) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
