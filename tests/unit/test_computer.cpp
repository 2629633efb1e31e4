// The computer's steering at every level, on small arenas drawn from
// character maps ('#' lit, '.' unlit, 'A' the worm's head) where the right
// move is plain; its own chance; and controls that no one holds.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/round.h"
#include "session/picture.h"
#include "session/sources.h"
#include "tests/unit/test_round_support.h"

namespace {

const ControlMethod LEVELS[] = {CONTROL_COMPUTER_EASY, CONTROL_COMPUTER_NORMAL,
                                CONTROL_COMPUTER_HARD};

class ComputerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_inputs();
        random_seed(99);
        play.local.minds.reseed(1);
        choose_source = choose_local_source;
        grey = makecol(128, 128, 128);
        red = makecol(255, 0, 0);
    }
    void TearDown() override { reset_inputs(); }

    // Draws map onto a play field of its size and puts a worm of control
    // at its 'A', heading heading, alone in the roster and the round.
    Player &load(const std::vector<std::string> &map, int heading, ControlMethod control)
    {
        set_play_field(static_cast<int>(map[0].size()), static_cast<int>(map.size()));
        clear(screen);
        int ax = -1, ay = -1;
        for (int y = 0; y < static_cast<int>(map.size()); ++y)
            for (int x = 0; x < static_cast<int>(map[y].size()); ++x) {
                if (map[y][x] == '#')
                    putpixel(screen, x, y, grey);
                if (map[y][x] == 'A') {
                    ax = x;
                    ay = y;
                }
            }
        roster.reset(new PlayerList());
        Player *worm = make_player("C", red, ax, ay, heading);
        worm->set_control(control);
        fill_roster(*roster, {worm});
        take_roster_as_placed(play, *roster, random_state, 0);
        return *worm;
    }

    // The command the worm's own source gives for the round as it stands.
    SteerCommand command_now() { return play.local.sources[0]->command(play.round, 0, play.round.step); }

    // Steps the round steps times or until the worm crashes; returns the
    // steps it lived through.
    int run(int steps, std::vector<std::pair<int, int>> *path = nullptr)
    {
        Player &worm = *roster->at(0);
        for (int i = 0; i < steps; ++i) {
            if (round_run_step(play) != 0)
                return i;
            if (path)
                path->push_back({worm.get_x(), worm.get_y()});
        }
        return steps;
    }

    std::unique_ptr<PlayerList> roster;
    RoundRun play;
    int grey = 0;
    int red = 0;
};

TEST_F(ComputerTest, KeepsOutOfADeadEndPocket)
{
    // At the corridor's end the way up leads into seven pixels, the way
    // down into thirty-two.
    const std::vector<std::string> map = {
        "##############",
        "####...#######",
        "####...#######",
        "#####.########",
        "#A....########",
        "#####........#",
        "#####........#",
        "#####........#",
        "#####........#",
        "##############",
    };
    for (ControlMethod level : LEVELS) {
        load(map, DIR_RIGHT, level);
        std::vector<std::pair<int, int>> path;
        EXPECT_GE(run(12, &path), 12) << "level " << level;
        for (const auto &at : path)
            EXPECT_GE(at.second, 4) << "level " << level << " entered the pocket at x "
                                    << at.first;
    }
}

TEST_F(ComputerTest, FollowsAWindingCorridorToItsEnd)
{
    const std::vector<std::string> map = {
        "############",
        "#A....######",
        "#####.######",
        "#####.....##",
        "#########.##",
        "###.......##",
        "###.########",
        "###......###",
        "############",
    };
    // Every free pixel is on the way: 4 + 1 + 5 + 1 + 7 + 1 + 6.
    const int length = 25;
    for (ControlMethod level : LEVELS) {
        Player &worm = load(map, DIR_RIGHT, level);
        EXPECT_EQ(length, run(length + 5)) << "level " << level;
        EXPECT_EQ(9, worm.get_x()) << "level " << level << ": crashed past the end";
        EXPECT_EQ(7, worm.get_y()) << "level " << level;
    }
}

TEST_F(ComputerTest, TurnsAwayFromAWallInTime)
{
    std::vector<std::string> map(30, "#" + std::string(38, '.') + "#");
    map.front() = map.back() = std::string(40, '#');
    map[15][30] = 'A';
    for (ControlMethod level : LEVELS) {
        for (int heading : {DIR_RIGHT, DIR_UP}) {
            load(map, heading, level);
            EXPECT_EQ(200, run(200)) << "level " << level << " heading " << heading;
        }
    }
}

TEST_F(ComputerTest, TakesTheOnlyFreeTurn)
{
    // Right blocked ahead, up lit: only down is free.
    const std::vector<std::string> down_only = {
        "#######", "#..####", "#..A###", "#...###", "#...###", "#######"};
    const std::vector<std::string> up_only = {
        "#######", "#...###", "#...###", "#..A###", "#..####", "#######"};
    for (ControlMethod level : LEVELS) {
        load(down_only, DIR_RIGHT, level);
        EXPECT_EQ(STEER_DOWN, command_now()) << "level " << level;
        load(up_only, DIR_RIGHT, level);
        EXPECT_EQ(STEER_UP, command_now()) << "level " << level;
    }
}

TEST_F(ComputerTest, EqualChoicesGoTheSameWayForTheSameSeed)
{
    // Heading down, straight on is lit; left and right are mirror images.
    const std::vector<std::string> map = {
        "###########",
        "#.........#",
        "#....A....#",
        "###########",
    };
    for (ControlMethod level : LEVELS) {
        bool went_left = false, went_right = false;
        for (uint32_t seed = 1; seed <= 24; ++seed) {
            play.local.minds.reseed(seed);
            load(map, DIR_DOWN, level);
            const SteerCommand first = command_now();
            play.local.minds.reseed(seed);
            EXPECT_EQ(first, command_now()) << "level " << level;
            ASSERT_TRUE(first == STEER_LEFT || first == STEER_RIGHT) << "level " << level;
            went_left |= first == STEER_LEFT;
            went_right |= first == STEER_RIGHT;
        }
        EXPECT_TRUE(went_left && went_right) << "level " << level
                                             << ": the side is chance, not a rule";
    }
}

// True where no shell can land on (x, y) in an 800 x 600 field: centres
// keep 50 pixels from the edges and radii stay within 16.
bool beyond_shells(int x, int y) { return x < 34 || x > 766 || y < 34 || y > 566; }

TEST_F(ComputerTest, WaryLevelsKeepToTheBandShellsCannotReach)
{
    // An empty field, the worm 66 pixels inside the shells' reach, heading
    // up. No shell falls during the test: the choice is the worm's own.
    struct Case {
        ControlMethod level;
        int mortar_fire;
        bool wary;
    };
    const Case cases[] = {
        {CONTROL_COMPUTER_NORMAL, 1, true}, {CONTROL_COMPUTER_HARD, 1, true},
        {CONTROL_COMPUTER_EASY, 1, false}, {CONTROL_COMPUTER_HARD, 0, false},
        {CONTROL_COMPUTER_NORMAL, 0, false},
    };
    for (const Case &c : cases) {
        set_play_field(800, 600);
        game_settings.mortar_fire = c.mortar_fire;
        draw_arena(screen_picture(game_settings));
        roster.reset(new PlayerList());
        Player *worm = make_player("C", red, 100, 300, DIR_UP);
        worm->set_control(c.level);
        fill_roster(*roster, {worm});
        take_roster_as_placed(play, *roster, random_state, INT_MAX);
        std::vector<std::pair<int, int>> path;
        ASSERT_EQ(4000, run(4000, &path)) << "level " << c.level;
        if (!c.wary) {
            // Nothing to keep away from: it coils where it started.
            for (size_t i = 0; i < 400; ++i)
                ASSERT_FALSE(beyond_shells(path[i].first, path[i].second))
                    << "level " << c.level << " mortar " << c.mortar_fire << " step " << i;
            continue;
        }
        size_t reached = 0;
        while (reached < path.size() && !beyond_shells(path[reached].first, path[reached].second))
            ++reached;
        EXPECT_LE(reached, 80u) << "level " << c.level << " heads for the nearest band";
        for (size_t i = reached; i < path.size(); ++i)
            ASSERT_TRUE(beyond_shells(path[i].first, path[i].second))
                << "level " << c.level << " left the band at step " << i << ", "
                << path[i].first << ", " << path[i].second;
    }
}

TEST_F(ComputerTest, DrawsNothingFromTheGameRandomSource)
{
    // Mortar off: the round's random source moves only for the turn sounds,
    // one draw a turn, and the program's is left alone.
    set_play_field(200, 150);
    draw_arena(screen_picture(game_settings));
    PlayerList crowd;
    fill_roster(crowd, {make_player("E", red, 40, 40, DIR_RIGHT),
                        make_player("N", red, 150, 100, DIR_LEFT),
                        make_player("H", red, 100, 30, DIR_DOWN)});
    for (int i = 0; i < 3; ++i)
        crowd.at(i)->set_control(LEVELS[i]);
    const uint32_t program_random = random_state;
    take_roster_as_placed(play, crowd, random_state, 0);
    FreshRandom fresh;
    int turns = 0;
    for (int step = 0; step < 400; ++step) {
        int headings[3];
        for (int i = 0; i < 3; ++i)
            headings[i] = crowd.at(i)->get_heading();
        round_run_step(play);
        for (int i = 0; i < 3; ++i)
            if (crowd.at(i)->get_heading() != headings[i]) {
                ++turns;
                fresh.next();
            }
    }
    EXPECT_GT(turns, 3);
    EXPECT_EQ(fresh.get_state(), play.round.random);
    EXPECT_EQ(program_random, random_state);
}

TEST_F(ComputerTest, ControlsOutsideTheKnownOnesNeverTurn)
{
    const std::vector<std::string> map = {"#####", "#...#", "#..A#", "#...#", "#####"};
    for (ControlMethod control : {CONTROL_LAST + 1, -1, INT_MAX, INT_MIN}) {
        Player &worm = load(map, DIR_RIGHT, control);
        for (int i = 0; i < KEY_MAX; ++i)
            key[i] = 1;
        num_joysticks = MAX_JOYSTICKS;
        const uint32_t before = play.round.random;
        EXPECT_EQ(STEER_NONE, command_now()) << "control " << control;
        EXPECT_EQ(1, round_run_step(play)) << "control " << control << " runs into the wall";
        EXPECT_EQ(DIR_RIGHT, worm.get_heading());
        EXPECT_EQ(before, play.round.random) << "control " << control << ": no turn sound";
        reset_inputs();
    }
}

} // namespace
