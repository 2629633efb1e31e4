// The Replays dialog: the texts of its rows against the heading's columns,
// and its loop run headless over a shelf of its own, driven on idle passes
// as a user would: watching the selected round, a damaged file refused,
// Delete asked first and done only on OK.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/action.h"
#include "frontend/replays_dialog.h"
#include "tests/unit/test_vexa_support.h"

namespace {

ReplayListing listing(const char *when, std::vector<ShownPlayer> players, int64_t ms, bool net,
                      int ended, const char *damage = "")
{
    ReplayListing r;
    r.when = when;
    r.players = std::move(players);
    r.length_ms = ms;
    r.network = net;
    r.ended = ended;
    r.damage = damage;
    return r;
}

const std::vector<ShownPlayer> ANN_BOB = {{"Ann", 1}, {"Bob", 2}};

TEST(ReplaysDialog, RowsSayHowEachRoundEndedInTheHeadingsColumns)
{
    const struct {
        ReplayListing replay;
        const char *row;
    } cases[] = {
        {listing("2027-01-02 10:00:00", ANN_BOB, 885, false, 0),
         "2027-01-02 10:00:00     0.8 s       Ann wins        "},
        {listing("2027-01-02 10:00:00", ANN_BOB, 61234, true, 1),
         "2027-01-02 10:00:00    61.2 s  net  Bob wins        "},
        {listing("2027-01-02 10:00:00", ANN_BOB, 0, false, REPLAY_ENDED_TIE),
         "2027-01-02 10:00:00     0.0 s       tie             "},
        {listing("2027-01-02 10:00:00", ANN_BOB, 5000, true, REPLAY_ENDED_LEFT),
         "2027-01-02 10:00:00     5.0 s  net  left early      "},
        {listing("2027-01-02 10:00:00", ANN_BOB, 5000, false, REPLAY_ENDED_UNKNOWN),
         "2027-01-02 10:00:00     5.0 s       not worked out  "},
        // A winner's place beyond the players is not a name.
        {listing("2027-01-02 10:00:00", ANN_BOB, 5000, false, 2),
         "2027-01-02 10:00:00     5.0 s       not worked out  "},
        // A long name is cut to the column.
        {listing("2027-01-02 10:00:00", {{"Bartholomew Jones", 1}, {"B", 2}}, 100, false, 0),
         "2027-01-02 10:00:00     0.1 s       Bartholomew Jone"},
        {listing("2027-01-02 10:00:00", {}, 0, false, REPLAY_ENDED_UNKNOWN, "cut short (x)"),
         "2027-01-02 10:00:00  damaged: cut short (x)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(replay_row_text(c.replay), c.row);
    // Each heading stands over its column: the length's unit, "net" and
    // the result's first letter.
    const std::string heading = REPLAYS_HEADING;
    const std::string row = replay_row_text(cases[1].replay);
    EXPECT_EQ(heading.find("Length") + 5, row.find(" s") + 1);
    EXPECT_EQ(heading.find("Net"), row.find("net"));
    EXPECT_EQ(heading.find("Result"), row.find("Bob"));
}

// A shelf that lists what it is given and notes what it is asked.
class FakeShelf : public ReplayShelf {
public:
    std::vector<ReplayListing> replays;
    std::vector<size_t> watched;
    std::vector<size_t> removed;
    std::vector<ReplayListing> listing() override { return replays; }
    void watch(size_t index) override { watched.push_back(index); }
    bool remove(size_t index, std::string &) override
    {
        removed.push_back(index);
        replays.erase(replays.begin() + static_cast<long>(index));
        return true;
    }
};

// The running script: each idle pass with no key waiting does the next
// step, which says which dialog it expects up (the Replays dialog or an
// alert).
struct Step {
    bool in_replays;
    std::function<void()> act;
};
std::vector<Step> script;
size_t next_step = 0;
std::string failure;
long idles = 0;

void drive_idle()
{
    if (keypressed() || (active_dialog == replays_dialog && pending_action != ACTION_NONE))
        return;
    if (++idles > 10000 || next_step >= script.size()) {
        failure = next_step >= script.size() ? "no step left" : "stuck";
        if (active_dialog == replays_dialog)
            pending_action = ACTION_LEAVE_REPLAYS;
        else
            simulate_keypress((KEY_ESC << 8) | 27);
        return;
    }
    const Step &step = script[next_step++];
    if (step.in_replays != (active_dialog == replays_dialog))
        failure = "step " + std::to_string(next_step - 1) + " found another dialog up";
    step.act();
}

int no_mouse() { return 0; }

std::function<void()> select_and(int row, int action)
{
    return [row, action] {
        replays_dialog[RD_LIST].d1 = row;
        pending_action = action;
    };
}
std::function<void()> key(int keypress)
{
    return [keypress] { simulate_keypress(keypress); };
}

class ReplaysRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(640, 480);
        use_still_drivers();
        vx_init();
        gui_mouse_focus = 0;
        hooks.mouse(no_mouse, no_mouse, no_mouse);
        hooks.idle(drive_idle);
        clear_keybuf();
        shelf.replays = {listing("2027-01-04 08:00:00", {}, 0, false, REPLAY_ENDED_UNKNOWN,
                                 "empty"),
                         listing("2027-01-03 09:30:15", ANN_BOB, 300, true, REPLAY_ENDED_TIE),
                         listing("2027-01-02 10:00:00", ANN_BOB, 885, false, 0)};
    }
    void TearDown() override
    {
        clear_keybuf();
        pending_action = ACTION_NONE;
    }
    void run(const std::vector<Step> &steps)
    {
        script = steps;
        next_step = 0;
        idles = 0;
        failure.clear();
        run_replays_dialog(shelf);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(next_step, script.size()) << "steps left over";
        EXPECT_EQ(pending_action, ACTION_NONE);
    }
    FakeShelf shelf;
    ScreenSize size{640, 480};
    HookSwap hooks;
};

const int ESC = (KEY_ESC << 8) | 27, O = (KEY_O << 8) | 'o';
const Step LEAVE = {true, [] { pending_action = ACTION_LEAVE_REPLAYS; }};

TEST_F(ReplaysRun, WatchPlaysTheSelectedRoundAndADamagedOneOnlySaysWhy)
{
    std::string told;
    run({{true, select_and(2, ACTION_WATCH)},
         {true, select_and(0, ACTION_WATCH)},
         {false,
          [&] {
              told = static_cast<const char *>(vx_alert_dialog[2].dp);
              key(O)();
          }},
         {true, select_and(1, ACTION_WATCH)},
         LEAVE});
    EXPECT_EQ(shelf.watched, (std::vector<size_t>{2, 1}));
    EXPECT_EQ(told, "empty");
}

TEST_F(ReplaysRun, DeleteAsksFirstAndOnlyOkRemoves)
{
    run({{true, select_and(2, ACTION_REMOVE)},
         {false, key(ESC)},
         {true, select_and(1, ACTION_REMOVE)},
         {false, key(O)},
         // The list is read again: the last row is gone, and the
         // selection past its end comes back inside it.
         {true,
          [] {
              EXPECT_EQ(replays_dialog[RD_LIST].d1, 1);
              pending_action = ACTION_REMOVE;
          }},
         {false, key(O)},
         LEAVE});
    EXPECT_EQ(shelf.removed, (std::vector<size_t>{1, 1}));
    ASSERT_EQ(shelf.replays.size(), 1u);
    EXPECT_EQ(shelf.replays[0].damage, "empty");
}

TEST_F(ReplaysRun, AnEmptyShelfTakesWatchAndDeleteAsNothing)
{
    shelf.replays.clear();
    run({{true, select_and(0, ACTION_WATCH)}, {true, select_and(0, ACTION_REMOVE)}, LEAVE});
    EXPECT_TRUE(shelf.watched.empty());
    EXPECT_TRUE(shelf.removed.empty());
}

} // namespace
