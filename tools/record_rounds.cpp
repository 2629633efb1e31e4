// Records the rounds of tests/unit/round_fixtures.h into replay files:
// record_rounds FOLDER writes FOLDER/<name>.replay for each and prints the
// table's rows with what playing them gives (steps, winner, arena hash).
// People are steered by a seeded script of turns, computer players by the
// computer; the tie's seed is searched upwards from the one in the table.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/recording.h"
#include "game/round.h"
#include "persist/replay_file.h"
#include "shell/random.h"
#include "tests/unit/round_fixtures.h"

namespace {

// Bounds the loop in record, so a round that never ends by itself still yields a recording.
constexpr uint32_t STEP_CAP = 400000;

// A person's hand: now and then a turn, from a stream of its own.
SteerCommand scripted(uint32_t &stream)
{
    // Unsigned arithmetic wraps, so the sequence is the same on every run. The new state is stored
    // back through the reference, giving each person an independent sequence.
    stream = stream * 1103515245u + 12345u;
    // The low bits of such a generator repeat with short periods, so the roll is taken from the
    // upper half.
    const uint32_t roll = (stream >> 16) % 48;
    // Rolls 0 to 3 of 48 become commands 1 to 4, so about one step in twelve carries a turn.
    return roll < 4 ? static_cast<SteerCommand>(roll + 1) : STEER_NONE;
}

struct Outcome {
    uint32_t steps;
    int winner;
    uint64_t hash;
    uint64_t lit;
};

// Plays one whole round from the fixture with the given seed, replaces out with its recording and
// returns what the table row needs. The same fixture and seed must give the same round, so all
// chance here derives from seed.
Outcome record(const RoundFixture &f, int32_t seed, RoundRecording &out)
{
    GameSettings settings = DEFAULT_SETTINGS;
    settings.width = f.width;
    settings.height = f.height;
    settings.mortar_fire = f.mortar_fire;
    random_seed(seed);
    ComputerMinds minds(static_cast<uint32_t>(seed));
    PlayerList roster;
    const int n = f.people + f.computers;
    // Counts down because push_front reverses the order: place 0 ends at the head, people come
    // before computers, and roster.at(i) matches round.worms[i].
    for (int i = n - 1; i >= 0; --i) {
        Player *p = new Player();
        p->set_control(i < f.people ? CONTROL_KEYBOARD : f.computer);
        p->set_turn_sound(i % TURN_SOUND_COUNT);
        p->set_colour(makecol(40 + 25 * i, 255 - 25 * i, 90));
        roster.push_front(p);
    }
    std::vector<int32_t> sounds;
    for (PlayerNode *node = roster.head(); node; node = node->next)
        sounds.push_back(node->player->get_turn_sound());
    Round round;
    RoundRecorder recorder;
    // The recorder gets the random state before the round begins, and the same settings and mortar
    // delay as round_begin.
    recorder.begin(roster, settings, random_state, settings.mortar_delay);
    round_begin(round, settings, random_state, settings.mortar_delay, sounds);
    std::vector<uint32_t> streams(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        streams[i] = static_cast<uint32_t>(seed) * 7919u + static_cast<uint32_t>(i);
    std::vector<SteerCommand> commands(static_cast<size_t>(n));
    std::vector<RoundEvent> events;
    while (!round_over(round) && round.step < STEP_CAP) {
        for (int i = 0; i < n; ++i) {
            // Dead worms keep this value, and their scripted stream stands still.
            commands[i] = STEER_NOT_ASKED;
            if (round.worms[i].dead)
                continue;
            ComputerLevel level;
            // level is read only when computer_level_of has returned true; otherwise the script
            // steers.
            commands[i] = computer_level_of(roster.at(i)->get_control(), level)
                              ? computer_command(round, i, level, minds)
                              : scripted(streams[i]);
        }
        // Commands are recorded before they are applied, one entry per worm, dead ones included.
        recorder.step(commands.data(), n);
        events.clear();
        round_advance(round, commands.data(), events);
    }
    out = recorder.recording();
    return {round.step, round_winner(round), round.arena.hash(), lit_map_hash(round.arena)};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: record_rounds FOLDER\n");
        return 2;
    }
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    for (const RoundFixture &f : ROUND_FIXTURES) {
        const bool want_tie = std::string(f.name) == "tie";
        int32_t seed = f.seed;
        RoundRecording recording;
        Outcome outcome = record(f, seed, recording);
        // Each try overwrites recording, and seed is raised before the call, so the row printed
        // below names the seed that was actually played.
        while (want_tie && outcome.winner != -1 && seed < f.seed + 5000)
            outcome = record(f, ++seed, recording);
        const std::string path = std::string(argv[1]) + "/" + f.name + ".replay";
        std::string reason;
        if (!write_replay_file(path.c_str(), recording, reason)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), reason.c_str());
            return 1;
        }
        std::printf(
            "    {\"%s\", %d, %d, %d, %d, %d, %d, %d, %u, %d, 0x%016llxull, 0x%016llxull},\n",
            f.name, f.people, static_cast<int>(f.computer), f.computers,
            static_cast<int>(f.mortar_fire), static_cast<int>(f.width), static_cast<int>(f.height),
            static_cast<int>(seed), outcome.steps, outcome.winner,
            static_cast<unsigned long long>(outcome.hash),
            static_cast<unsigned long long>(outcome.lit));
    }
    return 0;
}
