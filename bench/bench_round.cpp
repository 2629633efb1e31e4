// The cost of the round's work per tick on an 800 x 600 play field: one
// step with 2 and with 8 living worms as the session plays it (sources
// asked, rules, drawing), the rules' step alone, and one mortar shell
// landing; and the arena's memory at the largest common play sizes.
// The shortest tick the settings allow is 1 ms, so a time of t ns is a
// share of t / 10^6 of the tick.
#include <benchmark/benchmark.h>

#include <allegro.h>

#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/round.h"
#include "session/picture.h"
#include "session/round_run.h"
#include "game/settings.h"
#include "shell/random.h"
#include "tests/support/headless.h"

namespace {

constexpr int FIELD_W = 800;
constexpr int FIELD_H = 600;
// The worms run right from x = START_X; before they reach the border the
// field is drawn afresh and they start again, outside the timing.
constexpr int START_X = 10;
constexpr int RUN_LENGTH = FIELD_W - START_X - 20;

void set_up_field()
{
    headless_screen(FIELD_W, FIELD_H);
    game_settings.speed = DEFAULT_SPEED;
    game_settings.width = FIELD_W;
    game_settings.height = FIELD_H;
    game_settings.mortar_fire = 0;
    game_settings.mortar_delay = DEFAULT_MORTAR_DELAY;
    release_all_keys();
    num_joysticks = 0;
    random_seed(1);
}

// Worms on rows of their own, all heading right over a fresh arena, each
// steered by its (idle) keys.
void restart(RoundRun &run, PlayerList &roster)
{
    round_run_begin(run, roster, game_settings, random_state, 0, false, false);
    for (size_t i = 0; i < run.round.worms.size(); ++i) {
        Worm &worm = run.round.worms[i];
        worm.x = START_X;
        worm.y = 40 + 60 * static_cast<int>(i);
        worm.heading = DIR_RIGHT;
        run.local.sources[i] = source_for_control(*run.players[i], run.local.minds);
    }
}

void fill(PlayerList &roster, int worms)
{
    for (int i = 0; i < worms; ++i) {
        Player *player = new Player();
        player->set_colour(makecol(255, 40 + 20 * i, 0));
        roster.push_front(player);
    }
}

void BM_Step(benchmark::State &state)
{
    set_up_field();
    PlayerList roster;
    fill(roster, static_cast<int>(state.range(0)));
    RoundRun run;
    restart(run, roster);
    int steps = 0;
    int crashes = 0;
    for (auto _ : state) {
        crashes += round_run_step(run);
        if (++steps == RUN_LENGTH) {
            state.PauseTiming();
            restart(run, roster);
            steps = 0;
            state.ResumeTiming();
        }
    }
    if (crashes != 0)
        state.SkipWithError("a worm crashed: the step measured was not a full one");
}
BENCHMARK(BM_Step)->Arg(2)->Arg(8);

// The rules alone: no sources, no drawing.
void BM_RoundAdvance(benchmark::State &state)
{
    set_up_field();
    PlayerList roster;
    fill(roster, static_cast<int>(state.range(0)));
    RoundRun run;
    restart(run, roster);
    std::vector<SteerCommand> commands(run.round.worms.size(), STEER_NONE);
    std::vector<RoundEvent> events;
    int steps = 0;
    for (auto _ : state) {
        events.clear();
        round_advance(run.round, commands.data(), events);
        if (++steps == RUN_LENGTH) {
            state.PauseTiming();
            restart(run, roster);
            steps = 0;
            state.ResumeTiming();
        }
    }
    if (round_living(run.round) != static_cast<int>(state.range(0)))
        state.SkipWithError("a worm crashed: the step measured was not a full one");
}
BENCHMARK(BM_RoundAdvance)->Arg(2)->Arg(8);

void BM_MortarShell(benchmark::State &state)
{
    set_up_field();
    game_settings.mortar_fire = 1;
    PlayerList roster;
    fill(roster, 2);
    RoundRun run;
    restart(run, roster);
    std::vector<SteerCommand> commands(2, STEER_NONE);
    std::vector<RoundEvent> events;
    for (auto _ : state) {
        run.round.mortar_countdown = 0;
        // The worms step onto the same free pixel each time: the shell is
        // what is measured.
        for (Worm &worm : run.round.worms) {
            worm.x = START_X;
            worm.dead = false;
            run.round.arena.mark(START_X + 1, worm.y, ARENA_FREE);
        }
        events.clear();
        round_advance(run.round, commands.data(), events);
        draw_step(run.picture, run.round, events, run.players);
    }
    if (events.empty() || events.front().kind != EVENT_SHELL)
        state.SkipWithError("no shell landed in the step measured");
}
BENCHMARK(BM_MortarShell);

// The arena's memory at a play size: one byte a pixel.
void BM_ArenaMemory(benchmark::State &state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    for (auto _ : state) {
        Arena arena;
        benchmark::DoNotOptimize(arena.reset(w, h));
    }
    state.counters["arena_bytes"] = static_cast<double>(w) * h;
}
BENCHMARK(BM_ArenaMemory)->Args({800, 600})->Args({1920, 1080})->Args({3840, 2160});

} // namespace
