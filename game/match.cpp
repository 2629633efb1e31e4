/*
 * Keeps the scores of a match, indexed by player number. begin_match sizes the table and must run
 * first; score_crashes and score_round_end then add to it, and match_winner and standings_order
 * read it through match_count, which picks the count that the match kind decides on. Player
 * numbers outside the table score nothing and count as 0.
 */
#include "game/match.h"

#include <algorithm>

namespace {

bool is_player(const Match &match, int player)
{
    return player >= 0 && static_cast<size_t>(player) < match.scores.size();
}

// The count a match is not won on: the other of points and match wins.
int32_t other_count(const Match &match, int player)
{
    const MatchScore &s = match.scores[player];
    return match.kind == MATCH_WINS ? s.points : s.match_wins;
}

} // namespace

void begin_match(Match &match, int players, const PlayOptions &options)
{
    // A target of 0 means the match has no end: match_winner then returns -1 whatever the scores.
    match.target = options.match_to > 0 ? options.match_to : 0;
    match.kind = options.match_kind == MATCH_WINS ? MATCH_WINS : MATCH_POINTS;
    match.scores.assign(players > 0 ? players : 0, MatchScore{0, 0, 0});
}

// Keeps the players, target, kind and session_wins, which begin_match would reset.
void restart_match(Match &match)
{
    for (MatchScore &s : match.scores) {
        s.match_wins = 0;
        s.points = 0;
    }
}

void score_crashes(Match &match, const std::vector<int> &crashed, const std::vector<int> &alive)
{
    // Every listed survivor gains the full number of crashes: two crashed and three alive gives
    // each of the three 2 points.
    const int32_t gained = static_cast<int32_t>(crashed.size());
    for (int player : alive) {
        if (is_player(match, player))
            match.scores[player].points += gained;
    }
}

void score_round_end(Match &match, int winner)
{
    if (!is_player(match, winner))
        return;
    ++match.scores[winner].match_wins;
    ++match.scores[winner].session_wins;
}

int32_t match_count(const Match &match, int player)
{
    if (!is_player(match, player))
        return 0;
    const MatchScore &s = match.scores[player];
    return match.kind == MATCH_WINS ? s.match_wins : s.points;
}

int match_winner(const Match &match)
{
    if (match.target <= 0)
        return -1;
    int best = -1;
    // True while the best count is shared. Counts 5, 5, 7 set it, then the 7 clears it; 7, 5, 7
    // leave it set, so nobody wins yet even with a target of 5.
    bool level = false;
    for (int i = 0, n = static_cast<int>(match.scores.size()); i < n; ++i) {
        if (best < 0 || match_count(match, i) > match_count(match, best)) {
            best = i;
            level = false;
        } else if (match_count(match, i) == match_count(match, best)) {
            level = true;
        }
    }
    if (best < 0 || level || match_count(match, best) < match.target)
        return -1;
    return best;
}

std::vector<int> standings_order(const Match &match)
{
    std::vector<int> order(match.scores.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    // Being stable, the sort leaves players equal in all three counts in player order.
    std::stable_sort(order.begin(), order.end(), [&match](int a, int b) {
        if (match_count(match, a) != match_count(match, b))
            return match_count(match, a) > match_count(match, b);
        if (other_count(match, a) != other_count(match, b))
            return other_count(match, a) > other_count(match, b);
        return match.scores[a].session_wins > match.scores[b].session_wins;
    });
    return order;
}
