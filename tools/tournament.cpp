// The computer levels measured against each other with no window: whole
// rounds through the round engine on an 800 x 600 memory screen, worms
// placed by the game's own placement, fixed seeds.
//
//   tournament [--rounds N] [--group-rounds G] [--seed S] [--jobs J]
//
// Prints, for each pairing (hard - normal, normal - easy, easy - reference)
// with mortar off and on, the rounds won by each side and the ties (a tie
// is a win for neither); then the mean steps each level survives alone in
// the arena with mortar on, and in a free-for-all of eight worms of that
// level (G rounds each, 100 unless told). The two sides take turns at being first in the roster.
// The jobs run in parallel processes (J at once, 8 unless told).
#include <allegro.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

constexpr int FIELD_W = 800;
constexpr int FIELD_H = 600;
// A round still going after this many steps is stopped and counted as a
// tie; the count of such rounds is printed so none hides.
constexpr long STEP_CAP = 2000000;

const char *const LEVEL_NAMES[4] = {"easy", "normal", "hard", "reference"};
const ControlMethod LEVEL_CONTROLS[3] = {CONTROL_COMPUTER_EASY, CONTROL_COMPUTER_NORMAL,
                                         CONTROL_COMPUTER_HARD};

// The reference worm is not a control a player can have; a command source
// gives it to the worms whose control is this value.
constexpr ControlMethod REFERENCE_CONTROL = 100;

ControlMethod control_of(int level)
{
    return level == COMPUTER_REFERENCE ? REFERENCE_CONTROL : LEVEL_CONTROLS[level];
}

struct Job {
    enum Kind { PAIR, SOLO, CROWD } kind;
    int first;  // level
    int second; // level (PAIR only)
    bool mortar;
};

struct Result {
    long wins_first = 0;
    long wins_second = 0;
    long ties = 0;
    long capped = 0;
    double mean_steps = 0;
};

void set_up(bool mortar)
{
    game_settings = DEFAULT_SETTINGS;
    game_settings.width = FIELD_W;
    game_settings.height = FIELD_H;
    game_settings.mortar_fire = mortar ? 1 : 0;
}

Player *make_worm(int level, int index)
{
    Player *p = new Player();
    p->set_control(control_of(level));
    p->set_colour(makecol(80 + 20 * index, 255 - 20 * index, 128));
    return p;
}

// The command of the worm at place worm: the reference worm's own, or its
// level's.
SteerCommand worm_command(const Round &round, const Player &player, int worm)
{
    ComputerLevel level = COMPUTER_REFERENCE;
    if (player.get_control() != REFERENCE_CONTROL && !computer_level_of(player.get_control(), level))
        return STEER_NONE;
    return computer_command(round, worm, level);
}

// Plays one round from placement to its end (at most one worm alive), and
// fills died_at with each worm's crash step (the round's length for one
// that lived). Returns the round's steps.
long play(PlayerList &roster, uint32_t seed, std::vector<long> &died_at)
{
    random_seed(static_cast<int32_t>(seed));
    seed_computer_players(seed * 2654435761u);
    static Round round;
    std::vector<int32_t> sounds(static_cast<size_t>(roster.count()), 0);
    round_begin(round, game_settings, random_state, game_settings.mortar_delay, sounds);
    const int n = roster.count();
    died_at.assign(static_cast<size_t>(n), -1);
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
        for (int i = 0; i < n; ++i)
            if (died_at[i] < 0 && round.worms[i].dead)
                died_at[i] = steps;
    }
    for (long &d : died_at)
        if (d < 0)
            d = steps;
    // The players end as their worms did: the pairings read who won.
    for (int i = 0; i < n; ++i)
        roster.at(i)->set_dead(round.worms[i].dead);
    return steps;
}

Result run_pair(const Job &job, int rounds, uint32_t seed)
{
    Result r;
    for (int round = 0; round < rounds; ++round) {
        PlayerList roster;
        const bool swap = round % 2 == 1;
        Player *a = make_worm(job.first, 0);
        Player *b = make_worm(job.second, 1);
        roster.push_front(swap ? a : b);
        roster.push_front(swap ? b : a);
        std::vector<long> died;
        const long steps = play(roster, seed + static_cast<uint32_t>(round), died);
        if (steps >= STEP_CAP)
            ++r.capped;
        if (!a->is_dead() && b->is_dead())
            ++r.wins_first;
        else if (a->is_dead() && !b->is_dead())
            ++r.wins_second;
        else
            ++r.ties;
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
        if (play(roster, seed + static_cast<uint32_t>(round), died) >= STEP_CAP)
            ++r.capped;
        for (long d : died) {
            total += static_cast<double>(d);
            ++count;
        }
    }
    r.mean_steps = count ? total / static_cast<double>(count) : 0;
    return r;
}

Result run_job(const Job &job, int rounds, int group_rounds, uint32_t seed)
{
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    screen = create_bitmap(FIELD_W, FIELD_H);
    set_up(job.mortar);
    switch (job.kind) {
    case Job::PAIR:
        return run_pair(job, rounds, seed);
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
bool run_all(const std::vector<Job> &jobs, int rounds, int group_rounds, uint32_t seed,
             int jobs_at_once, std::vector<Result> &results)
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
                const Result r = run_job(jobs[next], rounds, group_rounds, seed);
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

} // namespace

int main(int argc, char **argv)
{
    int rounds = 500;
    int group_rounds = 100;
    uint32_t seed = 20240601u;
    int jobs_at_once = 8;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--rounds"))
            rounds = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--group-rounds"))
            group_rounds = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--seed"))
            seed = static_cast<uint32_t>(strtoul(argv[i + 1], nullptr, 10));
        else if (!strcmp(argv[i], "--jobs"))
            jobs_at_once = atoi(argv[i + 1]);
    }
    if (rounds < 1 || group_rounds < 1 || jobs_at_once < 1) {
        fprintf(stderr, "usage: tournament [--rounds N] [--group-rounds G] [--seed S] "
                        "[--jobs J]\n");
        return 2;
    }
    const int pairs[3][2] = {{COMPUTER_HARD, COMPUTER_NORMAL},
                             {COMPUTER_NORMAL, COMPUTER_EASY},
                             {COMPUTER_EASY, COMPUTER_REFERENCE}};
    std::vector<Job> jobs;
    for (const auto &p : pairs)
        for (bool mortar : {false, true})
            jobs.push_back({Job::PAIR, p[0], p[1], mortar});
    for (int level : {COMPUTER_EASY, COMPUTER_NORMAL, COMPUTER_HARD})
        jobs.push_back({Job::SOLO, level, 0, true});
    for (int level : {COMPUTER_EASY, COMPUTER_NORMAL, COMPUTER_HARD})
        jobs.push_back({Job::CROWD, level, 0, true});

    std::vector<Result> results;
    const bool ok = run_all(jobs, rounds, group_rounds, seed, jobs_at_once, results);

    printf("%d rounds per pairing row, %d per level row, %d x %d, seed %u\n\n", rounds,
           group_rounds, FIELD_W, FIELD_H, seed);
    printf("| Pairing | Mortar | Wins | Losses | Ties | Win rate |\n");
    printf("|---|---|---|---|---|---|\n");
    long capped = 0;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const Job &job = jobs[j];
        const Result &r = results[j];
        capped += r.capped;
        if (job.kind != Job::PAIR)
            continue;
        const long total = r.wins_first + r.wins_second + r.ties;
        printf("| %s vs %s | %s | %ld | %ld | %ld | %.1f %% |\n", LEVEL_NAMES[job.first],
               LEVEL_NAMES[job.second], job.mortar ? "on" : "off", r.wins_first, r.wins_second,
               r.ties, percent(r.wins_first, total));
    }
    printf("\n| Level | Mean steps alone (mortar on) | Mean steps in 8-worm free-for-all |\n");
    printf("|---|---|---|\n");
    for (int level : {COMPUTER_EASY, COMPUTER_NORMAL, COMPUTER_HARD}) {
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
