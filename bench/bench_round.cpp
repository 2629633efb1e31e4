// The cost of the round engine's work per tick on an 800 x 600 play field:
// one step with 2 and with 8 living worms, and one mortar shell landing.
// The shortest tick the settings allow is 1 ms, so a time of t ns is a
// share of t / 10^6 of the tick.
#include <benchmark/benchmark.h>

#include <allegro.h>

#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/round.h"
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

// Worms on rows of their own, all heading right over a fresh arena.
void restart(PlayerList &roster)
{
    draw_arena();
    roster.rewind();
    for (int i = 0, n = roster.count(); i < n; ++i, roster.advance()) {
        roster.current()->set_position(START_X, 40 + 60 * i, DIR_RIGHT);
        roster.current()->revive();
    }
}

void BM_Step(benchmark::State &state)
{
    set_up_field();
    const int worms = static_cast<int>(state.range(0));
    PlayerList roster;
    for (int i = 0; i < worms; ++i) {
        Player *player = new Player();
        player->set_colour(makecol(255, 40 + 20 * i, 0));
        roster.push_front(player);
    }
    restart(roster);
    int run = 0;
    int crashes = 0;
    for (auto _ : state) {
        crashes += round_step(roster);
        if (++run == RUN_LENGTH) {
            state.PauseTiming();
            restart(roster);
            run = 0;
            state.ResumeTiming();
        }
    }
    if (crashes != 0)
        state.SkipWithError("a worm crashed: the step measured was not a full one");
}
BENCHMARK(BM_Step)->Arg(2)->Arg(8);

void BM_MortarShell(benchmark::State &state)
{
    set_up_field();
    game_settings.mortar_fire = 1;
    draw_arena();
    for (auto _ : state) {
        mortar_countdown = 0;
        mortar_step();
    }
}
BENCHMARK(BM_MortarShell);

} // namespace
