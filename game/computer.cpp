// The computer's steering. Each step it weighs the three moves a worm has
// (straight on, a turn to either side; the way back is its own trail):
// a move onto a lit pixel is death; a move into a region smaller than the
// level can see into is a trap, so the bigger region wins; among moves with
// room the hard and normal levels count the ground they would reach before
// any other worm when another head is near, and keep away from the ground
// shells can reach when mortar fire is on; every level keeps close to walls
// and trails so that it packs its region tightly. The searches are bounded
// flood fills over the arena's cells, so a decision costs at most a fixed
// number of pixel reads.
#include "game/computer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/territory.h"

namespace {

// What each level may spend and how it chooses.
struct LevelRules {
    int room_budget;      // pixels a room search may count
    int ground_budget;    // pixels the contest for ground may visit; 0: none
    bool hugs;            // prefers moves that touch lit pixels
    bool minds_heads;     // keeps off the pixels other heads can take next
    int contest_distance; // the ground is contested with a head this near
    int shell_wariness;   // cost of each pixel deeper into the shells' reach
};

// The packing levels' rules: easy, normal, and the packer (the hard level
// in crowds, and the previous level).
// Measured in two-worm rounds: a contest from further than 40 pixels away
// pulls the packer off packing its own region for ground it does not win,
// and one from 20 comes too late; the normal level's shorter room search is
// what it loses to the packer by.
const LevelRules EASY_RULES = {40, 200, true, false, 15, 0};
const LevelRules NORMAL_RULES = {150, 600, true, true, 25, 20};
const LevelRules PACKER_RULES = {3000, 1500, true, true, 40, 20};
// The previous level's: the packer's as they stand, kept as they are when
// the packer's change, so that the yardstick stays put.
const LevelRules PREVIOUS_RULES = {3000, 1500, true, true, 40, 20};

// What a territory level may spend on its ground searches, and how.
struct TerritoryRules {
    // Cells and blocks the searches of one worm may visit in a step when
    // two worms live; the budget falls with the cube of the living worms.
    long search_budget;
    // The moves that join near the head are weighed by one walk for all of
    // them (Territory::count_moves); else a walk a move, each counting as
    // many pixels as blocks.
    bool shared_walk;
    // Of a shared walk's budget, the part spent on pixels one by one, in
    // percent; the rest goes on blocks.
    int pixel_percent;
    // The budget is the step's, shared by the worms that weigh by these
    // rules: a worm of this level among living worms that others play
    // (people, other levels) spends their part too.
    bool shares_step;
};

// The hard level's; and the frozen level's, kept as they were when it
// was frozen, so that the yardstick stays put when the hard level's change.
// A shared walk costs about a third of three walks, and the frozen level's
// budget was three times the step bound for two worms (bench/computer_step):
// the hard level spends a third of it on one walk. Measured against the
// frozen level (100 rounds a row, 800 x 600, mortar off and on): a third of
// the budget by walks a move, 32 % and 25 %; shared, half on pixels, 38 %
// and 40 %; a quarter on pixels, 53 % and 58 %; 15 %, 46 % and 45 %. The
// blocks are what sees far; the pixels near the heads, where a race is
// close, are weighed two plies deep anyway.
// One hard worm against a person sees twice as far as each of two hard
// worms, for the same cost a step: at 1920 x 1080 it won 51 % and 57 % of
// the rounds against frozen (mortar off and on, 150 rounds) where the
// budget of two hard worms won 40 % and 54 %; at 800 x 600, 55 % and 55 %
// (300 rounds) against 52 % and 55 %.
const TerritoryRules HARD_TERRITORY = {8000, true, 25, true};
const TerritoryRules FROZEN_TERRITORY = {24000, false, 50, false};

// How a level plays.
enum LevelWay { WAY_PACKING, WAY_TERRITORY, WAY_REFERENCE };
struct LevelPlay {
    LevelWay way;
    const LevelRules *rules;         // packing; for WAY_TERRITORY, in crowds
    const TerritoryRules *territory; // WAY_TERRITORY only
};

// Room in the search queue for heads besides a search's budget, made
// before a round; a search that needs more grows the queue once.
constexpr size_t QUEUE_HEADS_ROOM = 1024;

// Indexed by ComputerLevel.
const LevelPlay LEVEL_PLAY[] = {
    {WAY_PACKING, &EASY_RULES, nullptr},
    {WAY_PACKING, &NORMAL_RULES, nullptr},
    {WAY_TERRITORY, &PACKER_RULES, &HARD_TERRITORY},
    {WAY_REFERENCE, nullptr, nullptr},
    {WAY_PACKING, &PREVIOUS_RULES, nullptr},
    {WAY_TERRITORY, &PACKER_RULES, &FROZEN_TERRITORY},
};
static_assert(sizeof LEVEL_PLAY / sizeof LEVEL_PLAY[0] == COMPUTER_LEVEL_COUNT,
              "every level needs its way of play");

// The hard level's spending and weights. Each step a worm weighs the
// ground of its moves with searches that may visit its rules' budget of
// cells and blocks when two worms live, and less the more live: the budget
// falls with the cube of the living worms, so that a step of three costs no
// more than a step of two (measured by bench/computer_step); fewer heads,
// deeper searches.

// The budget of one worm's searches in a step with living worms alive.
long search_budget(const TerritoryRules &rules, size_t living)
{
    const long n = static_cast<long>(std::max<size_t>(living, 2));
    return rules.search_budget * 8 / (n * n * n);
}

// The most heads a search starts from: the worm and its rivals (the level
// weighs ground only while fewer than HARD_CROWD live).
constexpr int TERRITORY_SOURCES = 16;

// Steps a worm plays as if alone after a weighing whose ground met no
// other worm's: a head beyond everything the search counted needs many
// steps to come near (a head within HARD_CLOSE is weighed at once), and
// the moves of a worm that meets nobody are weighed by room alone anyway,
// which costs no search where its moves join near the head. Measured in
// two-worm rounds against the previous level: as strong as weighing every
// step (16, 32 and 64 steps all within the rounds' chance), with a fifth
// of the weighings at 64 (bench/computer_step).
constexpr uint32_t HARD_QUIET = 64;

// The cells a step's separation watch may visit. A flood costs about as
// much a cell as a search, and since a worm that meets nobody already
// plays by room, finding it alone a little later costs nothing measurable
// (500 and 3,000 within the rounds' chance), while 3,000 cells a worm
// made the watches half of a step of three.
constexpr int HARD_WATCH = 500;

// With this many worms alive or more, the hard level packs its region as
// the packer does: the ground a budget shared by so many can weigh is too
// near to tell a trap (measured: a hard worm lived 2,850 steps on average
// in a free-for-all of eight by its ground, 24,000 by packing).
constexpr size_t HARD_CROWD = 4;
// A head this near (in pixels, across and down) is searched two plies deep:
// each of the worm's moves against each of its replies.
constexpr int HARD_CLOSE = 6;
// A move's worth: its ground (cells of ours less cells of theirs) weighs
// this much a cell against the ways of filling and the shells' reach.
constexpr long HARD_GROUND_WEIGHT = 16;
// Running on rather than turning, in the weight of ground: a worm that
// turns at every small difference scribbles over its own ground.
constexpr long HARD_RUN_ON = 64 * HARD_GROUND_WEIGHT;
// Alone, room comes first: a move into less room than another loses cells
// for good, whatever else it is worth.
constexpr int HARD_ROOM_SHIFT = 16;
// Beyond any ground: a move that kills a head or is killed.
constexpr long HARD_WIN = 1L << 34;
// A move onto a pixel that a head moving first in the step can take.
constexpr long HARD_CONTESTED = 1L << 40;

// The four headings as steps, indexed by Direction.
const int STEP_X[4] = {-1, 0, 1, 0};
const int STEP_Y[4] = {0, -1, 0, 1};

int turn_left(int direction)
{
    return (direction + 3) % 4;
}
int turn_right(int direction)
{
    return (direction + 1) % 4;
}

// The places of the arena's rows, kept from one command to the next.
std::vector<const uint8_t *> view_rows;

// The round's arena as the computer reads it: lit or not, with everything
// outside counted as lit.
class ArenaView {
public:
    ArenaView(const Arena &arena, bool mortar_fire)
        : arena_(arena), mortar_fire_(mortar_fire), width_(arena.width()), height_(arena.height())
    {
        fit_rows(arena, view_rows);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    bool lit(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return true;
        return view_rows[static_cast<size_t>(y)][x] != 0;
    }
    bool mortar_fire() const { return mortar_fire_; }
    const Arena &arena() const { return arena_; }

private:
    const Arena &arena_;
    bool mortar_fire_;
    int width_;
    int height_;
};

// A worm's head as the others see it.
struct Head {
    int x;
    int y;
    int heading;
};

// The marks of every search of the computer's, over the field's cells:
// the packing levels' floods and the hard level's ground searches take
// their numbers from one counter, so they share one set (8 bytes a cell).
SearchMarks search_marks;

// The packing levels' marks for their flood fills: a pixel is marked when
// its mark holds the current search's number, so a new search needs no
// clearing.
class Marks {
public:
    // Fits the shared marks to w x h. Every decision starts here, before
    // any mark is read.
    void fit(int w, int h)
    {
        search_marks.fit(w, h);
        cells_ = search_marks.data();
        w_ = w;
    }
    // Makes the queue hold at least cells pixels. A search's queue holds no
    // more than the pixels it counts (its budget) and the heads it starts
    // from, never the whole field: the budgets are a few thousand pixels.
    void fit_queue(size_t cells)
    {
        if (queue_.size() < cells)
            queue_.resize(cells);
    }
    void next_search() { search_ = search_marks.next_search(); }
    size_t index(int x, int y) const { return static_cast<size_t>(y) * w_ + x; }
    bool marked(size_t i) const { return cells_[i].search == search_; }
    void mark(size_t i, uint8_t who, uint32_t distance = 0)
    {
        cells_[i].search = search_;
        cells_[i].info = static_cast<uint32_t>(who) << 24 | (distance & DISTANCE_MASK);
    }
    uint8_t owner(size_t i) const { return static_cast<uint8_t>(cells_[i].info >> 24); }
    uint32_t distance(size_t i) const { return cells_[i].info & DISTANCE_MASK; }
    int w() const { return w_; }
    std::vector<uint32_t> &queue() { return queue_; }

private:
    // A pixel's owner and distance in its mark's info. Distances stay far
    // below 2^24: a search visits at most its budget of pixels.
    static constexpr uint32_t DISTANCE_MASK = 0xffffffu;
    SearchMarks::Mark *cells_ = nullptr;
    std::vector<uint32_t> queue_;
    int w_ = 0;
    uint32_t search_ = 0;
};

Marks marks;

// A pixel in a search's queue: x in the low half, y in the high one, so
// that taking it out needs no division by the width.
uint32_t pack(int x, int y)
{
    return static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x);
}
int unpack_x(uint32_t packed)
{
    return static_cast<int>(packed & 0xffffu);
}
int unpack_y(uint32_t packed)
{
    return static_cast<int>(packed >> 16);
}

// The pixels reachable from (x, y) over unlit, unmarked pixels, counting
// (x, y) itself, up to budget. Pixels already marked by the caller (the
// heads, the pixels other heads take next) are walls to it.
int room_from(const ArenaView &view, int x, int y, int budget)
{
    marks.fit_queue(static_cast<size_t>(budget > 1 ? budget : 1));
    std::vector<uint32_t> &queue = marks.queue();
    size_t head = 0, tail = 0;
    marks.mark(marks.index(x, y), 1);
    queue[tail++] = pack(x, y);
    int count = 1;
    while (head < tail && count < budget) {
        const uint32_t at = queue[head++];
        const int cx = unpack_x(at), cy = unpack_y(at);
        for (int d = 0; d < 4 && count < budget; ++d) {
            const int nx = cx + STEP_X[d], ny = cy + STEP_Y[d];
            if (view.lit(nx, ny))
                continue;
            const size_t i = marks.index(nx, ny);
            if (marks.marked(i))
                continue;
            marks.mark(i, 1);
            queue[tail++] = pack(nx, ny);
            ++count;
        }
    }
    return count;
}

// The ground the worm would take first after moving to (x, y): a flood
// fill from there and from the other heads at once, in order of distance.
// The worm has moved already, the others not yet, so their heads start one
// pixel of distance behind it. A pixel both sides reach at the same
// distance is nobody's. Counts the worm's pixels among the first budget
// pixels reached.
int ground_from(const ArenaView &view, int x, int y, const std::vector<Head> &others, int budget)
{
    const uint8_t MINE = 1, THEIRS = 2, SHARED = 3;
    marks.next_search();
    // The last pixel counted may bring up to three more with it.
    marks.fit_queue(others.size() + static_cast<size_t>(budget > 0 ? budget : 0) + 4);
    std::vector<uint32_t> &queue = marks.queue();
    size_t head = 0, tail = 0;
    for (const Head &o : others) {
        const size_t i = marks.index(o.x, o.y);
        if (marks.marked(i))
            continue;
        marks.mark(i, THEIRS, 0);
        queue[tail++] = pack(o.x, o.y);
    }
    const size_t start = marks.index(x, y);
    if (marks.marked(start))
        return 0;
    marks.mark(start, MINE, 1);
    queue[tail++] = pack(x, y);
    int mine = 1;
    int seen = 1;
    while (head < tail && seen < budget) {
        const uint32_t packed = queue[head++];
        const int cx = unpack_x(packed), cy = unpack_y(packed);
        const size_t at = marks.index(cx, cy);
        const uint8_t who = marks.owner(at);
        if (who == SHARED)
            continue;
        const uint32_t next = marks.distance(at) + 1;
        for (int d = 0; d < 4; ++d) {
            const int nx = cx + STEP_X[d], ny = cy + STEP_Y[d];
            if (view.lit(nx, ny))
                continue;
            const size_t i = marks.index(nx, ny);
            if (marks.marked(i)) {
                const uint8_t o = marks.owner(i);
                if (o != who && o != SHARED && marks.distance(i) == next) {
                    if (o == MINE)
                        --mine;
                    marks.mark(i, SHARED, next);
                }
                continue;
            }
            marks.mark(i, who, next);
            queue[tail++] = pack(nx, ny);
            ++seen;
            if (who == MINE)
                ++mine;
        }
    }
    return mine;
}

// Per worm place: its own random stream, and whether the hard level found
// it alone in its region in this round (once true it stays true: regions
// only shrink, and a shell's ring closes round the ground it clears). What
// it keeps between steps follows from the round's steps alone, so every
// machine that plays the same round keeps the same.
} // namespace

struct ComputerMind {
    uint32_t random = 1;
    // Alone since a weighing by ground that followed the one before it step
    // by step; a step that does not follow the last (a new round, or steps
    // played by packing) forgets it.
    bool apart = false;
    bool weighed = false;
    // Until this step the worm plays as if alone: its last weighing by
    // ground met no other worm's ground however far it looked.
    uint32_t quiet_until = 0;
    uint32_t last_step = 0;
    // The last two steps (plus one; 0: none) the worm was weighed at by
    // rules that share the step's budget, the latest first: two, so that
    // whether it was weighed at a step reads the same before and after its
    // own weighing of the next, in whatever order the worms are asked.
    uint32_t shared_at[2] = {0, 0};
    SeparationWatch watch;
};

namespace {

typedef ComputerMind Mind;

uint32_t mix(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

// xorshift32: the computer's own chance, apart from the game's.
uint32_t draw(Mind &mind)
{
    uint32_t v = mind.random;
    v ^= v << 13;
    v ^= v >> 17;
    v ^= v << 5;
    mind.random = v;
    return v;
}

// Free pixels in a straight line from (x, y) heading direction, up to limit.
int free_run(const ArenaView &view, int x, int y, int direction, int limit)
{
    int run = 0;
    while (run < limit) {
        x += STEP_X[direction];
        y += STEP_Y[direction];
        if (view.lit(x, y))
            break;
        ++run;
    }
    return run;
}

// Lit pixels among the eight around (x, y), the worm's own head aside.
int lit_neighbours(const ArenaView &view, int x, int y, int self_x, int self_y)
{
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if ((dx == 0 && dy == 0) || (x + dx == self_x && y + dy == self_y))
                continue;
            if (view.lit(x + dx, y + dy))
                ++count;
        }
    return count;
}

SteerCommand reference_command(const ArenaView &view, const Head &me)
{
    if (!view.lit(me.x + STEP_X[me.heading], me.y + STEP_Y[me.heading]))
        return STEER_NONE;
    const int left = turn_left(me.heading), right = turn_right(me.heading);
    const int limit = view.width() + view.height();
    const int left_run = free_run(view, me.x, me.y, left, limit);
    const int right_run = free_run(view, me.x, me.y, right, limit);
    return steer_command_for(right_run > left_run ? right : left);
}

// Marks the worm's own head, and for a level that minds them the pixels the
// other heads can move onto next, as walls for a room search (owner 2).
void block_heads(const ArenaView &view, const Head &me, const std::vector<Head> &others,
                 bool minds_heads)
{
    marks.mark(marks.index(me.x, me.y), 2);
    if (!minds_heads)
        return;
    for (const Head &o : others) {
        for (int t = 0; t < 4; ++t) {
            if (t == (o.heading + 2) % 4)
                continue;
            const int ox = o.x + STEP_X[t], oy = o.y + STEP_Y[t];
            if (ox >= 0 && oy >= 0 && ox < view.width() && oy < view.height())
                marks.mark(marks.index(ox, oy), 2);
        }
    }
}

// True when another head can move onto (x, y) in the same step.
bool next_to_head(int x, int y, const std::vector<Head> &others)
{
    for (const Head &o : others) {
        const int dx = x - o.x, dy = y - o.y;
        if (std::abs(dx) + std::abs(dy) != 1)
            continue;
        const int t = dx < 0 ? DIR_LEFT : dx > 0 ? DIR_RIGHT : dy < 0 ? DIR_UP : DIR_DOWN;
        if (t != (o.heading + 2) % 4)
            return true;
    }
    return false;
}

// How deep (x, y) lies inside the ground a shell can reach: 0 outside it
// and whenever mortar fire is off, else the pixels to the reach's nearest
// edge, plus one. Shells land with their centres at least 50 pixels inside
// the arena's edges and have a radius of at most a fiftieth of its width,
// so a band along the border is never hit, and the deeper a worm runs into
// the middle, the longer its way back to that band.
int shell_depth(const ArenaView &view, int x, int y)
{
    if (!view.mortar_fire())
        return 0;
    const int reach = view.width() / 50;
    const int left = 50 - reach, right = view.width() - 50 + reach;
    const int top = 50 - reach, bottom = view.height() - 50 + reach;
    if (right < left || bottom < top)
        return 0;
    const int depth = std::min(std::min(x - left, right - x), std::min(y - top, bottom - y)) + 1;
    return depth < 0 ? 0 : depth;
}

// The worth of a move with room to (x, y): packing, running on, and for a
// wary level the shells' reach.
long room_worth(const ArenaView &view, const Head &me, int direction, int x, int y,
                const LevelRules &rules)
{
    long worth = 0;
    if (rules.hugs)
        worth += lit_neighbours(view, x, y, me.x, me.y) * 4;
    if (direction == me.heading)
        worth += 2;
    worth -= static_cast<long>(rules.shell_wariness) * shell_depth(view, x, y);
    return worth;
}

// One move weighed: where it leads and what it is worth.
struct Choice {
    int direction;
    int x;
    int y;
    long score;
};

// The Manhattan distance from the worm's head to the nearest other head.
int nearest_head(const Head &me, const std::vector<Head> &others)
{
    int best = 1 << 30;
    for (const Head &o : others) {
        const int d = std::abs(o.x - me.x) + std::abs(o.y - me.y);
        if (d < best)
            best = d;
    }
    return best;
}

// The best of the moves, with equals resolved by the worm's own chance.
SteerCommand pick_best(const Choice *choices, int count, const Head &me, Mind &mind)
{
    long best = choices[0].score;
    for (int c = 1; c < count; ++c)
        if (choices[c].score > best)
            best = choices[c].score;
    int equals[3] = {0, 0, 0};
    int n_equal = 0;
    for (int c = 0; c < count; ++c)
        if (choices[c].score == best)
            equals[n_equal++] = c;
    const int pick = n_equal == 1 ? equals[0] : equals[draw(mind) % n_equal];
    const int direction = choices[pick].direction;
    return direction == me.heading ? STEER_NONE : steer_command_for(direction);
}

// True when the first pixels of all count moves are joined by unlit pixels
// within JOIN_RADIUS of the head, the head itself counted as lit.
constexpr int JOIN_RADIUS = 3;
bool joined_nearby(const ArenaView &view, const Head &me, const Choice *choices, int count)
{
    constexpr int SIDE = 2 * JOIN_RADIUS + 1;
    bool open[SIDE][SIDE];
    bool seen[SIDE][SIDE] = {};
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i)
            open[j][i] = !view.lit(me.x + i - JOIN_RADIUS, me.y + j - JOIN_RADIUS);
    open[JOIN_RADIUS][JOIN_RADIUS] = false;
    int stack_x[SIDE * SIDE], stack_y[SIDE * SIDE];
    int top = 0;
    const int sx = choices[0].x - me.x + JOIN_RADIUS, sy = choices[0].y - me.y + JOIN_RADIUS;
    seen[sy][sx] = true;
    stack_x[top] = sx;
    stack_y[top++] = sy;
    while (top > 0) {
        --top;
        const int cx = stack_x[top], cy = stack_y[top];
        for (int d = 0; d < 4; ++d) {
            const int nx = cx + STEP_X[d], ny = cy + STEP_Y[d];
            if (nx < 0 || ny < 0 || nx >= SIDE || ny >= SIDE || seen[ny][nx] || !open[ny][nx])
                continue;
            seen[ny][nx] = true;
            stack_x[top] = nx;
            stack_y[top++] = ny;
        }
    }
    for (int c = 1; c < count; ++c)
        if (!seen[choices[c].y - me.y + JOIN_RADIUS][choices[c].x - me.x + JOIN_RADIUS])
            return false;
    return true;
}

// How far apart the first pixels of the count moves lie by way of the
// unlit pixels within JOIN_RADIUS of the head (the head itself lit):
// joins[a][b] steps from move a's pixel to move b's, MOVE_APART when they
// do not join there.
void move_joins(const ArenaView &view, const Head &me, const Choice *choices, int count,
                MoveJoins &joins)
{
    constexpr int SIDE = 2 * JOIN_RADIUS + 1;
    bool open[SIDE][SIDE];
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i)
            open[j][i] = !view.lit(me.x + i - JOIN_RADIUS, me.y + j - JOIN_RADIUS);
    open[JOIN_RADIUS][JOIN_RADIUS] = false;
    for (int a = 0; a < TERRITORY_MOVES; ++a)
        for (int b = 0; b < TERRITORY_MOVES; ++b)
            joins[a][b] = a == b ? 0 : MOVE_APART;
    for (int a = 0; a < count; ++a) {
        int distance[SIDE][SIDE];
        for (auto &row : distance)
            for (int &d : row)
                d = -1;
        int queue_x[SIDE * SIDE], queue_y[SIDE * SIDE];
        int head = 0, tail = 0;
        const int sx = choices[a].x - me.x + JOIN_RADIUS, sy = choices[a].y - me.y + JOIN_RADIUS;
        distance[sy][sx] = 0;
        queue_x[tail] = sx;
        queue_y[tail++] = sy;
        while (head < tail) {
            const int cx = queue_x[head], cy = queue_y[head++];
            for (int d = 0; d < 4; ++d) {
                const int nx = cx + STEP_X[d], ny = cy + STEP_Y[d];
                if (nx < 0 || ny < 0 || nx >= SIDE || ny >= SIDE || distance[ny][nx] >= 0 ||
                    !open[ny][nx])
                    continue;
                distance[ny][nx] = distance[cy][cx] + 1;
                queue_x[tail] = nx;
                queue_y[tail++] = ny;
            }
        }
        for (int b = 0; b < count; ++b) {
            const int d =
                distance[choices[b].y - me.y + JOIN_RADIUS][choices[b].x - me.x + JOIN_RADIUS];
            if (b != a && d >= 0)
                joins[a][b] = d;
        }
    }
}

// Fills choices with the moves onto unlit pixels (straight on first, then
// left and right) and returns how many there are.
int open_moves(const ArenaView &view, const Head &me, Choice *choices)
{
    const int options[3] = {me.heading, turn_left(me.heading), turn_right(me.heading)};
    int count = 0;
    for (int direction : options) {
        const int nx = me.x + STEP_X[direction], ny = me.y + STEP_Y[direction];
        if (!view.lit(nx, ny))
            choices[count++] = {direction, nx, ny, 0};
    }
    return count;
}

SteerCommand choose(const ArenaView &view, const Head &me, const std::vector<Head> &others,
                    const LevelRules &rules, Mind &mind)
{
    marks.fit(view.width(), view.height());
    Choice choices[3];
    const int count = open_moves(view, me, choices);
    if (count == 0)
        return STEER_NONE; // every way is lit: nothing saves it

    // Moves whose first pixels join up close by lead into the same region
    // and so have the same room; only where the head parts them can one
    // of them be a trap, and only then is the room searched.
    if (count == 1 || joined_nearby(view, me, choices, count)) {
        const bool contest = rules.ground_budget > 0 && count > 1 &&
                             nearest_head(me, others) <= rules.contest_distance;
        for (int c = 0; c < count; ++c) {
            long score = 0;
            if (contest)
                score += static_cast<long>(ground_from(view, choices[c].x, choices[c].y, others,
                                                       rules.ground_budget))
                         << 6;
            if (rules.minds_heads && next_to_head(choices[c].x, choices[c].y, others))
                score -= 1L << 40;
            score += room_worth(view, me, choices[c].direction, choices[c].x, choices[c].y, rules);
            choices[c].score = score;
        }
        return pick_best(choices, count, me, mind);
    }

    // Room first: a move that leads into less room than another is a trap.
    // One search serves every move whose first pixel it reached: they share
    // a region, so they share its room (or all have more than the budget).
    int rooms[3];
    int best_room = 0;
    int searched_from = -1;
    for (int c = 0; c < count; ++c) {
        const size_t start = marks.index(choices[c].x, choices[c].y);
        if (searched_from >= 0 && marks.marked(start) && marks.owner(start) == 1) {
            rooms[c] = rooms[searched_from];
        } else {
            marks.next_search();
            block_heads(view, me, others, rules.minds_heads);
            rooms[c] = marks.marked(start)
                           ? 0
                           : room_from(view, choices[c].x, choices[c].y, rules.room_budget);
            searched_from = c;
        }
        if (rules.minds_heads && next_to_head(choices[c].x, choices[c].y, others))
            rooms[c] = 0;
        if (rooms[c] > best_room)
            best_room = rooms[c];
    }

    for (int c = 0; c < count; ++c) {
        long score = static_cast<long>(rooms[c]) << 20;
        if (rooms[c] >= best_room && best_room >= rules.room_budget) {
            if (rules.ground_budget > 0 && !others.empty())
                score += static_cast<long>(ground_from(view, choices[c].x, choices[c].y, others,
                                                       rules.ground_budget))
                         << 6;
            score += room_worth(view, me, choices[c].direction, choices[c].x, choices[c].y, rules);
        } else if (choices[c].direction == me.heading) {
            score += 2;
        }
        choices[c].score = score;
    }

    return pick_best(choices, count, me, mind);
}

// Another living worm, as the hard level weighs it.
struct Rival {
    Head head;
    int place;
};

Territory territory(search_marks);

// The cells a rival's head can move onto next (its way back is its trail).
int rival_moves(const Rival &rival, int *xs, int *ys)
{
    int n = 0;
    for (int t = 0; t < 4; ++t) {
        if (t == (rival.head.heading + 2) % 4)
            continue;
        xs[n] = rival.head.x + STEP_X[t];
        ys[n] = rival.head.y + STEP_Y[t];
        ++n;
    }
    return n;
}

// True when a rival that moves before the worm in a step can take (x, y).
bool taken_first(int x, int y, int place, const std::vector<Rival> &rivals)
{
    for (const Rival &r : rivals) {
        if (r.place > place)
            continue;
        int xs[3], ys[3];
        const int n = rival_moves(r, xs, ys);
        for (int i = 0; i < n; ++i)
            if (xs[i] == x && ys[i] == y)
                return true;
    }
    return false;
}

// The room a count leaves the worm standing on (x, y): the longest path
// its cells allow by their checkerboard colours when every one was counted,
// else every cell counted.
long room_of(const TerritoryCount &count, int x, int y)
{
    if (!count.exhausted)
        return count.ours;
    // The first step from (x, y) lands on the other colour.
    const bool even = ((x + y) & 1) == 0;
    return path_bound(even ? count.ours_odd : count.ours_even,
                      even ? count.ours_even : count.ours_odd);
}

// What a move is worth apart from its ground: once alone, keeping close to
// walls and trails and running on; with mortar fire, the shells' reach.
long way_worth(const ArenaView &view, const Head &me, const Choice &c, bool alone)
{
    long worth = 0;
    if (alone)
        worth += lit_neighbours(view, c.x, c.y, me.x, me.y) * 4 + (c.direction == me.heading);
    else if (c.direction == me.heading)
        worth += HARD_RUN_ON;
    return worth - 20L * shell_depth(view, c.x, c.y);
}

// The sources of a search: the worm at (x, y) at distance mine, every
// rival at its head, but the one at skip, which stands at (sx, sy) at the
// same distance as the worm.
int rival_sources(TerritorySource *sources, int x, int y, int mine, int place,
                  const std::vector<Rival> &rivals, int skip, int sx, int sy)
{
    int n = 0;
    sources[n++] = {x, y, mine, true, place};
    for (size_t i = 0; i < rivals.size() && n < TERRITORY_SOURCES; ++i) {
        const Rival &r = rivals[i];
        if (static_cast<int>(i) == skip)
            sources[n++] = {sx, sy, mine, false, r.place};
        else
            sources[n++] = {r.head.x, r.head.y, 0, false, r.place};
    }
    return n;
}

// The ground of each of the count moves in choices against the rivals,
// the moves' first pixels at distance mine, rival skip at (sx, sy) at the
// same distance (-1: none), into out. The moves that join near the head
// share one walk, and a move that joins none of them walks alone; the
// walks share budget pixels and as many blocks, so that where every move
// joins, the one walk sees as far as three walks would at three times the
// budget: budget pixels and as many blocks in all, pixel_percent of the
// two on pixels. A move onto skip's pixel is left out (the caller weighs
// it).
void weigh_moves(const ArenaView &view, const Choice *choices, int count, int mine, int place,
                 const std::vector<Rival> &rivals, int skip, int sx, int sy, const MoveJoins &joins,
                 long budget, int pixel_percent, TerritoryCount *out)
{
    int walks = 0;
    for (int c = 0; c < count; ++c) {
        bool joins_earlier = false;
        for (int o = 0; o < c; ++o)
            joins_earlier = joins_earlier || joins[o][c] < MOVE_APART;
        walks += joins_earlier ? 0 : 1;
    }
    const long each = 2 * budget / std::max(walks, 1);
    const int cells = static_cast<int>(each * pixel_percent / 100);
    const int blocks = static_cast<int>(each - cells);
    bool done[3] = {false, false, false};
    for (int c = 0; c < count; ++c) {
        if (done[c])
            continue;
        TerritorySource sources[TERRITORY_SOURCES + 2];
        int n = 0;
        int group[3];
        int in_group = 0;
        for (int o = c; o < count; ++o) {
            if (done[o] || (o != c && joins[c][o] >= MOVE_APART))
                continue;
            done[o] = true;
            if (skip >= 0 && choices[o].x == sx && choices[o].y == sy)
                continue;
            group[in_group++] = o;
            sources[n++] = {choices[o].x, choices[o].y, mine, true, place, o};
        }
        if (in_group == 0)
            continue;
        for (size_t i = 0; i < rivals.size() && n < TERRITORY_SOURCES + 2; ++i) {
            const Rival &r = rivals[i];
            if (static_cast<int>(i) == skip)
                sources[n++] = {sx, sy, mine, false, r.place};
            else
                sources[n++] = {r.head.x, r.head.y, 0, false, r.place};
        }
        if (in_group == 1) {
            sources[0].move = -1;
            out[group[0]] = territory.count(view.arena(), sources, n, nullptr, 0, cells, blocks);
            continue;
        }
        TerritoryCount per_move[TERRITORY_MOVES];
        territory.count_moves(view.arena(), sources, n, joins, cells, blocks, per_move);
        for (int g = 0; g < in_group; ++g)
            out[group[g]] = per_move[group[g]];
    }
}

// Two plies against the near rival: each move of the worm against each
// reply of that rival, the worth of a move its worst reply's ground. With
// joins, the moves share a walk a reply (weigh_moves).
void weigh_two_plies(const ArenaView &view, Choice *choices, int count, int place,
                     const std::vector<Rival> &rivals, int near, long budget,
                     const MoveJoins *joins, int pixel_percent)
{
    const Rival &rival = rivals[static_cast<size_t>(near)];
    int rx[3], ry[3];
    const int replies = rival_moves(rival, rx, ry);
    const int cells = static_cast<int>(budget / (2 * count * replies));
    long worst[3] = {HARD_WIN, HARD_WIN, HARD_WIN};
    for (int r = 0; r < replies; ++r) {
        if (view.lit(rx[r], ry[r]))
            continue; // that reply kills the rival
        TerritoryCount counts[3];
        if (joins)
            weigh_moves(view, choices, count, 0, place, rivals, near, rx[r], ry[r], *joins,
                        budget / (2 * replies), pixel_percent, counts);
        for (int c = 0; c < count; ++c) {
            long value;
            if (rx[r] == choices[c].x && ry[r] == choices[c].y) {
                // Both onto one pixel: the one that moves first takes it.
                value = place < rival.place ? HARD_WIN : -HARD_WIN;
            } else {
                if (!joins) {
                    TerritorySource sources[TERRITORY_SOURCES];
                    const int n = rival_sources(sources, choices[c].x, choices[c].y, 0, place,
                                                rivals, near, rx[r], ry[r]);
                    counts[c] = territory.count(view.arena(), sources, n, nullptr, 0, cells, cells);
                }
                value = (counts[c].ours - counts[c].theirs) * HARD_GROUND_WEIGHT;
            }
            worst[c] = std::min(worst[c], value);
        }
    }
    for (int c = 0; c < count; ++c)
        choices[c].score = worst[c];
}

// One ply: the ground of each move against every rival standing still.
// Sets alone when no move's ground meets a rival's, and then the scores
// are the moves' room. Returns true when besides every cell was counted:
// the worm is alone in its region for good. With joins, the moves share a
// walk (weigh_moves).
bool weigh_one_ply(const ArenaView &view, Choice *choices, int count, int place,
                   const std::vector<Rival> &rivals, long budget, const MoveJoins *joins,
                   int pixel_percent, bool &alone)
{
    const int cells = static_cast<int>(budget / (2 * count));
    bool apart = true, met = false;
    long rooms[3];
    TerritoryCount counts[3];
    if (joins)
        weigh_moves(view, choices, count, 1, place, rivals, -1, 0, 0, *joins, budget / 2,
                    pixel_percent, counts);
    for (int c = 0; c < count; ++c) {
        if (!joins) {
            TerritorySource sources[TERRITORY_SOURCES];
            const int n =
                rival_sources(sources, choices[c].x, choices[c].y, 1, place, rivals, -1, 0, 0);
            counts[c] = territory.count(view.arena(), sources, n, nullptr, 0, cells, cells);
        }
        const TerritoryCount &t = counts[c];
        apart = apart && !t.contact && t.exhausted;
        met = met || t.contact;
        choices[c].score = (t.ours - t.theirs) * HARD_GROUND_WEIGHT;
        rooms[c] = room_of(t, choices[c].x, choices[c].y) << HARD_ROOM_SHIFT;
    }
    if (!met)
        for (int c = 0; c < count; ++c)
            choices[c].score = rooms[c];
    alone = !met;
    return apart;
}

// Alone in the region: only where the head parts the moves can one lead
// into less room than another, and only then is the room counted.
void weigh_room(const ArenaView &view, const Head &me, Choice *choices, int count, int place,
                long budget)
{
    if (count == 1 || joined_nearby(view, me, choices, count)) {
        for (int c = 0; c < count; ++c)
            choices[c].score = 0;
        return;
    }
    const int cells = static_cast<int>(budget / (2 * count));
    for (int c = 0; c < count; ++c) {
        const TerritorySource source = {choices[c].x, choices[c].y, 1, true, place};
        const TerritoryCount t =
            territory.count(view.arena(), &source, 1, nullptr, 0, cells, cells);
        choices[c].score = room_of(t, choices[c].x, choices[c].y) << HARD_ROOM_SHIFT;
    }
}

// How many shares of the step's budget one worm weighing by rules may
// spend: the living worms' count over the worms that weighed by such rules
// at the step before (sharers; none known yet: every living worm may).
long step_share(const TerritoryRules &rules, int sharers, size_t living)
{
    if (!rules.shares_step || sharers <= 0)
        return 1;
    return std::max<long>(1, static_cast<long>(living) / sharers);
}

SteerCommand territory_choice(const ArenaView &view, const Head &me, int place,
                              const std::vector<Rival> &rivals, uint32_t step,
                              const TerritoryRules &rules, int sharers, Mind &mind)
{
    Choice choices[3];
    const int count = open_moves(view, me, choices);
    if (count == 0)
        return STEER_NONE; // every way is lit: nothing saves it

    const long budget =
        search_budget(rules, rivals.size() + 1) * step_share(rules, sharers, rivals.size() + 1);
    MoveJoins joins;
    const bool shared = rules.shared_walk && count > 1;
    if (shared)
        move_joins(view, me, choices, count, joins);
    if (!mind.weighed || step != mind.last_step + 1) {
        mind.apart = false;
        mind.quiet_until = 0;
    }
    mind.weighed = true;
    mind.last_step = step;
    if (rules.shares_step && mind.shared_at[0] != step + 1) {
        mind.shared_at[1] = mind.shared_at[0];
        mind.shared_at[0] = step + 1;
    }
    if (!mind.apart && !rivals.empty()) {
        TerritoryWall heads[TERRITORY_SOURCES];
        int n = 0;
        for (size_t i = 0; i < rivals.size() && n < TERRITORY_SOURCES; ++i)
            heads[n++] = {rivals[i].head.x, rivals[i].head.y};
        mind.apart = mind.watch.advance(view.arena(), step, me.x, me.y, heads, n, HARD_WATCH);
    }
    bool alone = rivals.empty() || mind.apart;
    int near = -1;
    if (!alone) {
        int nearest = HARD_CLOSE + 1;
        for (size_t i = 0; i < rivals.size(); ++i) {
            const int d = std::abs(rivals[i].head.x - me.x) + std::abs(rivals[i].head.y - me.y);
            if (d < nearest) {
                nearest = d;
                near = static_cast<int>(i);
            }
        }
    }
    if (!alone && near < 0 && step < mind.quiet_until)
        alone = true;
    if (alone) {
        weigh_room(view, me, choices, count, place, budget);
    } else if (near >= 0) {
        weigh_two_plies(view, choices, count, place, rivals, near, budget / 2,
                        shared ? &joins : nullptr, rules.pixel_percent);
    } else if (weigh_one_ply(view, choices, count, place, rivals, budget, shared ? &joins : nullptr,
                             rules.pixel_percent, alone)) {
        mind.apart = true;
    } else if (alone) {
        mind.quiet_until = step + HARD_QUIET;
    }
    for (int c = 0; c < count; ++c) {
        if (!alone && taken_first(choices[c].x, choices[c].y, place, rivals))
            choices[c].score -= HARD_CONTESTED;
        choices[c].score += way_worth(view, me, choices[c], alone);
    }
    return pick_best(choices, count, me, mind);
}

} // namespace

ComputerMinds::ComputerMinds(uint32_t seed) : seed_(seed) {}
ComputerMinds::~ComputerMinds() = default;
ComputerMinds::ComputerMinds(ComputerMinds &&other) noexcept = default;
ComputerMinds &ComputerMinds::operator=(ComputerMinds &&other) noexcept = default;

void ComputerMinds::reseed(uint32_t seed)
{
    seed_ = seed;
    minds_.clear();
}

int ComputerMinds::sharing(const Round &round, uint32_t step) const
{
    int count = 0;
    if (step + 1 == 0)
        return 0; // the step before the first
    for (size_t place = 0; place < minds_.size() && place < round.worms.size(); ++place) {
        const ComputerMind &m = minds_[place];
        count +=
            !round.worms[place].dead && (m.shared_at[0] == step + 1 || m.shared_at[1] == step + 1);
    }
    return count;
}

ComputerMind &ComputerMinds::of(int worm)
{
    const size_t index = static_cast<size_t>(worm);
    while (minds_.size() <= index) {
        ComputerMind m;
        m.random = mix(seed_ ^ mix(static_cast<uint32_t>(minds_.size()) + 1u));
        if (m.random == 0)
            m.random = 1;
        minds_.push_back(std::move(m));
    }
    return minds_[index];
}

void ComputerMinds::prepare(const Round &round)
{
    for (size_t place = 0; place < round.worms.size(); ++place)
        of(static_cast<int>(place)).watch.prepare(round.arena);
}

void prepare_computer_players(const Round &round, ComputerMinds &minds)
{
    const Arena &arena = round.arena;
    long most = 0;
    for (const LevelPlay &play : LEVEL_PLAY)
        if (play.territory)
            most = std::max(most,
                            search_budget(*play.territory, 2) * step_share(*play.territory, 1, 2));
    territory.prepare(arena, TERRITORY_SOURCES + 2, static_cast<int>(most / 2));
    minds.prepare(round);
    marks.fit(arena.width(), arena.height());
    size_t budget = 0;
    for (const LevelPlay &play : LEVEL_PLAY)
        if (play.rules)
            budget = std::max<size_t>(
                budget,
                static_cast<size_t>(std::max(play.rules->room_budget, play.rules->ground_budget)));
    marks.fit_queue(budget + QUEUE_HEADS_ROOM);
}

SteerCommand computer_command(const Round &round, int worm, ComputerLevel level,
                              ComputerMinds &minds)
{
    if (worm < 0 || static_cast<size_t>(worm) >= round.worms.size() || round.worms[worm].dead)
        return STEER_NONE;
    const Worm &self = round.worms[worm];
    const Head me = {self.x, self.y, self.heading};
    if (me.heading < 0 || me.heading > 3)
        return STEER_NONE;
    const ArenaView view(round.arena, round.settings.mortar_fire != 0);
    if (level < 0 || level >= COMPUTER_LEVEL_COUNT)
        return STEER_NONE;
    const LevelPlay &play = LEVEL_PLAY[level];
    if (play.way == WAY_REFERENCE)
        return reference_command(view, me);
    std::vector<Head> others;
    std::vector<Rival> rivals;
    for (size_t place = 0; place < round.worms.size(); ++place) {
        const Worm &other = round.worms[place];
        if (static_cast<int>(place) == worm || other.dead)
            continue;
        if (other.x < 0 || other.y < 0 || other.x >= view.width() || other.y >= view.height())
            continue;
        others.push_back({other.x, other.y, other.heading & 3});
        rivals.push_back({others.back(), static_cast<int>(place)});
    }
    if (play.way == WAY_TERRITORY && rivals.size() + 1 < HARD_CROWD)
        return territory_choice(view, me, worm, rivals, round.step, *play.territory,
                                minds.sharing(round, round.step - 1), minds.of(worm));
    // A packing level, or the territory level in a crowd.
    return choose(view, me, others, *play.rules, minds.of(worm));
}

namespace {

struct LevelRow {
    ControlMethod control;
    ComputerLevel level;
};

// One row per computer control, in control order.
const LevelRow LEVEL_ROWS[] = {
    {CONTROL_COMPUTER_EASY, COMPUTER_EASY},
    {CONTROL_COMPUTER_NORMAL, COMPUTER_NORMAL},
    {CONTROL_COMPUTER_HARD, COMPUTER_HARD},
};
static_assert(sizeof LEVEL_ROWS / sizeof LEVEL_ROWS[0] == CONTROL_LAST - CONTROL_COMPUTER_EASY + 1,
              "every computer control needs a level row");

} // namespace

bool computer_level_of(ControlMethod control, ComputerLevel &level)
{
    for (const LevelRow &row : LEVEL_ROWS) {
        if (row.control == control) {
            level = row.level;
            return true;
        }
    }
    return false;
}

bool computer_plays_any(const std::vector<Player *> &players)
{
    ComputerLevel level;
    for (const Player *player : players)
        if (player && computer_level_of(player->get_control(), level))
            return true;
    return false;
}
