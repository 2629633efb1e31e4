// Soak of the rounds: hundreds of complete rounds of eight worms with
// mortar fire at the fastest speed, through the session's own passes as
// run_rounds makes them, with worms steered at random through key[]. Run in
// the sanitizer build, the process must end without a leak or an error
// report; the roster must come out of every Play (split, rounds, merge) with
// the same players in the order the split and merge give, changed in nothing
// but their scores.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/round.h"
#include "persist/settings.h"
#include "session/session.h"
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
// The session being soaked, whose round the clock looks into.
Session *soaked = nullptr;

// The scancodes of worm i: four of its own, starting at 1 + 4i.
int worm_key(int worm, int which)
{
    return 1 + 4 * worm + which;
}

void clock_start(int)
{
    ++drive.rounds_started;
    drive.round_ticks = 0;
    drive.last_countdown = soaked->run.round.mortar_countdown;
    // The round after the last wanted one is left at once with ESC: it plays
    // no step and scores nothing.
    if (drive.rounds_started > drive.rounds_wanted)
        key[KEY_ESC] = 1;
}

void clock_stop() {}

// Each tick every worm holds one of its keys down with a small chance, so
// the worms run straight for a while and turn now and then. A shell has
// landed when the round's countdown went up.
void clock_wait_tick()
{
    ++drive.ticks;
    const int countdown = soaked->run.round.mortar_countdown;
    if (countdown > drive.last_countdown)
        ++drive.shells;
    drive.last_countdown = countdown;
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

// Plays sessions of ROUNDS_PER_SESSION rounds with roster (worms active
// players, benched inactive ones) as the main flow does: split, rounds,
// merge. Checks every session's scores and that the roster comes back in
// the order the split and merge give, changed in nothing but its scores.
// Returns the number of rounds played.
int play_sessions(PlayerList &roster, int worms, int benched, int sessions)
{
    PlayerList inactive;
    round_clock = {clock_start, clock_stop, clock_wait_tick};
    std::vector<PlayerFields> expected = roster_fields(roster);
    int rounds = 0;
    for (int s = 0; s < sessions; ++s) {
        const long losses_before = total(roster, &Player::get_losses);
        const long wins_before = total(roster, &Player::get_wins);
        drive.rounds_started = 0;
        drive.rounds_wanted = ROUNDS_PER_SESSION;
        release_all_keys();
        key[KEY_ENTER] = 1;

        split_inactive(roster, inactive);
        EXPECT_EQ(roster.count(), worms);
        EXPECT_EQ(inactive.count(), benched);
        {
            // run_rounds, with the session in the clock's view.
            Session session(roster);
            soaked = &session;
            session_begin(session, game_settings, play_options);
            while (session_advance(session)) {
            }
            session_end(session);
            soaked = nullptr;
        }
        merge_back(roster, inactive);

        EXPECT_FALSE(drive.hung) << "a round did not end";
        EXPECT_EQ(drive.rounds_started, ROUNDS_PER_SESSION + 1);
        rounds += ROUNDS_PER_SESSION;
        // Every complete round crashes all worms but the winner, or all of
        // them in a tie.
        const long crashes = total(roster, &Player::get_losses) - losses_before;
        const long wins = total(roster, &Player::get_wins) - wins_before;
        const long ties = ROUNDS_PER_SESSION - wins;
        EXPECT_EQ(crashes, (worms - 1) * wins + worms * ties) << "session " << s;
        EXPECT_GE(ties, 0);

        expected = after_play(expected);
        EXPECT_EQ(inactive.count(), 0);
        EXPECT_TRUE(same_rosters(roster_fields(roster), expected, same_but_scores))
            << "session " << s;
        if (::testing::Test::HasFailure())
            break;
    }
    round_clock = REAL_CLOCK;
    return rounds;
}

// An 800 x 600 play field with no key down, no joystick, and the sound
// bank loaded: the game runs beside its sounds, so every cue really plays.
class SoakRounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(800, 600);
        reset_program_state();
        std::string build_dir = std::string(SOUNDS_DIR) + "/..";
        ASSERT_EQ(chdir(build_dir.c_str()), 0);
        ASSERT_FALSE(load_sound_bank());
    }
    void TearDown() override { unload_sound_bank(); }
};

TEST_F(SoakRounds, HundredsOfEightWormRoundsWithMortarKeepTheRoster)
{
    game_settings = {1, 800, 600, 1, 10};
    PlayerList roster;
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

    const int rounds = play_sessions(roster, WORMS, BENCHED, session_count());

    EXPECT_GT(drive.shells, long(rounds));
    std::printf("%d rounds of %d worms, %ld ticks, %ld shells, %ld wins, %ld losses\n",
                rounds, WORMS, drive.ticks, drive.shells, total(roster, &Player::get_wins),
                total(roster, &Player::get_losses));
}

// Little-endian 32 bits, as config.dat stores numbers.
void put32(std::string &out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
}

// A config.dat whose players hold what a damaged file may hold: names of any
// bytes, colours beyond the colour depth, turn sounds, controls and keys far
// outside their ranges, active bytes other than 1, large scores (yet far
// enough from the 32-bit limit that the rounds cannot run past it).
std::string damaged_roster_file(std::mt19937 &random, int active, int inactive)
{
    auto any = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    auto odd = [&](int32_t lo, int32_t hi) {
        // Mostly near the valid range, sometimes anywhere at all.
        return any(0, 3) == 0 ? any(INT32_MIN, INT32_MAX) : any(lo, hi);
    };
    std::string file;
    for (int32_t v : {1, 800, 600, 1, 3, active + inactive})
        put32(file, v);
    for (int i = 0; i < active + inactive; ++i) {
        std::string name;
        for (int n = any(0, 40); n > 0; --n)
            name.push_back(static_cast<char>(any(1, 255)));
        put32(file, static_cast<int32_t>(name.size()));
        file += name;
        put32(file, odd(0, 0xffff));                 // colour
        put32(file, odd(-3, 12));                    // turn sound
        put32(file, odd(-2, 12));                    // control
        for (int k = 0; k < 4; ++k)
            put32(file, odd(-5, KEY_MAX + 5));       // keys
        file.push_back(static_cast<char>(i < active ? any(1, 255) : 0));
        put32(file, any(0, 1000000));                // wins
        put32(file, any(0, 1000000));                // losses
    }
    return file;
}

TEST_F(SoakRounds, DamagedPlayersFromTheFilePlayWholeRounds)
{
    // Players read from a damaged file never turn on a key outside the key
    // table or a joystick that is not there, play no sound for an unknown
    // turn sound, and still crash and score like any other.
    char dir_name[] = "/tmp/coilrunner-soak-XXXXXX";
    ASSERT_NE(mkdtemp(dir_name), nullptr);
    const std::string path = std::string(dir_name) + "/config.dat";
    std::mt19937 random(77);
    int rounds = 0;
    for (int file = 0; file < 10; ++file) {
        const std::string bytes = damaged_roster_file(random, WORMS, BENCHED);
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
        PlayerList roster;
        load_settings(path.c_str(), roster);
        ASSERT_EQ(roster.count(), WORMS + BENCHED);
        rounds += play_sessions(roster, WORMS, BENCHED, 1);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "file " << file;
    }
    unlink(path.c_str());
    rmdir(dir_name);
    std::printf("%d rounds with damaged players\n", rounds);
}

} // namespace
