// Steering as data: one command per living worm per step from each worm's
// command source, key taps between two steps, and the recording of a round,
// which played back through recorded sources gives the same round again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/recording.h"
#include "game/round.h"
#include "session/picture.h"
#include "session/sources.h"
#include "tests/support/session_round.h"
#include "tests/unit/test_round_support.h"

namespace {

// These replace the functions in round_clock and return at once, so steps follow each other
// without waiting on real time.
void no_clock() {}
void no_clock_start(int) {}

// Shared ground for the tests. The command source, the clock, the key taps and the random state
// are globals that outlive a test, so SetUp gives them known values, and TearDown puts back the
// ones a test may have changed.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        field = set_play_field(160, 120);
        reset_inputs();
        // A fixed seed makes the rounds repeatable from run to run.
        random_seed(777);
        round_clock = {no_clock_start, no_clock, no_clock};
        choose_source = choose_local_source;
        red = makecol(255, 0, 0);
        green = makecol(0, 255, 0);
    }
    void TearDown() override
    {
        // Taps are removed first, so nothing can be noted after the emptying below.
        remove_key_taps();
        take_key_taps(); // leaves an empty view for the next test
        choose_source = choose_local_source;
        round_clock = REAL_CLOCK;
        reset_inputs();
    }

    BITMAP *field = nullptr;
    int red = 0;
    int green = 0;
};

// A press and its release as Allegro's keyboard handler reports them.
void tap(int scancode)
{
    // With no callback set the tap goes nowhere, which is a valid case for the tests.
    if (!keyboard_lowlevel_callback)
        return;
    keyboard_lowlevel_callback(scancode);
    // Bit 0x80 marks a release. Calling the callback directly leaves Allegro's key[] array
    // unwritten, so only the noted tap can make a worm turn.
    keyboard_lowlevel_callback(scancode | 0x80);
}

TEST_F(CommandTest, AKeyTappedBetweenTwoStepsTurnsAtTheNextStepOnly)
{
    draw_arena(screen_picture(game_settings));
    PlayerList roster;
    fill_roster(roster, {make_player("A", red, 40, 60, DIR_RIGHT)});
    Player &worm = *roster.at(0);
    install_key_taps();
    RoundRun run;
    take_roster_as_placed(run, roster, random_state, 0);
    run.recorded = true;
    run.recorder.begin(roster, game_settings, random_state, 0);

    // Step 0 has no tap: the worm goes straight from x 40 to 41. The turn at step 1 then moves it
    // only in y, from 60 to 59.
    round_run_step(run);
    tap(KEY_UP);
    EXPECT_EQ(0, key[KEY_UP]) << "the key is up again at the step";
    round_run_step(run);
    EXPECT_EQ(DIR_UP, worm.get_heading());
    EXPECT_EQ(41, worm.get_x());
    EXPECT_EQ(59, worm.get_y());

    // The worm is heading up, so left and right would both be real turns, and the heading
    // afterwards shows which tap won.
    tap(KEY_LEFT);
    tap(KEY_RIGHT); // up, down, right, left: right comes first
    round_run_step(run);
    EXPECT_EQ(DIR_RIGHT, worm.get_heading());
    round_run_step(run);
    EXPECT_EQ(DIR_RIGHT, worm.get_heading()) << "a tap counts at one step only";
    EXPECT_EQ(43, worm.get_x());

    // Only a change of command is recorded. Step 0 leaves no entry because the worm was given no
    // command, and step 3 has one because the command falls back from right to none.
    const std::vector<RecordedCommand> expected = {
        {1, 0, STEER_UP}, {2, 0, STEER_RIGHT}, {3, 0, STEER_NONE}};
    const std::vector<RecordedCommand> &got = run.recorder.recording().commands;
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(expected[i].step, got[i].step) << i;
        EXPECT_EQ(expected[i].worm, got[i].worm) << i;
        EXPECT_EQ(expected[i].command, got[i].command) << i;
    }
    EXPECT_EQ(4u, run.recorder.recording().steps);

    // Down would be a real turn for a worm heading right, so an unchanged heading shows that the
    // tap was not noted.
    remove_key_taps();
    tap(KEY_DOWN);
    round_run_step(run);
    EXPECT_EQ(DIR_RIGHT, worm.get_heading()) << "taps are noted only while installed";
}

TEST_F(CommandTest, KeyTapsChainTheEarlierCallbackAndPutItBack)
{
    // Static, because a lambda converts to a plain function pointer only if it captures nothing.
    // It is set to 0 again below in case the test runs more than once in one process.
    static int seen = 0;
    seen = 0;
    void (*earlier)(int) = [](int) { ++seen; };
    keyboard_lowlevel_callback = earlier;
    install_key_taps();
    tap(KEY_A);
    // The press and the release each reach the earlier callback.
    EXPECT_EQ(2, seen);
    remove_key_taps();
    EXPECT_EQ(earlier, keyboard_lowlevel_callback);
    keyboard_lowlevel_callback = nullptr;
}

// Every command is made before any worm moves: the source of the second
// worm sees the first worm where the last step left it.
std::vector<int> seen_x;
class NoteFirstWorm : public CommandSource {
public:
    SteerCommand command(const Round &round, int worm, uint32_t) override
    {
        seen_x.push_back(round.worms[0].x);
        return worm == 1 ? STEER_DOWN : STEER_NONE;
    }
};
std::unique_ptr<CommandSource> choose_note_first_worm(const Player &, int, ComputerMinds &)
{
    return std::make_unique<NoteFirstWorm>();
}

TEST_F(CommandTest, EveryLivingWormIsAskedOnceBeforeAnyMoves)
{
    draw_arena(screen_picture(game_settings));
    PlayerList roster;
    fill_roster(roster, {make_player("A", red, 40, 60, DIR_RIGHT),
                         make_player("B", green, 80, 60, DIR_RIGHT),
                         make_player("C", green, 100, 60, DIR_RIGHT)});
    roster.at(2)->set_position(100, 60, DIR_RIGHT);
    // C stands at x 100 heading right, so its first move lands on this pixel.
    putpixel(screen, 101, 60, red); // C crashes in the first step
    choose_source = choose_note_first_worm;
    RoundRun run;
    take_roster_as_placed(run, roster, random_state, 0);
    seen_x.clear();
    EXPECT_EQ(1, round_run_step(run));
    // If worms moved as they were asked, the second and third entries would read 41.
    EXPECT_EQ((std::vector<int>{40, 40, 40}), seen_x);
    EXPECT_EQ(DIR_DOWN, roster.at(1)->get_heading());
    seen_x.clear();
    round_run_step(run);
    EXPECT_EQ((std::vector<int>{41, 41}), seen_x) << "the crashed worm is not asked";
}

// A source that steers at random from a generator of its own, one for all
// worms, so a round has many turns to record.
uint32_t script_state = 1;
// Keeps its own state instead of drawing from random_state. The playback does not run this source,
// so shared draws would make the two rounds end on different random states.
class RandomSteering : public CommandSource {
public:
    SteerCommand command(const Round &, int, uint32_t) override
    {
        // Unsigned arithmetic wraps at 32 bits. The low bits of such a generator repeat quickly,
        // so the pick comes from the upper half: state 1 becomes 1103527590, whose upper half is
        // 16838, giving pick 6.
        script_state = script_state * 1103515245u + 12345u;
        const uint32_t pick = (script_state >> 16) % 16;
        return pick < STEER_COMMAND_END ? static_cast<SteerCommand>(pick) : STEER_NONE;
    }
};
std::unique_ptr<CommandSource> choose_random_steering(const Player &, int, ComputerMinds &)
{
    return std::make_unique<RandomSteering>();
}

// Every worm steered by the recording being played back.
const RoundRecording *played_back = nullptr;
// Dereferences played_back, which must therefore be set before a round is started with this
// chooser.
std::unique_ptr<CommandSource> choose_played_back(const Player &, int, ComputerMinds &)
{
    return make_recorded_source(*played_back);
}

TEST_F(CommandTest, ARecordedRoundPlayedBackGivesTheSameRound)
{
    game_settings.mortar_fire = 1;
    game_settings.mortar_delay = 10;
    PlayerList roster;
    fill_roster(roster, {make_player("A", red, 0, 0, DIR_RIGHT),
                         make_player("B", green, 0, 0, DIR_RIGHT)});
    roster.at(1)->set_control(3);
    roster.at(1)->set_turn_sound(5);
    Session session(roster);
    session_begin(session, game_settings, play_options);
    // Differs from the delay of 10, so the checks below can tell the countdown from the setting.
    session.mortar_countdown = 4;
    const uint32_t start_state = random_state;
    choose_source = choose_random_steering;
    play_session_round(session);

    // A copy, since the second round records through the same session and its result is compared
    // with this one.
    const RoundRecording recording = session.run.recorder.recording();
    EXPECT_EQ(start_state, recording.random_state);
    EXPECT_EQ(4, recording.mortar_countdown);
    EXPECT_EQ(10, recording.settings.mortar_delay);
    EXPECT_EQ(160, recording.settings.width);
    ASSERT_EQ(2u, recording.players.size());
    EXPECT_EQ("A", recording.players[0].name);
    EXPECT_EQ(green, recording.players[1].colour);
    EXPECT_EQ(3, recording.players[1].control);
    EXPECT_EQ(5, recording.players[1].turn_sound);
    // An empty recording would make the comparison after playback prove nothing, so the test stops
    // here.
    ASSERT_GT(recording.steps, 0u);
    ASSERT_FALSE(recording.commands.empty());
    // Equal steps are allowed, as both worms may change command at the same step.
    for (size_t i = 1; i < recording.commands.size(); ++i)
        ASSERT_LE(recording.commands[i - 1].step, recording.commands[i].step);

    // Taken before the playback draws over the field.
    std::unique_ptr<BITMAP, void (*)(BITMAP *)> first(snapshot(field), destroy_bitmap);
    const uint32_t end_state = random_state;
    const int end_countdown = session.mortar_countdown;

    // The first round moved both values on. The playback has to start from the recorded ones, or
    // the same commands would meet different shells.
    random_state = recording.random_state;
    session.mortar_countdown = recording.mortar_countdown;
    played_back = &recording;
    choose_source = choose_played_back;
    play_session_round(session);
    session_end(session);
    EXPECT_EQ(recording.steps, session.run.recorder.recording().steps);
    EXPECT_EQ(recording.commands.size(), session.run.recorder.recording().commands.size());
    EXPECT_EQ(end_state, random_state);
    EXPECT_EQ(end_countdown, session.mortar_countdown);
    EXPECT_TRUE(same_pixels(first.get(), field)) << "the same trails, rings and result";
    // The recording is local to this test, so the pointer must not outlive it.
    played_back = nullptr;
}

} // namespace
