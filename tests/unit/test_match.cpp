// The match rules: the points each order of crashes gives (ties in a step
// included), the round wins, when a match is won and when it goes on, and
// the order of the standings.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/match.h"

namespace {

// Each inner list holds the players who crash in the same step, so {{0, 1}, {2}} is 0 and 1
// together, then 2. An empty inner list is a step without a crash.
typedef std::vector<std::vector<int>> CrashOrder; // who crashes, step by step

// Plays one round of the match's players: each step's crashes are scored
// with those still alive after it; the sole survivor (if any) wins, a round
// that ends with two or more alive (left with ESC) is won by nobody.
// Returns the winner or -1.
int play_round(Match &match, const CrashOrder &steps)
{
    // Players are known by their index in match.scores, so begin_match has to size the scores
    // before a round is played.
    std::vector<int> alive(match.scores.size());
    for (size_t i = 0; i < alive.size(); ++i)
        alive[i] = static_cast<int>(i);
    for (const std::vector<int> &crashed : steps) {
        // Everybody who crashes in this step is taken out before the step is scored, so players
        // who crash together earn nothing from one another.
        for (int player : crashed)
            alive.erase(std::remove(alive.begin(), alive.end(), player), alive.end());
        score_crashes(match, crashed, alive);
    }
    // When the last players crash together the list is empty, which gives -1 just as several
    // survivors do.
    const int winner = alive.size() == 1 ? alive[0] : -1;
    score_round_end(match, winner);
    return winner;
}

std::vector<int32_t> points_of(const Match &match)
{
    std::vector<int32_t> points;
    for (const MatchScore &s : match.scores)
        points.push_back(s.points);
    return points;
}

const PlayOptions POINTS_TO_5 = {5, MATCH_POINTS, false, false};
const PlayOptions WINS_TO_2 = {2, MATCH_WINS, false, false};

TEST(MatchPoints, EachCrashOrderGivesItsPoints)
{
    // A crash is worth one point to each player still alive after its step. In the pairs case 2
    // and 3 get 2 from the first pair, 4 and 5 get 4, 6 gets 6, and 7 gets one more when 6
    // crashes. That 7 is past the target of 5: points are not capped there.
    const struct {
        const char *what;
        int players;
        CrashOrder steps;
        std::vector<int32_t> points;
        int winner;
    } cases[] = {
        {"one at a time", 4, {{0}, {1}, {2}}, {0, 1, 2, 3}, 3},
        {"two players", 2, {{1}}, {1, 0}, 0},
        {"roster order does not matter", 3, {{2}, {0}}, {1, 2, 0}, 1},
        {"two first together", 4, {{0, 1}, {2}}, {0, 0, 2, 3}, 3},
        {"the last three together", 4, {{0}, {1, 2, 3}}, {0, 1, 1, 1}, -1},
        {"the last two together", 3, {{2}, {0, 1}}, {1, 1, 0}, -1},
        {"everyone at once", 4, {{0, 1, 2, 3}}, {0, 0, 0, 0}, -1},
        {"steps without a crash", 3, {{}, {1}, {}, {}, {0}}, {1, 0, 2}, 2},
        {"left after one crash", 4, {{0}}, {0, 1, 1, 1}, -1},
        {"eight worms, pairs", 8, {{0, 1}, {2, 3}, {4, 5}, {6}},
         {0, 0, 2, 2, 4, 4, 6, 7}, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Match match;
        begin_match(match, c.players, POINTS_TO_5);
        EXPECT_EQ(play_round(match, c.steps), c.winner);
        EXPECT_EQ(points_of(match), c.points);
        // The match is new for each case, so after one round the match's wins and the session's
        // wins must agree.
        for (int i = 0; i < c.players; ++i) {
            EXPECT_EQ(match.scores[i].match_wins, i == c.winner ? 1 : 0);
            EXPECT_EQ(match.scores[i].session_wins, i == c.winner ? 1 : 0);
        }
    }
}

TEST(MatchPoints, PlayersOutsideTheMatchAreSkipped)
{
    Match match;
    begin_match(match, 2, POINTS_TO_5);
    // The crash of 5 still earns player 0 a point, though 5 is not in this match of two; among the
    // survivors -1, 2 and 7 are passed over.
    score_crashes(match, {5}, {0, -1, 2, 7});
    score_round_end(match, 9);
    score_round_end(match, -1);
    EXPECT_EQ(points_of(match), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(match.scores[0].match_wins + match.scores[1].match_wins, 0);
    EXPECT_EQ(match_count(match, 4), 0);
}

TEST(MatchEnd, PointsReachTheTargetAloneAtTheTop)
{
    Match match;
    begin_match(match, 3, POINTS_TO_5);
    play_round(match, {{0}, {1}}); // 0 1 2
    EXPECT_EQ(match_winner(match), -1);
    play_round(match, {{2}, {1}}); // 1 2 4
    EXPECT_EQ(match_winner(match), -1) << "below the target";
    play_round(match, {{2}, {0, 1}}); // 2 3 4
    EXPECT_EQ(match_winner(match), -1);
    // Player 1 comes in with 3 points and gains one from each crash, so it reaches 5 with nobody
    // level.
    play_round(match, {{0}, {2}}); // 2 5 4
    EXPECT_EQ(match_winner(match), 1);
}

// Survival points with three worms: a sole survivor scores two points a
// round, so a match to 3 can end after two rounds by the rule, with the
// same winner twice or with a win and a second place.
TEST(MatchEnd, ThreeWormsReachThreePointsInTwoRounds)
{
    Match match;
    begin_match(match, 3, {3, MATCH_POINTS, false, false});
    play_round(match, {{0}, {1}}); // 0 1 2
    EXPECT_EQ(match_winner(match), -1);
    play_round(match, {{0}, {1}}); // 0 2 4
    EXPECT_EQ(points_of(match), (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(match_winner(match), 2);

    begin_match(match, 3, {3, MATCH_POINTS, false, false});
    play_round(match, {{0}, {1}}); // 0 1 2
    play_round(match, {{0}, {2}}); // 0 3 3: level at the top
    EXPECT_EQ(match_winner(match), -1);
    play_round(match, {{1}, {0}}); // 1 3 5
    EXPECT_EQ(match_winner(match), 2);
}

TEST(MatchEnd, LevelAtTheTopPlaysAnotherRound)
{
    Match match;
    begin_match(match, 2, {1, MATCH_POINTS, false, false});
    play_round(match, {{0, 1}});
    EXPECT_EQ(match_winner(match), -1) << "nobody scored";
    play_round(match, {{1}}); // 1 0
    EXPECT_EQ(match_winner(match), 0);

    begin_match(match, 3, {2, MATCH_POINTS, false, false});
    play_round(match, {{0}, {1, 2}}); // 0 1 1
    play_round(match, {{0}, {1, 2}}); // 0 2 2: both at the target, level
    EXPECT_EQ(match_winner(match), -1);
    // Player 1 outlives 2 and gains two points to its one, which breaks the tie at the top.
    play_round(match, {{0}, {2}}); // 0 4 3
    EXPECT_EQ(match_winner(match), 1);
}

TEST(MatchEnd, FirstToNRoundWins)
{
    Match match;
    begin_match(match, 3, WINS_TO_2);
    play_round(match, {{0}, {1}}); // 2 wins
    play_round(match, {{0}, {1, 2}}); // a tie: nobody
    EXPECT_EQ(match_winner(match), -1);
    play_round(match, {{2}, {0}}); // 1 wins
    EXPECT_EQ(match_winner(match), -1);
    play_round(match, {{2}, {1}}); // 0 wins
    EXPECT_EQ(match_winner(match), -1) << "one win each";
    play_round(match, {{0}, {2}}); // 1 wins its second
    EXPECT_EQ(match_winner(match), 1);
    // The five rounds add 0 1 2, 0 1 1, 1 2 0, 2 1 0 and 0 2 1; the tied round gives points but no
    // win.
    EXPECT_EQ(points_of(match), (std::vector<int32_t>{3, 7, 4})) << "points are counted too";
}

TEST(MatchEnd, NoMatchIsNeverWonAndANewMatchKeepsTheSessionsWins)
{
    Match match;
    // The default target is 0, which means no match: wins are still counted, but no number of them
    // ends it.
    begin_match(match, 2, DEFAULT_PLAY_OPTIONS);
    for (int round = 0; round < 20; ++round)
        play_round(match, {{1}});
    EXPECT_EQ(match_winner(match), -1);
    EXPECT_EQ(match.scores[0].session_wins, 20);

    begin_match(match, 2, WINS_TO_2);
    play_round(match, {{1}});
    play_round(match, {{1}});
    ASSERT_EQ(match_winner(match), 0);
    restart_match(match);
    EXPECT_EQ(match_winner(match), -1);
    EXPECT_EQ(match.scores[0].match_wins, 0);
    EXPECT_EQ(match.scores[0].points, 0);
    // This is 2 and not 22 because begin_match cleared the 20 earlier wins, while restart_match
    // clears the match's own counts and keeps the session's wins, the target and the kind.
    EXPECT_EQ(match.scores[0].session_wins, 2);
    EXPECT_EQ(match.target, 2);
    EXPECT_EQ(match.kind, MATCH_WINS);
}

TEST(Standings, OrderedByTheMatchsCountThenTheOtherThenRosterOrder)
{
    Match match;
    begin_match(match, 4, POINTS_TO_5);
    // Each row reads session wins, match wins, points. Player 2 leads with 7 points; the rest have
    // 3, so the match win puts 1 next, and 0 and 3 stay in roster order.
    match.scores = {{0, 0, 3}, {5, 1, 3}, {1, 2, 7}, {0, 0, 3}};
    EXPECT_EQ(standings_order(match), (std::vector<int>{2, 1, 0, 3}));

    match.kind = MATCH_WINS;
    EXPECT_EQ(standings_order(match), (std::vector<int>{2, 1, 0, 3}));
    match.scores = {{0, 1, 0}, {0, 1, 4}, {3, 0, 9}, {2, 0, 9}};
    EXPECT_EQ(standings_order(match), (std::vector<int>{1, 0, 2, 3}));
    // With wins and points all level, the session's wins decide, and 1 and 2, equal there too,
    // keep roster order.
    match.scores = {{1, 0, 0}, {4, 0, 0}, {4, 0, 0}};
    EXPECT_EQ(standings_order(match), (std::vector<int>{1, 2, 0}));
}

} // namespace
