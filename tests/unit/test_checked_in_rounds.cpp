// The rounds kept in tests/rounds play again exactly: the same steps, the
// same winner and the same arena, in this version as in the one that
// recorded them, whichever colour depth shows them.
#include <gtest/gtest.h>

#include <string>

#include "persist/replay_file.h"
#include "session/replay.h"
#include "session/session.h"
#include "tests/unit/round_fixtures.h"
#include "tests/unit/test_round_support.h"

namespace {

// Both cases run once for each row of ROUND_FIXTURES, and GetParam() is that row. SetUp gives them
// the same fresh start, since program state and inputs are shared by the whole process.
class CheckedInRounds : public ::testing::TestWithParam<RoundFixture> {
protected:
    void SetUp() override
    {
        reset_program_state();
        set_play_field(320, 240);
        reset_inputs();
    }
    RoundRecording load()
    {
        RoundRecording recording;
        std::string reason;
        const std::string path = std::string(SOURCE_DIR) + "/tests/rounds/" + GetParam().name +
                                 ".replay";
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that
        // returns a value. After a failed read the test goes on with whatever recording then
        // holds.
        EXPECT_TRUE(read_replay_file(path.c_str(), recording, reason)) << path << ": " << reason;
        return recording;
    }
};

// The rules alone, from the file's start and commands.
TEST_P(CheckedInRounds, RulesPlayTheRecordedRound)
{
    const RoundFixture &f = GetParam();
    const RoundRecording recording = load();
    ASSERT_EQ(recording.steps, f.steps);
    std::vector<int32_t> sounds, colours;
    for (const RecordedPlayer &p : recording.players) {
        sounds.push_back(p.turn_sound);
        colours.push_back(p.colour);
    }
    Round round;
    ASSERT_TRUE(round_begin(round, recording.settings, recording.random_state,
                            recording.mortar_countdown, sounds, recording.fair_starts, colours));
    RecordedCommands commands(recording);
    std::vector<SteerCommand> step(sounds.size());
    std::vector<RoundEvent> events;
    while (round.step < recording.steps && !round_over(round)) {
        for (size_t i = 0; i < step.size(); ++i)
            step[i] = commands.at(static_cast<int>(i), round.step);
        round_advance(round, step.data(), events);
    }
    EXPECT_EQ(f.steps, round.step);
    EXPECT_EQ(f.winner, round_winner(round));
    EXPECT_EQ(f.arena_hash, round.arena.hash());
    EXPECT_EQ(f.lit_hash, lit_map_hash(round.arena));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(EVENT_END, events.back().kind);
    EXPECT_EQ(f.winner, events.back().worm);
}

// Watched on the screen at both depths the game runs at, the worms end
// where the rules alone leave them, and nothing is scored.
TEST_P(CheckedInRounds, ReplayOnEitherDepthEndsAlike)
{
    const RoundFixture &f = GetParam();
    const RoundRecording recording = load();
    BITMAP *const shown = screen;
    for (int depth : {15, 16}) {
        set_play_field(recording.settings.width, recording.settings.height);
        BITMAP *field = create_bitmap_ex(depth, recording.settings.width,
                                         recording.settings.height);
        screen = field;
        round_clock = RoundClock{[](int) {}, [] {}, [] {}};
        PlayerList roster;
        fill_roster_from_recording(roster, recording);
        ReplayRun replay;
        ASSERT_TRUE(replay_begin(replay, roster, recording));
        while (replay_pass(replay)) {
        }
        EXPECT_EQ(REPLAY_PLAYED_OUT, replay.end) << "depth " << depth;
        EXPECT_EQ(f.arena_hash, replay.run.round.arena.hash()) << "depth " << depth;
        int living = 0;
        for (PlayerNode *node = roster.head(); node; node = node->next) {
            living += node->player->is_dead() ? 0 : 1;
            EXPECT_EQ(0, node->player->get_wins());
            EXPECT_EQ(0, node->player->get_losses());
        }
        EXPECT_EQ(f.winner < 0 ? 0 : 1, living) << "depth " << depth;
        screen = shown;
        destroy_bitmap(field);
    }
}

// The Replays dialog's verdict, from the rules alone: the winner or a tie
// for the round played out; cut short at its middle step it was left; a
// play size below the smallest cannot be worked out.
TEST_P(CheckedInRounds, RecordedOutcomeNamesHowItEnded)
{
    const RoundFixture &f = GetParam();
    RoundRecording recording = load();
    const RecordedOutcome whole = recorded_outcome(recording);
    EXPECT_EQ(f.winner < 0 ? RECORDED_TIE : RECORDED_WON, whole.end);
    EXPECT_EQ(f.winner, whole.winner);

    RoundRecording left = recording;
    left.steps = recording.steps / 2;
    std::vector<RecordedCommand> kept;
    for (const RecordedCommand &c : left.commands)
        if (c.step < left.steps)
            kept.push_back(c);
    left.commands = kept;
    const RecordedOutcome cut = recorded_outcome(left);
    EXPECT_EQ(RECORDED_LEFT, cut.end);
    EXPECT_EQ(-1, cut.winner);

    RoundRecording narrow = recording;
    narrow.settings.width = PLAY_WIDTH_MIN - 1;
    EXPECT_EQ(RECORDED_UNPLAYABLE, recorded_outcome(narrow).end);
}

// gtest puts this at the end of the test's name, so a fixture name must be unique and hold only
// letters, digits and underscores.
std::string fixture_name(const ::testing::TestParamInfo<RoundFixture> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Rounds, CheckedInRounds, ::testing::ValuesIn(ROUND_FIXTURES),
                         fixture_name);

} // namespace
