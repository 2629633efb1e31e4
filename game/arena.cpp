/*
 * Keeps a byte map of cells in an Allegro memory bitmap together with lit counts for 8 x 8 blocks
 * and an optional journal of overwritten values. Single writes go through put, which adjusts one
 * block's count by the difference; the border and discs are drawn by Allegro straight into the
 * bitmap, so the blocks they touch are recounted afterwards. reset sets up the bitmap, size and
 * counts together and ends the journal, whose notes hold places that make sense only at the
 * current width. Undoing replays the journal from its newest end through put.
 */
#include "game/arena.h"

#include <allegro.h>

#include <algorithm>
#include <utility>

Arena::~Arena()
{
    if (bitmap_)
        destroy_bitmap(bitmap_);
}

// The members' defaults make this an empty arena first, so the assignment has a valid state to
// reset.
Arena::Arena(const Arena &other)
{
    *this = other;
}

Arena &Arena::operator=(const Arena &other)
{
    // Without this check, reset would clear the very cells that blit is about to read.
    if (this == &other)
        return *this;
    // On failure reset has already left this arena empty, so the copy is then 0 x 0 rather than
    // partial.
    if (!reset(other.width_, other.height_))
        return *this;
    blit(other.bitmap_, bitmap_, 0, 0, 0, 0, width_, height_);
    // blit bypasses put, so the counts have to be brought over separately.
    blocks_ = other.blocks_;
    // A copy plays on by itself: what the other went through is its own.
    keep_journal(false);
    return *this;
}

Arena::Arena(Arena &&other) noexcept
{
    *this = std::move(other);
}

// Swaps instead of freeing: other takes over the old bitmap and destroys it in its own destructor,
// so each bitmap keeps one owner.
Arena &Arena::operator=(Arena &&other) noexcept
{
    std::swap(bitmap_, other.bitmap_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(blocks_across_, other.blocks_across_);
    std::swap(blocks_down_, other.blocks_down_);
    std::swap(blocks_, other.blocks_);
    std::swap(journaling_, other.journaling_);
    std::swap(journal_base_, other.journal_base_);
    std::swap(journal_, other.journal_);
    return *this;
}

bool Arena::reset(int width, int height)
{
    keep_journal(false);
    // The same size reuses the bitmap, which spares an allocation that could fail.
    if (bitmap_ && width == width_ && height == height_) {
        clear_to_color(bitmap_, ARENA_FREE);
        clear_blocks();
        return true;
    }
    if (bitmap_)
        destroy_bitmap(bitmap_);
    bitmap_ = nullptr;
    // With the size at 0, the bounds checks in cell, mark and row turn callers away before the
    // null bitmap is read.
    width_ = height_ = 0;
    blocks_across_ = blocks_down_ = 0;
    blocks_.clear();
    if (width <= 0 || height <= 0)
        return false;
    // Eight bits whatever the screen's depth: the cells are kinds, not colours.
    bitmap_ = create_bitmap_ex(8, width, height);
    if (!bitmap_)
        return false;
    width_ = width;
    height_ = height;
    // Rounds up: a width of 20 gives (20 + 7) >> 3 = 3 blocks, the last holding cells 16 to 19 and
    // four columns outside.
    blocks_across_ = (width + ARENA_BLOCK - 1) >> ARENA_BLOCK_SHIFT;
    blocks_down_ = (height + ARENA_BLOCK - 1) >> ARENA_BLOCK_SHIFT;
    blocks_.assign(static_cast<size_t>(blocks_across_) * blocks_down_, 0);
    clear_to_color(bitmap_, ARENA_FREE);
    clear_blocks();
    return true;
}

ArenaCell Arena::cell(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return ARENA_BORDER;
    return static_cast<ArenaCell>(bitmap_->line[y][x]);
}

void Arena::put(int x, int y, uint8_t value)
{
    uint8_t &cell = bitmap_->line[y][x];
    // Gives 1 when a free cell becomes lit, -1 when a lit one is freed and 0 when one lit kind
    // replaces another, as the counts ignore kinds.
    const int change = (value != ARENA_FREE) - (cell != ARENA_FREE);
    cell = value;
    if (change != 0)
        blocks_[static_cast<size_t>(y >> ARENA_BLOCK_SHIFT) * blocks_across_ +
                (x >> ARENA_BLOCK_SHIFT)] += change;
}

void Arena::mark(int x, int y, ArenaCell value)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    const uint8_t was = bitmap_->line[y][x];
    // Writing the value already there adds no note, so the journal mark does not move.
    if (journaling_ && was != value)
        journal_.push_back({static_cast<uint32_t>(y) * static_cast<uint32_t>(width_) +
                                static_cast<uint32_t>(x),
                            was});
    put(x, y, value);
}

void Arena::keep_journal(bool on)
{
    // Also when already on, this drops the notes and restarts the count at 0, so marks taken
    // earlier no longer apply.
    journaling_ = on;
    journal_base_ = 0;
    journal_.clear();
}

void Arena::undo_to(uint64_t mark)
{
    const uint32_t width = static_cast<uint32_t>(width_);
    // Each note taken off lowers journal_mark by one: with base 10 and five notes it stands at 15,
    // and undo_to(12) takes off three. Using put rather than mark keeps the undoing itself out of
    // the journal.
    while (!journal_.empty() && journal_mark() > mark) {
        const ArenaWrite write = journal_.back();
        journal_.pop_back();
        put(static_cast<int>(write.at % width), static_cast<int>(write.at / width), write.was);
    }
}

void Arena::forget_before(uint64_t mark)
{
    while (!journal_.empty() && journal_base_ < mark) {
        journal_.pop_front();
        // Rises as the deque shrinks, so their sum, the current mark, stays the same.
        ++journal_base_;
    }
}

void Arena::mark_border()
{
    if (!bitmap_)
        return;
    const int right = width_ - 1, bottom = height_ - 1;
    line(bitmap_, 0, 0, right, 0, ARENA_BORDER);
    line(bitmap_, 0, 0, 0, bottom, ARENA_BORDER);
    line(bitmap_, right, 0, right, bottom, ARENA_BORDER);
    line(bitmap_, 0, bottom, right, bottom, ARENA_BORDER);
    // The four strips overlap at the corners, which does no harm because blocks are counted
    // afresh, not added to.
    recount_blocks(0, 0, right, ARENA_BLOCK);
    recount_blocks(0, bottom - ARENA_BLOCK, right, bottom);
    recount_blocks(0, 0, ARENA_BLOCK, bottom);
    recount_blocks(right - ARENA_BLOCK, 0, right, bottom);
}

void Arena::mark_disc(int cx, int cy, int r, ArenaCell value)
{
    if (!bitmap_)
        return;
    // Allegro draws the disc; the journal notes the cells of its box that
    // it changed, compared with the box as it stood before.
    const int x0 = std::max(cx - r, 0), y0 = std::max(cy - r, 0);
    const int x1 = std::min(cx + r, width_ - 1), y1 = std::min(cy + r, height_ - 1);
    // A box wholly outside the arena has nothing to save, and its empty range must not reach the
    // row copies.
    const bool noted = journaling_ && x0 <= x1 && y0 <= y1;
    if (noted) {
        disc_before_.clear();
        for (int y = y0; y <= y1; ++y)
            disc_before_.insert(disc_before_.end(), bitmap_->line[y] + x0,
                                bitmap_->line[y] + x1 + 1);
    }
    circlefill(bitmap_, cx, cy, r, value);
    recount_blocks(cx - r, cy - r, cx + r, cy + r);
    if (!noted)
        return;
    const uint8_t *before = disc_before_.data();
    for (int y = y0; y <= y1; ++y) {
        const uint8_t *cells = bitmap_->line[y];
        for (int x = x0; x <= x1; ++x, ++before)
            if (cells[x] != *before)
                journal_.push_back({static_cast<uint32_t>(y) * static_cast<uint32_t>(width_) +
                                        static_cast<uint32_t>(x),
                                    *before});
    }
}

void Arena::clear_blocks()
{
    // Only the blocks of the last column and row can hold cells past the
    // edge; every other one of a cleared arena counts 0.
    std::fill(blocks_.begin(), blocks_.end(), static_cast<uint16_t>(0));
    // These two strips cover the last block column and row, where a cleared block may still count
    // above 0.
    recount_blocks(width_ - 1, 0, width_ - 1, height_ - 1);
    recount_blocks(0, height_ - 1, width_ - 1, height_ - 1);
}

void Arena::recount_blocks(int x0, int y0, int x1, int y1)
{
    const int bx0 = std::max(x0, 0) >> ARENA_BLOCK_SHIFT;
    const int by0 = std::max(y0, 0) >> ARENA_BLOCK_SHIFT;
    // An x1 left of the arena shifts to a negative block, so the loop does not run.
    const int bx1 = std::min(x1 >> ARENA_BLOCK_SHIFT, blocks_across_ - 1);
    const int by1 = std::min(y1 >> ARENA_BLOCK_SHIFT, blocks_down_ - 1);
    for (int by = by0; by <= by1; ++by) {
        for (int bx = bx0; bx <= bx1; ++bx) {
            const int left = bx << ARENA_BLOCK_SHIFT, top = by << ARENA_BLOCK_SHIFT;
            const int right = std::min(left + ARENA_BLOCK, width_);
            const int bottom = std::min(top + ARENA_BLOCK, height_);
            // Cells past the arena's edge count as lit.
            int lit = ARENA_BLOCK * ARENA_BLOCK - (right - left) * (bottom - top);
            for (int y = top; y < bottom; ++y) {
                const uint8_t *cells = bitmap_->line[y];
                for (int x = left; x < right; ++x)
                    lit += cells[x] != ARENA_FREE;
            }
            blocks_[static_cast<size_t>(by) * blocks_across_ + bx] = static_cast<uint16_t>(lit);
        }
    }
}

const uint8_t *Arena::row(int y) const
{
    // The pointer leads into the bitmap itself, so it holds only until that bitmap is destroyed.
    if (y < 0 || y >= height_)
        return nullptr;
    return bitmap_->line[y];
}

size_t Arena::lit_count() const
{
    // Summing blocks_ would not do, since edge blocks also count cells outside the arena.
    size_t count = 0;
    for (int y = 0; y < height_; ++y) {
        const uint8_t *cells = bitmap_->line[y];
        for (int x = 0; x < width_; ++x)
            count += cells[x] != ARENA_FREE;
    }
    return count;
}

uint64_t Arena::hash() const
{
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](uint8_t byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    // The size goes in first, low bytes first, so cleared arenas of 2 x 3 and 3 x 2 are fed in
    // differently.
    for (int shift = 0; shift < 32; shift += 8) {
        mix(static_cast<uint8_t>(static_cast<uint32_t>(width_) >> shift));
        mix(static_cast<uint8_t>(static_cast<uint32_t>(height_) >> shift));
    }
    for (int y = 0; y < height_; ++y) {
        const uint8_t *cells = bitmap_->line[y];
        for (int x = 0; x < width_; ++x)
            mix(cells[x]);
    }
    return h;
}
