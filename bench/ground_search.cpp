// The cost of one ground search on the arenas of real rounds. Two worms
// play a round at the hard level at 800 x 600 and at 1920 x 1080,
// mortar on; every 25th step the search counts the ground of the first
// worm's moves against the other head at the budgets the hard level
// gives one move (a ply of two worms, a ply of three, and each search of
// two plies). Prints, per size and budget, the mean and the 99th
// percentile of one search's time, the mean cells it counted (both sides)
// and the time per cell or block walked, with a sum of every count, so
// that a change meant to be only faster can be seen to count the same.
//
//   ground_search [rounds]
#include <allegro.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/computer.h"
#include "game/round.h"
#include "game/settings.h"
#include "game/territory.h"
#include "tests/support/headless.h"

namespace {

struct Budget {
    const char *name;
    int cells;
    int blocks;
};

const Budget BUDGETS[] = {
    {"one ply of two, 4000 + 4000", 4000, 4000},
    {"one ply of three, 1185 + 1185", 1185, 1185},
    {"two plies of two, 666 + 666", 666, 666},
    {"cells only, 4000 + 0", 4000, 0},
};
constexpr int BUDGET_COUNT = sizeof BUDGETS / sizeof BUDGETS[0];

struct Tally {
    std::vector<double> us;
    double cells = 0;
    unsigned long long sum = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

void time_searches(const Round &round, Tally *tallies)
{
    static Territory walk;
    const Worm &me = round.worms[0], &other = round.worms[1];
    const int step_x[4] = {-1, 0, 1, 0}, step_y[4] = {0, -1, 0, 1};
    for (int d = 0; d < 4; ++d) {
        if (d == (me.heading + 2) % 4)
            continue;
        const int x = me.x + step_x[d], y = me.y + step_y[d];
        if (round.arena.lit(x, y))
            continue;
        const TerritorySource sources[2] = {{x, y, 1, true, 0}, {other.x, other.y, 0, false, 1}};
        for (int b = 0; b < BUDGET_COUNT; ++b) {
            const auto start = std::chrono::steady_clock::now();
            const TerritoryCount c = walk.count(round.arena, sources, 2, nullptr, 0,
                                                BUDGETS[b].cells, BUDGETS[b].blocks);
            const auto end = std::chrono::steady_clock::now();
            Tally &t = tallies[b];
            t.us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            t.cells += static_cast<double>(c.ours + c.theirs);
            t.sum = t.sum * 31 + static_cast<unsigned long long>(c.ours) * 7 +
                    static_cast<unsigned long long>(c.theirs) * 3 +
                    static_cast<unsigned long long>(c.ours_even) + (c.contact ? 1 : 0) +
                    (c.exhausted ? 2 : 0);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 3;
    const int sizes[2][2] = {{800, 600}, {1920, 1080}};
    printf("| Play size | Budget a search | Searches | Mean | 99th percentile | Cells counted | "
           "Sum of counts |\n");
    printf("|---|---|---|---|---|---|---|\n");
    for (const auto &size : sizes) {
        headless_screen(64, 64);
        GameSettings settings = DEFAULT_SETTINGS;
        settings.width = size[0];
        settings.height = size[1];
        settings.mortar_fire = 1;
        Tally tallies[BUDGET_COUNT];
        for (int r = 0; r < rounds; ++r) {
            const uint32_t seed = 1000u + static_cast<uint32_t>(r);
            ComputerMinds minds(seed);
            Round round;
            if (!round_begin(round, settings, seed, settings.mortar_delay, {0, 0}))
                return 1;
            std::vector<RoundEvent> events;
            for (long step = 0; round_living(round) > 1 && step < 20000; ++step) {
                if (step % 25 == 0)
                    time_searches(round, tallies);
                SteerCommand commands[2];
                for (int worm = 0; worm < 2; ++worm)
                    commands[worm] = computer_command(round, worm, COMPUTER_HARD, minds);
                events.clear();
                round_advance(round, commands, events);
            }
        }
        for (int b = 0; b < BUDGET_COUNT; ++b) {
            const Tally &t = tallies[b];
            const double n = static_cast<double>(std::max<size_t>(t.us.size(), 1));
            double sum = 0;
            for (double us : t.us)
                sum += us;
            printf("| %d x %d | %s | %zu | %.1f us | %.1f us | %.0f | %016llx |\n", size[0],
                   size[1], BUDGETS[b].name, t.us.size(), sum / n, percentile(t.us, 0.99),
                   t.cells / n, t.sum);
        }
    }
    return 0;
}
