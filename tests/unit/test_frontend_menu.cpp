// The main menu's pure parts: the settings carried into and out of its
// controls, the roster rows, and the backdrop.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "frontend/action.h"
#include "frontend/main_menu.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/settings.h"
#include "tests/support/headless.h"

namespace {

// Checks the main menu through its global dialog table: settings_to_menu fills the controls from
// game_settings and takes in the roster, a test may then alter a control, and menu_to_settings
// writes the controls back. The roster rows come from roster_list_text, so settings_to_menu has to
// run before they are read. The fixture starts each test from the same known settings and restores
// the old ones at the end. The backdrop is judged by the pixels it leaves on a headless screen.
char *width_box() { return static_cast<char *>(main_menu_dialog[MM_WIDTH].dp); }
char *height_box() { return static_cast<char *>(main_menu_dialog[MM_HEIGHT].dp); }

void set_box(char *box, const char *text)
{
    // The boxes hold seven characters and the terminator.
    strncpy(box, text, 7);
    // strncpy writes no terminator when the text has seven characters or more.
    box[7] = '\0';
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(640, 480);
        saved = game_settings;
        // The fields are speed, width, height, mortar fire and mortar delay, in that order.
        game_settings = GameSettings{5, 800, 600, 1, 75};
    }
    void TearDown() override { game_settings = saved; }

    GameSettings saved{};
    PlayerList roster;
};

TEST_F(MenuTest, DefaultsShowAndReadBack)
{
    settings_to_menu(roster);
    EXPECT_EQ(pending_action, ACTION_NONE);
    EXPECT_STREQ(width_box(), "800");
    EXPECT_STREQ(height_box(), "600");
    EXPECT_EQ(main_menu_dialog[MM_MORTAR_FIRE].flags, D_SELECTED);
    // The speed slider runs against the stored value: 41 - 5 = 36.
    EXPECT_EQ(main_menu_dialog[MM_SPEED].d2, 36);
    EXPECT_EQ(main_menu_dialog[MM_DELAY].d2, 0); // 375 - 500 is below the range
    menu_to_settings();
    EXPECT_EQ(game_settings.speed, 5);
    EXPECT_EQ(game_settings.width, 800);
    EXPECT_EQ(game_settings.height, 600);
    EXPECT_EQ(game_settings.mortar_fire, 1);
    // The delay does not survive the round: its slider was held at 0, which reads back as (0 +
    // 500) / 5 = 100 instead of 75.
    EXPECT_EQ(game_settings.mortar_delay, 100);
}

TEST_F(MenuTest, SlidersConvertBothWays)
{
    struct Case {
        int speed_slider, delay_slider;
        int speed, delay, delay_slider_next;
    };
    // Speed is 41 - slider, and the delay is (slider + 500) / speed, rounded down. For the first
    // row that is 41 - 31 = 10 and 1234 / 10 = 123; going back, 123 * 10 - 500 = 730, so the
    // rounding costs four steps. In the last row 5000 / 41 = 121, and 121 * 41 - 500 = 4461.
    const Case cases[] = {
        {31, 734, 10, 123, 730}, // the delay keeps its length in ms
        {40, 0, 1, 500, 0},      // fastest
        {0, 0, 41, 12, 0},       // slowest: 500 / 41
        {40, 4500, 1, 5000, 4500},
        {0, 4500, 41, 121, 4461},
    };
    for (const Case &c : cases) {
        settings_to_menu(roster);
        main_menu_dialog[MM_SPEED].d2 = c.speed_slider;
        main_menu_dialog[MM_DELAY].d2 = c.delay_slider;
        menu_to_settings();
        EXPECT_EQ(game_settings.speed, c.speed) << "slider " << c.speed_slider;
        EXPECT_EQ(game_settings.mortar_delay, c.delay) << "slider " << c.delay_slider;
        settings_to_menu(roster);
        EXPECT_EQ(main_menu_dialog[MM_SPEED].d2, c.speed_slider);
        EXPECT_EQ(main_menu_dialog[MM_DELAY].d2, c.delay_slider_next);
    }
}

TEST_F(MenuTest, DamagedSettingsStayInsideTheSliders)
{
    struct Case {
        int speed, delay, speed_slider, delay_slider;
    };
    // The delay slider is worked out from the stored speed, before that is limited: 100 * 75 - 500
    // = 7000 is held at 4500, whereas the limited speed 41 would give 2575. Speeds below 1 show as
    // the fastest, slider 40, and speeds above 41 as the slowest, slider 0.
    const Case cases[] = {
        {0, 75, 40, 0},
        {-7, 75, 40, 0},
        {100, 75, 0, 4500},
        {41, INT_MAX, 0, 4500}, // the product needs more than 32 bits
        {5, INT_MIN, 36, 0},
    };
    for (const Case &c : cases) {
        game_settings.speed = c.speed;
        game_settings.mortar_delay = c.delay;
        settings_to_menu(roster);
        EXPECT_EQ(main_menu_dialog[MM_SPEED].d2, c.speed_slider) << "speed " << c.speed;
        EXPECT_EQ(main_menu_dialog[MM_DELAY].d2, c.delay_slider) << "delay " << c.delay;
        menu_to_settings();
        EXPECT_GE(game_settings.speed, 1);
        EXPECT_LE(game_settings.speed, 41);
    }
}

TEST_F(MenuTest, OutOfRangeSlidersNeverDivideByZero)
{
    settings_to_menu(roster);
    main_menu_dialog[MM_SPEED].d2 = 41; // would be speed 0
    // Held at 4500 before the conversion, so the delay becomes (4500 + 500) / 1 = 5000.
    main_menu_dialog[MM_DELAY].d2 = 99999;
    menu_to_settings();
    EXPECT_EQ(game_settings.speed, 1);
    EXPECT_EQ(game_settings.mortar_delay, 5000);
}

TEST_F(MenuTest, SizeTextsReadAsDecimal)
{
    struct Case {
        const char *text;
        int value;
    };
    // Leading blanks and a sign are accepted, reading stops at the first character that is not a
    // digit, and a text without digits counts as 0.
    const Case cases[] = {
        {"abc", 0}, {"", 0}, {"  640", 640}, {"1024x", 1024}, {"-12", -12}, {"+7", 7}, {"0", 0},
    };
    for (const Case &c : cases) {
        settings_to_menu(roster);
        set_box(width_box(), c.text);
        set_box(height_box(), c.text);
        menu_to_settings();
        EXPECT_EQ(game_settings.width, c.value) << '"' << c.text << '"';
        EXPECT_EQ(game_settings.height, c.value) << '"' << c.text << '"';
    }
}

TEST_F(MenuTest, LongSizesAreCutToTheBox)
{
    // The minus sign takes one of the seven places, so INT_MIN keeps six digits. The cut text is
    // what gets read back, so the stored sizes change too.
    game_settings.width = 123456789;
    game_settings.height = INT_MIN;
    settings_to_menu(roster);
    EXPECT_STREQ(width_box(), "1234567");
    EXPECT_STREQ(height_box(), "-214748");
    menu_to_settings();
    EXPECT_EQ(game_settings.width, 1234567);
    EXPECT_EQ(game_settings.height, -214748);
}

TEST_F(MenuTest, MortarFireIsTheWholeFlagsWord)
{
    for (int stored : {0, 1, 2, -1}) {
        game_settings.mortar_fire = stored;
        // Leftover flags are planted first to show that loading replaces the whole word and does
        // not merely add the selected bit.
        main_menu_dialog[MM_MORTAR_FIRE].flags = D_GOTFOCUS | D_DIRTY;
        settings_to_menu(roster);
        EXPECT_EQ(main_menu_dialog[MM_MORTAR_FIRE].flags, stored ? D_SELECTED : 0);
        menu_to_settings();
        // Any value but 0 comes back as 1, so 2 and -1 are not preserved.
        EXPECT_EQ(game_settings.mortar_fire, stored ? 1 : 0);
    }
}

// A player as the roster shows it: name, scores and active flag.
Player *make_player(const char *name, int wins, int losses, bool active)
{
    Player *player = new Player;
    player->set_name(name);
    for (int i = 0; i < wins; ++i)
        player->add_win();
    for (int i = 0; i < losses; ++i)
        player->add_loss();
    if (!active)
        player->toggle_active();
    return player;
}

TEST_F(MenuTest, RosterRowsInBothForms)
{
    // The inactive player goes in first because push_front then leaves the active one in row 0.
    roster.push_front(make_player("Ann", 3, 1, false));
    roster.push_front(make_player("Ann", 3, 1, true));
    settings_to_menu(roster);
    int size = -1;
    EXPECT_EQ(roster_list_text(-1, &size), nullptr);
    EXPECT_EQ(size, 2);
    std::string active = roster_list_text(0, nullptr);
    std::string inactive = roster_list_text(1, nullptr);
    EXPECT_EQ(active, "*Ann -- Wins: 3 Losses: 1");
    EXPECT_EQ(inactive, " Ann -- Wins: 3 Losses: 1");
    // A space stands where the star would be, so the names line up in both forms.
    EXPECT_EQ(active.size(), inactive.size());
}

TEST_F(MenuTest, LongNameIsCutToTheRow)
{
    std::string name(200, 'n');
    roster.push_front(make_player(name.c_str(), 0, 0, true));
    settings_to_menu(roster);
    std::string row = roster_list_text(0, nullptr);
    // The row holds 63 characters: the star and 62 of the name, with no room left for the scores.
    EXPECT_EQ(row, "*" + name.substr(0, 62));
}

TEST_F(MenuTest, RowsOutsideTheRosterAreEmpty)
{
    settings_to_menu(roster);
    int size = -1;
    roster_list_text(-1, &size);
    EXPECT_EQ(size, 0);
    EXPECT_STREQ(roster_list_text(0, nullptr), "");
}

// The lit columns of the text rows y .. y+7 in colour, as [first, last].
std::pair<int, int> lit_span(BITMAP *bmp, int y, int colour)
{
    // Both stay -1 when no pixel has the colour, which callers use to tell an empty row from a lit
    // one.
    int first = -1, last = -1;
    for (int row = y; row < y + 8; ++row)
        for (int x = 0; x < bmp->w; ++x)
            if (getpixel(bmp, x, row) == colour) {
                // A later row of a letter may begin further left than the one before, so the
                // minimum is taken over all eight rows.
                if (first < 0 || x < first)
                    first = x;
                last = x > last ? x : last;
            }
    return {first, last};
}

TEST_F(MenuTest, BackdropIsDarkGreyWithCentredCredits)
{
    BITMAP *bmp = headless_screen(640, 480);
    draw_menu_backdrop();
    int grey = makecol(48, 48, 48);
    EXPECT_EQ(getpixel(bmp, 0, 100), grey);
    EXPECT_EQ(getpixel(bmp, 639, 300), grey);
    int white = makecol(255, 255, 255);
    for (int y : {0, 12, 24, 36, 48}) {
        auto span = lit_span(bmp, y, white);
        ASSERT_GE(span.first, 0) << "no text at y " << y;
        // Centred on 320, to the pixel that an odd width leaves over.
        EXPECT_NEAR(span.first + span.second, 639, 9) << "y " << y;
    }
    auto home = lit_span(bmp, 480 - 8, makecol(192, 192, 192));
    ASSERT_GE(home.first, 0);
    EXPECT_NEAR(home.first + home.second, 639, 9);
    // Nothing between the credits and the home page line.
    EXPECT_EQ(lit_span(bmp, 200, white).first, -1);
}

} // namespace
