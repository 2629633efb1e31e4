// The cost of one step of a round of computer worms (eight hard ones unless
// told), at 800 x 600 and 1920 x 1080, mortar on: every step, the steps
// with six or more alive after the first 200, and the steps with two to
// four alive.
// Prints the mean, the median, the 99th and 99.9th percentiles, the longest
// single step and the share of steps over 250 us; the shortest tick is 1 ms,
// and the aim is a 99th percentile under 250 us with no step above 2 ms.
// Each step is timed twice: by the wall clock and by the processor time of
// the thread, so that a step the system took the processor from (a long
// wall time, a short processor time) is told from a slow one; the load
// average is printed beside them, and after each play size the process's
// peak memory so far (the sizes run smallest first, so each peak is that
// of the largest size yet).
//
//   computer_step [rounds] [level] [worms] [others]
//
// level names the computer level the worms play at by its number
// (ComputerLevel; the hard level unless told), so that a level the players
// are not offered can be timed too; worms is how many play (2 to 8, eight
// unless told): a round of two or three spends most of its steps with the
// heads in contact, which a round of eight reaches only at its end.
// others, a level's number, plays every worm but the first at that level:
// a hard worm among worms of other levels spends their part of the step's
// budget too, and this times such a step.
#include <allegro.h>

#include <sys/resource.h>

#include <algorithm>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/computer.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/recording.h"
#include "game/round.h"
#include "game/settings.h"
#include "session/round_run.h"
#include "session/sources.h"
#include "shell/random.h"
#include "tests/support/headless.h"

namespace {

constexpr int MOST_WORMS = 8;
// The aim for the 99th percentile of a step, in microseconds.
constexpr double BOUND_US = 250;

// Step times in microseconds, by phase.
struct Phases {
    std::vector<double> all;
    std::vector<double> middle;
    std::vector<double> late;
    void add(double us, bool middle_step, bool late_step)
    {
        all.push_back(us);
        if (middle_step)
            middle.push_back(us);
        else if (late_step)
            late.push_back(us);
    }
};

struct Samples {
    Phases wall;
    Phases cpu; // the thread's processor time
};

double thread_us()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

int living(PlayerList &roster)
{
    int n = 0;
    for (PlayerNode *node = roster.head(); node; node = node->next)
        n += node->player->is_dead() ? 0 : 1;
    return n;
}

// Plays one round to its end, timing every step; steps with at least six
// worms alive after the first 200 count as the middle, steps with two to
// four alive as late.
void play_timed(int w, int h, uint32_t seed, ComputerLevel level, ComputerLevel others, int worms,
                Samples &samples)
{
    headless_screen(w, h);
    game_settings = DEFAULT_SETTINGS;
    game_settings.width = w;
    game_settings.height = h;
    random_seed(static_cast<int32_t>(seed));
    PlayerList roster;
    for (int i = 0; i < worms; ++i) {
        Player *p = new Player();
        p->set_control(CONTROL_COMPUTER_HARD);
        roster.push_front(p);
    }
    RoundRun run;
    round_run_begin(run, roster, game_settings, random_state, game_settings.mortar_delay, true,
                    false);
    run.local.minds.reseed(seed);
    prepare_computer_players(run.round, run.local.minds);
    for (size_t i = 0; i < run.local.sources.size(); ++i)
        run.local.sources[i] = make_computer_source(i == 0 ? level : others, run.local.minds);
    long step = 0;
    while (living(roster) > 1) {
        const int alive = living(roster);
        const double cpu_start = thread_us();
        const auto start = std::chrono::steady_clock::now();
        round_run_step(run);
        const auto end = std::chrono::steady_clock::now();
        const double cpu = thread_us() - cpu_start;
        const double us = std::chrono::duration<double, std::micro>(end - start).count();
        ++step;
        const bool middle = alive >= 6 && step > 200, late = alive <= 4;
        samples.wall.add(us, middle, late);
        samples.cpu.add(cpu, middle, late);
    }
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
    return v[i];
}

// The steps of v that took longer than the step bound, in percent.
double over_bound(const std::vector<double> &v)
{
    size_t over = 0;
    for (double us : v)
        over += us > BOUND_US ? 1 : 0;
    return v.empty() ? 0 : 100.0 * static_cast<double>(over) / static_cast<double>(v.size());
}

double mean(const std::vector<double> &v)
{
    double sum = 0;
    for (double us : v)
        sum += us;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

void print_row(int w, int h, const char *phase, const std::vector<double> &v,
               const std::vector<double> &cpu)
{
    printf("| %d x %d | %s | %zu | %.1f us | %.1f us | %.1f us | %.1f us | %.1f us | %.2f %% "
           "| %.1f us | %.1f us | %.1f us | %.2f %% |\n",
           w, h, phase, v.size(), mean(v), percentile(v, 0.5), percentile(v, 0.99),
           percentile(v, 0.999), percentile(v, 1.0), over_bound(v), percentile(cpu, 0.99),
           percentile(cpu, 0.999), percentile(cpu, 1.0), over_bound(cpu));
}

// The load averages of the last 1, 5 and 15 minutes, as the system has them.
void print_load()
{
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        printf("load average %.2f, %.2f, %.2f\n\n", load[0], load[1], load[2]);
}

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 5;
    const int level_number = argc > 2 ? atoi(argv[2]) : COMPUTER_HARD;
    const int worms = argc > 3 ? atoi(argv[3]) : MOST_WORMS;
    const int others_number = argc > 4 ? atoi(argv[4]) : level_number;
    if (rounds < 1 || level_number < 0 || level_number >= COMPUTER_LEVEL_COUNT || worms < 2 ||
        worms > MOST_WORMS || others_number < 0 || others_number >= COMPUTER_LEVEL_COUNT) {
        fprintf(stderr, "usage: computer_step [rounds] [level 0-%d] [worms 2-%d] [others 0-%d]\n",
                COMPUTER_LEVEL_COUNT - 1, MOST_WORMS, COMPUTER_LEVEL_COUNT - 1);
        return 2;
    }
    const ComputerLevel level = static_cast<ComputerLevel>(level_number);
    const ComputerLevel others = static_cast<ComputerLevel>(others_number);
    const int sizes[2][2] = {{800, 600}, {1920, 1080}};
    struct Peak {
        int w;
        int h;
        double mib;
    };
    std::vector<Peak> peaks;
    print_load();
    printf("%d worms, level %d (the others %d), %d rounds a size\n\n", worms, level_number,
           others_number, rounds);
    printf("| Play size | Phase | Steps timed | Mean | Median | 99th percentile | 99.9th "
           "percentile | Longest | Over 250 us | Processor: 99th | 99.9th | Longest | Over 250 "
           "us |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto &size : sizes) {
        Samples samples;
        for (int r = 0; r < rounds; ++r)
            play_timed(size[0], size[1], 1000u + static_cast<uint32_t>(r), level, others, worms,
                       samples);
        print_row(size[0], size[1], "every step", samples.wall.all, samples.cpu.all);
        // A round of four or fewer is late from its first step, and one of
        // fewer than six has no middle.
        if (!samples.wall.middle.empty())
            print_row(size[0], size[1], "middle (6-8 alive)", samples.wall.middle,
                      samples.cpu.middle);
        if (worms > 4)
            print_row(size[0], size[1], "late (2-4 alive)", samples.wall.late, samples.cpu.late);
        rusage usage;
        if (getrusage(RUSAGE_SELF, &usage) == 0)
            peaks.push_back({size[0], size[1], static_cast<double>(usage.ru_maxrss) / 1024.0});
    }
    printf("\n");
    for (const Peak &peak : peaks)
        printf("peak memory after the rounds at %d x %d: %.1f MiB\n", peak.w, peak.h, peak.mib);
    printf("\n");
    print_load();
    return 0;
}
