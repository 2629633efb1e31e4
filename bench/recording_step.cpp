// What recording a round costs. Time: a step with eight worms on an
// 800 x 600 play field, each turning every 10 steps (far more often than a
// person does, so that the recording has the most to store), with the
// recording and without it: the very same round_run_step runs both ways,
// with the run's recording switched on and off; the two are timed in turns
// over batches of BATCH steps, as a single step
// is too short for the clock, and the figures are per step, median and
// 99th percentile of the batches. Memory: an hour at the shortest tick
// (1 ms) with eight worms, without turns and with one turn a second per
// worm, in entries, bytes in memory and bytes in a file.
//
//   recording_step [batches]
#include <allegro.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/recording.h"
#include "game/round.h"
#include "game/settings.h"
#include "session/round_run.h"
#include "session/sources.h"
#include "persist/replay_file.h"
#include "shell/random.h"
#include "tests/support/headless.h"

namespace {

constexpr int WORMS = 8;
constexpr int FIELD_W = 800;
constexpr int FIELD_H = 600;
constexpr int BATCH = 100;
// Before the worms reach the right border the field is drawn afresh, outside
// the timing.
constexpr int RUN_LENGTH = 700;
constexpr int START_X = 10;

// Up for 10 steps, right for 10, down for 10, right for 10: each worm
// zig-zags along its own row and changes its command every 10 steps.
SteerCommand zigzag(int step)
{
    static const SteerCommand PHASES[4] = {STEER_UP, STEER_RIGHT, STEER_DOWN, STEER_RIGHT};
    return PHASES[(step / 10) % 4];
}

int run_step = 0;
// Whether the steps reach the recording.
bool recording_on = true;

class ZigzagSource : public CommandSource {
public:
    SteerCommand command(const Round &, int, uint32_t) override { return zigzag(run_step); }
};

RoundRun run;

void restart(PlayerList &roster)
{
    round_run_begin(run, roster, game_settings, random_state, 0, recording_on, false);
    for (size_t i = 0; i < run.round.worms.size(); ++i) {
        Worm &worm = run.round.worms[i];
        worm.x = START_X;
        worm.y = 40 + 60 * static_cast<int>(i);
        worm.heading = DIR_RIGHT;
        run.local.sources[i] = std::make_unique<ZigzagSource>();
    }
    run_step = 0;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Nanoseconds per step of whole steps, batch by batch, going on with the
// run on the field as the last call left it.
std::vector<double> time_steps(PlayerList &roster, int batches)
{
    std::vector<double> per_step;
    int crashes = 0;
    run.recorded = recording_on;
    for (int b = 0; b < batches; ++b) {
        if (run_step + BATCH > RUN_LENGTH)
            restart(roster);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < BATCH; ++i) {
            crashes += round_run_step(run);
            ++run_step;
        }
        per_step.push_back(1e9 * seconds_since(start) / BATCH);
    }
    if (crashes != 0) {
        std::fprintf(stderr, "a worm crashed: the steps timed were not full ones\n");
        std::exit(1);
    }
    return per_step;
}

// An hour of steps at 1 ms with every worm turning once in turn_every
// steps (never for 0): entries, bytes held, bytes of the file.
void hour_of_recording(PlayerList &roster, int turn_every, const char *what)
{
    constexpr uint32_t HOUR_STEPS = 3600u * 1000u;
    RoundRecorder recorder; // no room left by the rounds before
    recorder.begin(roster, game_settings, random_state, 0);
    for (uint32_t step = 0; step < HOUR_STEPS; ++step) {
        const SteerCommand command = turn_every && (step / turn_every) % 2 ? STEER_UP : STEER_NONE;
        const SteerCommand commands[WORMS] = {command, command, command, command,
                                              command, command, command, command};
        recorder.step(commands, WORMS);
    }
    const RoundRecording &r = recorder.recording();
    size_t held = sizeof r + r.commands.capacity() * sizeof(RecordedCommand) +
                  r.players.capacity() * sizeof(RecordedPlayer);
    for (const RecordedPlayer &p : r.players)
        held += p.name.capacity() + 1;
    std::printf("| Recording of an hour at 1 ms, 8 worms, %s | %zu entries, %.1f KiB held, "
                "%.1f KiB as a file |\n",
                what, r.commands.size(), held / 1024.0, encode_replay(r).size() / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    const int batches = argc > 1 ? std::atoi(argv[1]) : 100000;
    headless_screen(FIELD_W, FIELD_H);
    game_settings = DEFAULT_SETTINGS;
    game_settings.mortar_fire = 0;
    random_seed(1);
    PlayerList roster;
    for (int i = 0; i < WORMS; ++i) {
        Player *player = new Player();
        player->set_colour(makecol(255, 40 + 20 * i, 0));
        roster.push_front(player);
    }
    restart(roster);
    // Warm up, then alternate the two so that a busy machine weighs on both.
    time_steps(roster, batches / 10);
    // Batch by batch in turns, so that whatever else the machine does
    // weighs on both alike.
    std::vector<double> with, without;
    for (int b = 0; b < batches; ++b) {
        recording_on = true;
        with.push_back(time_steps(roster, 1)[0]);
        recording_on = false;
        without.push_back(time_steps(roster, 1)[0]);
    }
    recording_on = true;
    const double with_median = percentile(with, 0.5), with_p99 = percentile(with, 0.99);
    const double bare_median = percentile(without, 0.5), bare_p99 = percentile(without, 0.99);
    std::printf("| Step with 8 worms turning every 10 steps (batches of %d) | Median | "
                "99th percentile |\n|---|---|---|\n",
                BATCH);
    std::printf("| without the recording | %.1f ns | %.1f ns |\n", bare_median, bare_p99);
    std::printf("| with the recording | %.1f ns | %.1f ns |\n", with_median, with_p99);
    std::printf("| added by the recording | %.1f %% | %.1f %% |\n",
                100 * (with_median - bare_median) / bare_median,
                100 * (with_p99 - bare_p99) / bare_p99);
    std::printf("\n| Memory | |\n|---|---|\n");
    hour_of_recording(roster, 0, "no turns");
    hour_of_recording(roster, 1000, "a turn a second each");
    // The arena's bitmap goes while Allegro is up: it is shut down at exit
    // before the globals are.
    run = RoundRun();
    return 0;
}
