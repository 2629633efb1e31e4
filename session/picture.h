// What a round looks like on the screen: the arena's border, the rings and
// heads of each step drawn from the round and its events, and the texts
// over the play field. The screen only shows the round; the rules read the
// round's own arena. All of it draws on the picture's bitmap (the screen,
// or a bitmap of its own for a round played out of sight) between
// acquire_bitmap and release_bitmap, at the picture's play size.
#pragma once
#include <vector>

#include "game/round.h"

class Player;
struct BITMAP;

// Where a round is shown: the bitmap drawn on and the play field's size.
struct Picture {
    BITMAP *target;
    int width;
    int height;
};

// The screen, showing a field of settings' play size.
Picture screen_picture(const GameSettings &settings);

// Clears the screen and draws the grey border.
void draw_arena(const Picture &picture);
// Draws what step changed: each shell's ring in its colour with the cleared
// disc inside, then the head of every living worm in its player's colour
// (players[i] is worm i's player).
void draw_step(const Picture &picture, const Round &round, const std::vector<RoundEvent> &events,
               const std::vector<Player *> &players);
// Plays the sounds of a step's events: each shell's blast and each turn's
// sound, with the values the round drew for them.
void play_step_sounds(const std::vector<RoundEvent> &events);
// Draws text (a format with one string; the string passes through
// drawable_string) centred on the play field, row 0 the result's headline,
// each further row 8 pixels lower.
void draw_centred(const Picture &picture, int row, const char *format, const char *text);
// A note under a result: white
// on black, centred like draw_centred from row on, broken into as many
// lines as it needs to fit 4 pixels narrower than the play field
// (wrap_text).
void draw_note(const Picture &picture, int row, const char *text);
// The start prompt ("Press ENTER/trigger to start or ESC", or text in its
// place) on a cleared picture.
void draw_start_prompt(const Picture &picture, const char *text = nullptr);
// The line below a round's winner or tie text: "Press ENTER/trigger to
// continue or ESC" unless the program sets another, as the viewer of a
// saved round does, where ENTER ends the program.
extern const char *result_prompt;
// Names the winner (a player) or the tie (null) with the prompt below
// (result_prompt, or prompt when given), and plays the win or tie cue.
void draw_round_result(const Picture &picture, const Player *winner, const char *prompt = nullptr);
