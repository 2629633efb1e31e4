// The ground searches and the hard computer that plays by them, on small
// arenas drawn from character maps ('#' lit, '.' free, 'A' and 'B' heads):
// who reaches which cells first, each move's ground from one walk of a
// head's moves, the blocks that sum the arena up, a separation seen (at
// once, and by the watch that goes on from step to step), a neck the
// filler keeps open, a pixel taken by the head that moves first, equal
// choices left to the worm's own chance, and the same commands whatever
// order the worms are asked in and whatever copy of the round; and the two
// yardsticks, the previous and the frozen level, playing as each did when
// it was frozen.
#include <gtest/gtest.h>

#include <climits>
#include <queue>
#include <string>
#include <vector>

#include "game/arena.h"
#include "game/computer.h"
#include "game/round.h"
#include "game/territory.h"
#include "tests/support/headless.h"

namespace {

// What the computer remembers of each place, for the rounds of each test.
ComputerMinds minds;

using Map = std::vector<std::string>;

struct Place {
    int x = -1;
    int y = -1;
};

// The arena of map, and where its letters stand (their cells free).
Arena arena_of(const Map &map, Place *a = nullptr, Place *b = nullptr)
{
    headless_screen(64, 64);
    Arena arena;
    arena.reset(static_cast<int>(map[0].size()), static_cast<int>(map.size()));
    for (int y = 0; y < static_cast<int>(map.size()); ++y)
        for (int x = 0; x < static_cast<int>(map[y].size()); ++x) {
            if (map[y][x] == '#')
                arena.mark(x, y, ARENA_TRAIL);
            if (map[y][x] == 'A' && a)
                *a = {x, y};
            if (map[y][x] == 'B' && b)
                *b = {x, y};
        }
    return arena;
}

// A round over map with the worm 'A' (and 'B' when the map has one) in
// roster order as given, heading as given; mortar fire off.
Round round_of(const Map &map, int a_heading, int b_heading = DIR_UP, bool b_first = false)
{
    Place a, b;
    Round round;
    round.arena = arena_of(map, &a, &b);
    round.settings = DEFAULT_SETTINGS;
    round.settings.width = round.arena.width();
    round.settings.height = round.arena.height();
    round.settings.mortar_fire = 0;
    round.random = 7;
    round.mortar_countdown = 100;
    round.step = 0;
    const Worm worm_a = {a.x, a.y, a_heading, 0, false};
    const Worm worm_b = {b.x, b.y, b_heading, 0, false};
    if (b.x >= 0 && b_first)
        round.worms = {worm_b, worm_a};
    else if (b.x >= 0)
        round.worms = {worm_a, worm_b};
    else
        round.worms = {worm_a};
    // The heads stand on their trails.
    for (const Worm &worm : round.worms)
        round.arena.mark(worm.x, worm.y, ARENA_TRAIL);
    return round;
}

// The ground as it should be, the plain way: each source's distances by a
// walk of its own, and each free cell to the nearest source, ties to the
// one first in the roster; sources count for nobody.
TerritoryCount reference_split(const Arena &arena, const std::vector<TerritorySource> &sources)
{
    const int w = arena.width(), h = arena.height();
    std::vector<std::vector<int>> dist(sources.size(), std::vector<int>(w * h, INT_MAX));
    for (size_t s = 0; s < sources.size(); ++s) {
        std::queue<int> open;
        dist[s][sources[s].y * w + sources[s].x] = sources[s].distance;
        open.push(sources[s].y * w + sources[s].x);
        while (!open.empty()) {
            const int at = open.front();
            open.pop();
            const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto &step : steps) {
                const int nx = at % w + step[0], ny = at / w + step[1];
                if (arena.lit(nx, ny))
                    continue;
                bool source = false;
                for (const TerritorySource &other : sources)
                    source |= other.x == nx && other.y == ny;
                if (source || dist[s][ny * w + nx] != INT_MAX)
                    continue;
                dist[s][ny * w + nx] = dist[s][at] + 1;
                open.push(ny * w + nx);
            }
        }
    }
    TerritoryCount count;
    for (int i = 0; i < w * h; ++i) {
        int best = -1;
        for (size_t s = 0; s < sources.size(); ++s) {
            if (dist[s][i] == INT_MAX || dist[s][i] == sources[s].distance)
                continue;
            if (best < 0 || dist[s][i] < dist[best][i] ||
                (dist[s][i] == dist[best][i] && sources[s].place < sources[best].place))
                best = static_cast<int>(s);
        }
        if (best < 0)
            continue;
        (sources[best].ours ? count.ours : count.theirs) += 1;
    }
    return count;
}

TEST(Territory, SplitsASmallMapAsThePlainWalkDoes)
{
    // Two heads either side of a wall with a gap, and a pocket: cells equally
    // far from both go to the one first in the roster.
    const Map map = {
        "##############",
        "#............#",
        "#..A...#.....#",
        "#......#..B..#",
        "#..#####.....#",
        "#..#.........#",
        "#..#..####...#",
        "#.....#..#...#",
        "##############",
    };
    Place a, b;
    const Arena arena = arena_of(map, &a, &b);
    struct Case {
        int a_distance;
        int a_place;
        int b_place;
    };
    for (const Case &c : {Case{0, 0, 1}, Case{0, 1, 0}, Case{1, 0, 1}, Case{1, 1, 0}}) {
        const std::vector<TerritorySource> sources = {{a.x, a.y, c.a_distance, true, c.a_place},
                                                      {b.x, b.y, 0, false, c.b_place}};
        Territory territory;
        const TerritoryCount got =
            territory.count(arena, sources.data(), 2, nullptr, 0, 100000, 100000);
        const TerritoryCount want = reference_split(arena, sources);
        EXPECT_EQ(want.ours, got.ours) << "A at " << c.a_distance << ", places " << c.a_place;
        EXPECT_EQ(want.theirs, got.theirs);
        EXPECT_TRUE(got.contact);
        EXPECT_TRUE(got.exhausted);
    }
}

// Two rooms of 4 x 3 and 5 x 3 free cells, a head in each; the cell below
// the wall's middle is where a gap opens.
const Map TWO_ROOMS = {
    "############",
    "#....#.....#",
    "#.A..#..B..#",
    "#....#.....#",
    "############",
};

TEST(Territory, SeesASeparationAndAGapInTheWall)
{
    // Heads in two rooms; a gap in the wall joins them.
    Map map = TWO_ROOMS;
    for (bool gap : {false, true}) {
        map[3][5] = gap ? '.' : '#';
        Place a, b;
        const Arena arena = arena_of(map, &a, &b);
        const TerritorySource sources[2] = {{a.x, a.y, 0, true, 0}, {b.x, b.y, 0, false, 1}};
        Territory territory;
        const TerritoryCount t = territory.count(arena, sources, 2, nullptr, 0, 1000, 1000);
        EXPECT_EQ(gap, t.contact) << "gap " << gap;
        EXPECT_TRUE(t.exhausted);
        // Every free cell but the heads is somebody's: 11 cells in the left
        // room besides A, 14 in the right besides B, and the gap.
        EXPECT_EQ(gap ? 26 : 25, t.ours + t.theirs);
        if (!gap) {
            EXPECT_EQ(11, t.ours);
            EXPECT_EQ(14, t.theirs);
        }
    }
}

TEST(Territory, CountsWhatIsCutOffByBlocksOnceTheCellBudgetIsSpent)
{
    // 320 x 240 with a wall down the middle at x = 100: a head on each
    // side. Beyond a small cell budget the walk goes on a block at a time,
    // and the wall still parts the ground: the left head's side holds 99
    // columns of free cells, the right one's 218.
    Arena arena;
    headless_screen(64, 64);
    arena.reset(320, 240);
    arena.mark_border();
    for (int y = 0; y < 240; ++y)
        arena.mark(100, y, ARENA_TRAIL);
    const TerritorySource sources[2] = {{50, 120, 0, true, 0}, {200, 120, 0, false, 1}};
    Territory territory;
    const TerritoryCount small = territory.count(arena, sources, 2, nullptr, 0, 2000, 100000);
    EXPECT_FALSE(small.exhausted);
    EXPECT_FALSE(small.contact);
    // Blocks cut by the wall or the border are passed by; the rest counted.
    EXPECT_GT(small.ours, 99 * 238 * 8 / 10);
    EXPECT_LE(small.ours, 99 * 238);
    EXPECT_GT(small.theirs, 218 * 238 * 8 / 10);
    EXPECT_LE(small.theirs, 218 * 238);
    const TerritoryCount whole = territory.count(arena, sources, 2, nullptr, 0, 1000000, 0);
    EXPECT_TRUE(whole.exhausted);
    EXPECT_EQ(99 * 238 - 1, whole.ours);
    EXPECT_EQ(218 * 238 - 1, whole.theirs);
    // A wall given to the search (a head's next cell) closes like a lit one.
    std::vector<TerritoryWall> walls;
    for (int y = 1; y < 239; ++y)
        walls.push_back({150, y});
    const TerritoryCount walled = territory.count(arena, sources, 2, walls.data(),
                                                  static_cast<int>(walls.size()), 1000000, 0);
    EXPECT_EQ(168 * 238 - 1, walled.theirs);
    EXPECT_EQ(99 * 238 - 1, walled.ours);
}

// The first cells of a head's three moves (straight on, left, right) when
// it stands at (x, y) heading direction, as sources of ours at distance 1.
std::vector<TerritorySource> move_sources(int x, int y, int heading, int place)
{
    const int step_x[4] = {-1, 0, 1, 0}, step_y[4] = {0, -1, 0, 1};
    std::vector<TerritorySource> moves;
    for (int turn : {0, 3, 1}) {
        const int d = (heading + turn) % 4;
        TerritorySource s = {x + step_x[d], y + step_y[d], 1, true, place};
        s.move = static_cast<int32_t>(moves.size());
        moves.push_back(s);
    }
    return moves;
}

// Steps from a to b over free cells, MOVE_APART when b cannot be reached.
int steps_between(const Arena &arena, const TerritorySource &a, const TerritorySource &b)
{
    if (arena.lit(a.x, a.y) || arena.lit(b.x, b.y))
        return MOVE_APART;
    const int w = arena.width();
    std::vector<int> dist(static_cast<size_t>(w * arena.height()), -1);
    std::queue<int> open;
    dist[static_cast<size_t>(a.y * w + a.x)] = 0;
    open.push(a.y * w + a.x);
    while (!open.empty()) {
        const int at = open.front();
        open.pop();
        if (at == b.y * w + b.x)
            return dist[static_cast<size_t>(at)];
        const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto &step : steps) {
            const int nx = at % w + step[0], ny = at / w + step[1];
            if (arena.lit(nx, ny) || dist[static_cast<size_t>(ny * w + nx)] >= 0)
                continue;
            dist[static_cast<size_t>(ny * w + nx)] = dist[static_cast<size_t>(at)] + 1;
            open.push(ny * w + nx);
        }
    }
    return MOVE_APART;
}

TEST(Territory, ACountOfMovesWeighsEachMoveAsAWalkOfItsOwn)
{
    // A's head (lit: its trail) heading up, B's below right. Each move's
    // ground from one shared walk against the ground a walk from that move
    // alone finds: the same where the model is exact (a move reaching a
    // cell later by as much as the moves' first cells lie apart), within a
    // band along the front elsewhere, and the same order of the moves.
    struct Case {
        const char *name;
        Map map;
        long slack; // cells either way, a move
    };
    const Case cases[] = {
        {"open",
         {
             "####################",
             "#..................#",
             "#..................#",
             "#....#.............#",
             "#....A.............#",
             "#..................#",
             "#..................#",
             "#............B.....#",
             "#..................#",
             "####################",
         },
         8},
        {"a wall to the right of the head",
         {
             "####################",
             "#......#...........#",
             "#......#...........#",
             "#....#.#...........#",
             "#....A.#...........#",
             "#......#...........#",
             "#..................#",
             "#............B.....#",
             "#..................#",
             "####################",
         },
         8},
        {"the left move into a pocket of its own",
         {
             "####################",
             "#...#..............#",
             "#...#..............#",
             "#...#..............#",
             "#....A.............#",
             "#...#..............#",
             "#####..............#",
             "#............B.....#",
             "#..................#",
             "####################",
         },
         0},
    };
    for (const Case &c : cases) {
        Place a, b;
        Arena arena = arena_of(c.map, &a, &b);
        arena.mark(a.x, a.y, ARENA_TRAIL);
        std::vector<TerritorySource> sources = move_sources(a.x, a.y, DIR_UP, 0);
        const std::vector<TerritorySource> moves = sources;
        sources.push_back({b.x, b.y, 0, false, 1});
        // How far apart the moves' first cells lie, the head lit.
        MoveJoins joins;
        for (int i = 0; i < TERRITORY_MOVES; ++i)
            for (int j = 0; j < TERRITORY_MOVES; ++j)
                joins[i][j] = i == j ? 0 : steps_between(arena, moves[i], moves[j]);
        std::vector<TerritorySource> open_moves;
        for (const TerritorySource &m : moves)
            if (!arena.lit(m.x, m.y))
                open_moves.push_back(m);
        std::vector<TerritorySource> shared = open_moves;
        shared.push_back(sources.back());
        Territory territory;
        TerritoryCount per_move[TERRITORY_MOVES];
        territory.count_moves(arena, shared.data(), static_cast<int>(shared.size()), joins,
                              100000, 100000, per_move);
        long want_worth[TERRITORY_MOVES] = {}, got_worth[TERRITORY_MOVES] = {};
        for (const TerritorySource &m : open_moves) {
            TerritorySource alone = m;
            alone.move = -1;
            const TerritoryCount want = reference_split(arena, {alone, sources.back()});
            const TerritoryCount &got = per_move[m.move];
            // A move that joins no other counts exactly the cells it
            // reaches first (theirs is left to a walk of its own); a joined
            // one, within the slack (and its fellow moves' first cells,
            // which count for nobody in the shared walk).
            bool joined = false;
            for (int o = 0; o < TERRITORY_MOVES; ++o)
                joined = joined || (o != m.move && joins[m.move][o] < MOVE_APART);
            if (!joined) {
                EXPECT_EQ(want.ours, got.ours) << c.name << ", move " << m.move;
                continue;
            }
            EXPECT_NEAR(want.ours, got.ours, c.slack + 2) << c.name << ", move " << m.move;
            EXPECT_NEAR(want.theirs, got.theirs, c.slack) << c.name << ", move " << m.move;
            want_worth[m.move] = want.ours - want.theirs;
            got_worth[m.move] = got.ours - got.theirs;
        }
        // The joined moves in the order their own walks put them.
        for (size_t i = 0; i < open_moves.size(); ++i)
            for (size_t j = 0; j < open_moves.size(); ++j) {
                const int mi = open_moves[i].move, mj = open_moves[j].move;
                if (want_worth[mi] != 0 && want_worth[mj] != 0 &&
                    want_worth[mi] > want_worth[mj] + 2 * c.slack) {
                    EXPECT_GT(got_worth[mi], got_worth[mj]) << c.name;
                }
            }
    }
}

TEST(Territory, PathBoundFollowsTheCheckerboard)
{
    // first: cells of the colour stepped onto first.
    EXPECT_EQ(0, path_bound(0, 5));
    EXPECT_EQ(1, path_bound(1, 0));
    EXPECT_EQ(2, path_bound(1, 1));
    EXPECT_EQ(7, path_bound(10, 3));
    EXPECT_EQ(8, path_bound(4, 10));
}

TEST(ArenaBlocks, KeepTheirCountsThroughMarksDiscsAndCopies)
{
    headless_screen(64, 64);
    Arena arena;
    arena.reset(203, 101); // edges that cut blocks short
    arena.mark_border();
    arena.mark(40, 40, ARENA_TRAIL);
    arena.mark(40, 40, ARENA_TRAIL); // twice: counted once
    arena.mark(41, 40, ARENA_TRAIL);
    arena.mark(41, 40, ARENA_FREE);
    arena.mark_disc(100, 50, 20, ARENA_RING);
    arena.mark_disc(100, 50, 15, ARENA_FREE);
    const Arena copy = arena;
    for (const Arena *a : std::vector<const Arena *>{&arena, &copy}) {
        ASSERT_EQ(26, a->blocks_across());
        ASSERT_EQ(13, a->blocks_down());
        for (int by = 0; by < a->blocks_down(); ++by)
            for (int bx = 0; bx < a->blocks_across(); ++bx) {
                int lit = 0;
                for (int y = by * ARENA_BLOCK; y < (by + 1) * ARENA_BLOCK; ++y)
                    for (int x = bx * ARENA_BLOCK; x < (bx + 1) * ARENA_BLOCK; ++x)
                        lit += a->lit(x, y) ? 1 : 0;
                ASSERT_EQ(lit, a->block_lit(bx, by)) << "block " << bx << ", " << by;
            }
    }
    EXPECT_EQ(ARENA_BLOCK * ARENA_BLOCK, arena.block_lit(-1, 0));
    EXPECT_EQ(ARENA_BLOCK * ARENA_BLOCK, arena.block_lit(0, 13));
}

// The separation watch stepped over an arena until it answers or steps run
// out: its first true step, or -1. Each step marks the head's cell lit
// (its trail) and moves it by the given steps, one a step.
int watch_until_apart(SeparationWatch &watch, Arena &arena, Place head, Place rival,
                      const std::vector<Place> &moves, int steps, int budget)
{
    for (int step = 1; step <= steps; ++step) {
        const TerritoryWall heads[1] = {{rival.x, rival.y}};
        if (watch.advance(arena, static_cast<uint32_t>(step), head.x, head.y, heads, 1, budget))
            return step;
        if (static_cast<size_t>(step) <= moves.size()) {
            arena.mark(head.x, head.y, ARENA_TRAIL);
            head.x += moves[static_cast<size_t>(step) - 1].x;
            head.y += moves[static_cast<size_t>(step) - 1].y;
        }
    }
    return -1;
}

TEST(SeparationWatch, FindsTheWormAloneOnlyWhenNoDoorLeadsToAnotherHead)
{
    // The door in the wall between the two rooms open or shut.
    Map map = TWO_ROOMS;
    for (bool door : {false, true}) {
        map[3][5] = door ? '.' : '#';
        Place a, b;
        Arena arena = arena_of(map, &a, &b);
        arena.mark(a.x, a.y, ARENA_TRAIL);
        arena.mark(b.x, b.y, ARENA_TRAIL);
        SeparationWatch watch;
        // Three cells a step: the left room's 11 free cells take four steps.
        const int apart = watch_until_apart(watch, arena, a, b, {}, 40, 3);
        if (door)
            EXPECT_EQ(-1, apart) << "the door leads to B";
        else
            EXPECT_EQ(4, apart);
    }
}

TEST(SeparationWatch, FollowsTheHeadThroughADoorItShutsBehindIt)
{
    // A runs right through the door into B's room while its flood of the
    // left room goes on a cell a step; its trail shuts the door behind it.
    // Fed the head at every step, the flood finds B's room too and never
    // says apart.
    const Map map = {
        "############",
        "#...#......#",
        "#..A.....B.#",
        "#...#......#",
        "############",
    };
    Place a, b;
    Arena arena = arena_of(map, &a, &b);
    arena.mark(b.x, b.y, ARENA_TRAIL);
    SeparationWatch watch;
    const std::vector<Place> right(3, Place{1, 0});
    EXPECT_EQ(-1, watch_until_apart(watch, arena, a, b, right, 200, 1));
    // A step that does not follow the last one starts the flood afresh,
    // as a new round does: on the same arena, with A now in B's room.
    const TerritoryWall heads[1] = {{b.x, b.y}};
    EXPECT_FALSE(watch.advance(arena, 1000, a.x + 3, a.y, heads, 1, 1000));
    EXPECT_FALSE(watch.advance(arena, 1001, a.x + 3, a.y, heads, 1, 1000));
}

class HardComputer : public ::testing::Test {
protected:
    void SetUp() override { minds.reseed(1); }
};

TEST_F(HardComputer, KeepsTheNeckToTheBiggerRoomOpen)
{
    // Alone, running up along the wall at the mouth of a neck: on up, it
    // would shut itself into the small room; the big room lies through the
    // neck to its right.
    const Map map = {
        "##########################",
        "#.......#................#",
        "#.......#................#",
        "#......A.................#",
        "#.......#................#",
        "#.......#................#",
        "##########################",
    };
    Round round = round_of(map, DIR_UP);
    round.arena.mark(7, 4, ARENA_TRAIL); // where it came from
    EXPECT_EQ(STEER_RIGHT, computer_command(round, 0, COMPUTER_HARD, minds));
    // The same with the rooms the other way round: the neck is to its left.
    Map mirrored = map;
    for (std::string &row : mirrored)
        row = std::string(row.rbegin(), row.rend());
    Round other = round_of(mirrored, DIR_UP);
    other.arena.mark(18, 4, ARENA_TRAIL);
    EXPECT_EQ(STEER_LEFT, computer_command(other, 0, COMPUTER_HARD, minds));
}

TEST_F(HardComputer, TakesAPixelBothHeadsCanReachOnlyWhenItMovesFirst)
{
    // A (heading up) and B (heading left) are both next to the one cell
    // that leads A out to the open room; whoever moves first in the step
    // takes it, and the other crashes there. A's other way is a pocket of
    // two cells.
    const Map map = {
        "#########",
        "#.......#",
        "#.......#",
        "###.B####",
        "#..A#####",
        "#########",
    };
    // Moving first, A takes the way out (straight on).
    const Round first = round_of(map, DIR_UP, DIR_LEFT, false);
    EXPECT_EQ(STEER_NONE, computer_command(first, 0, COMPUTER_HARD, minds));
    // Moving second, it keeps out of the cell B can take first.
    const Round second = round_of(map, DIR_UP, DIR_LEFT, true);
    EXPECT_EQ(STEER_LEFT, computer_command(second, 1, COMPUTER_HARD, minds));
}

TEST_F(HardComputer, AWormThatMetNobodyStillWeighsAHeadThatComesClose)
{
    // Two worms 1,000 pixels apart on an open field: A's searches meet
    // nothing of B's, so A plays by room for a while. At the next step B
    // (first in the roster) stands where it can take the pixel ahead of A
    // and the one below it; A must turn up, as it does with no history.
    headless_screen(64, 64);
    Round far;
    far.settings = DEFAULT_SETTINGS;
    far.settings.width = 1200;
    far.settings.height = 600;
    far.settings.mortar_fire = 0;
    ASSERT_TRUE(far.arena.reset(1200, 600));
    far.arena.mark_border();
    far.random = 7;
    far.mortar_countdown = 100;
    far.step = 0;
    far.worms = {{1100, 300, DIR_LEFT, 0, false}, {100, 300, DIR_RIGHT, 0, false}};
    for (const Worm &worm : far.worms)
        far.arena.mark(worm.x, worm.y, ARENA_TRAIL);
    Round near = far;
    near.step = 1;
    near.worms[1].x = 101;
    near.arena.mark(101, 300, ARENA_TRAIL);
    near.worms[0] = {102, 301, DIR_UP, 0, false};
    near.arena.mark(102, 301, ARENA_TRAIL);

    minds.reseed(5);
    EXPECT_EQ(STEER_NONE, computer_command(far, 1, COMPUTER_HARD, minds)) << "on along the open field";
    EXPECT_EQ(STEER_UP, computer_command(near, 1, COMPUTER_HARD, minds)) << "after a quiet step";
    minds.reseed(5);
    EXPECT_EQ(STEER_UP, computer_command(near, 1, COMPUTER_HARD, minds)) << "with no history";
}

TEST_F(HardComputer, SharesTheStepsBudgetOnlyWithWormsItWeighed)
{
    // The budget a hard worm spends is the step's over the worms weighed by
    // the hard level at the step before: count those, and only those.
    headless_screen(300, 200);
    Round round;
    round.settings.mortar_fire = 0;
    ASSERT_TRUE(round.arena.reset(300, 200));
    round.arena.mark_border();
    round.step = 4;
    round.worms = {{50, 100, DIR_RIGHT, 0, false},
                   {250, 100, DIR_LEFT, 0, false},
                   {150, 50, DIR_DOWN, 0, false}};
    for (const Worm &worm : round.worms)
        round.arena.mark(worm.x, worm.y, ARENA_TRAIL);
    struct Case {
        ComputerLevel levels[3];
        bool third_dead;
        int at_step;    // weighed at step 4
        int step_after; // at step 5, once the first worm was asked again
    };
    const Case cases[] = {
        {{COMPUTER_HARD, COMPUTER_HARD, COMPUTER_HARD}, false, 3, 3},
        {{COMPUTER_HARD, COMPUTER_NORMAL, COMPUTER_FROZEN}, false, 1, 1},
        {{COMPUTER_HARD, COMPUTER_HARD, COMPUTER_HARD}, true, 2, 2},
    };
    for (const Case &c : cases) {
        minds.reseed(3);
        Round r = round;
        r.worms[2].dead = c.third_dead;
        prepare_computer_players(r, minds);
        EXPECT_EQ(0, minds.sharing(r, 3)) << "nobody weighed before";
        for (int worm = 0; worm < 3; ++worm)
            computer_command(r, worm, c.levels[worm], minds);
        EXPECT_EQ(c.at_step, minds.sharing(r, 4));
        r.step = 5;
        computer_command(r, 0, c.levels[0], minds);
        EXPECT_EQ(c.step_after, minds.sharing(r, 4)) << "the same before and after a worm's next step";
        EXPECT_EQ(c.levels[0] == COMPUTER_HARD ? 1 : 0, minds.sharing(r, 5));
    }
    Round first = round;
    first.step = 0;
    minds.reseed(3);
    EXPECT_EQ(0, minds.sharing(first, first.step - 1)) << "the step before the first";
}

TEST_F(HardComputer, EqualChoicesAreTheWormsOwnChance)
{
    // Heading down onto a wall with mirror images either side.
    const Map map = {
        "###########",
        "#.........#",
        "#....A....#",
        "###########",
    };
    bool went_left = false, went_right = false;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        minds.reseed(seed);
        const Round round = round_of(map, DIR_DOWN);
        const SteerCommand first = computer_command(round, 0, COMPUTER_HARD, minds);
        minds.reseed(seed);
        EXPECT_EQ(first, computer_command(round, 0, COMPUTER_HARD, minds)) << "seed " << seed;
        ASSERT_TRUE(first == STEER_LEFT || first == STEER_RIGHT);
        went_left |= first == STEER_LEFT;
        went_right |= first == STEER_RIGHT;
    }
    EXPECT_TRUE(went_left && went_right) << "the side is chance, not a rule";
}

TEST_F(HardComputer, PlaysTheSameWhateverOrderOrCopyOfTheRoundItIsAskedAbout)
{
    // Three hard worms through 200 steps: A alone in a room bigger
    // than its searches can count (only the watch finds it alone), B and C
    // sharing the other. Asked in roster order, the other way round, and
    // about a fresh copy of the round at every step (as a machine that
    // decides on the round it predicts does): what a worm keeps from step
    // to step is its own and follows from the steps alone, so every command
    // is the same.
    Map map(44, std::string(160, '.'));
    for (std::string &row : map)
        row.front() = row.back() = row[100] = '#';
    map.front() = map.back() = std::string(160, '#');
    map[20][30] = 'A';
    map[10][130] = 'B';
    std::vector<std::vector<SteerCommand>> played;
    for (int way = 0; way < 3; ++way) {
        minds.reseed(11);
        Round round = round_of(map, DIR_UP, DIR_LEFT);
        round.worms.push_back({130, 34, DIR_UP, 0, false});
        round.arena.mark(130, 34, ARENA_TRAIL);
        std::vector<SteerCommand> seen;
        std::vector<RoundEvent> events;
        for (int step = 0; step < 200 && round_living(round) > 1; ++step) {
            SteerCommand commands[3] = {STEER_NONE, STEER_NONE, STEER_NONE};
            for (int k = 0; k < 3; ++k) {
                const int worm = way == 1 ? 2 - k : k;
                if (way == 2) {
                    const Round copy = round;
                    commands[worm] = computer_command(copy, worm, COMPUTER_HARD, minds);
                } else {
                    commands[worm] = computer_command(round, worm, COMPUTER_HARD, minds);
                }
            }
            seen.insert(seen.end(), commands, commands + 3);
            events.clear();
            round_advance(round, commands, events);
        }
        played.push_back(seen);
    }
    EXPECT_EQ(600u, played[0].size());
    EXPECT_EQ(played[0], played[1]);
    EXPECT_EQ(played[0], played[2]);
}

// The commands of level, two worms through six rounds with mortar fire on
// a small field, hashed (FNV-1a over each command).
uint64_t level_play(ComputerLevel level)
{
    headless_screen(64, 64);
    GameSettings settings = DEFAULT_SETTINGS;
    settings.width = 200;
    settings.height = 150;
    settings.mortar_fire = 1;
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t random : {77u, 78u, 79u, 80u, 81u, 82u}) {
        minds.reseed(random);
        Round round;
        EXPECT_TRUE(round_begin(round, settings, random, settings.mortar_delay, {0, 0}));
        std::vector<RoundEvent> events;
        size_t steps = 0;
        for (; round_living(round) > 1 && steps < 2000; ++steps) {
            SteerCommand commands[2];
            for (int worm = 0; worm < 2; ++worm) {
                commands[worm] = computer_command(round, worm, level, minds);
                hash = (hash ^ static_cast<uint64_t>(commands[worm] + 1)) * 1099511628211ull;
            }
            events.clear();
            round_advance(round, commands, events);
        }
        EXPECT_GT(steps, 50u) << "round " << random;
    }
    return hash;
}

// The yardsticks' plays as they were when each level was frozen: the
// packing hard level it was then for the previous level, the territory
// level before one walk weighed all its moves for the frozen one.
constexpr uint64_t PREVIOUS_LEVEL_PLAY = 0xb53f5ef824704c8eull;
constexpr uint64_t FROZEN_LEVEL_PLAY = 0xa23c99b34eebfa15ull;

TEST(Yardsticks, PlayAsTheHardLevelDidWhenEachWasFrozen)
{
    // The tournament's yardsticks stay put whatever the hard level becomes.
    const uint64_t previous = level_play(COMPUTER_PREVIOUS);
    EXPECT_EQ(PREVIOUS_LEVEL_PLAY, previous) << std::hex << "0x" << previous;
    const uint64_t frozen = level_play(COMPUTER_FROZEN);
    EXPECT_EQ(FROZEN_LEVEL_PLAY, frozen) << std::hex << "0x" << frozen;
}

TEST_F(HardComputer, ReadsNeitherTheGameRandomSourceNorTheCountdown)
{
    const Map map = {
        "################################",
        "#..............................#",
        "#....A.........................#",
        "#..............................#",
        "#.........................B....#",
        "#..............................#",
        "################################",
    };
    std::vector<SteerCommand> seen;
    for (uint32_t random : {1u, 99u, 123456u}) {
        for (int32_t countdown : {0, 5, 1000}) {
            minds.reseed(3);
            Round round = round_of(map, DIR_RIGHT, DIR_LEFT);
            round.random = random;
            round.mortar_countdown = countdown;
            const uint64_t before = round_hash(round);
            seen.push_back(computer_command(round, 0, COMPUTER_HARD, minds));
            EXPECT_EQ(before, round_hash(round)) << "the round is left as it was";
        }
    }
    for (SteerCommand command : seen)
        EXPECT_EQ(seen[0], command);
}

} // namespace
