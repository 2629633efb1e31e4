// Telling colours apart: CIEDE2000 against published test pairs, the
// warning's thresholds over a table of colour pairs (normal vision and the
// three simulated dichromacies), darkness on the black arena, and the
// editor's warning line: its text for a roster and where it is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "frontend/colour_warning.h"
#include "frontend/editor.h"
#include "game/colour_check.h"
#include "game/player.h"
#include "game/player_list.h"
#include "tests/support/headless.h"
#include "vexa/vexa.h"

namespace {

// Pairs from Sharma, Wu and Dalal's CIEDE2000 test data, with their
// published differences.
TEST(Ciede2000, MatchesThePublishedTestPairs)
{
    const struct {
        Lab one, other;
        // Given to four decimals, so the tolerance of 5e-5 below is half a unit of the last digit.
        double delta;
    } cases[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(ciede2000(c.one, c.other), c.delta, 5e-5);
        EXPECT_NEAR(ciede2000(c.other, c.one), c.delta, 5e-5) << "symmetric";
    }
    // Equal colours must give exactly 0, with no rounding left over.
    EXPECT_EQ(ciede2000({40, 10, -20}, {40, 10, -20}), 0);
}

TEST(ColourCheck, SrgbToLabAndTheSimulatedViews)
{
    // White is the neutral top of the scale: full lightness and no a or b.
    Lab white = colour_as_seen({255, 255, 255}, VIEW_NORMAL);
    EXPECT_NEAR(white.lightness, 100, 0.01);
    EXPECT_NEAR(white.a, 0, 0.01);
    EXPECT_NEAR(white.b, 0, 0.01);
    Lab red = colour_as_seen({255, 0, 0}, VIEW_NORMAL);
    EXPECT_NEAR(red.lightness, 53.24, 0.01);
    EXPECT_NEAR(red.a, 80.09, 0.02);
    EXPECT_NEAR(red.b, 67.20, 0.02);
    // Greys look the same to everyone; red darkens for a protanope.
    for (int v = VIEW_NORMAL; v < VIEW_COUNT; ++v)
        EXPECT_NEAR(colour_as_seen({128, 128, 128}, ColourView(v)).lightness, 53.59, 0.05);
    // Normal red has a lightness of about 53.24, so the protanope's must come out below about
    // 43.24.
    EXPECT_LT(colour_as_seen({255, 0, 0}, VIEW_PROTANOPIA).lightness, red.lightness - 10);
    // Out-of-range channels are taken as the nearest end.
    Lab clamped = colour_as_seen({300, -5, 0}, VIEW_NORMAL);
    // 300 becomes 255 and -5 becomes 0, which leaves the pure red measured above.
    EXPECT_NEAR(ciede2000(clamped, red), 0, 1e-9);
}

TEST(ColourCheck, PairsCloseInSomeViewAreWarned)
{
    const struct {
        Rgb one, other;
        ColourWarning warning;
        ColourView view; // the view a close pair is named by
    } cases[] = {
        {{255, 0, 0}, {255, 0, 0}, COLOUR_CLOSE, VIEW_NORMAL},
        {{255, 0, 0}, {255, 60, 0}, COLOUR_CLOSE, VIEW_NORMAL},
        {{255, 0, 0}, {200, 0, 0}, COLOUR_CLOSE, VIEW_NORMAL},
        {{0, 255, 0}, {0, 255, 128}, COLOUR_CLOSE, VIEW_NORMAL},
        // Far apart to most eyes, close to one deficiency.
        {{255, 128, 0}, {128, 160, 0}, COLOUR_CLOSE, VIEW_PROTANOPIA},
        {{255, 0, 0}, {0, 160, 0}, COLOUR_CLOSE, VIEW_DEUTERANOPIA},
        {{200, 80, 0}, {120, 120, 0}, COLOUR_CLOSE, VIEW_DEUTERANOPIA},
        {{255, 255, 0}, {255, 255, 255}, COLOUR_CLOSE, VIEW_TRITANOPIA},
        // Apart in every view.
        {{255, 0, 0}, {0, 255, 0}, COLOUR_FINE, VIEW_NORMAL},
        {{255, 0, 0}, {0, 0, 255}, COLOUR_FINE, VIEW_NORMAL},
        {{0, 0, 255}, {0, 128, 255}, COLOUR_FINE, VIEW_NORMAL},
        {{0, 0, 255}, {255, 0, 255}, COLOUR_FINE, VIEW_NORMAL},
        {{255, 255, 255}, {255, 0, 255}, COLOUR_FINE, VIEW_NORMAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.one.red << "," << c.one.green << ","
                                          << c.one.blue << ") and (" << c.other.red << ","
                                          << c.other.green << "," << c.other.blue << ")");
        // The list holds one rival, so verdict.other can only be its index 0, or -1 when no
        // warning names it.
        ColourVerdict verdict = check_colour(c.one, {c.other});
        EXPECT_EQ(verdict.warning, c.warning);
        const double d = least_distance(c.one, c.other);
        // The warning must agree with the bare distance: close exactly when least_distance is
        // under the limit. A change to COLOUR_CLOSE_DELTA can therefore move rows of the table
        // from one side to the other.
        EXPECT_EQ(d < COLOUR_CLOSE_DELTA, c.warning == COLOUR_CLOSE) << d;
        // The view is compared for close pairs only; the VIEW_NORMAL in the COLOUR_FINE rows just
        // fills the field.
        if (c.warning == COLOUR_CLOSE) {
            EXPECT_EQ(verdict.view, c.view);
            EXPECT_EQ(verdict.other, 0);
        } else {
            EXPECT_EQ(verdict.other, -1);
        }
        EXPECT_EQ(check_colour(c.other, {c.one}).warning, c.warning) << "either way round";
    }
}

TEST(ColourCheck, TheClosestOfSeveralIsNamed)
{
    // Entries 1 and 2 are both near red, but 2 is off by only 5 in one channel. The answer must be
    // 2, so stopping at the first close entry would fail.
    const std::vector<Rgb> others = {{0, 0, 255}, {255, 40, 0}, {250, 0, 0}, {0, 255, 0}};
    ColourVerdict verdict = check_colour({255, 0, 0}, others);
    EXPECT_EQ(verdict.warning, COLOUR_CLOSE);
    EXPECT_EQ(verdict.other, 2);
    // With no rivals there is nothing to be close to, and red is light enough not to be called
    // dark.
    EXPECT_EQ(check_colour({255, 0, 0}, {}).warning, COLOUR_FINE);
}

TEST(ColourCheck, DarkColoursOnTheBlackArena)
{
    const struct {
        Rgb colour;
        bool dark;
    } cases[] = {
        {{0, 0, 0}, true},       {{60, 60, 60}, false},   {{55, 55, 55}, true},
        {{0, 0, 255}, false},    {{0, 0, 200}, true},     {{255, 0, 0}, false},
        {{128, 0, 0}, true},     // dark for a protanope only
        {{0, 90, 0}, false},     {{100, 0, 100}, true},   {{255, 255, 255}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.colour.red << "," << c.colour.green << ","
                                          << c.colour.blue);
        // least_lightness takes the simulated views into account, so a colour is dark as soon as
        // one view sees it below the limit.
        EXPECT_EQ(least_lightness(c.colour) < COLOUR_DARK_LIGHTNESS, c.dark);
        // Dark comes before close: the same colour beside it still says dark.
        ColourVerdict verdict = check_colour(c.colour, {c.colour});
        // The rival is the colour itself, at distance 0, so each row would be close if darkness
        // did not come first.
        EXPECT_EQ(verdict.warning, c.dark ? COLOUR_TOO_DARK : COLOUR_CLOSE);
    }
    // Shows that the {128, 0, 0} row is dark through a simulated view alone: in normal vision it
    // reaches the limit.
    EXPECT_GE(colour_as_seen({128, 0, 0}, VIEW_NORMAL).lightness, COLOUR_DARK_LIGHTNESS);
}

// makecol packs the channels for the current colour depth, so a screen must be set up before this
// is called. The toggle for an inactive player relies on a new Player starting active.
Player *player(const char *name, int red, int green, int blue, bool active = true)
{
    Player *p = new Player;
    p->set_name(name);
    p->set_colour(makecol(red, green, blue));
    if (!active)
        p->toggle_active();
    return p;
}

// The players go in at the front, so the roster reads Cy, Bob, Ann from its head and Ann is at
// index 2.
class ColourWarningLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the players, whose colours are packed for this screen's depth.
        bmp = headless_screen(640, 480);
        roster.push_front(player("Ann", 255, 0, 0));
        roster.push_front(player("Bob", 0, 255, 0));
        roster.push_front(player("Cy", 0, 0, 250, false)); // inactive
    }
    // The rivals are kept as a pointer outside the fixture, and the roster is destroyed after
    // TearDown. Clearing it keeps a later test from reading a roster that is gone.
    void TearDown() override { set_colour_rivals(nullptr, nullptr); }
    BITMAP *bmp = nullptr;
    PlayerList roster;
};

TEST_F(ColourWarningLine, NamesTheActivePlayerItIsCloseTo)
{
    // The null second argument means that nobody on the roster is being edited, so all active
    // players are rivals.
    set_colour_rivals(&roster, nullptr);
    EXPECT_EQ(colour_warning_text(255, 8, 0), "Close to Ann");
    EXPECT_EQ(colour_warning_text(255, 0, 255), "");
    EXPECT_EQ(colour_warning_text(10, 10, 30), "Too dark on black");
    // The same red and green as in the pair table, close only in a simulated view, so the text
    // adds which one.
    EXPECT_EQ(colour_warning_text(0, 160, 0), "Close to Ann (deutan)");
    // Cy's blue of 250 is only 5 away and would be named if inactive players counted.
    EXPECT_EQ(colour_warning_text(0, 0, 255), "") << "the inactive Cy is no rival";
    EXPECT_EQ(colour_warning_text(0, 240, 60), "Close to Bob");

    // Editing Ann herself: her own colour is no warning.
    set_colour_rivals(&roster, roster.at(2));
    // Guards the index: if the order of the roster changed, the next check would leave out the
    // wrong player.
    ASSERT_STREQ(roster.at(2)->get_name(), "Ann");
    EXPECT_EQ(colour_warning_text(255, 0, 0), "");

    // Without a roster there is no warning, even for Ann's exact red.
    set_colour_rivals(nullptr, nullptr);
    EXPECT_EQ(colour_warning_text(255, 0, 0), "");
}

// The pixels of bmp's rows top..bottom that differ from colour.
int pixels_not(BITMAP *bmp, int x0, int y0, int x1, int y1, int colour)
{
    // Both corners are included, and each comparison adds 0 or 1. A strip from x to x + 282 and
    // seven rows high therefore has 283 * 7 = 1981 pixels.
    int count = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            count += getpixel(bmp, x, y) != colour;
    return count;
}

// Every pixel of bmp outside the strip is still marker.
int outside_strip_changed(BITMAP *bmp, const WarningStrip &s, int marker)
{
    return pixels_not(bmp, 0, 0, 639, s.top - 1, marker) +
           pixels_not(bmp, 0, s.bottom + 1, 639, 479, marker) +
           pixels_not(bmp, 0, s.top, s.left - 1, s.bottom, marker) +
           pixels_not(bmp, s.right + 1, s.top, 639, s.bottom, marker);
}

TEST_F(ColourWarningLine, DrawnInTheGapBelowTheSwatchOnly)
{
    set_colour_rivals(&roster, nullptr);
    const DIALOG *swatch = &editor_dialog[ED_SWATCH];
    const WarningStrip s = colour_warning_strip(swatch);
    const int face = vx_colour(vx_scheme.face);
    const int marker = makecol(1, 2, 3);

    clear_to_color(bmp, marker);
    draw_colour_warning(swatch, 255, 0, 255);
    EXPECT_EQ(pixels_not(bmp, s.left, s.top, s.right, s.bottom, face), 0)
        << "no warning: the strip is only the face";
    EXPECT_EQ(outside_strip_changed(bmp, s, marker), 0);

    clear_to_color(bmp, marker);
    draw_colour_warning(swatch, 255, 8, 0);
    const int text = vx_colour(vx_scheme.text);
    const int width = text_length(font, "Close to Ann");
    EXPECT_GT(pixels_not(bmp, s.left, s.top, s.left + width, s.top + 7, face), 20);
    int strangers = 0;
    for (int y = s.top; y <= s.bottom; ++y)
        for (int x = s.left; x <= s.right; ++x)
            strangers += getpixel(bmp, x, y) != face && getpixel(bmp, x, y) != text;
    EXPECT_EQ(strangers, 0) << "the strip holds only the face and the text";
    EXPECT_EQ(outside_strip_changed(bmp, s, marker), 0) << "the swatch and the labels untouched";
}

// The editor as the user sees it: a warning too wide for the swatch's
// column goes on a second line, inside the column (clear of the sliders'
// column) and above Turn Sound, and nothing else of the dialog changes.
TEST_F(ColourWarningLine, ALongWarningWrapsInsideItsColumnAboveTurnSound)
{
    set_colour_rivals(&roster, nullptr);
    const DIALOG *swatch = &editor_dialog[ED_SWATCH];
    const DIALOG &sound = editor_dialog[ED_SOUND_LABEL];
    const WarningStrip s = colour_warning_strip(swatch);
    EXPECT_LT(s.right, editor_dialog[ED_R_LABEL].x) << "the column ends before the sliders'";
    EXPECT_LT(s.bottom, sound.y) << "the strip ends above Turn Sound";
    EXPECT_GT(s.top, swatch->y + swatch->h) << "and below the swatch";
    ASSERT_GT(text_length(font, "Too dark on black"), s.right - s.left + 1);

    const int face = vx_colour(vx_scheme.face), text = vx_colour(vx_scheme.text);
    const int marker = makecol(1, 2, 3);
    clear_to_color(bmp, marker);
    draw_colour_warning(swatch, 10, 10, 30);
    EXPECT_EQ(outside_strip_changed(bmp, s, marker), 0);
    // "Too dark on" and, nine rows lower, "black", each whole.
    const int first = text_length(font, "Too dark on"), second = text_length(font, "black");
    EXPECT_GT(pixels_not(bmp, s.left, s.top, s.left + first, s.top + 7, face), 30);
    EXPECT_GT(pixels_not(bmp, s.left, s.top + 9, s.left + second, s.top + 16, face), 15);
    EXPECT_EQ(pixels_not(bmp, s.left + second + 1, s.top + 9, s.right, s.bottom, face), 0);
    int ink_right = -1;
    for (int y = s.top; y <= s.bottom; ++y)
        for (int x = s.left; x <= s.right; ++x)
            if (getpixel(bmp, x, y) == text)
                ink_right = std::max(ink_right, x);
    EXPECT_LE(ink_right, s.left + first);
}

TEST_F(ColourWarningLine, ShownWhenItChangesAlsoForABlackSwatch)
{
    set_colour_rivals(&roster, nullptr);
    DIALOG *swatch = &editor_dialog[ED_SWATCH];
    const int face = vx_colour(vx_scheme.face);
    const WarningStrip s = colour_warning_strip(swatch);
    const int top = s.top, bottom = s.bottom, right = s.right;
    const int marker = makecol(1, 2, 3);
    clear_to_color(bmp, marker);

    // Black: the swatch itself is not painted (black is where it starts),
    // yet the warning is.
    colour_warning_message(MSG_START, swatch, 0, 0, 0);
    EXPECT_EQ(pixels_not(bmp, swatch->x, top, right, bottom, marker), 0) << "nothing at the start";
    colour_warning_message(MSG_IDLE, swatch, 0, 0, 0);
    EXPECT_GT(pixels_not(bmp, swatch->x, top, right, bottom, face), 20) << "the text";
    EXPECT_EQ(pixels_not(bmp, swatch->x, top, right, bottom, marker),
              (right - swatch->x + 1) * (bottom - top + 1))
        << "the whole strip painted";

    // The same warning again draws nothing; a redraw puts it back.
    clear_to_color(bmp, marker);
    colour_warning_message(MSG_IDLE, swatch, 0, 0, 0);
    EXPECT_EQ(pixels_not(bmp, 0, 0, 639, 479, marker), 0);
    colour_warning_message(MSG_DRAW, swatch, 0, 0, 0);
    EXPECT_GT(pixels_not(bmp, swatch->x, top, right, bottom, face), 20);

    // A fine colour takes the warning away, then nothing more is drawn,
    // not even on a redraw.
    colour_warning_message(MSG_IDLE, swatch, 255, 0, 255);
    EXPECT_EQ(pixels_not(bmp, swatch->x, top, right, bottom, face), 0);
    clear_to_color(bmp, marker);
    colour_warning_message(MSG_IDLE, swatch, 255, 0, 255);
    colour_warning_message(MSG_DRAW, swatch, 255, 0, 255);
    EXPECT_EQ(pixels_not(bmp, 0, 0, 639, 479, marker), 0);
}

} // namespace
