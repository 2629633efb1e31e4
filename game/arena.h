// The round's own map of what is lit: one byte a play pixel, kept apart from
// the screen, so that the rules and the computer players read the same arena
// whatever the display's colour depth and whatever colour a worm draws in
// (a worm of colour 0 marks nothing, game/round.h).
// The map is an 8-bit memory bitmap, so Allegro's own primitives (the
// border's lines, a shell's filled discs) mark exactly the pixels they draw
// on the screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

struct BITMAP;

// What a cell holds. Every value but ARENA_FREE is lit: an obstacle.
enum ArenaCell : uint8_t {
    ARENA_FREE = 0,
    ARENA_BORDER = 1, // the grey border
    ARENA_RING = 2,   // a shell's ring
    ARENA_TRAIL = 3   // a worm's trail
};

// One cell written while the arena keeps its journal: where (y * width + x)
// and what it held before.
struct ArenaWrite {
    uint32_t at;
    uint8_t was;
};

// The side of a block: the arena is also summed up in square blocks of
// ARENA_BLOCK x ARENA_BLOCK cells, each with its count of lit cells, so that
// a reader can tell a wholly free block at one read.
constexpr int ARENA_BLOCK = 8;
constexpr int ARENA_BLOCK_SHIFT = 3;

class Arena {
public:
    Arena() = default;
    ~Arena();
    // A full copy: the round is a value, and a copy plays on by itself.
    Arena(const Arena &other);
    Arena &operator=(const Arena &other);
    Arena(Arena &&other) noexcept;
    Arena &operator=(Arena &&other) noexcept;

    // Makes the arena width x height with every cell free. Returns false,
    // leaving it empty (0 x 0, every place lit), when the size is not
    // positive or its memory cannot be had.
    bool reset(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // True when (x, y) is lit; every place outside the arena is.
    bool lit(int x, int y) const { return cell(x, y) != ARENA_FREE; }
    // The cell at (x, y); ARENA_BORDER outside the arena.
    ArenaCell cell(int x, int y) const;
    // Sets the cell at (x, y); places outside are left alone.
    void mark(int x, int y, ArenaCell value);
    // Marks the one-pixel frame along the four edges as ARENA_BORDER.
    void mark_border();
    // Sets every cell of the filled disc Allegro's circlefill draws at
    // (cx, cy) with radius r, clipped to the arena.
    void mark_disc(int cx, int cy, int r, ArenaCell value);
    // The cells of row y (width() of them), for readers that walk a row;
    // null outside the arena.
    const uint8_t *row(int y) const;
    // The number of lit cells.
    size_t lit_count() const;
    // The blocks across and down: the width and height divided by
    // ARENA_BLOCK, rounded up (0 for an empty arena).
    int blocks_across() const { return blocks_across_; }
    int blocks_down() const { return blocks_down_; }
    // The lit cells of block (bx, by), which covers the cells from
    // (bx, by) * ARENA_BLOCK on; the cells of a block at the right or bottom
    // edge that lie outside the arena count as lit. ARENA_BLOCK squared for a
    // block outside.
    int block_lit(int bx, int by) const
    {
        if (bx < 0 || by < 0 || bx >= blocks_across_ || by >= blocks_down_)
            return ARENA_BLOCK * ARENA_BLOCK;
        return blocks_[static_cast<size_t>(by) * blocks_across_ + bx];
    }
    // A 64-bit FNV-1a hash of the size and every cell, row by row: two
    // arenas with the same hash hold the same map (to a 2^-64 chance).
    uint64_t hash() const;

    // The journal: while kept, every cell that mark and mark_disc change is
    // noted with what it held, so that going back undoes only the cells
    // written since a mark, newest first. Marks count every write the
    // journal ever held, so a mark stays good when older writes are
    // forgotten. A copy of the arena keeps no journal; reset ends it.
    void keep_journal(bool on);
    bool keeps_journal() const { return journaling_; }
    // Where the journal stands now: a mark to go back to.
    uint64_t journal_mark() const { return journal_base_ + journal_.size(); }
    // Writes every cell noted since mark back as it was, newest first, and
    // drops those notes. A mark before the oldest note kept goes back as far
    // as the notes go.
    void undo_to(uint64_t mark);
    // Drops the notes older than mark: they can no longer be gone back over.
    void forget_before(uint64_t mark);
    // The notes held, oldest first (for readers that mend a picture).
    const std::deque<ArenaWrite> &journal() const { return journal_; }
    uint64_t journal_base() const { return journal_base_; }

private:
    // Sets one cell and its block's count, without a note.
    void put(int x, int y, uint8_t value);
    // Sets every block's count for an arena with every cell free.
    void clear_blocks();
    // Counts the lit cells of every block that holds a cell of the
    // rectangle from (x0, y0) to (x1, y1) afresh.
    void recount_blocks(int x0, int y0, int x1, int y1);

    BITMAP *bitmap_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int blocks_across_ = 0;
    int blocks_down_ = 0;
    std::vector<uint16_t> blocks_;
    bool journaling_ = false;
    uint64_t journal_base_ = 0; // the writes forgotten before journal_'s first
    std::deque<ArenaWrite> journal_;
    std::vector<uint8_t> disc_before_; // a disc's box as it was, while noted
};
