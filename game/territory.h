// Ground over the round's arena: which free cells each side reaches first,
// how much room a worm has, and whether two heads still share a region.
// A search walks the free cells outward from its sources in order of
// distance, one cell a step as the worms move; a cell reached by both sides
// at the same distance goes to the source first in roster order, which
// moves first in a step. It counts single cells up to a cell budget and
// then, where the arena has wholly free blocks (Arena::block_lit), goes on
// a block at a time up to a block budget, so that ground across the whole
// field is weighed at a bounded cost. Nothing here reads a global.
#pragma once
#include <cstdint>
#include <vector>

#include "game/arena.h"

// Where a search starts: a head (or the cell it moves to) at a distance,
// on our side or theirs, with its place in the roster.
struct TerritorySource {
    int32_t x;
    int32_t y;
    int32_t distance; // steps until the head stands there (0: it does)
    bool ours;
    int32_t place;
};

// A cell that a search treats as lit, beside the arena's own.
struct TerritoryWall {
    int32_t x;
    int32_t y;
};

struct TerritoryCount {
    long ours = 0;   // free cells reached first from our sources
    long theirs = 0; // the same from theirs
    // Our cells counted one by one, by checkerboard colour: even when x + y
    // is even.
    long ours_even = 0;
    long ours_odd = 0;
    bool contact = false;   // our ground and theirs meet somewhere
    bool exhausted = false; // every reachable cell was counted one by one
};

// The longest a path can be that starts next to a cell of one colour and
// so steps first onto the other: it alternates colours, so with first cells
// of the colour it steps onto first and second of the other it is at most
// 2 * second + 1 long when first > second, else 2 * first.
long path_bound(long first, long second);

class Territory {
public:
    // The distances a block walk keeps waiting at once span fewer than this.
    static constexpr uint32_t BUCKETS = 64;

    // Counts the ground of sources[0..count) in arena, the walls treated as
    // lit. Sources may be given in any order; each source cell counts for
    // nobody and is never taken over. Up to cell_budget cells are counted
    // one by one and then up to block_budget wholly free blocks beyond
    // them, each as its area of cells.
    TerritoryCount count(const Arena &arena, const TerritorySource *sources, int count,
                         const TerritoryWall *walls, int wall_count, int cell_budget,
                         int block_budget);

private:
    // A cell's (or a block's) search number and what the search left there:
    // distance, place, side and kind, packed so that a visit touches one
    // place.
    struct Mark {
        uint32_t search = 0;
        uint32_t info = 0;
    };
    void fit(const Arena &arena);
    void next_search();

    std::vector<TerritorySource> order_;
    std::vector<Mark> cells_;
    std::vector<Mark> blocks_;
    std::vector<Mark> walked_; // info: the block's cells counted one by one
    std::vector<uint32_t> queue_;
    std::vector<uint32_t> buckets_[BUCKETS];
    std::vector<const uint8_t *> rows_;
    int width_ = 0;
    int height_ = 0;
    uint32_t search_ = 0;
};
