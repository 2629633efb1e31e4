// A match over the rounds of a session: each player's round wins and
// survival points, and whether a player has won the match. Pure rules: no
// drawing, no input, no random draws. Players are numbered by their place
// in the session's roster (0 first), the order the round's events use.
//
// Survival points: each time worms crash, every worm still alive after that
// step scores one point for each worm that crashed in it. Worms that crash
// in the same step score equally: none of them scores for the others, so a
// tie of the last worms gives neither a point. The sole survivor of a round
// of n worms thus ends it with n - 1 points more than the first to crash.
//
// Round wins: the sole survivor of a round scores one; a round in which the
// last worms crash together is won by nobody.
//
// A match is won at a round's end, by the one player whose count (points or
// round wins, as the match counts) has reached the target and is above
// every other player's. Players level at the top go on to another round.
#pragma once
#include <cstdint>
#include <vector>

#include "game/play_options.h"

struct MatchScore {
    int32_t session_wins; // rounds won in the session, over every match
    int32_t match_wins;   // rounds won in this match
    int32_t points;       // survival points in this match
};

struct Match {
    int32_t target = 0;             // 0: no match is played (counts go on)
    MatchKind kind = MATCH_POINTS;  // what the target counts
    std::vector<MatchScore> scores; // one per player, in roster order
};

// A match for players players (none for a negative count), nothing scored,
// with the target and kind of options.
void begin_match(Match &match, int players, const PlayOptions &options);

// A new match of the same players, target and kind: the match's wins and
// points back to 0, the session's wins kept.
void restart_match(Match &match);

// One step's crashes: crashed holds the players whose worm crashed in that
// step, alive the players whose worm still lives after it. Every living
// player scores crashed.size() points. Numbers outside the players are
// skipped.
void score_crashes(Match &match, const std::vector<int> &crashed, const std::vector<int> &alive);

// A round's end: winner (the sole survivor) scores a round win in the match
// and in the session; -1 (a tie, or a round left before its end) scores
// nothing.
void score_round_end(Match &match, int winner);

// The count that the match's target is reached on: points or match wins.
int32_t match_count(const Match &match, int player);

// The player who has won the match, or -1: no match played (target 0), or
// nobody has reached the target alone at the top. Ask it at a round's end.
int match_winner(const Match &match);

// The players in the order the standings show them: by the match's count,
// then by the other count of the match, then by session wins, all highest
// first; players level on all three keep their roster order.
std::vector<int> standings_order(const Match &match);
