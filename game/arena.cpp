#include "game/arena.h"

#include <allegro.h>

#include <utility>

Arena::~Arena()
{
    if (bitmap_)
        destroy_bitmap(bitmap_);
}

Arena::Arena(const Arena &other)
{
    *this = other;
}

Arena &Arena::operator=(const Arena &other)
{
    if (this == &other)
        return *this;
    if (!reset(other.width_, other.height_))
        return *this;
    blit(other.bitmap_, bitmap_, 0, 0, 0, 0, width_, height_);
    return *this;
}

Arena::Arena(Arena &&other) noexcept
{
    *this = std::move(other);
}

Arena &Arena::operator=(Arena &&other) noexcept
{
    std::swap(bitmap_, other.bitmap_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    return *this;
}

bool Arena::reset(int width, int height)
{
    if (bitmap_ && width == width_ && height == height_) {
        clear_to_color(bitmap_, ARENA_FREE);
        return true;
    }
    if (bitmap_)
        destroy_bitmap(bitmap_);
    bitmap_ = nullptr;
    width_ = height_ = 0;
    if (width <= 0 || height <= 0)
        return false;
    // Eight bits whatever the screen's depth: the cells are kinds, not colours.
    bitmap_ = create_bitmap_ex(8, width, height);
    if (!bitmap_)
        return false;
    width_ = width;
    height_ = height;
    clear_to_color(bitmap_, ARENA_FREE);
    return true;
}

ArenaCell Arena::cell(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return ARENA_BORDER;
    return static_cast<ArenaCell>(bitmap_->line[y][x]);
}

void Arena::mark(int x, int y, ArenaCell value)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    bitmap_->line[y][x] = value;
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
}

void Arena::mark_disc(int cx, int cy, int r, ArenaCell value)
{
    if (bitmap_)
        circlefill(bitmap_, cx, cy, r, value);
}

const uint8_t *Arena::row(int y) const
{
    if (y < 0 || y >= height_)
        return nullptr;
    return bitmap_->line[y];
}

size_t Arena::lit_count() const
{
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
