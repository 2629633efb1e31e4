// What stands on the play field around a round when the options ask for it:
// the standings below a round's result (and the match's end above them),
// and the get-ready picture of fair starts, each worm's head as an arrow in
// its colour with its player's name. Drawing only: the session decides when.
#pragma once
#include <allegro.h>

#include <string>
#include <vector>

#include "game/fair_start.h"
#include "game/match.h"

// One player of the session as the pictures show it.
struct ShownPlayer {
    std::string name;
    int colour; // packed, as Player::get_colour
};

// A box x, y, w, h covering columns x .. x + w - 1 and rows y .. y + h - 1.
struct ShownBox {
    int x, y, w, h;
};

// The headline of a match's end, with the winner's name.
extern const char *const MATCH_WIN_TEXT; // "%s wins the match"

class PlayerList;

// The roster's players in roster order, as the pictures show them: each
// one's name and colour.
std::vector<ShownPlayer> shown_players(const PlayerList &roster);

// "NAME wins the match" for the match's winner (match_winner), or "" while
// nobody has won it.
std::string match_headline(const Match &match, const std::vector<ShownPlayer> &players);

// What a match is played to, above its standings: "First to 3 points",
// "First to 1 point", "First to 3 round wins", "First to 1 round win"; ""
// without a match (target 0).
std::string match_target_text(const Match &match);

// The standings' rows: each this many pixels below the last.
constexpr int STANDINGS_ROW_STEP = 10;
// How long the get-ready picture stands before the first step (ENTER skips
// it), in milliseconds.
constexpr int GET_READY_MS = 1500;

// The text of each standings row, in standings_order: the name, the round
// wins of the session ("1 win", "3 wins") and, in a match counted in
// points, the match's points ("1 point", "5 points"), in columns. On a field
// too narrow for that the counts shorten ("3w 5p") and then the names are
// cut, so that no row is wider than width - 4 pixels in font.
std::vector<std::string> standings_rows(const Match &match, const std::vector<ShownPlayer> &players,
                                        int width);

// Draws the standings on bmp, a play field of width x height: in a match
// its target (match_target_text, or "To 3" where that is too wide; in
// light grey), the headline (null for
// none; in white) and then one row per player in the player's colour,
// left-aligned in a block centred across the field. The block
// starts below the result's three rows (the headline, the prompt and a
// note, from height / 2), rises when it would reach the bottom border, and
// never starts above the field's top 10 % (rows 0 .. height / 10 - 1) nor
// goes past the border; rows that still do not fit are left out. Returns
// the box drawn in. Transparent text, so trails beneath show.
ShownBox draw_standings(BITMAP *bmp, const Match &match, const std::vector<ShownPlayer> &players,
                        const char *headline, int width, int height);

// Draws every worm's start as an arrow from its head in its heading, in its
// player's colour, with the name beside it, on bmp, a play field of width x
// height, inside the border (nothing lands on rows 0 and height - 1 or on
// columns 0 and width - 1). Draws over the arena: the caller puts the arena
// back (or draws it again) before the first step, so nothing of it is
// ever an obstacle.
void draw_get_ready(BITMAP *bmp, const std::vector<StartPlace> &places,
                    const std::vector<ShownPlayer> &players, int width, int height);
