// The options of play that come beside the game's five settings: a match to
// a target, the standings between rounds, and fair starts. Every option off
// plays exactly as without them. One instance holds them for the program;
// persist/options.h reads and writes them, the Options dialog edits them,
// the session reads them.
#pragma once
#include <cstdint>

// How a match is counted.
enum MatchKind {
    MATCH_POINTS = 0, // survival points: alive when another crashes, one point
    MATCH_WINS = 1    // round wins: the sole survivor of a round, one win
};

struct PlayOptions {
    int32_t match_to;     // the target of a match; 0 plays no match
    MatchKind match_kind; // what the target counts
    bool standings;       // standings after every round, also without a match
    bool fair_starts;     // placement drawn again until fair, and a get-ready
    // Across machines: each screen shows its own worms at once and guesses
    // the others' (session/shown_round.h); the round played is the same.
    bool prediction = false;
};

// The largest target the file and the dialog take.
constexpr int32_t MATCH_TO_MAX = 999;

constexpr PlayOptions DEFAULT_PLAY_OPTIONS = {0, MATCH_POINTS, false, false, false};

// The one instance; starts as DEFAULT_PLAY_OPTIONS.
extern PlayOptions play_options;

// Puts DEFAULT_PLAY_OPTIONS back into play_options.
void reset_play_options();

// True when a match is played (a target above 0).
inline bool match_on(const PlayOptions &options)
{
    return options.match_to > 0;
}

// True when the standings are shown after a round: in a match, or when the
// option asks for them.
inline bool standings_shown(const PlayOptions &options)
{
    return match_on(options) || options.standings;
}

// True when every option of a equals b's.
inline bool same_play_options(const PlayOptions &a, const PlayOptions &b)
{
    return a.match_to == b.match_to && a.match_kind == b.match_kind && a.standings == b.standings &&
           a.fair_starts == b.fair_starts && a.prediction == b.prediction;
}
