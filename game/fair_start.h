// Where the worms start: the random placement of a round, and fair starts,
// which draw it again from the same random source until every head has
// room to react and no two heads start close together. Pure over the
// random source and the play size: it reads no screen and no setting.
#pragma once
#include <cstdint>
#include <vector>

struct StartPlace {
    int32_t x;
    int32_t y;
    int32_t heading; // a Direction
};

// The step of one pixel in each Direction (left, up, right, down), as a
// worm moves.
constexpr int HEADING_STEP_X[4] = {-1, 0, 1, 0};
constexpr int HEADING_STEP_Y[4] = {0, -1, 0, 1};

// A fair start's conditions, and how often it draws before it takes the
// last draw as it is (a field too small or too full for them).
constexpr int FAIR_RUN_AHEAD = 100; // free pixels ahead of every head, at least
constexpr int FAIR_HEAD_GAP = 60;   // distance between any two heads, at least
constexpr int FAIR_START_TRIES = 100;

// One placement of worms worms on a width x height field, drawn exactly as
// the round always has: for each worm in roster order heading =
// random_between(0, 3), then y = random_between(50, height - 50), then x =
// random_between(100, width - 50), from random (a round's own source).
std::vector<StartPlace> draw_places(uint32_t &random, int worms, int width, int height);

// For each worm, the steps it runs before it would crash when every worm
// goes straight from its place, moving in roster order one pixel a step as
// the round moves them: onto the arena's border (columns 0 and width - 1,
// rows 0 and height - 1), off the field, or onto a pixel that a worm has
// lit (a start pixel is lit only once its worm has left it). A worm that
// crashes stops and its trail stays. Counted up to limit steps.
std::vector<int> straight_runs(const std::vector<StartPlace> &places, int width, int height,
                               int limit);

// True when every head has FAIR_RUN_AHEAD free pixels ahead and every two
// heads are FAIR_HEAD_GAP or more apart (straight-line distance).
bool places_are_fair(const std::vector<StartPlace> &places, int width, int height);

// The placement of a round. fair false: draw_places once, the round's draws
// exactly. fair true: draw_places up to FAIR_START_TRIES times and the
// first fair placement, else the last one drawn; a first draw that is fair
// draws nothing more, so the draws are then the same as without fair
// starts. tries (when given) gets the number of placements drawn. Draws
// from random.
std::vector<StartPlace> draw_start_places(uint32_t &random, int worms, int width, int height,
                                          bool fair, int *tries = nullptr);
