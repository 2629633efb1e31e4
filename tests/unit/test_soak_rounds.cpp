// Soak of the round engine: hundreds of complete rounds of eight worms with
// mortar fire at the fastest speed, through run_rounds itself, with worms
// steered at random through key[]. Run in the sanitizer build, the process
// must end without a leak or an error report; the roster must come out of
// every Play (split, rounds, merge) with the same players in the order the
// split and merge give, changed in nothing but their scores.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/round.h"
#include "persist/settings.h"
#include "shell/shell.h"
#include "shell/sound_bank.h"
#include "tests/support/headless.h"
#include "tests/unit/reliability_support.h"

namespace {

constexpr int WORMS = 8;
constexpr int BENCHED = 2;     // inactive players that sit out every Play
constexpr int ROUNDS_PER_SESSION = 30;
constexpr int TICK_LIMIT = 2000000; // a round this long is taken as hung

// Plays of 30 rounds each: 600 rounds, or about COILRUNNER_SOAK_ROUNDS for a
// longer soak.
int session_count()
{
    const char *env = std::getenv("COILRUNNER_SOAK_ROUNDS");
    int rounds = env ? std::atoi(env) : 0;
    return rounds > 0 ? (rounds + ROUNDS_PER_SESSION - 1) / ROUNDS_PER_SESSION : 20;
}

// What the test drives from inside the engine's clock.
struct Drive {
    std::mt19937 random{4711};
    int rounds_started = 0;
    int rounds_wanted = 0;
    long ticks = 0;
    long round_ticks = 0;
    long shells = 0;
    int last_countdown = 0;
    bool hung = false;
};
Drive drive;

// The scancodes of worm i: four of its own, starting at 1 + 4i.
int worm_key(int worm, int which)
{
    return 1 + 4 * worm + which;
}

void clock_start()
{
    ++drive.rounds_started;
    drive.round_ticks = 0;
    drive.last_countdown = mortar_countdown;
    // The round after the last wanted one is left at once with ESC: it plays
    // no step and scores nothing.
    if (drive.rounds_started > drive.rounds_wanted)
        key[KEY_ESC] = 1;
}

void clock_stop() {}

// Each tick every worm holds one of its keys down with a small chance, so
// the worms run straight for a while and turn now and then.
void clock_wait_tick()
{
    ++drive.ticks;
    if (mortar_countdown > drive.last_countdown)
        ++drive.shells;
    drive.last_countdown = mortar_countdown;
    std::uniform_int_distribution<int> percent(0, 99), which(0, 3);
    for (int w = 0; w < WORMS; ++w) {
        for (int k = 0; k < 4; ++k)
            key[worm_key(w, k)] = 0;
        if (percent(drive.random) < 4)
            key[worm_key(w, which(drive.random))] = 1;
    }
    if (++drive.round_ticks > TICK_LIMIT) {
        drive.hung = true;
        key[KEY_ESC] = 1;
    }
}

// The order one Play gives: the active players reversed, then the inactive
// ones reversed.
std::vector<PlayerFields> after_play(const std::vector<PlayerFields> &before)
{
    std::vector<PlayerFields> active, inactive;
    for (auto it = before.rbegin(); it != before.rend(); ++it)
        (it->active ? active : inactive).push_back(*it);
    active.insert(active.end(), inactive.begin(), inactive.end());
    return active;
}

long total(const PlayerList &roster, int32_t (Player::*score)() const)
{
    long sum = 0;
    for (int i = 0; i < roster.count(); ++i)
        sum += (roster.at(i)->*score)();
    return sum;
}

TEST(SoakRounds, HundredsOfEightWormRoundsWithMortarKeepTheRoster)
{
    headless_screen(800, 600);
    release_all_keys();
    num_joysticks = 0;
    close_requested = false;
    // The game runs beside its sounds: every cue really plays a sample.
    std::string build_dir = std::string(SOUNDS_DIR) + "/..";
    ASSERT_EQ(chdir(build_dir.c_str()), 0);
    ASSERT_FALSE(load_sound_bank());

    game_settings = {1, 800, 600, 1, 10};
    PlayerList roster, inactive;
    for (int i = 0; i < WORMS + BENCHED; ++i) {
        Player *p = new Player;
        p->set_name(("Worm" + std::to_string(i)).c_str());
        p->set_turn_sound(i % 7);
        if (i < WORMS)
            p->set_keys(worm_key(i, 0), worm_key(i, 1), worm_key(i, 2), worm_key(i, 3));
        else
            p->toggle_active();
        roster.push_front(p);
    }

    round_clock = {clock_start, clock_stop, clock_wait_tick};
    std::vector<PlayerFields> expected = roster_fields(roster);
    int rounds = 0;
    const int sessions = session_count();
    for (int s = 0; s < sessions; ++s) {
        const long losses_before = total(roster, &Player::get_losses);
        const long wins_before = total(roster, &Player::get_wins);
        drive.rounds_started = 0;
        drive.rounds_wanted = ROUNDS_PER_SESSION;
        release_all_keys();
        key[KEY_ENTER] = 1;

        split_inactive(roster, inactive);
        ASSERT_EQ(roster.count(), WORMS);
        ASSERT_EQ(inactive.count(), BENCHED);
        run_rounds(roster);
        merge_back(roster, inactive);

        ASSERT_FALSE(drive.hung) << "a round did not end";
        ASSERT_EQ(drive.rounds_started, ROUNDS_PER_SESSION + 1);
        rounds += ROUNDS_PER_SESSION;
        // Every complete round crashes seven worms and has a winner, or
        // crashes all eight in a tie.
        const long crashes = total(roster, &Player::get_losses) - losses_before;
        const long wins = total(roster, &Player::get_wins) - wins_before;
        const long ties = ROUNDS_PER_SESSION - wins;
        EXPECT_EQ(crashes, 7 * wins + 8 * ties) << "session " << s;
        EXPECT_GE(ties, 0);

        expected = after_play(expected);
        ASSERT_EQ(inactive.count(), 0);
        ASSERT_TRUE(same_rosters(roster_fields(roster), expected, same_but_scores))
            << "session " << s;
    }
    round_clock = REAL_CLOCK;
    unload_sound_bank();

    EXPECT_GT(drive.shells, long(rounds));
    std::printf("%d rounds of %d worms, %ld ticks, %ld shells, %ld wins, %ld losses\n",
                rounds, WORMS, drive.ticks, drive.shells, total(roster, &Player::get_wins),
                total(roster, &Player::get_losses));
}

} // namespace
