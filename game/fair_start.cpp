/*
 * Draws random start places for a round's worms and, on request, redraws them until they pass a
 * distance check and a simulated straight run. draw_start_places drives the loop: draw_places
 * advances the caller's random state, and places_are_fair judges the result through straight_runs.
 * That random state is all that carries over between draws.
 */
#include "game/fair_start.h"

#include <unordered_set>

#include "game/player.h"
#include "game/player_list.h"
#include "shell/random.h"

namespace {

bool is_direction(int32_t heading)
{
    return heading >= DIR_LEFT && heading <= DIR_DOWN;
}

// A pixel's key in the set of lit pixels.
int64_t pixel_key(int x, int y, int width)
{
    return int64_t(y) * width + x;
}

} // namespace

std::vector<StartPlace> draw_places(uint32_t &random, int worms, int width, int height)
{
    std::vector<StartPlace> places;
    for (int i = 0; i < worms; ++i) {
        StartPlace p;
        // Separate statements fix the order of the draws; another order would give other places
        // from the same random state.
        p.heading = random_between(random, 0, 3);
        p.y = random_between(random, 50, height - 50);
        p.x = random_between(random, 100, width - 50);
        places.push_back(p);
    }
    return places;
}

std::vector<int> straight_runs(const std::vector<StartPlace> &places, int width, int height,
                               int limit)
{
    const size_t n = places.size();
    std::vector<int> runs(n, 0);
    std::vector<bool> crashed(n, false);
    std::vector<StartPlace> heads = places;
    std::unordered_set<int64_t> lit;
    for (int step = 0; step < limit; ++step) {
        for (size_t i = 0; i < n; ++i) {
            if (crashed[i])
                continue;
            StartPlace &h = heads[i];
            // A head with a heading outside 0..3 stays put, so it crashes by the second step on
            // the pixel it lit itself.
            if (is_direction(h.heading)) {
                h.x += HEADING_STEP_X[h.heading];
                h.y += HEADING_STEP_Y[h.heading];
            }
            const bool on_border = h.x <= 0 || h.x >= width - 1 || h.y <= 0 || h.y >= height - 1;
            // The border test comes first, so only inside pixels get a key. insert both tests and
            // lights: of two heads reaching a pixel in one step, the later in the roster crashes.
            if (on_border || !lit.insert(pixel_key(h.x, h.y, width)).second) {
                crashed[i] = true;
                continue;
            }
            ++runs[i];
        }
    }
    return runs;
}

bool places_are_fair(const std::vector<StartPlace> &places, int width, int height)
{
    // The distances first: they cost far less than running the worms.
    const int64_t gap2 = int64_t(FAIR_HEAD_GAP) * FAIR_HEAD_GAP;
    for (size_t i = 0; i < places.size(); ++i) {
        for (size_t j = i + 1; j < places.size(); ++j) {
            const int64_t dx = places[i].x - places[j].x, dy = places[i].y - places[j].y;
            // Heads 36 and 48 apart give 1296 + 2304 = 3600, not below 60 * 60, and pass.
            if (dx * dx + dy * dy < gap2)
                return false;
        }
    }
    for (int run : straight_runs(places, width, height, FAIR_RUN_AHEAD)) {
        if (run < FAIR_RUN_AHEAD)
            return false;
    }
    return true;
}

std::vector<StartPlace> draw_start_places(uint32_t &random, int worms, int width, int height,
                                          bool fair, int *tries)
{
    std::vector<StartPlace> places = draw_places(random, worms, width, height);
    int drawn = 1;
    // The count is tested before fairness, so the hundredth draw is returned unjudged.
    while (fair && drawn < FAIR_START_TRIES && !places_are_fair(places, width, height)) {
        places = draw_places(random, worms, width, height);
        ++drawn;
    }
    if (tries)
        *tries = drawn;
    return places;
}

