// The player editor's colour warning: up to two lines in the gap just
// below the swatch, inside its column, when the colour being mixed is hard
// to see on the black arena or hard to tell from another active player's
// (game/colour_check.h). It only warns: every colour can still be stored.
#pragma once
#include <allegro.h>

#include <string>

class Player;
class PlayerList;

// The players the colour is compared with: the active players of roster
// but self (self may be null: a new player, not in the roster yet; a null
// roster compares with nobody). The main menu sets it before it opens the
// editor; roster must outlive the editor's run.
void set_colour_rivals(const PlayerList *roster, const Player *self);

// The warning for red, green, blue (0..255) against the rivals, "" for
// none: "Too dark on black", "Close to NAME", or "Close to NAME (protan)",
// "(deutan)", "(tritan)" when the two are close only as that colour-vision
// deficiency sees them. Reads the rivals' colours with get_rgb, so in the
// colour depth in use.
std::string colour_warning_text(int red, int green, int blue);

// The swatch row's part in the warning, for its dialog procedure with the
// sliders' red, green and blue: MSG_START forgets the warning shown (none);
// MSG_IDLE draws the strip (draw_colour_warning) when the warning differs
// from the one shown; MSG_DRAW draws it again while a warning is shown (the
// window's redraw painted over it). Nothing is drawn while there is no
// warning to show or take away. Hides the mouse and acquires the screen
// while it draws.
void colour_warning_message(int msg, const DIALOG *swatch, int red, int green, int blue);

// The strip below the swatch row's box, all edges inclusive: the swatch's
// columns, from the second row below its bottom edge to the second row
// above the labels 20 rows lower.
struct WarningStrip {
    int left, top, right, bottom;
};
WarningStrip colour_warning_strip(const DIALOG *swatch);

// Paints the strip in the dialog's face colour, and the warning for the
// colour in it, wrapped to the strip's width in at most two lines and
// clipped to the strip. With no warning the strip is only the face, as it
// was. Draws on screen; the caller hides the mouse and acquires the screen.
void draw_colour_warning(const DIALOG *swatch, int red, int green, int blue);
