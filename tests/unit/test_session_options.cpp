// The options of play inside the session: a match counted from the rounds'
// events and ended with its winner, the standings below the result, fair
// starts with their get-ready moment and in the recording, and a session
// with every option off that is the session as ever.
#include <gtest/gtest.h>

#include "game/play_options.h"
#include "persist/replay_file.h"
#include "session/replay.h"
#include "session/session.h"
#include "tests/support/session_round.h"
#include "tests/unit/test_round_support.h"

namespace {

class SessionOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        set_play_field(320, 240);
        reset_inputs();
        random_seed(4242);
        round_clock = RoundClock{[](int) {}, [] {}, [] {}};
        fill_roster(roster, {make_player("Ann", makecol(255, 60, 60), 5, 5, DIR_RIGHT),
                             make_player("Bob", makecol(60, 255, 60), 5, 5, DIR_RIGHT)});
    }
    void TearDown() override
    {
        reset_play_options();
        reset_round_state();
    }
    // Plays round after round until the session's match is won, at most
    // rounds of them; returns the rounds played.
    int play_until_match_won(Session &session, int rounds)
    {
        int played = 0;
        while (played < rounds && !session.match_over && session.state != SESSION_OVER) {
            play_session_round(session);
            ++played;
        }
        return played;
    }
    PlayerList roster;
};

// The players' text rows of the standings drawn at a result: the pixels of
// each player's colour below the result's rows.
int standings_pixels(const Player *player)
{
    return count_colour(screen, 0, 240 / 2 + 3 * 8, 319, 238, player->get_colour());
}

TEST_F(SessionOptions, MatchOfRoundWinsEndsWithItsWinnerAndStartsAgain)
{
    play_options.match_to = 2;
    play_options.match_kind = MATCH_WINS;
    Session session(roster);
    session_begin(session, game_settings, play_options);
    const int played = play_until_match_won(session, 40);
    ASSERT_TRUE(session.match_over) << "no match won in " << played << " rounds";
    const int winner = match_winner(session.match);
    ASSERT_GE(winner, 0);
    EXPECT_EQ(2, session.match.scores[winner].match_wins);
    // The roster's own wins count every round as ever.
    EXPECT_EQ(roster.at(0)->get_wins(), session.match.scores[0].session_wins);
    EXPECT_EQ(roster.at(1)->get_wins(), session.match.scores[1].session_wins);
    EXPECT_EQ(SESSION_RESULT, session.state);
    EXPECT_GT(standings_pixels(roster.at(0)), 0) << "Ann's standings row";
    EXPECT_GT(standings_pixels(roster.at(1)), 0) << "Bob's standings row";
    // ENTER plays on: a new match, the session's wins kept.
    const int32_t session_wins = session.match.scores[winner].session_wins;
    play_session_round(session);
    EXPECT_FALSE(session.match_over && session.match.scores[winner].match_wins == 3);
    EXPECT_GE(session.match.scores[winner].session_wins, session_wins);
    EXPECT_LE(session.match.scores[0].match_wins + session.match.scores[1].match_wins, 1);
    key[KEY_ESC] = 1;
    while (session_advance(session)) {
    }
    session_end(session);
}

TEST_F(SessionOptions, SurvivalPointsFollowTheCrashes)
{
    play_options.match_to = 50;
    Session session(roster);
    session_begin(session, game_settings, play_options);
    play_session_round(session);
    ASSERT_EQ(SESSION_RESULT, session.state);
    const int winner = round_winner(session.run.round);
    const int points = session.match.scores[0].points + session.match.scores[1].points;
    if (winner >= 0) {
        EXPECT_EQ(1, session.match.scores[winner].points) << "alive when the other crashed";
        EXPECT_EQ(1, points);
    } else {
        EXPECT_EQ(0, points) << "crashed together: nobody scores";
    }
    key[KEY_ESC] = 1;
    while (session_advance(session)) {
    }
    session_end(session);
}

// With every option off nothing of the options shows: the result prompt's
// screen holds no standings.
TEST_F(SessionOptions, OptionsOffDrawNoStandings)
{
    Session session(roster);
    session_begin(session, game_settings, play_options);
    play_session_round(session);
    ASSERT_EQ(SESSION_RESULT, session.state);
    EXPECT_EQ(0, count_colour(screen, 1, 240 / 2 + 3 * 8, 318, 238, makecol(255, 255, 255)))
        << "white text below the result's rows";
    EXPECT_FALSE(session.run.recorder.recording().fair_starts);
    EXPECT_EQ(1u, replay_version_for(session.run.recorder.recording()));
    key[KEY_ESC] = 1;
    while (session_advance(session)) {
    }
    session_end(session);
}

TEST_F(SessionOptions, FairStartsShowTheWormsFirstAndReplayTheSame)
{
    play_options.fair_starts = true;
    Session session(roster);
    session_begin(session, game_settings, play_options);
    key[KEY_ENTER] = 1;
    session_advance(session);
    ASSERT_EQ(SESSION_GET_READY, session.state);
    EXPECT_GT(count_pixels(screen, roster.at(0)->get_colour()), 10) << "Ann's arrow and name";
    // The picture's end an hour away: only ENTER can end it now, however
    // long the passes take (each looks at the keys again within
    // WAIT_INPUT_POLL_MS, no thread ringing input here).
    session.ready_until_ms += 3600 * 1000;
    session_advance(session);
    EXPECT_EQ(SESSION_GET_READY, session.state) << "the ENTER held from the prompt skips nothing";
    key[KEY_ENTER] = 0;
    session_advance(session);
    EXPECT_EQ(SESSION_GET_READY, session.state) << "nothing but ENTER or the time ends it";
    key[KEY_ENTER] = 1;
    session_advance(session);
    key[KEY_ENTER] = 0;
    ASSERT_EQ(SESSION_PLAYING, session.state) << "ENTER ends the picture before its time";
    EXPECT_EQ(0, count_pixels(screen, roster.at(0)->get_colour())) << "the arrows are gone";
    while (session.state == SESSION_PLAYING)
        session_advance(session);
    ASSERT_TRUE(session.run.recorder.recording().fair_starts);
    EXPECT_EQ(2u, replay_version_for(session.run.recorder.recording()));
    // Through the file and back, the round plays again the same.
    RoundRecording read;
    std::string reason;
    const std::vector<unsigned char> bytes = encode_replay(session.run.recorder.recording());
    ASSERT_TRUE(decode_replay(bytes.data(), bytes.size(), read, reason)) << reason;
    EXPECT_TRUE(read.fair_starts);
    const uint64_t played = round_hash(session.run.round);
    ReplayRun replay;
    ASSERT_TRUE(replay_begin(replay, roster, read));
    while (replay_pass(replay)) {
    }
    EXPECT_EQ(REPLAY_PLAYED_OUT, replay.end);
    EXPECT_EQ(played, round_hash(replay.run.round));
    key[KEY_ESC] = 1;
    while (session_advance(session)) {
    }
    session_end(session);
}

TEST(ReplayOptions, UnknownOptionBitsAreDamage)
{
    RoundRecording recording;
    recording.settings = DEFAULT_SETTINGS;
    recording.random_state = 7;
    recording.mortar_countdown = 3;
    recording.players = {{"A", 1, 0, 0}, {"B", 2, 0, 0}};
    recording.steps = 1;
    recording.fair_starts = true;
    std::vector<unsigned char> bytes = encode_replay(recording);
    RoundRecording read;
    std::string reason;
    ASSERT_TRUE(decode_replay(bytes.data(), bytes.size(), read, reason)) << reason;
    EXPECT_TRUE(read.fair_starts);
    EXPECT_FALSE(read.across_machines);
    bytes[44] |= 4;
    EXPECT_FALSE(decode_replay(bytes.data(), bytes.size(), read, reason));
    EXPECT_EQ("damaged: an option this program does not know", reason);
    recording.fair_starts = false;
    bytes = encode_replay(recording);
    EXPECT_EQ(1u, bytes[4]) << "a round without the option is a file of version 1";
    ASSERT_TRUE(decode_replay(bytes.data(), bytes.size(), read, reason)) << reason;
    EXPECT_FALSE(read.fair_starts);
    // A round across machines says so in the options word, alone or with
    // fair starts.
    for (bool fair : {false, true}) {
        recording.fair_starts = fair;
        recording.across_machines = true;
        bytes = encode_replay(recording);
        EXPECT_EQ(2u, bytes[4]);
        EXPECT_EQ(fair ? 3u : 2u, bytes[44]);
        ASSERT_TRUE(decode_replay(bytes.data(), bytes.size(), read, reason)) << reason;
        EXPECT_TRUE(read.across_machines);
        EXPECT_EQ(fair, read.fair_starts);
    }
}

} // namespace
