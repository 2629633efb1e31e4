// The action-code protocol: buttons store a code, the watcher row closes
// its dialog once a code is pending, and the close button of the window
// becomes the Quit question only where the watcher counts it.
#include <gtest/gtest.h>

#include "frontend/action.h"
#include "frontend/editor.h"
#include "frontend/main_menu.h"
#include "shell/shell.h"
#include "tests/support/headless.h"

namespace {

class ActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(640, 480);
        reset_program_state();
    }
    void TearDown() override { reset_program_state(); }
};

TEST_F(ActionTest, ButtonStoresItsCodeAndKeepsTheDialogOpen)
{
    for (int code : {0, 1, 2, 5, 6}) {
        EXPECT_EQ(button_action(nullptr, code), D_O_K);
        EXPECT_EQ(pending_action, code);
    }
}

TEST_F(ActionTest, LastClickWins)
{
    button_action(nullptr, ACTION_ADD);
    button_action(nullptr, ACTION_DELETE);
    EXPECT_EQ(pending_action, ACTION_DELETE);
}

TEST_F(ActionTest, WatcherClosesOnlyOnIdleWithAPendingCode)
{
    DIALOG &watch = main_menu_dialog[MM_WATCH];
    EXPECT_EQ(action_watch_proc(MSG_IDLE, &watch, 0), D_O_K);
    pending_action = ACTION_QUIT_CONFIRMED; // 0 is a code too
    EXPECT_EQ(action_watch_proc(MSG_IDLE, &watch, 0), D_CLOSE);
    for (int msg : {MSG_START, MSG_DRAW, MSG_CLICK, MSG_CHAR, MSG_END})
        EXPECT_EQ(action_watch_proc(msg, &watch, 0), D_O_K) << "message " << msg;
}

TEST_F(ActionTest, CloseButtonAsksToQuitInTheMenu)
{
    DIALOG &watch = main_menu_dialog[MM_WATCH];
    close_requested = true;
    EXPECT_EQ(action_watch_proc(MSG_IDLE, &watch, 0), D_CLOSE);
    EXPECT_EQ(pending_action, ACTION_QUIT_ASKED);
    EXPECT_FALSE(close_requested);
}

TEST_F(ActionTest, CloseButtonWaitsWhileTheEditorIsUp)
{
    DIALOG &watch = editor_dialog[ED_WATCH];
    close_requested = true;
    EXPECT_EQ(action_watch_proc(MSG_IDLE, &watch, 0), D_O_K);
    EXPECT_EQ(pending_action, ACTION_NONE);
    EXPECT_TRUE(close_requested);
    // Back in the menu the same press asks the question.
    EXPECT_EQ(action_watch_proc(MSG_IDLE, &main_menu_dialog[MM_WATCH], 0), D_CLOSE);
    EXPECT_EQ(pending_action, ACTION_QUIT_ASKED);
}

TEST_F(ActionTest, CloseBoxesCarryTheQuitAndCancelCodes)
{
    EXPECT_EQ(main_menu_dialog[MM_CLOSE].d2, ACTION_QUIT_ASKED);
    EXPECT_EQ(main_menu_dialog[MM_QUIT].d2, ACTION_QUIT_ASKED);
    EXPECT_EQ(editor_dialog[ED_CLOSE].d2, ACTION_CANCEL);
    EXPECT_EQ(editor_dialog[ED_CANCEL].d2, ACTION_CANCEL);
}

} // namespace
