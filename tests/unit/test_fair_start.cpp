// Start places: without fair starts the very draws of the round's own
// placement; with them, placements that leave every worm 100 px to run and
// keep the heads apart (checked by running the worms on a bitmap), and a
// bounded number of draws when the field cannot give such a placement.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/fair_start.h"
#include "game/player.h"
#include "game/round.h"
#include "game/settings.h"
#include "shell/random.h"
#include "tests/support/headless.h"

namespace {

struct Field {
    int width, height, worms;
};


// The round places its worms with these draws: without fair starts the
// round's own draws of every version (heading, y, x per worm), with them
// the fair draws, both from the round's random source.
TEST(StartPlaces, TheRoundPlacesItsWormsWithTheseDraws)
{
    headless_screen(32, 32);
    const Field fields[] = {{800, 600, 2}, {150, 100, 8}, {1920, 1080, 5}, {640, 480, 8}};
    const int32_t seeds[] = {1, 12345, 987654321, 0x7ffffffe};
    for (bool fair : {false, true}) {
        for (const Field &f : fields) {
            for (int32_t seed : seeds) {
                SCOPED_TRACE(::testing::Message() << f.width << "x" << f.height << " seed " << seed
                                                  << (fair ? " fair" : ""));
                GameSettings settings = DEFAULT_SETTINGS;
                settings.width = f.width;
                settings.height = f.height;
                random_seed(seed);
                const uint32_t start = random_state;
                std::vector<StartPlace> expected;
                if (fair) {
                    expected = draw_start_places(random_state, f.worms, f.width, f.height, true);
                } else {
                    // The draws spelled out, as the round has always made them.
                    for (int i = 0; i < f.worms; ++i) {
                        StartPlace p;
                        p.heading = random_between(0, 3);
                        p.y = random_between(50, f.height - 50);
                        p.x = random_between(100, f.width - 50);
                        expected.push_back(p);
                    }
                }
                const uint32_t after = random_state;
                random_state = 99;
                Round round;
                ASSERT_TRUE(round_begin(round, settings, start, 0,
                                        std::vector<int32_t>(static_cast<size_t>(f.worms), 0),
                                        fair));
                EXPECT_EQ(99u, random_state) << "the program's source is left alone";
                EXPECT_EQ(after, round.random);
                ASSERT_EQ(round.worms.size(), static_cast<size_t>(f.worms));
                for (int i = 0; i < f.worms; ++i) {
                    EXPECT_EQ(expected[i].x, round.worms[i].x);
                    EXPECT_EQ(expected[i].y, round.worms[i].y);
                    EXPECT_EQ(expected[i].heading, round.worms[i].heading);
                    EXPECT_FALSE(round.worms[i].dead);
                }
            }
        }
    }
}

TEST(StartPlaces, StraightRunsAsTheRoundMovesTheWorms)
{
    const struct {
        const char *what;
        std::vector<StartPlace> places;
        int limit;
        std::vector<int> runs;
    } cases[] = {
        {"to the border", {{100, 50, DIR_RIGHT}}, 1000, {198}},
        {"up to the limit", {{100, 50, DIR_RIGHT}}, 40, {40}},
        {"left and up to the border", {{100, 50, DIR_LEFT}, {200, 50, DIR_UP}}, 1000, {99, 49}},
        {"head on, the first to move gets the pixel", {{100, 50, DIR_RIGHT}, {110, 50, DIR_LEFT}},
         50, {5, 4}},
        {"into the trail of the worm ahead", {{100, 50, DIR_RIGHT}, {120, 50, DIR_RIGHT}}, 1000,
         {20, 178}},
        {"across a trail laid first", {{100, 100, DIR_RIGHT}, {150, 130, DIR_UP}}, 100, {49, 100}},
        {"through the other's start pixel", {{100, 100, DIR_DOWN}, {100, 140, DIR_LEFT}}, 60,
         {60, 60}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(straight_runs(c.places, 300, 200, c.limit), c.runs);
    }
}

// Runs every worm straight on a bitmap with the arena's border, in roster
// order one pixel a step, as the round does; true when none crashes within
// steps steps.
bool all_run_straight(const std::vector<StartPlace> &places, int width, int height, int steps)
{
    BITMAP *arena = create_bitmap(width, height);
    clear_to_color(arena, 0);
    rect(arena, 0, 0, width - 1, height - 1, makecol(128, 128, 128));
    std::vector<StartPlace> heads = places;
    bool crashed = false;
    for (int step = 0; step < steps && !crashed; ++step) {
        for (StartPlace &h : heads) {
            h.x += h.heading == DIR_RIGHT ? 1 : h.heading == DIR_LEFT ? -1 : 0;
            h.y += h.heading == DIR_DOWN ? 1 : h.heading == DIR_UP ? -1 : 0;
            if (getpixel(arena, h.x, h.y) != 0)
                crashed = true;
            putpixel(arena, h.x, h.y, makecol(255, 255, 255));
        }
    }
    destroy_bitmap(arena);
    return !crashed;
}

TEST(StartPlaces, FairPlacementsLeaveRoomAndDistance)
{
    headless_screen(32, 32);
    const Field fields[] = {{800, 600, 8}, {640, 480, 4}, {1920, 1080, 8}};
    int unfair_first_draws = 0;
    for (const Field &f : fields) {
        for (int32_t seed = 1; seed <= 60; ++seed) {
            SCOPED_TRACE(::testing::Message() << f.width << "x" << f.height << " seed " << seed);
            random_seed(seed);
            int tries = 0;
            std::vector<StartPlace> places = draw_start_places(random_state, f.worms, f.width, f.height, true,
                                                               &tries);
            ASSERT_LT(tries, FAIR_START_TRIES) << "these fields have room for a fair start";
            unfair_first_draws += tries > 1;
            EXPECT_TRUE(all_run_straight(places, f.width, f.height, FAIR_RUN_AHEAD));
            for (size_t i = 0; i < places.size(); ++i) {
                for (size_t j = i + 1; j < places.size(); ++j)
                    EXPECT_GE(std::hypot(places[i].x - places[j].x, places[i].y - places[j].y),
                              FAIR_HEAD_GAP);
            }
        }
    }
    EXPECT_GT(unfair_first_draws, 0) << "no first draw needed drawing again: nothing was tested";
}

TEST(StartPlaces, AFieldTooSmallTakesTheLastOfABoundedNumberOfDraws)
{
    // On the smallest field every worm starts at x 100, 48 px from the right
    // border: no placement can be fair.
    random_seed(4242);
    int tries = 0;
    std::vector<StartPlace> places = draw_start_places(random_state, 8, PLAY_WIDTH_MIN, PLAY_HEIGHT_MIN, true,
                                                       &tries);
    EXPECT_EQ(tries, FAIR_START_TRIES);
    const uint32_t after = random_state;

    random_seed(4242);
    for (int i = 1; i < FAIR_START_TRIES; ++i)
        draw_places(random_state, 8, PLAY_WIDTH_MIN, PLAY_HEIGHT_MIN);
    std::vector<StartPlace> last = draw_places(random_state, 8, PLAY_WIDTH_MIN, PLAY_HEIGHT_MIN);
    EXPECT_EQ(random_state, after);
    ASSERT_EQ(places.size(), last.size());
    for (size_t i = 0; i < last.size(); ++i) {
        EXPECT_EQ(places[i].x, last[i].x);
        EXPECT_EQ(places[i].y, last[i].y);
        EXPECT_EQ(places[i].heading, last[i].heading);
    }
}

TEST(StartPlaces, AFairFirstDrawDrawsNothingMore)
{
    for (int32_t seed = 1; seed <= 200; ++seed) {
        random_seed(seed);
        std::vector<StartPlace> first = draw_places(random_state, 2, 800, 600);
        if (!places_are_fair(first, 800, 600))
            continue;
        const uint32_t after = random_state;
        random_seed(seed);
        int tries = 0;
        draw_start_places(random_state, 2, 800, 600, true, &tries);
        EXPECT_EQ(tries, 1);
        EXPECT_EQ(random_state, after);
        return;
    }
    FAIL() << "no seed gave a fair first draw";
}

} // namespace
