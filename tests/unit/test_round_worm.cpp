// A worm's own step in a round: the move with its collision test against
// the round's arena, the head pixel on the screen, and steering from keys
// and joysticks.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "game/round.h"
#include "session/picture.h"
#include "session/sources.h"
#include "tests/unit/test_round_support.h"

namespace {

// The field is 40 by 30, so x runs from 0 to 39 and y from 0 to 29; a worm at x 40 or y 30 has
// left it.
constexpr int FIELD_W = 40;
constexpr int FIELD_H = 30;

class WormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        field = set_play_field(FIELD_W, FIELD_H);
        reset_inputs();
        random_seed(4242);
        colour = makecol(200, 50, 50);
    }
    void TearDown() override { reset_inputs(); }

    // A round of the worm at (x, y) with heading, place 0, steered by its
    // person's controls whatever its control method, and a bystander at
    // (bystander_x, bystander_y) running right, which no control turns, so
    // that the round goes on while the worm is looked at. The arena is what
    // the screen shows now.
    Player *take_worm(int x, int y, int heading, int bystander_x = 5, int bystander_y = 25)
    {
        Player *worm = make_player("A", colour, x, y, heading);
        Player *bystander = make_player("B", makecol(50, 200, 50), bystander_x, bystander_y,
                                        DIR_RIGHT);
        bystander->set_control(-1);
        empty_roster();
        fill_roster(roster, {worm, bystander});
        take_roster_as_placed(run, roster, random_state, 0);
        run.local.sources[0] = make_controls_source(*worm);
        return worm;
    }

    void empty_roster()
    {
        // The removal itself is the loop's condition: it ends when there is no first player left
        // to remove.
        while (roster.remove_at(0)) {
        }
    }

    int events_of(RoundEventKind kind) const { return count_events(run, kind); }

    BITMAP *field = nullptr;
    int colour = 0;
    PlayerList roster;
    RoundRun run;
};

TEST_F(WormTest, LeavesATrailAndCrashesOnTheBorder)
{
    draw_arena(screen_picture(game_settings));
    const int grey = makecol(128, 128, 128);
    Player *worm = take_worm(35, 10, DIR_RIGHT);
    for (int x = 36; x <= 38; ++x) {
        ASSERT_EQ(0, round_run_step(run)) << "x " << x;
        EXPECT_EQ(x, worm->get_x());
        EXPECT_FALSE(worm->is_dead());
        EXPECT_EQ(ARENA_TRAIL, run.round.arena.cell(x, 10)) << "x " << x;
    }
    const size_t lit_before_crash = run.round.arena.lit_count();
    EXPECT_EQ(1, round_run_step(run));
    EXPECT_TRUE(worm->is_dead());
    EXPECT_EQ(1, worm->get_losses());
    EXPECT_EQ(39, worm->get_x());
    ASSERT_EQ(1, events_of(EVENT_CRASH));
    const RoundEvent &crash = run.events[0];
    EXPECT_EQ(0, crash.worm);
    EXPECT_EQ(39, crash.x);
    EXPECT_EQ(10, crash.y);

    EXPECT_EQ(0, getpixel(field, 35, 10)) << "the starting pixel is never drawn";
    EXPECT_FALSE(run.round.arena.lit(35, 10));
    for (int x = 36; x <= 38; ++x)
        EXPECT_EQ(colour, getpixel(field, x, 10)) << "x " << x;
    EXPECT_EQ(grey, getpixel(field, 39, 10)) << "a crash draws nothing";
    EXPECT_EQ(lit_before_crash + 1, run.round.arena.lit_count())
        << "nor marks anything (the one more is the bystander's trail)";
}

// No border is drawn here, so only the edge of the field can stop the worm. Each direction is
// tried from the edge pixel, where the step crashes, and from one pixel further in, where the worm
// just reaches the edge and lives: from x 39 a step right ends at 40, from x 38 at 39.
TEST_F(WormTest, CrashesOnLeavingTheScreenAndOnlyThere)
{
    struct Case {
        int x, y, heading;
        bool crash;
        int new_x, new_y;
    };
    const Case cases[] = {
        {FIELD_W - 1, 5, DIR_RIGHT, true, FIELD_W, 5},
        {0, 5, DIR_LEFT, true, -1, 5},
        {5, 0, DIR_UP, true, 5, -1},
        {5, FIELD_H - 1, DIR_DOWN, true, 5, FIELD_H},
        {FIELD_W - 2, 5, DIR_RIGHT, false, FIELD_W - 1, 5},
        {1, 5, DIR_LEFT, false, 0, 5},
        {5, 1, DIR_UP, false, 5, 0},
        {5, FIELD_H - 2, DIR_DOWN, false, 5, FIELD_H - 1},
        // A heading that names no direction stays on its (dark) pixel.
        {7, 7, 9, false, 7, 7},
    };
    for (const Case &c : cases) {
        // The field is cleared before the round is taken, or the trails of the case before would
        // become obstacles in the new arena.
        clear_to_color(field, 0);
        Player *worm = take_worm(c.x, c.y, c.heading, 20, 20);
        EXPECT_EQ(c.crash ? 1 : 0, round_run_step(run))
            << c.x << "," << c.y << " heading " << c.heading;
        EXPECT_EQ(c.crash ? 1 : 0, events_of(EVENT_CRASH));
        EXPECT_EQ(c.crash, worm->is_dead());
        EXPECT_EQ(c.crash ? 1 : 0, worm->get_losses());
        EXPECT_EQ(c.new_x, worm->get_x());
        EXPECT_EQ(c.new_y, worm->get_y());
    }
}

TEST_F(WormTest, AnyLitPlaceIsAnObstacle)
{
    // A dim pixel lit on the field stops a worm.
    putpixel(field, 10, 11, makecol(0, 0, 8));
    Player *worm = take_worm(10, 10, DIR_DOWN);
    EXPECT_EQ(1, round_run_step(run));
    EXPECT_TRUE(worm->is_dead());
}

// A worm whose colour is the pixel value 0 draws nothing that shows on the
// black field and marks nothing: a worm that crosses its trail lives. Any
// other colour marks, however dark, and one that is black only in the
// 15-bit layout too (the field here is 16 bits deep).
TEST_F(WormTest, OnlyATrailOfColourZeroIsCrossed)
{
    struct Case {
        const char *what;
        int colour;
        bool crossed;
    };
    const Case cases[] = {
        {"pixel value 0", 0, true},
        {"5, 2, 5, which packs to 0", makecol(5, 2, 5), true},
        {"0, 5, 0, 0 at 15 bits only", makecol(0, 5, 0), false},
        {"the dimmest blue", makecol(0, 0, 8), false},
    };
    ASSERT_EQ(0, makecol(5, 2, 5));
    ASSERT_NE(0, makecol(0, 5, 0));
    ASSERT_EQ(0, makecol_depth(15, 0, 5, 0));
    for (const Case &c : cases) {
        clear_to_color(field, 0);
        Player *trail = make_player("T", c.colour, 10, 10, DIR_RIGHT);
        Player *other = make_player("B", colour, 11, 12, DIR_UP);
        Player *bystander = make_player("C", colour, 5, 25, DIR_RIGHT);
        empty_roster();
        fill_roster(roster, {trail, other, bystander});
        take_roster_as_placed(run, roster, random_state, 0);
        ASSERT_EQ(0, round_run_step(run)) << c.what;
        EXPECT_EQ(c.colour, getpixel(field, 11, 10)) << c.what << ": drawn in its own colour";
        EXPECT_EQ(!c.crossed, run.round.arena.lit(11, 10)) << c.what;
        // The other worm moves up onto (11, 10), the trail's first pixel.
        EXPECT_EQ(c.crossed ? 0 : 1, round_run_step(run)) << c.what;
        EXPECT_EQ(!c.crossed, other->is_dead()) << c.what;
        EXPECT_EQ(11, other->get_x()) << c.what;
        EXPECT_EQ(10, other->get_y()) << c.what;
        EXPECT_FALSE(trail->is_dead()) << c.what;
        EXPECT_EQ(!c.crossed, run.round.arena.lit(12, 10)) << c.what << ": its second pixel";
    }
}

// Presses the controls of the directions given, on the keyboard keys of
// worm or on the first stick of joystick 1.
void press(Player &worm, const std::vector<int> &directions, bool joystick)
{
    int keys[4]; // indexed by Direction
    worm.get_keys(&keys[DIR_UP], &keys[DIR_LEFT], &keys[DIR_RIGHT],
                  &keys[DIR_DOWN]);
    JOYSTICK_STICK_INFO &stick = joy[0].stick[0];
    // Axis 0 is horizontal and axis 1 vertical, with d1 for left or up and d2 for right or down.
    // The entries thus stand in the order left, up, right, down, which has to match the values of
    // Direction.
    int *const flags[4] = {&stick.axis[0].d1, &stick.axis[1].d1,
                           &stick.axis[0].d2, &stick.axis[1].d2};
    for (int direction : directions) {
        if (joystick)
            *flags[direction] = 1;
        else
            key[keys[direction]] = 1;
    }
}

// The controls are looked at in the order up, down, right, left, and the first one held decides
// alone. If it lies on the worm's current line there is no turn, even when a later one would give
// one: heading Up with up and left held, the worm goes on up.
TEST_F(WormTest, SteersByTheFirstControlDownAndRefusesTheCurrentLine)
{
    struct Case {
        const char *what;
        int heading;
        std::vector<int> pressed;
        int expected;
    };
    const Case cases[] = {
        {"own heading", DIR_UP, {DIR_UP}, DIR_UP},
        {"opposite", DIR_UP, {DIR_DOWN}, DIR_UP},
        {"up held with left while heading Up", DIR_UP, {DIR_UP, DIR_LEFT}, DIR_UP},
        {"own heading, sideways", DIR_RIGHT, {DIR_RIGHT}, DIR_RIGHT},
        {"opposite, sideways", DIR_RIGHT, {DIR_LEFT}, DIR_RIGHT},
        {"down before left", DIR_DOWN, {DIR_LEFT, DIR_DOWN}, DIR_DOWN},
        {"nothing held", DIR_RIGHT, {}, DIR_RIGHT},
        {"left from Up", DIR_UP, {DIR_LEFT}, DIR_LEFT},
        {"right before left", DIR_UP, {DIR_RIGHT, DIR_LEFT}, DIR_RIGHT},
        {"up before down", DIR_LEFT, {DIR_DOWN, DIR_UP}, DIR_UP},
        {"down before right", DIR_LEFT, {DIR_RIGHT, DIR_DOWN}, DIR_DOWN},
        {"up before right", DIR_LEFT, {DIR_RIGHT, DIR_UP}, DIR_UP},
    };
    for (bool joystick : {false, true}) {
        for (const Case &c : cases) {
            reset_inputs();
            Player *worm = take_worm(20, 15, c.heading);
            if (joystick) {
                num_joysticks = 1;
                worm->set_control(1);
            }
            press(*worm, c.pressed, joystick);
            // Noted after the round is taken, so that the comparison below covers the step alone.
            const uint32_t program_random = random_state;
            // This source starts in the state of the round's own. Without a turn the two must
            // still agree undrawn; with a turn, after exactly one draw.
            FreshRandom fresh;
            const bool turns = c.expected != c.heading;
            if (turns)
                fresh.next(); // the turn sound's pitch
            round_run_step(run);
            const char *how = joystick ? " (joystick)" : " (keys)";
            EXPECT_EQ(c.expected, worm->get_heading()) << c.what << how;
            EXPECT_EQ(fresh.get_state(), run.round.random)
                << c.what << how << ": the turn sound draws exactly when the worm turns";
            EXPECT_EQ(turns ? 1 : 0, events_of(EVENT_TURN)) << c.what << how;
            EXPECT_EQ(program_random, random_state) << "the round draws from its own source";
            // The step moves the worm one pixel, in its new heading.
            const int dx = c.expected == DIR_RIGHT ? 1 : c.expected == DIR_LEFT ? -1 : 0;
            const int dy = c.expected == DIR_DOWN ? 1 : c.expected == DIR_UP ? -1 : 0;
            EXPECT_EQ(20 + dx, worm->get_x()) << c.what << how;
            EXPECT_EQ(15 + dy, worm->get_y()) << c.what << how;
        }
    }
}

void press_everything()
{
    // With everything held, a control that is read by mistake shows up as a turn.
    for (int i = 0; i < KEY_MAX; ++i)
        key[i] = 1;
    for (int j = 0; j < MAX_JOYSTICKS; ++j)
        for (int axis = 0; axis < 2; ++axis) {
            joy[j].stick[0].axis[axis].d1 = 1;
            joy[j].stick[0].axis[axis].d2 = 1;
        }
}

// The worm heads left with everything held, so any usable set of controls would turn it up.
// Keeping the heading and drawing no random number shows that none was read.
TEST_F(WormTest, ControlsThatAreNotThereNeverTurn)
{
    struct Case {
        const char *what;
        int control;
        int joysticks;
        int keys[4]; // up, left, right, down
    };
    const Case cases[] = {
        {"joystick 2 with one present", 2, 1, {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN}},
        {"joystick 1 with none present", 1, 0, {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN}},
        {"control 9", 9, MAX_JOYSTICKS, {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN}},
        {"control -1", -1, MAX_JOYSTICKS, {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN}},
        {"control INT_MIN", INT_MIN, MAX_JOYSTICKS, {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN}},
        {"keys outside the table", CONTROL_KEYBOARD, 0, {-1, KEY_MAX, 100000, INT_MIN}},
    };
    for (const Case &c : cases) {
        reset_inputs();
        press_everything();
        num_joysticks = c.joysticks;
        Player *worm = take_worm(20, 15, DIR_LEFT);
        // The control method and keys are set after take_worm, on the worm its source already
        // steers by.
        worm->set_control(c.control);
        worm->set_keys(c.keys[0], c.keys[1], c.keys[2], c.keys[3]);
        const uint32_t before = run.round.random;
        round_run_step(run);
        EXPECT_EQ(DIR_LEFT, worm->get_heading()) << c.what;
        EXPECT_EQ(0, events_of(EVENT_TURN)) << c.what;
        EXPECT_EQ(before, run.round.random) << c.what << ": no turn sound";
    }
}

TEST_F(WormTest, AKeyOutsideTheTableReadsAsNotPressed)
{
    // Up and down are unusable, so right is the first control found.
    press_everything();
    // If the unusable up key read as pressed, it would be found first and, being the worm's own
    // heading, would stop the turn. The unusable down key would do the same as the opposite
    // heading.
    Player *worm = take_worm(20, 15, DIR_UP);
    worm->set_keys(KEY_MAX, KEY_LEFT, KEY_RIGHT, -3);
    round_run_step(run);
    EXPECT_EQ(DIR_RIGHT, worm->get_heading());
}

} // namespace
