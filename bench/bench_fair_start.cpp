// The cost of a round's placement: the plain draw, a fair start on a large
// field (usually one to a few draws), and the worst case, a field too small
// for a fair start, where all FAIR_START_TRIES placements are drawn and run.
// Eight worms each time; the figure is paid once per round, before the
// get-ready picture.
#include <benchmark/benchmark.h>

#include "game/fair_start.h"
#include "game/round.h"
#include "shell/random.h"

namespace {

void placement(benchmark::State &state, int width, int height, bool fair)
{
    random_seed(12345);
    int tries = 0;
    long total_tries = 0;
    for (auto _ : state) {
        std::vector<StartPlace> places = draw_start_places(random_state, 8, width, height, fair, &tries);
        benchmark::DoNotOptimize(places.data());
        total_tries += tries;
    }
    state.counters["tries"] =
        benchmark::Counter(static_cast<double>(total_tries), benchmark::Counter::kAvgIterations);
}

void BM_PlainPlacement(benchmark::State &state)
{
    placement(state, 800, 600, false);
}
BENCHMARK(BM_PlainPlacement);

void BM_FairStart800x600(benchmark::State &state)
{
    placement(state, 800, 600, true);
}
BENCHMARK(BM_FairStart800x600);

void BM_FairStart1920x1080(benchmark::State &state)
{
    placement(state, 1920, 1080, true);
}
BENCHMARK(BM_FairStart1920x1080);

void BM_FairStartSmallestField(benchmark::State &state)
{
    placement(state, PLAY_WIDTH_MIN, PLAY_HEIGHT_MIN, true);
}
BENCHMARK(BM_FairStartSmallestField);

} // namespace
