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

// Marks over an arena's cells that searches of different kinds share: each
// holds the number of the search that made it and what that search left
// there, so that a new search needs no clearing, and every search takes a
// number of its own from the one counter, so that one kind never reads
// another's marks as its own. Shared so that the field's marks are held
// once (8 bytes a cell) however many kinds of search read it.
class SearchMarks {
public:
    struct Mark {
        uint32_t search = 0;
        uint32_t info = 0;
    };
    // Fits the marks to width x height cells; a change of size leaves every
    // mark stale and starts a new generation.
    void fit(int width, int height);
    // The number of a new search. When the numbers run out every mark is
    // cleared and a new generation starts.
    uint32_t next_search();
    // Changes whenever the marks were cleared, so that a reader keeping
    // marks of its own by the same numbers knows to clear them too.
    uint32_t generation() const { return generation_; }
    // The cells' marks, row by row (null before the first fit).
    Mark *data() { return marks_.empty() ? nullptr : marks_.data(); }

private:
    std::vector<Mark> marks_;
    int width_ = 0;
    int height_ = 0;
    uint32_t search_ = 0;
    uint32_t generation_ = 0;
};

// Where a search starts: a head (or the cell it moves to) at a distance,
// on our side or theirs, with its place in the roster.
struct TerritorySource {
    int32_t x;
    int32_t y;
    int32_t distance; // steps until the head stands there (0: it does)
    bool ours;
    int32_t place;
    // Of a count of moves (Territory::count_moves), for our sources: the
    // move of the head, 0 to TERRITORY_MOVES - 1, whose first cell this is.
    int32_t move = -1;
};

// The moves of one head that a count of moves weighs at once, and how far
// apart their first cells lie by way of the free cells round the head:
// joins[a][b] steps from move a's first cell to move b's, MOVE_APART when
// they do not join there.
constexpr int TERRITORY_MOVES = 3;
constexpr int MOVE_APART = 1 << 20;
using MoveJoins = int[TERRITORY_MOVES][TERRITORY_MOVES];

// A cell (or block) of ours where a rival's walk met ours: its index, the
// distance the rival reached it at and the rival's place.
struct TerritoryFront {
    uint32_t index;
    uint32_t rival;
    uint32_t place;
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

// Keeps rows holding the places of arena's rows, row(0) to row(height - 1),
// so that a reader can walk them without a call a cell. The places change
// only with the arena's memory, so the first and the last tell whether
// rows still fit; they are read again only then.
void fit_rows(const Arena &arena, std::vector<const uint8_t *> &rows);

class Territory {
public:
    // The distances a block walk keeps waiting at once span fewer than this.
    static constexpr uint32_t BUCKETS = 64;

    // Searches over marks of its own, or over shared marks that must
    // outlive it.
    Territory() : cells_(&own_cells_) {}
    explicit Territory(SearchMarks &shared) : cells_(&shared) {}
    Territory(const Territory &) = delete;
    Territory &operator=(const Territory &) = delete;

    // Counts the ground of sources[0..count) in arena, the walls treated as
    // lit. Sources may be given in any order; each source cell counts for
    // nobody and is never taken over. Up to cell_budget cells are counted
    // one by one and then up to block_budget wholly free blocks beyond
    // them, each as its area of cells.
    TerritoryCount count(const Arena &arena, const TerritorySource *sources, int count,
                         const TerritoryWall *walls, int wall_count, int cell_budget,
                         int block_budget);

    // One walk for the moves of one head at once, at the budgets of one
    // count: our sources are the moves' first cells, each with its move,
    // all at one distance, the rivals' as for count. Returns the ground of
    // all our sources together, and fills per_move with each move's own,
    // as a count from that move alone would find it, near enough: a cell
    // the walk gave to some of the moves is as much further from another
    // as joins says, and where a rival's walk met ours that other move
    // loses it when the rival is nearer. Only a move that joins none of
    // the others near the head counts just the cells it reached first;
    // counted apart from them, its ground would be exact.
    TerritoryCount count_moves(const Arena &arena, const TerritorySource *sources, int count,
                               const MoveJoins &joins, int cell_budget, int block_budget,
                               TerritoryCount *per_move);

    // Makes the marks for arena's size and the queue for searches (and
    // counts of moves) of up to sources sources and cell_budget cells, so
    // that a later count of them takes no memory from the system; an empty
    // arena changes nothing.
    void prepare(const Arena &arena, int sources, int cell_budget);

private:
    // A cell's (or a block's) search number and what the search left there:
    // distance, place, side and kind, packed so that a visit touches one
    // place.
    using Mark = SearchMarks::Mark;
    void fit(const Arena &arena);
    void fit_queue(int sources, int cell_budget);
    void next_search();
    // count and count_moves: per_move and joins null for a plain count.
    TerritoryCount walk(const Arena &arena, const TerritorySource *sources, int count,
                        const TerritoryWall *walls, int wall_count, int cell_budget,
                        int block_budget, const MoveJoins *joins, TerritoryCount *per_move);

    std::vector<TerritorySource> order_;
    std::vector<TerritoryFront> cell_fronts_;
    std::vector<TerritoryFront> block_fronts_;
    SearchMarks own_cells_;
    SearchMarks *cells_;
    uint32_t generation_ = 0; // the cells' generation the blocks' marks go with
    std::vector<Mark> blocks_;
    std::vector<Mark> walked_; // info: the block's cells counted one by one
    std::vector<uint32_t> queue_;
    std::vector<uint32_t> buckets_[BUCKETS];
    std::vector<const uint8_t *> rows_;
    int width_ = 0;
    int height_ = 0;
    uint32_t search_ = 0;
};

// Watches, step after step, whether a worm's region still holds another
// head: a flood from the worm's head over free cells that goes on where it
// left off at the next step, a bounded number of cells a step. Regions only
// shrink (a shell's ring closes round the ground it clears), so a cell the
// flood found free and reachable at some step is all a later region can
// hold; the flood is fed the worm's head at every step, so it follows the
// worm wherever it runs. Once it has run out, it looks at the cells next to
// every other head that are free now: none of them reached, and no other
// head can ever reach the worm's region. Keyed on the step: a step other
// than the one after the last starts it afresh (a new round, or steps it
// did not see).
class SeparationWatch {
public:
    // Goes on with the flood at step over arena, the worm's head at (x, y),
    // the other heads at heads[0..head_count), visiting at most budget
    // cells. True when it has run out and no other head is in the region:
    // from then on the worm is alone for the rest of the round. After a
    // flood that met another head it starts afresh at the next step.
    bool advance(const Arena &arena, uint32_t step, int x, int y, const TerritoryWall *heads,
                 int head_count, int budget);
    // Makes the watch's room for arena's size now, so that its first step
    // takes no memory from the system; the next advance starts afresh.
    void prepare(const Arena &arena);

private:
    void restart(const Arena &arena);
    bool seen(int x, int y) const
    {
        const size_t i =
            static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
        return (seen_[i >> 6] >> (i & 63)) & 1;
    }
    void visit(int x, int y);

    std::vector<uint64_t> seen_;
    std::vector<uint32_t> touched_; // the words of seen_ set since the last start
    std::vector<const uint8_t *> rows_;
    std::vector<uint32_t> stack_;
    int width_ = 0;
    int height_ = 0;
    uint32_t last_step_ = 0;
    bool running_ = false;
};
