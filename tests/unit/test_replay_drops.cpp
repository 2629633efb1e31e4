// Worms dropped from a round across machines, in its recording: a round
// with a drop, recorded and played back (in memory and through its file),
// ends as it was played, where the same file without its drop does not;
// the file of a round with drops is of format version 3 and reads back
// equal, one without stays version 1 or 2; damaged drop records are
// refused with their reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/recording.h"
#include "persist/replay_file.h"
#include "session/clock.h"
#include "session/replay.h"
#include "session/round_run.h"
#include "session/session.h"
#include "session/sources.h"
#include "shell/random.h"
#include "tests/support/headless.h"
#include "tests/unit/replay_recordings.h"

namespace {

typedef std::vector<unsigned char> Bytes;

void no_clock() {}
void no_clock_start(int) {}

// Play on this machine's sources, with the worms given leaving at a step as
// a round across machines drops a machine's worms.
class DroppingPipe : public LocalPipe {
public:
    DroppingPipe(std::vector<int> worms, uint32_t step) : worms_(std::move(worms)), step_(step) {}
    void take(const Round &round, std::vector<SteerCommand> &commands,
              std::vector<int> &leaving) override
    {
        LocalPipe::take(round, commands, leaving);
        if (round.step == step_)
            leaving = worms_;
    }

private:
    std::vector<int> worms_;
    uint32_t step_;
};

// The end of a round as a replay must give it again.
struct RoundEnd {
    uint32_t step;
    uint64_t arena;
    int winner;
};

RoundEnd end_of(const RoundRun &run)
{
    return {run.round.step, run.round.arena.hash(), round_winner(run.round)};
}

class ReplayDrops : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        headless_screen(160, 120);
        game_settings = {1, 160, 120, 1, 40};
        round_clock = {no_clock_start, no_clock, no_clock};
        random_seed(7);
        for (int i = 3; i-- > 0;) {
            Player *p = new Player;
            p->set_name(std::string(1, static_cast<char>('A' + i)).c_str());
            p->set_control(CONTROL_COMPUTER_EASY + i);
            p->set_colour(makecol(80 + 60 * i, 200, 100));
            roster.push_front(p);
        }
    }
    void TearDown() override { reset_program_state(); }

    // Plays a round of the roster to its end as a round across machines
    // does: worm drop_worm dropped before step drop_step (none when
    // negative), the round over once a single worm lives.
    RoundEnd play(int drop_worm, uint32_t drop_step)
    {
        RoundRun run;
        DroppingPipe pipe(drop_worm >= 0 ? std::vector<int>{drop_worm} : std::vector<int>{},
                          drop_step);
        pipe.minds.reseed(7);
        run.pipe = &pipe;
        EXPECT_TRUE(round_run_begin(run, roster, game_settings, 1234567, 40, true, false));
        for (size_t i = 0; i < pipe.sources.size(); ++i)
            pipe.sources[i] = source_for_control(*run.players[i], pipe.minds);
        while (!round_over(run.round) && run.round.step < 20000)
            round_run_step(run);
        last = run.recorder.recording();
        return end_of(run);
    }

    RoundEnd replay(const RoundRecording &recording)
    {
        PlayerList watched;
        fill_roster_from_recording(watched, recording);
        ReplayRun r;
        EXPECT_TRUE(replay_begin(r, watched, recording));
        while (replay_pass(r)) {
        }
        EXPECT_EQ(r.end, REPLAY_PLAYED_OUT);
        return end_of(r.run);
    }

    PlayerList roster;
    RoundRecording last = {}; // the recording of the last round play() played
};

void expect_same(const RoundEnd &a, const RoundEnd &b)
{
    EXPECT_EQ(a.step, b.step);
    EXPECT_EQ(a.arena, b.arena);
    EXPECT_EQ(a.winner, b.winner);
}

TEST_F(ReplayDrops, ARoundWithADropReplaysAsItWasPlayed)
{
    const RoundEnd undropped = play(-1, 0);
    ASSERT_GT(undropped.step, 40u) << "the fixture's round is too short for a drop";
    const RoundEnd played = play(1, 30);
    const RoundRecording recording = last;
    ASSERT_EQ(recording.drops.size(), 1u);
    EXPECT_EQ(recording.drops[0].step, 30u);
    EXPECT_EQ(recording.drops[0].worm, 1);
    EXPECT_NE(played.arena, undropped.arena);

    expect_same(replay(recording), played);
    // Through the file: version 3, read back equal, the same end.
    const Bytes bytes = encode_replay(recording);
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes.size(), encoded_replay_size(recording));
    RoundRecording read;
    std::string reason;
    ASSERT_TRUE(decode_replay(bytes.data(), bytes.size(), read, reason)) << reason;
    EXPECT_TRUE(read == recording);
    expect_same(replay(read), played);
    // Without its drop the recording plays another round.
    RoundRecording without = recording;
    without.drops.clear();
    EXPECT_NE(replay(without).arena, played.arena);
}

TEST_F(ReplayDrops, DropsThatLeaveOneWormEndTheRoundAtTheirStep)
{
    // Two machines dropped before step 25: the last worm wins there, and
    // the round ran 25 steps.
    RoundRun run;
    DroppingPipe pipe({0, 2}, 25);
    pipe.minds.reseed(7);
    run.pipe = &pipe;
    ASSERT_TRUE(round_run_begin(run, roster, game_settings, 1234567, 40, true, false));
    for (size_t i = 0; i < pipe.sources.size(); ++i)
        pipe.sources[i] = source_for_control(*run.players[i], pipe.minds);
    while (!round_over(run.round))
        round_run_step(run);
    const RoundEnd played = end_of(run);
    ASSERT_EQ(played.step, 25u);
    ASSERT_EQ(played.winner, 1);
    const RoundRecording dropped = run.recorder.recording();
    ASSERT_EQ(dropped.steps, 25u);
    ASSERT_EQ(dropped.drops.size(), 2u);
    expect_same(replay(dropped), played);
    const Bytes bytes = encode_replay(dropped);
    RoundRecording read;
    std::string reason;
    ASSERT_TRUE(decode_replay(bytes.data(), bytes.size(), read, reason)) << reason;
    expect_same(replay(read), played);
}

TEST(ReplayDropBytes, OnlyARoundWithDropsIsVersionThree)
{
    RoundRecording r = small_recording();
    const Bytes v1 = encode_replay(r);
    EXPECT_EQ(v1[4], 1);
    r.fair_starts = true;
    const Bytes v2 = encode_replay(r);
    EXPECT_EQ(v2[4], 2);
    EXPECT_EQ(v2.size(), v1.size() + 4);
    EXPECT_EQ(v2.size(), encoded_replay_size(r));
    r.drops = {{12, 0}, {40, 1}};
    const Bytes v3 = encode_replay(r);
    EXPECT_EQ(v3[4], 3);
    // Version 2's bytes, then the drop count and each drop.
    ASSERT_EQ(v3.size(), v2.size() + 4 + 2 * REPLAY_DROP_BYTES);
    EXPECT_TRUE(std::equal(v2.begin() + 5, v2.end(), v3.begin() + 5));
    const Bytes tail(v3.end() - 16, v3.end());
    EXPECT_EQ(tail, (Bytes{2, 0, 0, 0, 12, 0, 0, 0, 0, 0, 40, 0, 0, 0, 1, 0}));
    RoundRecording read;
    std::string reason;
    ASSERT_TRUE(decode_replay(v3.data(), v3.size(), read, reason)) << reason;
    EXPECT_TRUE(read == r);
    EXPECT_TRUE(is_replay_header(v3.data(), v3.size()));
}

TEST(ReplayDropBytes, DamagedDropsAreRefusedWithTheirReason)
{
    RoundRecording base = small_recording(); // 2 players, 40 steps
    base.drops = {{12, 0}, {20, 1}};
    const Bytes whole = encode_replay(base);
    const size_t drops = whole.size() - 4 - 2 * REPLAY_DROP_BYTES; // the drop count
    const struct {
        const char *what;
        std::function<void(Bytes &)> damage;
        const char *reason;
    } cases[] = {
        {"no drops", [&](Bytes &b) { b.resize(drops); b.insert(b.end(), 4, 0); },
         "damaged: a version-3 file without drops"},
        {"no drop count", [&](Bytes &b) { b.resize(drops + 2); },
         "cut short (before the drop count)"},
        {"drops past the end", [&](Bytes &b) { b[drops] = 3; },
         "cut short (the drops do not fit in the file)"},
        {"more drops than players",
         [&](Bytes &b) {
             b[drops] = 3;
             b.insert(b.end(), {30, 0, 0, 0, 0, 0});
         },
         "damaged: more drops than players"},
        {"a worm that is not there", [&](Bytes &b) { b[drops + 8] = 2; },
         "damaged: a drop of a worm that is not there"},
        {"after the last step", [&](Bytes &b) { b[drops + 10] = 41; },
         "damaged: a drop after the last step"},
        {"out of order", [&](Bytes &b) { b[drops + 10] = 11; }, "damaged: drops out of order"},
        {"a worm twice", [&](Bytes &b) { b[drops + 14] = 0; }, "damaged: a worm dropped twice"},
        {"a version-2 file without its option",
         [&](Bytes &b) {
             RoundRecording plain = small_recording();
             plain.fair_starts = true;
             b = encode_replay(plain);
             b[44] = 0;
         },
         "damaged: a version-2 file without its option"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = whole;
        c.damage(bytes);
        RoundRecording out = small_recording();
        std::string reason;
        EXPECT_FALSE(decode_replay(bytes.data(), bytes.size(), out, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(out == small_recording()) << "a refusal changed the recording";
    }
    // A drop at the last step itself (it ended the round) is taken.
    Bytes last = whole;
    last[drops + 10] = 40;
    RoundRecording out;
    std::string reason;
    EXPECT_TRUE(decode_replay(last.data(), last.size(), out, reason)) << reason;
}

} // namespace
