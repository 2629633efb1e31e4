// The Options dialog: its rows read and written both ways, typed targets
// taken in range, and the defaults it names against the real defaults.
// Its run from the main menu is in test_frontend_menu_run.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/options_dialog.h"
#include "game/play_options.h"
#include "tests/support/headless.h"

namespace {

TEST(OptionsDialog, RowsCarryEveryOptionBothWays)
{
    headless_screen(640, 480);
    const PlayOptions cases[] = {
        DEFAULT_PLAY_OPTIONS,
        {7, MATCH_WINS, true, false},
        {MATCH_TO_MAX, MATCH_POINTS, false, true},
    };
    for (const PlayOptions &o : cases) {
        SCOPED_TRACE(o.match_to);
        options_to_dialog(o);
        PlayOptions back = {55, MATCH_POINTS, !o.standings, !o.fair_starts};
        dialog_to_options(back);
        EXPECT_TRUE(same_play_options(back, o));
    }
}

TEST(OptionsDialog, TypedTargetsAreTakenInRange)
{
    const struct {
        const char *typed;
        int32_t target;
    } cases[] = {{"0", 0}, {"12", 12}, {"999", 999}, {"", 0}, {"abc", 0}, {"-5", 0},
                 {"5000", MATCH_TO_MAX}, {"12x", 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        options_to_dialog(DEFAULT_PLAY_OPTIONS);
        std::strcpy(static_cast<char *>(options_dialog[OD_MATCH_TO].dp), c.typed);
        PlayOptions o = DEFAULT_PLAY_OPTIONS;
        dialog_to_options(o);
        EXPECT_EQ(o.match_to, c.target);
    }
    // A kind selection outside the list keeps the kind.
    options_to_dialog({0, MATCH_WINS, false, false});
    options_dialog[OD_KIND].d1 = 5;
    PlayOptions o = {0, MATCH_WINS, false, false};
    dialog_to_options(o);
    EXPECT_EQ(o.match_kind, MATCH_WINS);
}

TEST(OptionsDialog, TheDefaultsItNamesAreTheDefaults)
{
    int count = 0;
    EXPECT_EQ(match_kind_list_text(-1, &count), nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(match_kind_list_text(MATCH_POINTS, nullptr), "Survival points (default)");
    EXPECT_STREQ(match_kind_list_text(MATCH_WINS, nullptr), "Round wins");
    EXPECT_STREQ(match_kind_list_text(2, nullptr), "");
    EXPECT_NE(std::strstr(match_kind_list_text(DEFAULT_PLAY_OPTIONS.match_kind, nullptr),
                          "(default)"),
              nullptr);
    // Off by default, and each says so.
    EXPECT_FALSE(DEFAULT_PLAY_OPTIONS.standings || DEFAULT_PLAY_OPTIONS.fair_starts);
    EXPECT_EQ(DEFAULT_PLAY_OPTIONS.match_to, 0);
    for (int row : {OD_MATCH_NOTE, OD_STANDINGS, OD_FAIR_STARTS})
        EXPECT_NE(std::strstr(static_cast<const char *>(options_dialog[row].dp), "(default: off)"),
                  nullptr)
            << row;
}

} // namespace
