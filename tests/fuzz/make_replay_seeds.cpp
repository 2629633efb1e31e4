// Writes the seed corpus of the replay reader's fuzzer: rounds of computer
// players played and recorded by the session on a headless play field, and
// recordings made by hand, all written by the game's own writer, plus
// damaged copies that put each of the reader's guards within one
// mutation's reach.
//
// Usage: make_replay_seeds <folder>   (the folder must exist)
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game/computer.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/recording.h"
#include "game/settings.h"
#include "persist/replay_file.h"
#include "session/session.h"
#include "shell/random.h"
#include "tests/fuzz/seed_files.h"
#include "tests/support/headless.h"
#include "tests/support/session_round.h"
#include "tests/unit/replay_recordings.h"

namespace {

typedef SeedBytes Bytes;

// Copies of a written recording, each damaged in one place.
void add_damaged(Seeds &seeds, const Bytes &whole)
{
    Bytes cut = whole;
    cut.resize(whole.size() - 3);
    seeds.push_back({"damaged_cut", cut});
    Bytes version = whole;
    version[4] = 2;
    seeds.push_back({"damaged_version", version});
    Bytes players = whole;
    players[40] = 0xff;
    players[41] = 0xff;
    seeds.push_back({"damaged_player_count", players});
    Bytes tail = whole;
    tail.push_back(0);
    seeds.push_back({"damaged_tail", tail});
}

void no_clock() {}
void no_clock_start(int) {}

// One round of computer players, easy to hard in turn, on a w x h field,
// as the session records it.
RoundRecording computer_round(int players, int w, int h, bool mortar, int seed)
{
    headless_screen(w, h);
    game_settings = {1, w, h, mortar ? 1 : 0, 15};
    random_seed(seed);
    round_clock = {no_clock_start, no_clock, no_clock};
    PlayerList roster;
    for (int i = 0; i < players; ++i) {
        Player *p = new Player;
        p->set_name(std::string(static_cast<size_t>(i + 1), static_cast<char>('A' + i)).c_str());
        p->set_control(CONTROL_COMPUTER_EASY + i % 3);
        roster.push_front(p);
    }
    Session session(roster);
    session.run.local.minds.reseed(static_cast<uint32_t>(seed));
    session_begin(session, game_settings, play_options);
    session.mortar_countdown = 15;
    play_session_round(session);
    session_end(session);
    return session.run.recorder.recording();
}

Seeds make_seeds()
{
    Seeds seeds;
    seeds.push_back({"round_two_computers", encode_replay(computer_round(2, 200, 150, false, 3))});
    seeds.push_back({"round_eight_computers_mortar",
                     encode_replay(computer_round(8, 320, 240, true, 4))});
    RoundRecording bare = small_recording();
    bare.commands.clear();
    seeds.push_back({"no_commands", encode_replay(bare)});
    seeds.push_back({"small", encode_replay(small_recording())});
    seeds.push_back({"large", encode_replay(large_recording())});
    add_damaged(seeds, encode_replay(small_recording()));
    // Fair starts (version 2), and worms dropped from a round across
    // machines (version 3).
    RoundRecording fair = small_recording();
    fair.fair_starts = true;
    seeds.push_back({"fair_starts", encode_replay(fair)});
    RoundRecording dropped = large_recording();
    dropped.drops = {{0, 0}, {dropped.steps / 2, 1}, {dropped.steps / 2, 2}};
    seeds.push_back({"drops", encode_replay(dropped)});
    Bytes twice = encode_replay(dropped);
    twice[twice.size() - 2] = 1; // the last drop's worm, 1 again
    seeds.push_back({"damaged_drop_twice", twice});
    return seeds;
}

} // namespace

int main(int argc, char **argv)
{
    return write_seeds(argc, argv, ".replay", make_seeds);
}
