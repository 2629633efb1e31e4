/*
 * Draws a round in layers on one bitmap: the cleared, bordered arena first, then the changes of
 * step after step, then text over what has built up. Trails are the heads left standing from
 * earlier steps and are not repainted from the round, so clearing the bitmap during play loses
 * them. A step's sounds are played apart from its drawing, while a result's text and cue go
 * together.
 */
#include "session/picture.h"

#include <allegro.h>

#include "game/player.h"
#include "game/settings.h"
#include "shell/sound_bank.h"
#include "shell/text.h"

namespace {

const char *const START_PROMPT = "Press ENTER/trigger to start or ESC";
const char *const CONTINUE_PROMPT = "Press ENTER/trigger to continue or ESC";
const char *const WIN_TEXT = "%s is Such a Bastard!";
const char *const TIE_TEXT = "There was an EXACT tie!  EVERYBODY LOSES! HAHAHAHA!";

int white()
{
    return makecol(255, 255, 255);
}

// The headline (format with the one string text) and the prompt below it.
void draw_result(const Picture &picture, const char *format, const char *text, const char *prompt)
{
    acquire_bitmap(picture.target);
    draw_centred(picture, 0, format, text);
    draw_centred(picture, 1, "%s", prompt ? prompt : result_prompt);
    release_bitmap(picture.target);
}

} // namespace

// Read at the time of drawing, so a program that sets it changes the later results whose caller
// passes no prompt.
const char *result_prompt = CONTINUE_PROMPT;

Picture screen_picture(const GameSettings &settings)
{
    return {screen, settings.width, settings.height};
}

void draw_arena(const Picture &picture)
{
    BITMAP *to = picture.target;
    const int grey = makecol(128, 128, 128);
    // The last column and row inside the field: at 640 by 480 the border's far lines lie at 639
    // and 479.
    const int right = picture.width - 1;
    const int bottom = picture.height - 1;
    acquire_bitmap(to);
    clear_bitmap(to);
    line(to, 0, 0, right, 0, grey);
    line(to, 0, 0, 0, bottom, grey);
    line(to, right, 0, right, bottom, grey);
    line(to, 0, bottom, right, bottom, grey);
    release_bitmap(to);
}

void draw_step(const Picture &picture, const Round &round, const std::vector<RoundEvent> &events,
               const std::vector<Player *> &players)
{
    BITMAP *to = picture.target;
    acquire_bitmap(to);
    for (const RoundEvent &event : events) {
        if (event.kind != EVENT_SHELL)
            continue;
        circlefill(to, event.x, event.y, event.radius, makecol(event.red, event.green, event.blue));
        // Colour 0 wipes the trails inside the ring. The inner radius is cut to a whole number:
        // radius 10 clears a disc of radius 7.
        circlefill(to, event.x, event.y, static_cast<int>(event.radius * 0.75), 0);
    }
    // The heads come after the shells, or a disc would wipe a living worm's new position.
    for (size_t i = 0; i < round.worms.size() && i < players.size(); ++i) {
        const Worm &worm = round.worms[i];
        if (!worm.dead)
            putpixel(to, worm.x, worm.y, players[i]->get_colour());
    }
    release_bitmap(to);
}

void play_step_sounds(const std::vector<RoundEvent> &events)
{
    for (const RoundEvent &event : events) {
        if (event.kind == EVENT_SHELL || event.kind == EVENT_TURN)
            play_drawn_cue(event.cue);
    }
}

// The format must take exactly one string. The text is passed as its argument, so a percent sign
// in a name is not read as a format. The bitmap isn't acquired here; callers do that around it.
void draw_centred(const Picture &picture, int row, const char *format, const char *text)
{
    // Transparent whatever text_mode the menu left, so that the trails
    // under the text show the same in play and when a saved round is
    // watched without the menu. The text may be a name from a file.
    textprintf_centre_ex(picture.target, font, picture.width / 2, picture.height / 2 + 8 * row,
                         white(), -1, format, drawable_string(text).c_str());
}

void draw_note(const Picture &picture, int row, const char *text)
{
    // Whole inside the border however narrow the field, and on black, so
    // that no trail under it can hide it.
    const std::vector<std::string> lines = wrap_text(text, picture.width - 4, font);
    acquire_bitmap(picture.target);
    for (size_t i = 0; i < lines.size(); ++i)
        textout_centre_ex(picture.target, font, lines[i].c_str(), picture.width / 2,
                          picture.height / 2 + 8 * (row + static_cast<int>(i)), white(), 0);
    release_bitmap(picture.target);
}

void draw_start_prompt(const Picture &picture, const char *text)
{
    acquire_bitmap(picture.target);
    clear_bitmap(picture.target);
    draw_centred(picture, 0, "%s", text ? text : START_PROMPT);
    release_bitmap(picture.target);
}

// A null winner is drawn as a tie, yet round_run_winner also gives null while two or more worms
// live, so ask round_over before calling.
void draw_round_result(const Picture &picture, const Player *winner, const char *prompt)
{
    if (winner) {
        draw_result(picture, WIN_TEXT, winner->get_name(), prompt);
        play_cue(CUE_WIN);
        return;
    }
    draw_result(picture, "%s", TIE_TEXT, prompt);
    play_cue(CUE_TIE);
}
