// The computer levels measured against each other with no window: whole
// rounds through the round engine on a memory screen (800 x 600 unless
// told), worms placed by the game's own placement, fixed seeds.
//
//   tournament [--rounds N] [--group-rounds G] [--seed S] [--jobs J] [--chunk C]
//              [--pairings MASK] [--size WxH]
//
// Prints, for each pairing (hard - frozen, hard - previous, hard - normal,
// normal - easy, easy - reference, frozen - previous) with mortar off and on, the rounds won
// by each side and the ties (a tie is a win for neither) with the 95 %
// interval of the win rate, and how many of the first side's losses were a
// shell landing on its head (chance: the ring is drawn before the worms
// move) and a ring it ran into later (play, or a region a ring cut small);
// then the mean steps each level survives alone in the arena with mortar
// on, and in a free-for-all of eight worms of that level (G rounds each,
// 100 unless told). The two sides take turns at being first in the roster.
// The jobs run in parallel processes (J at once, 8 unless told), a
// pairing's rounds C at a time (25 unless told). MASK picks pairings by bit
// (1 the first; 63, all of them, unless told); G = 0 leaves the level rows
// out. The yardsticks are hard levels of the past, frozen: previous plays as
// the hard level did before it played for territory, frozen as it played
// before one walk weighed all its moves.
#include <allegro.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/round.h"
#include "game/settings.h"
#include "shell/random.h"

namespace {

// The play size, 800 x 600 unless told.
int field_w = 800;
int field_h = 600;
// A round still going after this many steps is stopped and counted as a
// tie; the count of such rounds is printed so none hides.
constexpr long STEP_CAP = 2000000;
// The pairings the tournament can play: the table.
constexpr int PAIRINGS = 6;

const char *const LEVEL_NAMES[COMPUTER_LEVEL_COUNT] = {"easy",      "normal",   "hard",
                                                       "reference", "previous", "frozen"};
const ControlMethod LEVEL_CONTROLS[3] = {CONTROL_COMPUTER_EASY, CONTROL_COMPUTER_NORMAL,
                                         CONTROL_COMPUTER_HARD};

// The levels not offered (the reference worm and the previous level) are
// not controls a player can have; the tournament gives them to worms whose control is
// YARDSTICK_CONTROL plus their level.
constexpr ControlMethod YARDSTICK_CONTROL = 100;

ControlMethod control_of(int level)
{
    return level <= COMPUTER_HARD ? LEVEL_CONTROLS[level] : YARDSTICK_CONTROL + level;
}

struct Job {
    enum Kind { PAIR, SOLO, CROWD } kind;
    int first;  // level
    int second; // level (PAIR only)
    bool mortar;
    int from; // the job's rounds: from, from + 1, ... to - 1 (PAIR only)
    int to;
};

struct Result {
    long wins_first = 0;
    long wins_second = 0;
    long ties = 0;
    long capped = 0;
    double mean_steps = 0;
    // Of the first side's losses: a shell on its head, a ring run into.
    long lost_shell_head = 0;
    long lost_ring = 0;
};

void set_up(bool mortar)
{
    game_settings = DEFAULT_SETTINGS;
    game_settings.width = field_w;
    game_settings.height = field_h;
    game_settings.mortar_fire = mortar ? 1 : 0;
}

Player *make_worm(int level, int index)
{
    Player *p = new Player();
    p->set_control(control_of(level));
    p->set_colour(makecol(80 + 20 * index, 255 - 20 * index, 128));
    return p;
}

// What the computer remembers of each place, afresh for each round.
ComputerMinds minds;

// The command of the worm at place worm: the reference worm's own, or its
// level's.
SteerCommand worm_command(const Round &round, const Player &player, int worm)
{
    ComputerLevel level = COMPUTER_REFERENCE;
    if (player.get_control() >= YARDSTICK_CONTROL)
        level = static_cast<ComputerLevel>(player.get_control() - YARDSTICK_CONTROL);
    else if (!computer_level_of(player.get_control(), level))
        return STEER_NONE;
    return computer_command(round, worm, level, minds);
}

// What a worm crashed into.
enum Death {
    DEATH_NONE,       // it lived
    DEATH_TRAIL,      // a trail or the border
    DEATH_SHELL_HEAD, // a ring that landed on the pixel it moved onto, that step
    DEATH_RING        // a ring that had landed before
};

// What killed a worm that crashed at (x, y) in a step with events: the
// pixel it crashed on, and whether a shell landed on it in that step (the
// ring is drawn before the worms move, so no worm can turn away from it).
Death death_of(const Round &round, int x, int y, const std::vector<RoundEvent> &events)
{
    if (round.arena.cell(x, y) != ARENA_RING)
        return DEATH_TRAIL;
    for (const RoundEvent &e : events) {
        const long dx = x - e.x, dy = y - e.y;
        if (e.kind == EVENT_SHELL && dx * dx + dy * dy <= static_cast<long>(e.radius) * e.radius)
            return DEATH_SHELL_HEAD;
    }
    return DEATH_RING;
}

// Plays one round from placement to its end (at most one worm alive), and
// fills died_at with each worm's crash step (the round's length for one
// that lived), deaths with what each crashed into and winner with the
// place of the one worm alive at the end (-1 for none). Returns the
// round's steps.
long play(PlayerList &roster, uint32_t seed, std::vector<long> &died_at, std::vector<Death> &deaths,
          int &winner)
{
    random_seed(static_cast<int32_t>(seed));
    minds.reseed(seed * 2654435761u);
    static Round round;
    std::vector<int32_t> sounds(static_cast<size_t>(roster.count()), 0);
    round_begin(round, game_settings, random_state, game_settings.mortar_delay, sounds);
    const int n = roster.count();
    died_at.assign(static_cast<size_t>(n), -1);
    deaths.assign(static_cast<size_t>(n), DEATH_NONE);
    std::vector<SteerCommand> commands(static_cast<size_t>(n), STEER_NONE);
    std::vector<RoundEvent> events;
    long steps = 0;
    const int stop_at = n == 1 ? 0 : 1;
    while (round_living(round) > stop_at && steps < STEP_CAP) {
        for (int i = 0; i < n; ++i)
            if (!round.worms[i].dead)
                commands[i] = worm_command(round, *roster.at(i), i);
        events.clear();
        round_advance(round, commands.data(), events);
        ++steps;
        for (const RoundEvent &e : events)
            if (e.kind == EVENT_CRASH && e.worm >= 0 && e.worm < n)
                deaths[static_cast<size_t>(e.worm)] = death_of(round, e.x, e.y, events);
        for (int i = 0; i < n; ++i)
            if (died_at[i] < 0 && round.worms[i].dead)
                died_at[i] = steps;
    }
    for (long &d : died_at)
        if (d < 0)
            d = steps;
    winner = round_winner(round);
    return steps;
}

Result run_pair(const Job &job, uint32_t seed)
{
    Result r;
    for (int round = job.from; round < job.to; ++round) {
        PlayerList roster;
        const bool swap = round % 2 == 1;
        Player *a = make_worm(job.first, 0);
        Player *b = make_worm(job.second, 1);
        roster.push_front(swap ? a : b);
        roster.push_front(swap ? b : a);
        std::vector<long> died;
        std::vector<Death> deaths;
        int winner = -1;
        const long steps = play(roster, seed + static_cast<uint32_t>(round), died, deaths, winner);
        if (steps >= STEP_CAP)
            ++r.capped;
        // The first side stands first in the roster in even rounds.
        const int first_place = swap ? 1 : 0;
        if (winner < 0 || steps >= STEP_CAP) {
            ++r.ties;
        } else if (winner == first_place) {
            ++r.wins_first;
        } else {
            ++r.wins_second;
            const Death death = deaths[static_cast<size_t>(first_place)];
            r.lost_shell_head += death == DEATH_SHELL_HEAD;
            r.lost_ring += death == DEATH_RING;
        }
    }
    return r;
}

Result run_group(const Job &job, int rounds, int worms, uint32_t seed)
{
    Result r;
    double total = 0;
    long count = 0;
    for (int round = 0; round < rounds; ++round) {
        PlayerList roster;
        for (int i = 0; i < worms; ++i)
            roster.push_front(make_worm(job.first, i));
        std::vector<long> died;
        std::vector<Death> deaths;
        int winner = -1;
        if (play(roster, seed + static_cast<uint32_t>(round), died, deaths, winner) >= STEP_CAP)
            ++r.capped;
        for (long d : died) {
            total += static_cast<double>(d);
            ++count;
        }
    }
    r.mean_steps = count ? total / static_cast<double>(count) : 0;
    return r;
}

Result run_job(const Job &job, int group_rounds, uint32_t seed)
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    screen = create_bitmap(field_w, field_h);
    set_up(job.mortar);
    switch (job.kind) {
    case Job::PAIR:
        return run_pair(job, seed);
    case Job::SOLO:
        return run_group(job, group_rounds, 1, seed);
    case Job::CROWD:
        return run_group(job, group_rounds, 8, seed);
    }
    return Result();
}

struct Running {
    pid_t pid;
    int fd;
    size_t job;
};

// Runs every job in a child process of its own, at most jobs_at_once at a
// time, and collects the results in job order.
bool run_all(const std::vector<Job> &jobs, int group_rounds, uint32_t seed, int jobs_at_once,
             std::vector<Result> &results)
{
    results.assign(jobs.size(), Result());
    std::vector<Running> running;
    size_t next = 0;
    bool ok = true;
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && static_cast<int>(running.size()) < jobs_at_once) {
            int fds[2];
            if (pipe(fds) != 0)
                return false;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                const Result r = run_job(jobs[next], group_rounds, seed);
                const ssize_t written = write(fds[1], &r, sizeof r);
                _exit(written == static_cast<ssize_t>(sizeof r) ? 0 : 1);
            }
            close(fds[1]);
            running.push_back({pid, fds[0], next});
            ++next;
        }
        Running done = running.front();
        running.erase(running.begin());
        Result r;
        const ssize_t got = read(done.fd, &r, sizeof r);
        close(done.fd);
        int status = 0;
        waitpid(done.pid, &status, 0);
        if (got != static_cast<ssize_t>(sizeof r) || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            fprintf(stderr, "job %zu failed\n", done.job);
            ok = false;
            continue;
        }
        results[done.job] = r;
    }
    return ok;
}

double percent(long part, long whole)
{
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
}

// The Wilson score interval of part in whole at 95 %, in percent.
void wilson(long part, long whole, double &low, double &high)
{
    low = high = 0;
    if (whole <= 0)
        return;
    const double z = 1.959964, n = static_cast<double>(whole);
    const double p = static_cast<double>(part) / n;
    const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
    low = 100.0 * (centre - half);
    high = 100.0 * (centre + half);
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 500;
    int group_rounds = 100;
    uint32_t seed = 20240601u;
    int jobs_at_once = 8;
    int chunk = 25;
    int pairing_mask = 63;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--rounds"))
            rounds = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--group-rounds"))
            group_rounds = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--seed"))
            seed = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 10));
        else if (!strcmp(argv[i], "--jobs"))
            jobs_at_once = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--chunk"))
            chunk = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--pairings"))
            pairing_mask = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--size") &&
                 sscanf(argv[i + 1], "%dx%d", &field_w, &field_h) != 2)
            field_w = 0;
    }
    if (rounds < 1 || group_rounds < 0 || jobs_at_once < 1 || chunk < 1 || field_w < 200 ||
        field_h < 150 || field_w > 4096 || field_h > 4096) {
        fprintf(stderr, "usage: tournament [--rounds N] [--group-rounds G] [--seed S] "
                        "[--jobs J] [--chunk C] [--pairings MASK] [--size WxH]\n");
        return 2;
    }
    const int pairs[PAIRINGS][2] = {
        {COMPUTER_HARD, COMPUTER_FROZEN},    {COMPUTER_HARD, COMPUTER_PREVIOUS},
        {COMPUTER_HARD, COMPUTER_NORMAL},    {COMPUTER_NORMAL, COMPUTER_EASY},
        {COMPUTER_EASY, COMPUTER_REFERENCE}, {COMPUTER_FROZEN, COMPUTER_PREVIOUS}};
    // A pairing's rounds run in chunks, each a job of its own, so that the
    // slow pairings spread over the processes too.
    std::vector<Job> jobs;
    for (int i = 0; i < PAIRINGS; ++i)
        for (bool mortar : {false, true})
            for (int from = 0; from < rounds && (pairing_mask >> i & 1); from += chunk)
                jobs.push_back({Job::PAIR, pairs[i][0], pairs[i][1], mortar, from,
                                std::min(from + chunk, rounds)});
    for (int level : {COMPUTER_EASY, COMPUTER_NORMAL, COMPUTER_HARD}) {
        if (group_rounds == 0)
            break;
        jobs.push_back({Job::SOLO, level, 0, true, 0, 0});
        jobs.push_back({Job::CROWD, level, 0, true, 0, 0});
    }

    std::vector<Result> results;
    const bool ok = run_all(jobs, group_rounds, seed, jobs_at_once, results);

    printf("%d rounds per pairing row, %d per level row, %d x %d, seed %u\n\n", rounds,
           group_rounds, field_w, field_h, seed);
    printf("| Pairing | Mortar | Wins | Losses | Ties | Win rate | 95 %% interval | Losses to a "
           "shell on the head | to a ring |\n");
    printf("|---|---|---|---|---|---|---|---|---|\n");
    long capped = 0;
    for (const Result &r : results)
        capped += r.capped;
    for (int i = 0; i < PAIRINGS; ++i) {
        const int *p = pairs[i];
        for (bool mortar : {false, true}) {
            if (!(pairing_mask >> i & 1))
                continue;
            Result sum;
            for (size_t j = 0; j < jobs.size(); ++j) {
                const Job &job = jobs[j];
                if (job.kind != Job::PAIR || job.first != p[0] || job.second != p[1] ||
                    job.mortar != mortar)
                    continue;
                sum.wins_first += results[j].wins_first;
                sum.wins_second += results[j].wins_second;
                sum.ties += results[j].ties;
                sum.lost_shell_head += results[j].lost_shell_head;
                sum.lost_ring += results[j].lost_ring;
            }
            const long total = sum.wins_first + sum.wins_second + sum.ties;
            double low, high;
            wilson(sum.wins_first, total, low, high);
            printf("| %s vs %s | %s | %ld | %ld | %ld | %.1f %% | %.1f-%.1f %% | %ld | %ld |\n",
                   LEVEL_NAMES[p[0]], LEVEL_NAMES[p[1]], mortar ? "on" : "off", sum.wins_first,
                   sum.wins_second, sum.ties, percent(sum.wins_first, total), low, high,
                   sum.lost_shell_head, sum.lost_ring);
        }
    }
    if (group_rounds > 0) {
        printf("\n| Level | Mean steps alone (mortar on) | Mean steps in 8-worm free-for-all |\n");
        printf("|---|---|---|\n");
    }
    for (int level : {COMPUTER_EASY, COMPUTER_NORMAL, COMPUTER_HARD}) {
        if (group_rounds == 0)
            break;
        double alone = 0, crowd = 0;
        for (size_t j = 0; j < jobs.size(); ++j) {
            if (jobs[j].first != level)
                continue;
            if (jobs[j].kind == Job::SOLO)
                alone = results[j].mean_steps;
            if (jobs[j].kind == Job::CROWD)
                crowd = results[j].mean_steps;
        }
        printf("| %s | %.0f | %.0f |\n", LEVEL_NAMES[level], alone, crowd);
    }
    if (capped)
        printf("\n%ld rounds stopped at %ld steps and counted as ties\n", capped, STEP_CAP);
    return ok ? 0 : 1;
}
