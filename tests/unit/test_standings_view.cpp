// The standings and the get-ready picture on a memory bitmap: the rows'
// text and order, the block inside the field and never over its top tenth,
// each row in its player's colour, and the arrows ahead of the heads with
// nothing drawn on the border.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/standings_view.h"
#include "tests/support/headless.h"

namespace {

// Fixture for the drawing tests. SetUp readies the three colours, make_field gives a test its
// bitmap, and bounds_of reads back where a colour landed, so the checks rest on pixels and not on
// the drawing code's own account of its layout. TearDown frees the last field made.
class StandingsView : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(32, 32);
        // makecol packs a colour for the depth in force, so the colours are taken at run time,
        // after headless_screen, and not kept as constants.
        red = makecol(255, 0, 0);
        green = makecol(0, 255, 0);
        blue = makecol(0, 0, 255);
    }
    void TearDown() override
    {
        // Tests that only look at text never make a field, and the pointer is then still null.
        if (field)
            destroy_bitmap(field);
    }
    // A field cleared to black with the arena's grey border.
    BITMAP *make_field(int w, int h)
    {
        // The old pointer is overwritten, so a test that makes several fields must destroy each
        // one before asking for the next.
        field = create_bitmap(w, h);
        clear_to_color(field, 0);
        rect(field, 0, 0, w - 1, h - 1, makecol(128, 128, 128));
        return field;
    }
    // The box that holds every pixel of colour, or w = 0 for none.
    ShownBox bounds_of(int colour)
    {
        // Scans the whole field for exact matches, so make_field must have run, and a colour
        // shared by two things gives one box around both. The first corner starts past the far
        // edge and the last at -1, so the first hit sets both. The corners are inclusive, hence
        // the + 1: a single pixel at (5, 7) gives {5, 7, 1, 1}.
        ShownBox box = {0, 0, 0, 0};
        int x0 = field->w, y0 = field->h, x1 = -1, y1 = -1;
        for (int y = 0; y < field->h; ++y)
            for (int x = 0; x < field->w; ++x)
                if (getpixel(field, x, y) == colour) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        if (x1 >= 0)
            box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        return box;
    }
    BITMAP *field = nullptr;
    int red = 0, green = 0, blue = 0;
};

Match points_match()
{
    Match match;
    begin_match(match, 3, {10, MATCH_POINTS, false, false});
    // One entry for each player, in the order of the players list. The rows show the first number
    // as wins and the third as points; the middle one differs for Cy (2 against 3), so a row that
    // took it by mistake would be noticed. No one has reached the target of 10.
    match.scores = {{1, 1, 4}, {0, 0, 1}, {3, 2, 9}};
    return match;
}

TEST_F(StandingsView, RowsInOrderWithWinsAndPoints)
{
    const std::vector<ShownPlayer> players = {{"Ann", red}, {"Bartholomew", green}, {"Cy", blue}};
    Match match = points_match();
    // Names are padded to the longest, and the shorter "win" and "point" get a trailing space, so
    // all rows are equally long and their columns line up.
    EXPECT_EQ(standings_rows(match, players, 800),
              (std::vector<std::string>{"Cy           3 wins  9 points",
                                        "Ann          1 win   4 points",
                                        "Bartholomew  0 wins  1 point "}));
    match.kind = MATCH_WINS;
    EXPECT_EQ(standings_rows(match, players, 800),
              (std::vector<std::string>{"Cy           3 wins", "Ann          1 win ",
                                        "Bartholomew  0 wins"}));
    match.target = 0; // standings without a match: the session's wins
    match.kind = MATCH_POINTS;
    // With target 0 the points column is gone although the kind is MATCH_POINTS again.
    EXPECT_EQ(standings_rows(match, players, 800)[2], "Bartholomew  0 wins");
}

TEST_F(StandingsView, ANarrowFieldShortensTheRows)
{
    const std::vector<ShownPlayer> players = {
        {"Maximilian Long", red}, {"Bo", green}, {"Cyrus the Great", blue}};
    Match match = points_match();
    // 1000 points put the first player above Cyrus, who has more wins but 9 points, and also widen
    // the points column to five characters.
    match.scores[0].points = 1000;
    std::vector<std::string> rows = standings_rows(match, players, 150);
    ASSERT_EQ(rows.size(), 3u);
    for (const std::string &row : rows)
        EXPECT_LE(text_length(font, row.c_str()), 146) << row;
    // The limit of 146 pixels holds 18 characters of 8 pixels (144). Short forms of wins and
    // points take 9 of them with their spaces, which leaves 9 for the name.
    EXPECT_EQ(rows[0], "Maximilia 1w 1000p");
    EXPECT_EQ(rows[1], "Cyrus the 3w    9p");
}

TEST_F(StandingsView, DrawnBelowTheResultInEachPlayersColour)
{
    make_field(800, 600);
    const std::vector<ShownPlayer> players = {{"Ann", red}, {"Bo", green}, {"Cy", blue}};
    ShownBox box = draw_standings(field, points_match(), players, "Cy wins the match", 800, 600);
    EXPECT_GE(box.y, 300 + 3 * 8) << "below the result's rows";
    EXPECT_EQ(box.h, 5 * STANDINGS_ROW_STEP);
    // The target, the headline, then Cy (blue), Ann (red), Bo (green), one
    // row each.
    const int white = makecol(255, 255, 255), grey = makecol(192, 192, 192);
    // Listed in the order of the rows from the top. This grey is not the border's 128 grey, so
    // bounds_of does not pick up the frame.
    const int colours[] = {grey, white, blue, red, green};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        ShownBox lit = bounds_of(colours[row]);
        ASSERT_GT(lit.w, 0);
        EXPECT_GE(lit.y, box.y + row * STANDINGS_ROW_STEP);
        EXPECT_LT(lit.y + lit.h, box.y + (row + 1) * STANDINGS_ROW_STEP);
        EXPECT_GE(lit.x, box.x);
        EXPECT_LE(lit.x + lit.w, box.x + box.w);
    }
    EXPECT_NEAR(box.x + box.w / 2, 400, 4) << "centred across the field";
}

TEST_F(StandingsView, ASmallFieldKeepsThemInsideAndOffTheTopTenth)
{
    const struct {
        int w, h, players;
        bool headline;
    } cases[] = {{150, 100, 8, true}, {150, 100, 2, false}, {200, 120, 8, true},
                 {640, 480, 8, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " " << c.players);
        make_field(c.w, c.h);
        const int colour = makecol(255, 255, 0);
        // All players share one colour, so a single bounds_of call covers every player row at
        // once.
        std::vector<ShownPlayer> players(c.players, ShownPlayer{"Fifteen letters", colour});
        Match match;
        begin_match(match, c.players, {5, MATCH_POINTS, false, false});
        ShownBox box =
            draw_standings(field, match, players, c.headline ? "Somebody wins the match" : nullptr,
                           c.w, c.h);
        EXPECT_GE(box.y, c.h / 10);
        // The end is exclusive: in a field 100 high it may be 99 at most, so the last row used is
        // 98 and the border at 99 stays free.
        EXPECT_LE(box.y + box.h, c.h - 1);
        ShownBox lit = bounds_of(colour);
        ASSERT_GT(lit.w, 0);
        EXPECT_GE(lit.y, c.h / 10) << "nothing over the top tenth";
        EXPECT_GE(lit.x, 1);
        EXPECT_LE(lit.x + lit.w, c.w - 1);
        EXPECT_LE(lit.y + lit.h, c.h - 1);
        EXPECT_EQ(bounds_of(makecol(128, 128, 128)).h, c.h) << "the border is whole";
        destroy_bitmap(field);
        // Cleared so that TearDown does not destroy the last field a second time.
        field = nullptr;
    }
}

TEST_F(StandingsView, GetReadyArrowsPointAheadOfEachHead)
{
    make_field(400, 300);
    const std::vector<StartPlace> places = {
        {200, 150, DIR_RIGHT}, {100, 200, DIR_UP}, {300, 80, DIR_LEFT}, {120, 60, DIR_DOWN}};
    const int yellow = makecol(255, 255, 0), white = makecol(255, 255, 255);
    const std::vector<ShownPlayer> players = {
        {"Ann", red}, {"Bo", green}, {"Cy", yellow}, {"Di", white}};
    draw_get_ready(field, places, players, 400, 300);
    // Indexed by the heading's number, so the entries must follow the direction values: left, up,
    // right, down, with y growing downwards.
    const int step_x[4] = {-1, 0, 1, 0}, step_y[4] = {0, -1, 0, 1};
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(players[i].name);
        const StartPlace &p = places[i];
        const int dx = step_x[p.heading], dy = step_y[p.heading];
        // For Ann at (200, 150) heading right, x from 200 to 212 must be red on row 150, while
        // (197, 150) stays black.
        for (int k = 0; k <= 12; ++k)
            EXPECT_EQ(getpixel(field, p.x + dx * k, p.y + dy * k), players[i].colour) << k;
        EXPECT_EQ(getpixel(field, p.x - dx * 3, p.y - dy * 3), 0) << "nothing behind the head";
        ShownBox lit = bounds_of(players[i].colour);
        EXPECT_GE(lit.w * lit.h, 8 * 8) << "the name is drawn too";
        // The lit box joins arrow and name, so its centre may lie a little off the head.
        EXPECT_LT(std::abs(lit.x + lit.w / 2 - p.x), 20);
    }
}

TEST_F(StandingsView, GetReadyNeverTouchesTheBorder)
{
    make_field(150, 100);
    // Three heads face a border 2 or 3 pixels away, far less than an arrow's length; the third
    // faces inwards but sits in a corner, where its name has little room.
    const std::vector<StartPlace> places = {
        {3, 3, DIR_LEFT}, {146, 96, DIR_DOWN}, {2, 97, DIR_UP}, {147, 2, DIR_RIGHT}};
    const int colour = makecol(0, 255, 255);
    const std::vector<ShownPlayer> players(4, ShownPlayer{"A long name", colour});
    draw_get_ready(field, places, players, 150, 100);
    const int grey = makecol(128, 128, 128);
    for (int x = 0; x < 150; ++x) {
        EXPECT_EQ(getpixel(field, x, 0), grey);
        EXPECT_EQ(getpixel(field, x, 99), grey);
    }
    for (int y = 0; y < 100; ++y) {
        EXPECT_EQ(getpixel(field, 0, y), grey);
        EXPECT_EQ(getpixel(field, 149, y), grey);
    }
    // Without this, drawing nothing at all would pass.
    EXPECT_GT(bounds_of(colour).w, 0);
}

TEST(MatchTarget, SaysWhatTheMatchIsPlayedTo)
{
    const struct {
        int32_t target;
        MatchKind kind;
        // A target of 1 takes the singular, and a target of 0 gives no text.
        const char *text;
    } cases[] = {{3, MATCH_POINTS, "First to 3 points"},  {1, MATCH_POINTS, "First to 1 point"},
                 {3, MATCH_WINS, "First to 3 round wins"}, {1, MATCH_WINS, "First to 1 round win"},
                 {0, MATCH_WINS, ""}};
    for (const auto &c : cases) {
        Match match;
        begin_match(match, 2, {c.target, c.kind, false, false});
        EXPECT_EQ(match_target_text(match), c.text);
    }
}

TEST_F(StandingsView, TheRosterAndTheMatchsHeadline)
{
    PlayerList roster;
    for (const char *name : {"Cy", "Bo", "Ann"}) {
        Player *p = new Player;
        p->set_name(name);
        p->set_colour(makecol(0, 0, 255));
        // Pushing to the front reverses the names, so the roster runs Ann, Bo, Cy and index 1 is
        // Bo.
        roster.push_front(p);
    }
    std::vector<ShownPlayer> players = shown_players(roster);
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[0].name, "Ann");
    EXPECT_EQ(players[2].name, "Cy");
    EXPECT_EQ(players[1].colour, makecol(0, 0, 255));

    Match match;
    begin_match(match, 3, {2, MATCH_WINS, false, false});
    EXPECT_EQ(match_headline(match, players), "");
    // Two rounds won by index 1 reach the target of 2, and only then is there a headline to check.
    score_round_end(match, 1);
    score_round_end(match, 1);
    EXPECT_EQ(match_headline(match, players), "Bo wins the match");
}

} // namespace
