// The worm's own operations: the move with its collision test, the head
// pixel, and steering from keys and joysticks.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "game/round.h"
#include "tests/unit/test_round_support.h"

namespace {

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

    BITMAP *field = nullptr;
    int colour = 0;
};

TEST_F(WormTest, LeavesATrailAndCrashesOnTheBorder)
{
    draw_arena();
    const int grey = makecol(128, 128, 128);
    std::unique_ptr<Player> worm(make_player("A", colour, 35, 10, DIR_RIGHT));
    for (int x = 36; x <= 38; ++x) {
        ASSERT_FALSE(worm->move_and_collide()) << "x " << x;
        worm->draw();
        EXPECT_EQ(x, worm->get_x());
        EXPECT_FALSE(worm->is_dead());
    }
    EXPECT_TRUE(worm->move_and_collide());
    EXPECT_TRUE(worm->is_dead());
    EXPECT_EQ(1, worm->get_losses());
    EXPECT_EQ(39, worm->get_x());

    EXPECT_EQ(0, getpixel(field, 35, 10)) << "the starting pixel is never drawn";
    for (int x = 36; x <= 38; ++x)
        EXPECT_EQ(colour, getpixel(field, x, 10)) << "x " << x;
    EXPECT_EQ(grey, getpixel(field, 39, 10)) << "a crash draws nothing";
}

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
        clear_to_color(field, 0);
        std::unique_ptr<Player> worm(make_player("A", colour, c.x, c.y, c.heading));
        EXPECT_EQ(c.crash, worm->move_and_collide())
            << c.x << "," << c.y << " heading " << c.heading;
        EXPECT_EQ(c.crash, worm->is_dead());
        EXPECT_EQ(c.crash ? 1 : 0, worm->get_losses());
        EXPECT_EQ(c.new_x, worm->get_x());
        EXPECT_EQ(c.new_y, worm->get_y());
    }
}

TEST_F(WormTest, AnyLitPixelIsAnObstacleAndBlackIsNot)
{
    std::unique_ptr<Player> worm(make_player("A", colour, 10, 10, DIR_DOWN));
    putpixel(field, 10, 11, makecol(0, 0, 8));
    EXPECT_TRUE(worm->move_and_collide());

    // A worm of colour 0 leaves a trail nobody can see or hit.
    clear_to_color(field, 0);
    std::unique_ptr<Player> ghost(make_player("G", 0, 10, 10, DIR_RIGHT));
    std::unique_ptr<Player> other(make_player("B", colour, 12, 11, DIR_UP));
    ASSERT_FALSE(ghost->move_and_collide());
    ghost->draw();
    EXPECT_FALSE(other->move_and_collide()) << "(11, 10) holds 0";
    other->set_position(12, 11, DIR_LEFT);
    EXPECT_FALSE(other->move_and_collide());
}

// Presses the controls of the directions given, on the keyboard keys of
// worm or on the first stick of joystick 1.
void press(Player &worm, const std::vector<int> &directions, bool joystick)
{
    int keys[4]; // indexed by Direction
    worm.get_keys(&keys[DIR_UP], &keys[DIR_LEFT], &keys[DIR_RIGHT],
                  &keys[DIR_DOWN]);
    JOYSTICK_STICK_INFO &stick = joy[0].stick[0];
    int *const flags[4] = {&stick.axis[0].d1, &stick.axis[1].d1,
                           &stick.axis[0].d2, &stick.axis[1].d2};
    for (int direction : directions) {
        if (joystick)
            *flags[direction] = 1;
        else
            key[keys[direction]] = 1;
    }
}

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
            std::unique_ptr<Player> worm(make_player("A", colour, 20, 15, c.heading));
            if (joystick) {
                num_joysticks = 1;
                worm->set_control(1);
            }
            press(*worm, c.pressed, joystick);
            FreshRandom fresh;
            const bool turns = c.expected != c.heading;
            if (turns)
                fresh.next(); // the turn sound's pitch
            worm->steer();
            EXPECT_EQ(c.expected, worm->get_heading())
                << c.what << (joystick ? " (joystick)" : " (keys)");
            EXPECT_EQ(fresh.get_state(), random_state)
                << c.what << ": the turn sound plays exactly when the worm turns";
            EXPECT_EQ(20, worm->get_x());
            EXPECT_EQ(15, worm->get_y());
        }
    }
}

void press_everything()
{
    for (int i = 0; i < KEY_MAX; ++i)
        key[i] = 1;
    for (int j = 0; j < MAX_JOYSTICKS; ++j)
        for (int axis = 0; axis < 2; ++axis) {
            joy[j].stick[0].axis[axis].d1 = 1;
            joy[j].stick[0].axis[axis].d2 = 1;
        }
}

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
        std::unique_ptr<Player> worm(make_player("A", colour, 20, 15, DIR_LEFT));
        worm->set_control(c.control);
        worm->set_keys(c.keys[0], c.keys[1], c.keys[2], c.keys[3]);
        const uint32_t before = random_state;
        worm->steer();
        EXPECT_EQ(DIR_LEFT, worm->get_heading()) << c.what;
        EXPECT_EQ(before, random_state) << c.what << ": no turn sound";
    }
}

TEST_F(WormTest, AKeyOutsideTheTableReadsAsNotPressed)
{
    // Up and down are unusable, so right is the first control found.
    press_everything();
    std::unique_ptr<Player> worm(make_player("A", colour, 20, 15, DIR_UP));
    worm->set_keys(KEY_MAX, KEY_LEFT, KEY_RIGHT, -3);
    worm->steer();
    EXPECT_EQ(DIR_RIGHT, worm->get_heading());
}

} // namespace
