#include "frontend/colour_warning.h"

#include <vector>

#include "game/colour_check.h"
#include "game/player.h"
#include "game/player_list.h"
#include "vexa/vexa.h"

static const PlayerList *rival_roster = nullptr;
// The warning the strip shows now ("" for none).
static std::string shown_warning;
static const Player *rival_self = nullptr;

// The strip's rows: from below the swatch to the row above the labels,
// which stand 8 pixels below the swatch's bottom edge.
static const int STRIP_GAP = 8;
// The strip runs under the swatch and the sliders, to the labels' right end.
static const int STRIP_WIDTH = 282;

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

void draw_colour_warning(const DIALOG *swatch, int red, int green, int blue)
{
    const int top = swatch->y + swatch->h + 1;
    const int bottom = swatch->y + swatch->h + STRIP_GAP - 1;
    const int right = swatch->x + STRIP_WIDTH;
    rectfill(screen, swatch->x, top, right, bottom, vx_colour(vx_scheme.face));
    const std::string text = colour_warning_text(red, green, blue);
    if (text.empty())
        return;
    // The font's bottom row holds only descenders: the strip keeps the rest.
    int cl, ct, cr, cb;
    get_clip_rect(screen, &cl, &ct, &cr, &cb);
    set_clip_rect(screen, swatch->x, top, right, bottom);
    textout_ex(screen, font, text.c_str(), swatch->x, top, vx_colour(vx_scheme.text), -1);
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
