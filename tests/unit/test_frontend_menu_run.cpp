// The main menu's loop (run_main_menu) run headless and driven by a script:
// on an idle pass of each dialog shown, the next step checks which dialog is
// up and acts in it as one of its buttons would (by the action code) or as a
// key would (an alert's answer), or asks for the end as a signal does. The
// roster's actions with nothing selected, Add onto a roster, and the end
// request reaching every dialog are checked this way.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontend/action.h"
#include "frontend/editor.h"
#include "frontend/main_menu.h"
#include "frontend/options_dialog.h"
#include "game/play_options.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/settings.h"
#include "shell/end_request.h"
#include "tests/unit/reliability_support.h"
#include "tests/unit/test_vexa_support.h"

namespace {

enum Shown { MENU, EDITOR, SET_CONTROLS, OPTIONS, ALERT };
const char *const SHOWN_NAMES[] = {"main menu", "player editor", "Set Controls", "Options",
                                   "alert"};

Shown shown_now()
{
    if (active_dialog == main_menu_dialog)
        return MENU;
    if (active_dialog == editor_dialog)
        return EDITOR;
    if (active_dialog == set_controls_dialog)
        return SET_CONTROLS;
    if (active_dialog == options_dialog)
        return OPTIONS;
    return ALERT;
}

struct Step {
    Shown expected;
    std::function<void()> act;
};

// The running script.
std::vector<Step> script;
size_t next_step = 0;
long idles = 0;
std::string failure;
constexpr long IDLE_LIMIT = 10000; // a run this long is taken as stuck

// Leaves whatever runs, for a script that went wrong: the code 0 is both
// a confirmed Quit and the editor's Cancel, Escape answers an alert, and any
// key is taken by Set Controls.
void bail_out(const std::string &why)
{
    if (failure.empty())
        failure = why;
    pending_action = ACTION_QUIT_CONFIRMED;
    if (shown_now() == ALERT || shown_now() == SET_CONTROLS)
        simulate_keypress((KEY_ESC << 8) | 27);
}

void drive_idle()
{
    ++idles;
    // A key typed into an alert is read on its next pass, which closes it;
    // a key of the menu that asks for an action closes the menu later in
    // the pass that calls this.
    if (keypressed() || (shown_now() == MENU && pending_action != ACTION_NONE))
        return;
    if (idles > IDLE_LIMIT)
        return bail_out("stuck");
    if (next_step >= script.size())
        return bail_out(std::string("no step left for the ") + SHOWN_NAMES[shown_now()]);
    const Step &step = script[next_step];
    if (shown_now() != step.expected)
        return bail_out("step " + std::to_string(next_step) + " expected the " +
                        SHOWN_NAMES[step.expected] + ", the " + SHOWN_NAMES[shown_now()] +
                        " is up");
    ++next_step;
    step.act();
}

int no_mouse() { return 0; }

// Acts of the steps.
std::function<void()> press(int action) { return [action] { pending_action = action; }; }
std::function<void()> select_and_press(int row, int action)
{
    return [row, action] {
        main_menu_dialog[MM_LIST].d1 = row;
        pending_action = action;
    };
}
std::function<void()> rename_and_press(const char *name, int action)
{
    return [name, action] {
        std::strcpy(static_cast<char *>(editor_dialog[ED_NAME].dp), name);
        pending_action = action;
    };
}
std::function<void()> type_key(int keypress) { return [keypress] { simulate_keypress(keypress); }; }
std::function<void()> signal_end() { return [] { request_end(SIGTERM); }; }

const Step QUIT = {MENU, press(ACTION_QUIT_CONFIRMED)};

class MenuRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(640, 480);
        use_still_drivers();
        vx_init();
        gui_mouse_focus = 0;
        hooks.mouse(no_mouse, no_mouse, no_mouse);
        hooks.idle(drive_idle);
        vx_stop_hook = end_requested;
        clear_end_request();
        clear_keybuf();
        game_settings = {DEFAULT_SPEED, DEFAULT_WIDTH, DEFAULT_HEIGHT, DEFAULT_MORTAR_FIRE,
                         DEFAULT_MORTAR_DELAY};
        pending_action = ACTION_NONE;
    }
    void TearDown() override
    {
        vx_stop_hook = nullptr;
        clear_end_request();
        clear_keybuf();
        pending_action = ACTION_NONE;
    }
    // The roster holding just these names, the first at the head; each
    // player has keys of its own, none an arrow key (a new player's), so
    // that OK in the editor asks nothing.
    void fill(const std::vector<const char *> &names)
    {
        while (roster.count() > 0)
            roster.remove_at(0);
        for (size_t i = names.size(); i > 0; --i) {
            Player *p = new Player;
            p->set_name(names[i - 1]);
            const int first = KEY_A + 4 * static_cast<int>(i);
            p->set_keys(first, first + 1, first + 2, first + 3);
            roster.push_front(p);
        }
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const PlayerFields &f : roster_fields(roster))
            out.push_back(f.name);
        return out;
    }
    // Runs the menu with the script; returns what run_main_menu returned.
    bool run(const std::vector<Step> &steps)
    {
        script = steps;
        next_step = 0;
        idles = 0;
        failure.clear();
        pending_action = ACTION_NONE;
        bool play = run_main_menu(roster);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(next_step, script.size()) << "steps left over";
        return play;
    }
    PlayerList roster;
    ScreenSize size{640, 480};
    HookSwap hooks;
};

struct NothingSelectedCase {
    const char *name;
    std::vector<const char *> players;
    int selection;
    int action;
};

TEST_F(MenuRun, ActionsWithNothingSelectedChangeNothing)
{
    // The list keeps its selection inside the roster when it starts, so an
    // empty roster is the everyday case; a selection past the end is set
    // while the menu is up, as a deletion of the last row leaves it.
    const NothingSelectedCase cases[] = {
        {"Edit, empty roster", {}, 0, ACTION_EDIT},
        {"Delete, empty roster", {}, 0, ACTION_DELETE},
        {"Delete, selection past the end", {"Ann", "Bob"}, 2, ACTION_DELETE},
        {"Delete, selection far past the end", {"Ann", "Bob"}, 1000, ACTION_DELETE},
        {"Delete, selection before the start", {"Ann", "Bob"}, -1, ACTION_DELETE},
        {"De/Activate, empty roster", {}, 0, ACTION_ACTIVATE},
        {"De/Activate, selection past the end", {"Ann", "Bob"}, 2, ACTION_ACTIVATE},
        {"De/Activate, selection before the start", {"Ann", "Bob"}, -1, ACTION_ACTIVATE},
    };
    for (const NothingSelectedCase &c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.players);
        const std::vector<PlayerFields> before = roster_fields(roster);
        // No editor and no question: the menu comes straight back.
        EXPECT_FALSE(run({{MENU, select_and_press(c.selection, c.action)}, QUIT}));
        EXPECT_TRUE(same_rosters(roster_fields(roster), before, same_fields));
    }
}

TEST_F(MenuRun, EditWithTheSelectionPastTheEndEditsTheLastPlayer)
{
    for (int selection : {3, 4, 1000, -1}) {
        SCOPED_TRACE(selection);
        fill({"Ann", "Bob", "Cid"});
        std::string loaded;
        EXPECT_FALSE(run({{MENU, select_and_press(selection, ACTION_EDIT)},
                          {EDITOR,
                           [&] {
                               loaded = static_cast<char *>(editor_dialog[ED_NAME].dp);
                               rename_and_press("Edited", ACTION_OK)();
                           }},
                          QUIT}));
        EXPECT_EQ(loaded, "Cid");
        EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob", "Edited"}));
    }
}

TEST_F(MenuRun, AddPutsTheNewPlayerAtTheTop)
{
    fill({"Ann", "Bob", "Cid"});
    main_menu_dialog[MM_LIST].d1 = 2;
    EXPECT_FALSE(run({{MENU, press(ACTION_ADD)},
                      {EDITOR, rename_and_press("Dee", ACTION_OK)},
                      {MENU, press(ACTION_ADD)},
                      {EDITOR, rename_and_press("Eve", ACTION_CANCEL)},
                      QUIT}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Dee", "Ann", "Bob", "Cid"}));
    EXPECT_EQ(roster.at(0)->get_wins(), 0);
    EXPECT_EQ(roster.at(0)->get_losses(), 0);
}

TEST_F(MenuRun, AKeySharedWithAnotherPlayerIsAskedAboutAtOk)
{
    // Bob steers with the arrow keys, which every new player starts with.
    fill({"Ann", "Bob"});
    roster.at(1)->set_keys(KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN);
    std::string asked;
    const int esc = (KEY_ESC << 8) | 27, o = (KEY_O << 8) | 'o';
    EXPECT_FALSE(run({{MENU, press(ACTION_ADD)},
                      {EDITOR, rename_and_press("Dee", ACTION_OK)},
                      // Cancel: the editor again, as it was left.
                      {ALERT,
                       [&] {
                           asked = static_cast<const char *>(vx_alert_dialog[1].dp);
                           type_key(esc)();
                       }},
                      {EDITOR,
                       [&] {
                           EXPECT_STREQ(static_cast<char *>(editor_dialog[ED_NAME].dp), "Dee");
                           pending_action = ACTION_OK;
                       }},
                      // OK: the keys are kept.
                      {ALERT, type_key(o)},
                      QUIT}));
    EXPECT_EQ(asked, "Up is also Bob's key");
    EXPECT_EQ(names(), (std::vector<std::string>{"Dee", "Ann", "Bob"}));
    int up, left, right, down;
    roster.at(0)->get_keys(&up, &left, &right, &down);
    EXPECT_EQ(std::vector<int>({up, left, right, down}),
              std::vector<int>({KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN}));
}

struct EndCase {
    const char *name;
    std::vector<Step> steps;
};

TEST_F(MenuRun, EndRequestClosesEveryDialogWithoutItsActionAndLeavesTheMenu)
{
    const int esc = (KEY_ESC << 8) | 27;
    const EndCase cases[] = {
        {"in the menu", {{MENU, signal_end()}}},
        {"in the editor of a new player",
         {{MENU, press(ACTION_ADD)},
          {EDITOR, [] {
               std::strcpy(static_cast<char *>(editor_dialog[ED_NAME].dp), "Never");
               request_end(SIGINT);
           }}}},
        {"in the editor of a player",
         {{MENU, select_and_press(1, ACTION_EDIT)},
          {EDITOR, [] {
               std::strcpy(static_cast<char *>(editor_dialog[ED_NAME].dp), "Never");
               request_end(SIGHUP);
           }}}},
        {"in Set Controls",
         {{MENU, select_and_press(0, ACTION_EDIT)},
          {EDITOR, press(ACTION_SET_CONTROLS)},
          {SET_CONTROLS, signal_end()}}},
        {"in the Delete question", {{MENU, select_and_press(0, ACTION_DELETE)}, {ALERT, signal_end()}}},
        {"in the Quit question", {{MENU, press(ACTION_QUIT_ASKED)}, {ALERT, signal_end()}}},
        {"after a Delete was cancelled",
         {{MENU, select_and_press(0, ACTION_DELETE)}, {ALERT, type_key(esc)}, {MENU, signal_end()}}},
    };
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        fill({"Ann", "Bob"});
        const std::vector<PlayerFields> before = roster_fields(roster);
        clear_end_request();
        EXPECT_FALSE(run(c.steps));
        EXPECT_TRUE(same_rosters(roster_fields(roster), before, same_fields));
        EXPECT_TRUE(end_requested());
    }
}

TEST_F(MenuRun, EndRequestKeepsWhatTheMenuHoldsAsQuitDoes)
{
    fill({"Ann"});
    EXPECT_FALSE(run({{MENU, [] {
                           std::strcpy(static_cast<char *>(main_menu_dialog[MM_WIDTH].dp), "1024");
                           main_menu_dialog[MM_MORTAR_FIRE].flags &= ~D_SELECTED;
                           request_end(SIGTERM);
                       }}}));
    EXPECT_EQ(game_settings.width, 1024);
    EXPECT_EQ(game_settings.mortar_fire, 0);
}

TEST_F(MenuRun, EndRequestStandingBeforeTheMenuShowsNoDialog)
{
    fill({"Ann", "Bob"});
    request_end(SIGTERM);
    EXPECT_FALSE(run({}));
    EXPECT_EQ(idles, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann", "Bob"}));
}

// Sets the rows as a user would, then presses the button.
std::function<void()> fill_and_press(const char *target, int kind, bool standings, bool fair,
                                     int action)
{
    return [=] {
        std::strcpy(static_cast<char *>(options_dialog[OD_MATCH_TO].dp), target);
        options_dialog[OD_KIND].d1 = kind;
        options_dialog[OD_STANDINGS].flags =
            standings ? options_dialog[OD_STANDINGS].flags | D_SELECTED : 0;
        options_dialog[OD_FAIR_STARTS].flags =
            fair ? options_dialog[OD_FAIR_STARTS].flags | D_SELECTED : 0;
        pending_action = action;
    };
}

const Step OPEN_OPTIONS = {MENU, type_key((KEY_O << 8) | 'o')};

TEST_F(MenuRun, KeyOOpensItAndOkStores)
{
    reset_play_options();
    EXPECT_FALSE(run({OPEN_OPTIONS, {OPTIONS, fill_and_press("3", MATCH_WINS, true, true, ACTION_OK)}, QUIT}));
    EXPECT_TRUE(same_play_options(play_options, {3, MATCH_WINS, true, true}));

    // Opened again, it shows what is stored.
    EXPECT_FALSE(run({OPEN_OPTIONS,
         {OPTIONS,
          [] {
              PlayOptions shown = DEFAULT_PLAY_OPTIONS;
              dialog_to_options(shown);
              EXPECT_TRUE(same_play_options(shown, play_options));
              pending_action = ACTION_OK;
          }},
         QUIT}));
    EXPECT_TRUE(same_play_options(play_options, {3, MATCH_WINS, true, true}));
    reset_play_options();
}

TEST_F(MenuRun, CancelAndEscapeLeaveTheOptions)
{
    reset_play_options();
    EXPECT_FALSE(run({OPEN_OPTIONS, {OPTIONS, fill_and_press("9", MATCH_WINS, true, true, ACTION_CANCEL)}, QUIT}));
    EXPECT_TRUE(same_play_options(play_options, DEFAULT_PLAY_OPTIONS));

    EXPECT_FALSE(run({OPEN_OPTIONS, {OPTIONS, [] {
                    std::strcpy(static_cast<char *>(options_dialog[OD_MATCH_TO].dp), "9");
                    simulate_keypress((KEY_ESC << 8) | 27);
                }},
         QUIT}));
    EXPECT_TRUE(same_play_options(play_options, DEFAULT_PLAY_OPTIONS));
}

TEST_F(MenuRun, TheMenuShowsNoNewButton)
{
    // The key's row is invisible: the menu's picture with it is the picture
    // without it.
    BITMAP *with_row = nullptr;
    EXPECT_FALSE(run({{MENU,
          [&with_row] {
              with_row = snapshot(screen);
              pending_action = ACTION_QUIT_CONFIRMED;
          }}}));
    ASSERT_NE(with_row, nullptr);
    DIALOG saved = main_menu_dialog[MM_OPTIONS_KEY];
    main_menu_dialog[MM_OPTIONS_KEY].proc = d_yield_proc;
    main_menu_dialog[MM_OPTIONS_KEY].key = 0;
    BITMAP *without_row = nullptr;
    EXPECT_FALSE(run({{MENU, [&without_row] {
              without_row = snapshot(screen);
              pending_action = ACTION_QUIT_CONFIRMED;
          }}}));
    main_menu_dialog[MM_OPTIONS_KEY] = saved;
    ASSERT_NE(without_row, nullptr);
    EXPECT_TRUE(same_pixels(with_row, without_row));
    destroy_bitmap(with_row);
    destroy_bitmap(without_row);
}

} // namespace
