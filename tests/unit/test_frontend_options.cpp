// The Options dialog: its rows read and written both ways, typed targets
// taken in range, and the defaults it names against the real defaults.
// Its run from the main menu is in test_frontend_menu_run.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/action.h"
#include "frontend/options_dialog.h"
#include "game/play_options.h"
#include "tests/support/headless.h"
#include "vexa/vexa.h"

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

TEST(OptionsDialog, OutOfRangeTargetsAreNamed)
{
    const struct {
        const char *typed;
        const char *problem;
    } cases[] = {
        {"0", ""},
        {"999", ""},
        {"007", ""},
        {"", "Match to: needs a number from 0 (off) to 999"},
        {"3s", "Match to: \"3s\" is not a number from 0 (off) to 999"},
        {"-1", "Match to: \"-1\" is not a number from 0 (off) to 999"},
        {"1000", "Match to: 1000 is above 999"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(match_to_problem(c.typed), c.problem) << c.typed;
}

// The box as the dialog manager feeds it, the focus in it: digits go in,
// a letter is left for the keys of the buttons, ENTER is OK's.
TEST(OptionsDialog, TheTargetsBoxTakesDigitsAndEnterKeeps)
{
    headless_screen(640, 480);
    vx_init();
    options_to_dialog(DEFAULT_PLAY_OPTIONS);
    DIALOG &box = options_dialog[OD_MATCH_TO];
    char *const text = static_cast<char *>(box.dp);
    std::strcpy(text, "");
    box.d2 = 0;
    box.flags |= D_GOTFOCUS;
    reset_pending_action();
    // As the dialog manager sends a key: MSG_CHAR first, and the
    // character as MSG_UCHAR when that left it.
    auto type = [&box](int scancode, int letter) {
        const int used = box.proc(MSG_CHAR, &box, (scancode << 8) | letter);
        return used == D_USED_CHAR ? used : box.proc(MSG_UCHAR, &box, letter);
    };
    EXPECT_EQ(type(KEY_5, '5'), D_USED_CHAR);
    for (int letter : {'o', 's', 'x', ' ', '-'})
        EXPECT_EQ(type(KEY_O, letter), D_O_K) << char(letter);
    EXPECT_EQ(type(KEY_7, '7'), D_USED_CHAR);
    EXPECT_STREQ(text, "57");
    EXPECT_EQ(pending_action, ACTION_NONE);
    for (int scancode : {KEY_ENTER, KEY_ENTER_PAD}) {
        reset_pending_action();
        EXPECT_EQ(box.proc(MSG_CHAR, &box, (scancode << 8) | '\r'), D_USED_CHAR);
        EXPECT_EQ(pending_action, ACTION_OK);
    }
    // ENTER on the check boxes and the list is OK's too, not a toggle.
    for (int row : {OD_KIND, OD_STANDINGS, OD_FAIR_STARTS}) {
        reset_pending_action();
        const int flags = options_dialog[row].flags;
        EXPECT_EQ(options_dialog[row].proc(MSG_CHAR, &options_dialog[row], (KEY_ENTER << 8) | '\r'),
                  D_USED_CHAR);
        EXPECT_EQ(pending_action, ACTION_OK) << row;
        EXPECT_EQ(options_dialog[row].flags, flags) << row;
    }
    box.flags &= ~D_GOTFOCUS;
    reset_pending_action();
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
