// The ground searches: a walk outward from every source at once over free
// cells, then over wholly free blocks.
#include "game/territory.h"

#include <algorithm>
#include <cstdlib>

namespace {

// What a mark holds. The distance stays below its limit of 2^17: it grows
// by one a cell counted and by ARENA_BLOCK a block, and the computer's
// budgets (12,000 cells and as many blocks at most, the frozen level's
// half) keep it under 12,000 + 8 x 12,000.
constexpr uint32_t DISTANCE_MASK = 0x1ffffu;
// Of a count of moves: the moves of ours whose first cells reach the cell
// (or block) at its distance, a bit each.
constexpr int MOVES_SHIFT = 17;
constexpr uint32_t MOVES = 0x7u << MOVES_SHIFT;
// Of a count of moves: the cell (or block) is one of ours that a rival's
// walk reached too, noted once.
constexpr uint32_t FRONT = 1u << 20;
constexpr int PLACE_SHIFT = 21;
constexpr uint32_t PLACE_MASK = 0x7fu;
constexpr uint32_t OURS = 1u << 28;
constexpr uint32_t SOURCE = 1u << 29;
constexpr uint32_t WALL = 1u << 30;
// A block that holds a source or a wall: the block walk passes it by.
constexpr uint32_t CLOSED = 1u << 31;
// Whose a cell is: the side and the place of the source that took it.
constexpr uint32_t OWNER = OURS | PLACE_MASK << PLACE_SHIFT;
// What a cell taken passes on: whose, and by which of our moves.
constexpr uint32_t HANDED_ON = OWNER | MOVES;

// The cells a separation watch's stack has room for from its start.
constexpr size_t WATCH_STACK_ROOM = 1 << 17;

constexpr int STEP_X[4] = {-1, 0, 1, 0};
constexpr int STEP_Y[4] = {0, -1, 0, 1};
constexpr long BLOCK_AREA = ARENA_BLOCK * ARENA_BLOCK;

uint32_t pack(int x, int y)
{
    return static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x);
}

uint32_t label(bool ours, int32_t place, uint32_t distance)
{
    const uint32_t p = static_cast<uint32_t>(std::min<int32_t>(std::max<int32_t>(place, 0), 127));
    return (ours ? OURS : 0u) | (p & PLACE_MASK) << PLACE_SHIFT | (distance & DISTANCE_MASK);
}

uint32_t place_of(uint32_t info)
{
    return info >> PLACE_SHIFT & PLACE_MASK;
}

uint32_t distance_of(uint32_t info)
{
    return info & DISTANCE_MASK;
}

// The moves a mark's cell is reached by at its distance, as a set of bits.
uint32_t moves_of(uint32_t info)
{
    return (info & MOVES) >> MOVES_SHIFT;
}

// Keeps the tally of one side's ground as cells change hands.
struct Tally {
    long ours = 0;
    long theirs = 0;
    long ours_even = 0;
    long ours_odd = 0;
    void add(uint32_t info, long area, int parity)
    {
        if (info & OURS) {
            ours += area;
            if (parity >= 0)
                (parity ? ours_odd : ours_even) += area;
        } else {
            theirs += area;
        }
    }
    // Area of ours that goes to them.
    void hand_over(long area, int parity)
    {
        ours -= area;
        theirs += area;
        if (parity >= 0)
            (parity ? ours_odd : ours_even) -= area;
    }
};

// The tallies of a count of moves, one a move. A cell of ours reached by
// the moves of its mark at its distance is as far from a move m that is not
// among them as the nearest of them is from m near the head, more or less
// (a way round the head to a move that reaches it); m reaches it at all
// only when some of them join m there.
struct MoveTally {
    Tally moves[TERRITORY_MOVES];
    uint32_t present = 0; // the moves counted, a bit each
    // further[m][set]: how much further m is than the nearest of set.
    int further[TERRITORY_MOVES][8] = {};

    void fit(const MoveJoins &joins, uint32_t moves_present)
    {
        present = moves_present;
        for (int m = 0; m < TERRITORY_MOVES; ++m)
            for (uint32_t set = 0; set < 8; ++set) {
                int best = MOVE_APART;
                for (int other = 0; other < TERRITORY_MOVES; ++other)
                    if (set >> other & 1)
                        best = std::min(best, other == m ? 0 : joins[m][other]);
                further[m][set] = best;
            }
    }
    void add(uint32_t info, long area, int parity)
    {
        const uint32_t set = moves_of(info);
        for (int m = 0; m < TERRITORY_MOVES; ++m) {
            if (!(present >> m & 1))
                continue;
            if (!(info & OURS))
                moves[m].theirs += area;
            else if (further[m][set] < MOVE_APART)
                moves[m].add(info, area, parity);
        }
    }
    // A cell (or block) of ours, marked info, that a rival at place reaches
    // at distance rival: every move further from it than the rival, or as
    // far and later in the roster, loses it.
    void lose(uint32_t info, long area, int parity, uint32_t rival, uint32_t place)
    {
        const uint32_t set = moves_of(info);
        for (int m = 0; m < TERRITORY_MOVES; ++m) {
            const int more = further[m][set];
            if (!(present >> m & 1) || more == 0 || more >= MOVE_APART)
                continue;
            const uint32_t mine = distance_of(info) + static_cast<uint32_t>(more);
            if (rival < mine || (rival == mine && place < place_of(info)))
                moves[m].hand_over(area, parity);
        }
    }
};

// A free cell, marked there, that another source than the one walking
// from a cell marked info reached already, at distance next from the
// latter: the grounds meet when the sides differ, and a source first in
// the roster at the same distance takes the cell over (it has not been
// walked from yet). Walls and sources are never taken.
void meet_front(uint32_t &there, uint32_t info, uint32_t next, bool &contact)
{
    if (there & (WALL | SOURCE))
        return;
    if ((there & OURS) != (info & OURS))
        contact = true;
    if (distance_of(there) == next && place_of(info) < place_of(there))
        there = (info & HANDED_ON) | (there & FRONT) | (next & DISTANCE_MASK);
}

// Notes, once, a free cell of ours, marked there, that a rival's walk from
// a cell marked info reaches at distance next, or a rival's that ours takes
// over at the same distance: a move that reaches it later than the moves
// of its mark may lose it to the rival (MoveTally::lose).
void note_front(std::vector<TerritoryFront> &fronts, size_t index, uint32_t &there, uint32_t info,
                uint32_t next)
{
    if (there & (WALL | SOURCE | FRONT))
        return;
    if ((there & OURS) && !(info & OURS)) {
        fronts.push_back({static_cast<uint32_t>(index), next, place_of(info)});
        there |= FRONT;
    } else if (!(there & OURS) && (info & OURS) && distance_of(there) == next &&
               place_of(info) < place_of(there)) {
        fronts.push_back({static_cast<uint32_t>(index), next, place_of(there)});
        there |= FRONT;
    }
}

} // namespace

void fit_rows(const Arena &arena, std::vector<const uint8_t *> &rows)
{
    const int h = arena.height();
    if (rows.size() == static_cast<size_t>(h) && h > 0 && rows[0] == arena.row(0) &&
        rows.back() == arena.row(h - 1))
        return;
    rows.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        rows[static_cast<size_t>(y)] = arena.row(y);
}

long path_bound(long first, long second)
{
    return first > second ? 2 * second + 1 : 2 * first;
}

void SearchMarks::fit(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    marks_.assign(
        static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), Mark());
    search_ = 0;
    ++generation_;
}

uint32_t SearchMarks::next_search()
{
    if (++search_ == 0) {
        std::fill(marks_.begin(), marks_.end(), Mark());
        search_ = 1;
        ++generation_;
    }
    return search_;
}

void Territory::fit(const Arena &arena)
{
    const int w = arena.width(), h = arena.height();
    cells_->fit(w, h);
    if (w != width_ || h != height_) {
        width_ = w;
        height_ = h;
        const size_t blocks =
            static_cast<size_t>(arena.blocks_across()) * static_cast<size_t>(arena.blocks_down());
        blocks_.assign(blocks, Mark());
        walked_.assign(blocks, Mark());
    }
    fit_rows(arena, rows_);
}

void Territory::fit_queue(int sources, int cell_budget)
{
    // A walk queues its sources and then stops once it has counted its
    // budget, each cell it walks from adding at most four; one more, since
    // a cell is written at the queue's end before the end moves on. Never
    // more than the field holds.
    const size_t field = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    const size_t need = std::min(static_cast<size_t>(std::max(sources, 0)) +
                                     static_cast<size_t>(std::max(cell_budget, 0)) + 8,
                                 field + 8);
    if (queue_.size() < need)
        queue_.resize(need);
}

void Territory::prepare(const Arena &arena, int sources, int cell_budget)
{
    if (arena.width() <= 0 || arena.height() <= 0)
        return;
    fit(arena);
    fit_queue(sources, cell_budget);
    // A count of moves notes each cell and block where the grounds meet
    // once: never more than it counts.
    const size_t fronts = static_cast<size_t>(std::max(cell_budget, 0));
    cell_fronts_.reserve(fronts);
    block_fronts_.reserve(std::min(fronts, blocks_.size()));
}

void Territory::next_search()
{
    search_ = cells_->next_search();
    // The blocks' marks go by the cells' numbers: once those start again,
    // so must these.
    if (cells_->generation() != generation_) {
        std::fill(blocks_.begin(), blocks_.end(), Mark());
        std::fill(walked_.begin(), walked_.end(), Mark());
        generation_ = cells_->generation();
    }
}

TerritoryCount Territory::count(const Arena &arena, const TerritorySource *sources, int count,
                                const TerritoryWall *walls, int wall_count, int cell_budget,
                                int block_budget)
{
    return walk(arena, sources, count, walls, wall_count, cell_budget, block_budget, nullptr,
                nullptr);
}

TerritoryCount Territory::count_moves(const Arena &arena, const TerritorySource *sources, int count,
                                      const MoveJoins &joins, int cell_budget, int block_budget,
                                      TerritoryCount *per_move)
{
    for (int m = 0; m < TERRITORY_MOVES; ++m)
        per_move[m] = TerritoryCount();
    return walk(arena, sources, count, nullptr, 0, cell_budget, block_budget, &joins, per_move);
}

TerritoryCount Territory::walk(const Arena &arena, const TerritorySource *sources, int count,
                               const TerritoryWall *walls, int wall_count, int cell_budget,
                               int block_budget, const MoveJoins *joins, TerritoryCount *per_move)
{
    TerritoryCount result;
    if (arena.width() <= 0 || arena.height() <= 0)
        return result;
    fit(arena);
    fit_queue(count, cell_budget);
    next_search();
    // A count of moves notes where a rival's walk meets ours, and keeps a
    // tally for each move.
    const bool fronts = joins != nullptr;
    cell_fronts_.clear();
    block_fronts_.clear();
    MoveTally by_move;
    if (fronts) {
        uint32_t present = 0;
        for (int i = 0; i < count; ++i)
            if (sources[i].ours && sources[i].move >= 0 && sources[i].move < TERRITORY_MOVES)
                present |= 1u << sources[i].move;
        by_move.fit(*joins, present);
    }
    const int w = width_, h = height_;
    const int across = arena.blocks_across();
    auto cell = [&](int x, int y) -> Mark & {
        return cells_
            ->data()[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    };
    auto block = [&](int bx, int by) -> Mark & {
        return blocks_[static_cast<size_t>(by) * static_cast<size_t>(across) +
                       static_cast<size_t>(bx)];
    };
    // A wall's block and a source's are not wholly free whatever the
    // arena says: the block walk must not pass through them.
    auto close_block = [&](int x, int y) {
        block(x >> ARENA_BLOCK_SHIFT, y >> ARENA_BLOCK_SHIFT) = {search_, CLOSED};
    };
    for (int i = 0; i < wall_count; ++i) {
        const TerritoryWall &wall = walls[i];
        if (wall.x >= 0 && wall.y >= 0 && wall.x < w && wall.y < h) {
            cell(wall.x, wall.y) = {search_, WALL};
            close_block(wall.x, wall.y);
        }
    }

    // The sources in order of distance, so that the walk takes cells in
    // order of distance throughout.
    std::vector<TerritorySource> &order = order_;
    order.assign(sources, sources + count);
    std::stable_sort(
        order.begin(), order.end(),
        [](const TerritorySource &a, const TerritorySource &b) { return a.distance < b.distance; });
    size_t head = 0, tail = 0;
    for (const TerritorySource &s : order) {
        if (s.x < 0 || s.y < 0 || s.x >= w || s.y >= h || s.distance < 0)
            continue;
        Mark &m = cell(s.x, s.y);
        if (m.search == search_)
            continue;
        const uint32_t move =
            s.ours && s.move >= 0 && s.move < TERRITORY_MOVES ? 1u << (MOVES_SHIFT + s.move) : 0u;
        m = {search_, label(s.ours, s.place, static_cast<uint32_t>(s.distance)) | move | SOURCE};
        close_block(s.x, s.y);
        queue_[tail++] = pack(s.x, s.y);
    }

    // The walk a cell at a time. Most neighbours are lit or reached already
    // from the same source, and which one a neighbour is cannot be guessed:
    // a branch on it is mispredicted about half the time, so a cell is
    // queued without one (written, and the queue's end moved on only when
    // it is new). Only a neighbour reached from another source, on the
    // front between two grounds, takes a branch. The tally comes after,
    // from the cells' last marks.
    const uint32_t stamp = search_;
    Mark *const marks = cells_->data();
    uint32_t *const queue = queue_.data();
    const uint8_t *const *const rows = rows_.data();
    long counted = 0;
    while (head < tail && counted < cell_budget) {
        const uint32_t at = queue[head++];
        const int cx = static_cast<int>(at & 0xffffu), cy = static_cast<int>(at >> 16);
        const size_t here =
            static_cast<size_t>(cy) * static_cast<size_t>(w) + static_cast<size_t>(cx);
        const uint32_t info = marks[here].info;
        const uint32_t next = distance_of(info) + 1;
        const uint32_t taken = (info & HANDED_ON) | (next & DISTANCE_MASK);
        // One neighbour at (nx, ny), index i, known to be inside the arena.
        auto visit = [&](int nx, int ny, size_t i) {
            const bool free = rows[ny][nx] == 0;
            Mark &m = marks[i];
            const bool seen = m.search == stamp;
            if (seen && free && ((m.info ^ info) & OWNER) != 0) {
                if (fronts)
                    note_front(cell_fronts_, i, m.info, info, next);
                meet_front(m.info, info, next, result.contact);
            }
            const bool fresh = free && !seen;
            // Reached again by the same side at the same distance: by the
            // moves of this way too.
            const bool again = seen && ((m.info ^ info) & OWNER) == 0 &&
                               distance_of(m.info) == next && (m.info & (SOURCE | WALL)) == 0;
            queue[tail] = pack(nx, ny);
            tail += fresh;
            counted += fresh;
            m.search = fresh ? stamp : m.search;
            m.info = fresh ? taken : m.info | (again ? info & MOVES : 0u);
        };
        if (cx > 0)
            visit(cx - 1, cy, here - 1);
        if (cy > 0)
            visit(cx, cy - 1, here - static_cast<size_t>(w));
        if (cx + 1 < w)
            visit(cx + 1, cy, here + 1);
        if (cy + 1 < h)
            visit(cx, cy + 1, here + static_cast<size_t>(w));
    }
    result.exhausted = head >= tail;
    // Every cell queued but the sources was counted, as its last mark says;
    // the block walk then counts only the rest of each block.
    const bool walk_blocks = !result.exhausted && block_budget > 0;
    Tally tally;
    for (size_t k = 0; k < tail; ++k) {
        const int x = static_cast<int>(queue[k] & 0xffffu), y = static_cast<int>(queue[k] >> 16);
        const uint32_t info = cell(x, y).info;
        if (info & SOURCE)
            continue;
        tally.add(info, 1, (x + y) & 1);
        if (fronts)
            by_move.add(info, 1, (x + y) & 1);
        if (!walk_blocks)
            continue;
        Mark &walked =
            walked_[static_cast<size_t>(y >> ARENA_BLOCK_SHIFT) * static_cast<size_t>(across) +
                    static_cast<size_t>(x >> ARENA_BLOCK_SHIFT)];
        if (walked.search != search_)
            walked = {search_, 0};
        ++walked.info;
    }

    // Beyond the cells counted one by one: from each cell still waiting, on
    // into the wholly free blocks next to its own, a block at a time, each
    // counted as its area once walked. A
    // block's distance is measured to its centre, so that a head one cell
    // nearer is nearer to the blocks too; the blocks are taken in order of
    // distance from buckets (a block step adds ARENA_BLOCK, and the seeds lie
    // within a few blocks' distance of each other, so the distances waiting
    // never span more than the buckets).
    for (std::vector<uint32_t> &bucket : buckets_)
        bucket.clear();
    // Offers block (bx, by) the distance from a walk marked info; true when
    // it was queued at that distance.
    auto seed_block = [&](int bx, int by, uint32_t info, uint32_t distance) -> bool {
        Mark &b = block(bx, by);
        const size_t index =
            static_cast<size_t>(by) * static_cast<size_t>(across) + static_cast<size_t>(bx);
        uint32_t front = 0;
        if (b.search == search_) {
            if (b.info & CLOSED)
                return false;
            const uint32_t there = distance_of(b.info);
            const bool better =
                distance < there || (distance == there && place_of(info) < place_of(b.info));
            if ((b.info & OURS) != (info & OURS)) {
                result.contact = true;
                // Ours reached by a rival, or a rival's that ours takes:
                // noted for the moves that reach it later.
                if (fronts && (b.info & OURS) && !(b.info & FRONT)) {
                    block_fronts_.push_back(
                        {static_cast<uint32_t>(index), distance, place_of(info)});
                    b.info |= FRONT;
                } else if (fronts && (info & OURS) && better && !(b.info & SOURCE)) {
                    block_fronts_.push_back(
                        {static_cast<uint32_t>(index), there, place_of(b.info)});
                    front = FRONT;
                }
            } else if (distance == there && !(b.info & SOURCE)) {
                b.info |= info & MOVES; // the same side as near by other moves
                return false;
            }
            if (!better || (b.info & SOURCE))
                return false; // SOURCE marks a block already walked from
        }
        b = {search_, (info & HANDED_ON) | front | (distance & DISTANCE_MASK)};
        buckets_[distance % BUCKETS].push_back(pack(bx, by));
        return true;
    };
    uint32_t lowest = DISTANCE_MASK;
    // A waiting cell goes on into the block it lies in when that is wholly
    // free, and into a wholly free block next to it: only a block that a
    // cell steps into, never one behind a wall inside the cell's own block.
    for (size_t i = head; i < tail && !result.exhausted; ++i) {
        const int cx = static_cast<int>(queue_[i] & 0xffffu),
                  cy = static_cast<int>(queue_[i] >> 16);
        const uint32_t info = cell(cx, cy).info;
        for (int d = 0; d < 5; ++d) {
            const int nx = cx + (d < 4 ? STEP_X[d] : 0), ny = cy + (d < 4 ? STEP_Y[d] : 0);
            const int nbx = nx >> ARENA_BLOCK_SHIFT, nby = ny >> ARENA_BLOCK_SHIFT;
            if (nx < 0 || ny < 0 || arena.block_lit(nbx, nby) != 0)
                continue;
            const int centre_x = (nbx << ARENA_BLOCK_SHIFT) + ARENA_BLOCK / 2;
            const int centre_y = (nby << ARENA_BLOCK_SHIFT) + ARENA_BLOCK / 2;
            const uint32_t distance =
                distance_of(info) +
                static_cast<uint32_t>(std::abs(centre_x - cx) + std::abs(centre_y - cy));
            lowest = std::min(lowest, distance);
            seed_block(nbx, nby, info, distance);
        }
    }
    long blocks = 0;
    size_t waiting = 0;
    for (const std::vector<uint32_t> &bucket : buckets_)
        waiting += bucket.size();
    for (uint32_t at = lowest; waiting > 0 && blocks < block_budget; ++at) {
        std::vector<uint32_t> &bucket = buckets_[at % BUCKETS];
        // A bucket may grow while it is walked: a block step of 0 never
        // happens, so what is added lands in other buckets.
        for (size_t k = 0; k < bucket.size() && blocks < block_budget; ++k) {
            const uint32_t packed = bucket[k];
            --waiting;
            const int bx = static_cast<int>(packed & 0xffffu), by = static_cast<int>(packed >> 16);
            const size_t index =
                static_cast<size_t>(by) * static_cast<size_t>(across) + static_cast<size_t>(bx);
            Mark &b = blocks_[index];
            if (distance_of(b.info) != at || (b.info & SOURCE))
                continue; // taken since at a lower distance, or walked already
            // Counted once walked, so that a walk cut short by its budget
            // counts every block up to one distance, on either side.
            b.info |= SOURCE;
            const Mark &walked = walked_[index];
            const long area = BLOCK_AREA - (walked.search == search_ ? walked.info : 0);
            tally.add(b.info, area, -1);
            if (fronts)
                by_move.add(b.info, area, -1);
            ++blocks;
            const uint32_t info = b.info;
            for (int d = 0; d < 4; ++d) {
                const int nbx = bx + STEP_X[d], nby = by + STEP_Y[d];
                if (arena.block_lit(nbx, nby) == 0)
                    waiting += seed_block(nbx, nby, info, at + ARENA_BLOCK);
            }
        }
        bucket.clear();
    }
    result.ours = tally.ours;
    result.theirs = tally.theirs;
    result.ours_even = tally.ours_even;
    result.ours_odd = tally.ours_odd;
    if (!fronts)
        return result;
    // Where a rival's walk met ours, a move that reaches the cell only later
    // than the moves it was reached by may lose it.
    for (const TerritoryFront &f : cell_fronts_) {
        const uint32_t info = marks[f.index].info;
        const int parity = static_cast<int>(
            (f.index % static_cast<size_t>(w) + f.index / static_cast<size_t>(w)) & 1);
        if ((info & OURS) && !(info & SOURCE))
            by_move.lose(info, 1, parity, f.rival, f.place);
    }
    for (const TerritoryFront &f : block_fronts_) {
        const Mark &b = blocks_[f.index];
        if ((b.info & (OURS | SOURCE)) != (OURS | SOURCE))
            continue; // a rival's by now, or never walked
        const Mark &walked = walked_[f.index];
        by_move.lose(b.info, BLOCK_AREA - (walked.search == search_ ? walked.info : 0), -1, f.rival,
                     f.place);
    }
    for (int m = 0; m < TERRITORY_MOVES; ++m) {
        const Tally &t = by_move.moves[m];
        per_move[m].ours = t.ours;
        per_move[m].theirs = t.theirs;
        per_move[m].ours_even = t.ours_even;
        per_move[m].ours_odd = t.ours_odd;
        per_move[m].contact = result.contact;
        per_move[m].exhausted = result.exhausted;
    }
    return result;
}

void SeparationWatch::prepare(const Arena &arena)
{
    restart(arena);
    running_ = false;
}

void SeparationWatch::restart(const Arena &arena)
{
    const size_t cells = static_cast<size_t>(arena.width()) * static_cast<size_t>(arena.height());
    if (arena.width() != width_ || arena.height() != height_) {
        width_ = arena.width();
        height_ = arena.height();
        seen_.assign((cells + 63) / 64, 0);
        touched_.clear();
    }
    // Only the words the last flood set, so that a flood that met a head
    // and starts afresh pays for its own cells, not the field's.
    for (uint32_t word : touched_)
        seen_[word] = 0;
    touched_.clear();
    stack_.clear();
    // Room for the flood of many steps (each adds at most two cells a cell
    // it visits); a longer one grows the stack, rarely.
    stack_.reserve(std::min<size_t>(cells, WATCH_STACK_ROOM));
    running_ = true;
}

void SeparationWatch::visit(int x, int y)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || rows_[static_cast<size_t>(y)][x] != 0)
        return;
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    uint64_t &word = seen_[i >> 6];
    const uint64_t bit = uint64_t(1) << (i & 63);
    if (word & bit)
        return;
    if (word == 0)
        touched_.push_back(static_cast<uint32_t>(i >> 6));
    word |= bit;
    stack_.push_back(pack(x, y));
}

bool SeparationWatch::advance(const Arena &arena, uint32_t step, int x, int y,
                              const TerritoryWall *heads, int head_count, int budget)
{
    if (!running_ || step != last_step_ + 1 || arena.width() != width_ || arena.height() != height_)
        restart(arena);
    fit_rows(arena, rows_);
    last_step_ = step;
    for (int d = 0; d < 4; ++d)
        visit(x + STEP_X[d], y + STEP_Y[d]);
    for (int n = 0; n < budget && !stack_.empty(); ++n) {
        const uint32_t at = stack_.back();
        stack_.pop_back();
        const int cx = static_cast<int>(at & 0xffffu), cy = static_cast<int>(at >> 16);
        for (int d = 0; d < 4; ++d)
            visit(cx + STEP_X[d], cy + STEP_Y[d]);
    }
    if (!stack_.empty())
        return false;
    running_ = false;
    for (int h = 0; h < head_count; ++h)
        for (int d = 0; d < 4; ++d) {
            const int nx = heads[h].x + STEP_X[d], ny = heads[h].y + STEP_Y[d];
            if (nx >= 0 && ny >= 0 && nx < width_ && ny < height_ &&
                rows_[static_cast<size_t>(ny)][nx] == 0 && seen(nx, ny))
                return false;
        }
    return true;
}
