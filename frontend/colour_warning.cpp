#include "frontend/colour_warning.h"

#include <vector>

#include "game/colour_check.h"
#include "game/player.h"
#include "game/player_list.h"
#include "shell/text.h"
#include "vexa/vexa.h"

static const PlayerList *rival_roster = nullptr;
// The warning the strip shows now ("" for none).
static std::string shown_warning;
static const Player *rival_self = nullptr;

// The strip's rows: from the second row below the swatch to the second
// row above the labels, which stand 20 pixels below the swatch's bottom
// edge; two lines of text, each 9 rows below the last.
static const int STRIP_GAP = 20;
static const int STRIP_LINES = 2;
static const int STRIP_LINE_STEP = 9;

// After "Close to NAME" for a deficiency's view, indexed by ColourView.
static const char *const VIEW_NOTES[VIEW_COUNT] = {"", " (protan)", " (deutan)", " (tritan)"};

void set_colour_rivals(const PlayerList *roster, const Player *self)
{
    rival_roster = roster;
    rival_self = self;
}

std::string colour_warning_text(int red, int green, int blue)
{
    std::vector<Rgb> others;
    std::vector<const Player *> players;
    for (int i = 0, n = rival_roster ? rival_roster->count() : 0; i < n; ++i) {
        const Player *p = rival_roster->at(i);
        if (!p || p == rival_self || !p->is_active())
            continue;
        Rgb rgb;
        p->get_rgb(&rgb.red, &rgb.green, &rgb.blue);
        others.push_back(rgb);
        players.push_back(p);
    }
    const ColourVerdict verdict = check_colour({red, green, blue}, others);
    switch (verdict.warning) {
    case COLOUR_TOO_DARK:
        return "Too dark on black";
    case COLOUR_CLOSE:
        return std::string("Close to ") + players[verdict.other]->get_name() +
               VIEW_NOTES[verdict.view];
    case COLOUR_FINE:
        break;
    }
    return "";
}

WarningStrip colour_warning_strip(const DIALOG *swatch)
{
    const int top = swatch->y + swatch->h + 2;
    return {swatch->x, top, swatch->x + swatch->w, swatch->y + swatch->h + STRIP_GAP - 2};
}

void draw_colour_warning(const DIALOG *swatch, int red, int green, int blue)
{
    const WarningStrip strip = colour_warning_strip(swatch);
    rectfill(screen, strip.left, strip.top, strip.right, strip.bottom, vx_colour(vx_scheme.face));
    const std::string text = colour_warning_text(red, green, blue);
    if (text.empty())
        return;
    // Wrapped to the swatch's column, so that it never runs under the
    // sliders or into Turn Sound; what a third line would hold is left out.
    const std::vector<std::string> lines =
        wrap_text(text.c_str(), strip.right - strip.left + 1, font);
    int cl, ct, cr, cb;
    get_clip_rect(screen, &cl, &ct, &cr, &cb);
    set_clip_rect(screen, strip.left, strip.top, strip.right, strip.bottom);
    for (size_t i = 0; i < lines.size() && i < STRIP_LINES; ++i)
        textout_ex(screen, font, lines[i].c_str(), strip.left,
                   strip.top + static_cast<int>(i) * STRIP_LINE_STEP, vx_colour(vx_scheme.text), -1);
    set_clip_rect(screen, cl, ct, cr, cb);
}

static void draw_shown_warning(const DIALOG *swatch, int red, int green, int blue)
{
    scare_mouse();
    acquire_screen();
    draw_colour_warning(swatch, red, green, blue);
    release_screen();
    unscare_mouse();
}

void colour_warning_message(int msg, const DIALOG *swatch, int red, int green, int blue)
{
    switch (msg) {
    case MSG_START:
        shown_warning.clear();
        break;
    case MSG_IDLE: {
        std::string text = colour_warning_text(red, green, blue);
        if (text != shown_warning) {
            shown_warning = text;
            draw_shown_warning(swatch, red, green, blue);
        }
        break;
    }
    case MSG_DRAW:
        if (!shown_warning.empty())
            draw_shown_warning(swatch, red, green, blue);
        break;
    default:
        break;
    }
}
