/*
 * Turns a match and its players into lines of text, fits them to the field and draws them, and
 * draws the start arrows. Players, scores and start places are matched by index alone, so their
 * lists must share one order. standings_rows has rows_of build the lines and measures them in
 * Allegro's font, shortening until they fit. draw_standings then puts the headline and the target
 * above them and collects the colours in a second list that must stay parallel to the rows.
 */
#include "game/standings_view.h"

#include <algorithm>
#include <cstdio>

#include "game/player.h"
#include "game/player_list.h"

// Used as a snprintf format with the name as its one argument, so it must hold exactly one %s.
const char *const MATCH_WIN_TEXT = "%s wins the match";

namespace {

// Rows of draw_centred below the middle that a result uses: the headline,
// the prompt and a note.
const int RESULT_ROWS = 3;
const int RESULT_ROW_STEP = 8;
// The arrow's shaft and the half width of its head.
const int ARROW_LENGTH = 14;
const int ARROW_HEAD = 4;
// "3 wins", "1 win " (the word padded to the plural's length), or the
// short "3w".
std::string counted(int32_t count, const char *one, const char *many, bool short_counts)
{
    if (short_counts)
        return std::to_string(count) + many[0];
    const std::string word = count == 1 ? one : many;
    // The trailing blank keeps the words in one column once right_aligned pads the left: beside
    // "12 wins", "1 win " becomes " 1 win ".
    return std::to_string(count) + " " + word +
           std::string(std::string(many).size() - word.size(), ' ');
}

// Widths here count bytes, not pixels. Text already at width or longer comes back uncut, so
// rows_of cuts the name itself first.
std::string padded(const std::string &text, size_t width)
{
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

std::string right_aligned(const std::string &text, size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// The rows for the given name column and the long or the short counts.
std::vector<std::string> rows_of(const Match &match, const std::vector<ShownPlayer> &players,
                                 size_t name_width, bool short_counts)
{
    const bool points = match.target > 0 && match.kind == MATCH_POINTS;
    std::vector<std::string> wins(players.size()), scores(players.size());
    size_t wins_width = 0, scores_width = 0;
    // The column widths must be known before a row is built, hence a pass of its own. A player
    // without a score keeps empty strings, which right_aligned turns into blanks.
    for (size_t i = 0; i < players.size() && i < match.scores.size(); ++i) {
        const MatchScore &s = match.scores[i];
        wins[i] = counted(s.session_wins, "win", "wins", short_counts);
        scores[i] = counted(s.points, "point", "points", short_counts);
        wins_width = std::max(wins_width, wins[i].size());
        scores_width = std::max(scores_width, scores[i].size());
    }
    std::vector<std::string> rows;
    for (int i : standings_order(match)) {
        if (static_cast<size_t>(i) >= players.size())
            continue;
        std::string row = padded(players[i].name.substr(0, name_width), name_width) +
                          (short_counts ? " " : "  ") + right_aligned(wins[i], wins_width);
        if (points)
            row += (short_counts ? " " : "  ") + right_aligned(scores[i], scores_width);
        rows.push_back(row);
    }
    return rows;
}

int widest(const std::vector<std::string> &rows)
{
    int w = 0;
    for (const std::string &row : rows)
        w = std::max(w, text_length(font, row.c_str()));
    return w;
}

} // namespace

std::vector<ShownPlayer> shown_players(const PlayerList &roster)
{
    std::vector<ShownPlayer> players;
    for (int i = 0, n = roster.count(); i < n; ++i) {
        // The position in the result is the roster index, which match_headline and the standings
        // use to find a player.
        const Player *p = roster.at(i);
        players.push_back({p->get_name(), static_cast<int>(p->get_colour())});
    }
    return players;
}

std::string match_headline(const Match &match, const std::vector<ShownPlayer> &players)
{
    const int winner = match_winner(match);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (winner < 0 || static_cast<size_t>(winner) >= players.size())
        return "";
    char text[64];
    // snprintf cuts at 63 characters; the fixed words take 15, so a name up to 48 characters
    // leaves the sentence whole.
    std::snprintf(text, sizeof text, MATCH_WIN_TEXT, players[winner].name.c_str());
    return text;
}

std::string match_target_text(const Match &match)
{
    if (match.target <= 0)
        return "";
    const bool one = match.target == 1;
    const char *unit = match.kind == MATCH_WINS ? (one ? "round win" : "round wins")
                                                : (one ? "point" : "points");
    return "First to " + std::to_string(match.target) + " " + unit;
}

std::vector<std::string> standings_rows(const Match &match, const std::vector<ShownPlayer> &players,
                                        int width)
{
    size_t name_width = 0;
    for (const ShownPlayer &p : players)
        name_width = std::max(name_width, p.name.size());
    // Two pixels free on either side, matching the smallest left edge in draw_standings.
    const int room = width - 4;
    std::vector<std::string> rows = rows_of(match, players, name_width, false);
    if (widest(rows) <= room)
        return rows;
    // Cuts the name column one character a turn, and stops at one character at the latest, so it
    // ends on any width. At 8 pixels a character and width 100 the room is 96: a 10-character name
    // with "3w" takes 13 characters, 104 pixels, so the column drops to 9.
    for (;;) {
        rows = rows_of(match, players, name_width, true);
        if (widest(rows) <= room || name_width <= 1)
            return rows;
        --name_width;
    }
}

ShownBox draw_standings(BITMAP *bmp, const Match &match, const std::vector<ShownPlayer> &players,
                        const char *headline, int width, int height)
{
    std::vector<std::string> rows = standings_rows(match, players, width);
    std::vector<int> colours;
    // The same order and the same index test as in rows_of, so that each colour meets its own row.
    for (int i : standings_order(match)) {
        if (static_cast<size_t>(i) < players.size())
            colours.push_back(players[i].colour);
    }
    if (headline) {
        rows.insert(rows.begin(), headline);
        colours.insert(colours.begin(), makecol(255, 255, 255));
    }
    std::string target = match_target_text(match);
    // A field too narrow for the sentence gets the number alone.
    if (text_length(font, target.c_str()) > width - 4)
        target = "To " + std::to_string(match.target);
    // Inserted after the headline, so it ends up above it.
    if (match.target > 0) {
        rows.insert(rows.begin(), target);
        colours.insert(colours.begin(), makecol(192, 192, 192));
    }
    const int top_limit = std::max(height / 10, 1);
    const int bottom_limit = height - 2; // the last row inside the border
    const int fitting = std::max((bottom_limit - top_limit + 1) / STANDINGS_ROW_STEP, 0);
    // Rows go from the end, so the last in the standings are dropped first. colours may stay
    // longer; the drawing loop runs over rows.
    if (static_cast<int>(rows.size()) > fitting)
        rows.resize(fitting);
    const int block_h = static_cast<int>(rows.size()) * STANDINGS_ROW_STEP;
    int top = height / 2 + RESULT_ROWS * RESULT_ROW_STEP + 2;
    // At height 600 the block starts at 326 and may reach row 598. Thirty rows take 300 pixels, so
    // top rises to 599 - 300 = 299. The resize above ensures that rising this far never passes
    // top_limit.
    top = std::max(std::min(top, bottom_limit + 1 - block_h), top_limit);
    const int block_w = std::min(widest(rows), width - 4);
    const int left = std::max((width - block_w) / 2, 2);
    for (size_t i = 0; i < rows.size(); ++i)
        textout_ex(bmp, font, rows[i].c_str(), left, top + static_cast<int>(i) * STANDINGS_ROW_STEP,
                   colours[i], -1);
    return {left, top, block_w, block_h};
}

void draw_get_ready(BITMAP *bmp, const std::vector<StartPlace> &places,
                    const std::vector<ShownPlayer> &players, int width, int height)
{
    int cl, ct, cr, cb;
    get_clip_rect(bmp, &cl, &ct, &cr, &cb);
    // Allegro's clip corners are inclusive, so this leaves out the one-pixel border. The caller's
    // clip is saved above and must be put back at the end.
    set_clip_rect(bmp, 1, 1, width - 2, height - 2);
    for (size_t i = 0; i < places.size() && i < players.size(); ++i) {
        const StartPlace &p = places[i];
        const int colour = players[i].colour;
        // A heading outside the four directions is drawn as right, which keeps the table lookups
        // below in range.
        const int h = p.heading >= DIR_LEFT && p.heading <= DIR_DOWN ? p.heading : DIR_RIGHT;
        const int dx = HEADING_STEP_X[h], dy = HEADING_STEP_Y[h];
        const int tip_x = p.x + dx * ARROW_LENGTH, tip_y = p.y + dy * ARROW_LENGTH;
        line(bmp, p.x, p.y, tip_x, tip_y, colour);
        // The head: a triangle from two pixels behind the tip, across.
        const int base_x = tip_x - dx * ARROW_HEAD, base_y = tip_y - dy * ARROW_HEAD;
        // Swapping dx and dy gives the direction across the shaft. With a step of (1, 0) from
        // (100, 50) the tip is (114, 50) and the triangle's corners are (115, 50), (110, 54) and
        // (110, 46).
        triangle(bmp, tip_x + dx, tip_y + dy, base_x + dy * ARROW_HEAD, base_y + dx * ARROW_HEAD,
                 base_x - dy * ARROW_HEAD, base_y - dx * ARROW_HEAD, colour);
        // The name above the head, or below it for a worm heading up; kept
        // inside the field.
        const char *name = players[i].name.c_str();
        const int text_w = text_length(font, name);
        const int text_y =
            h == DIR_UP ? p.y + ARROW_HEAD + 2 : p.y - ARROW_HEAD - 2 - text_height(font);
        // The lower bound is applied last, so a name wider than the field starts at column 2 and
        // the clip cuts its tail.
        const int text_x = std::max(2, std::min(p.x - text_w / 2, width - 2 - text_w));
        textout_ex(bmp, font, name, text_x, std::max(2, std::min(text_y, height - 10)), colour, -1);
    }
    set_clip_rect(bmp, cl, ct, cr, cb);
}
