// The round on a headless play field: steps and contests, mortar shells,
// placement, the start wait, results, the clock and whole sessions.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/computer.h"
#include "game/round.h"
#include "session/clock.h"
#include "session/picture.h"
#include "shell/sound_bank.h"
#include "tests/unit/test_round_support.h"

namespace {

// The second line of each result, which expected_result draws 8 pixels below the headline. It is
// compared as pixels, so it has to match the text draw_round_result writes to the letter.
const char *const CONTINUE_LINE = "Press ENTER/trigger to continue or ESC";

// The clock a test runs rounds with: it counts, and lets the test act at
// every wait (that is, after every step).
struct FakeClock {
    // Goes up once for each round begun, so while a round is in play it is also that round's
    // number, counted from 1. The hooks below use it that way.
    int starts = 0;
    int stops = 0;
    // One for each step played, over all rounds together. It goes up before the hook runs, so a
    // hook that sees 10 acts after the tenth step.
    int waits = 0;
    // What tick_count held as each start came. Zeros here show that a round drops ticks left from
    // before it starts its timer.
    std::vector<int> ticks_at_start;
    // Called at the end of each wait when set. It takes no arguments, so hooks reach what they
    // need through the globals in this file.
    void (*on_wait)() = nullptr;
};
// The clock functions are free functions without an object of their own, so they share this one.
// SetUp replaces it before each test.
FakeClock fake;

// The argument is ignored: nothing ticks by itself here, and a round advances as fast as its steps
// are computed.
void fake_start(int)
{
    ++fake.starts;
    fake.ticks_at_start.push_back(tick_count.load());
}
void fake_stop() { ++fake.stops; }
// Returns without waiting. The count goes up before the hook is called, and the hooks' step
// numbers rely on that order.
void fake_wait()
{
    ++fake.waits;
    if (fake.on_wait)
        fake.on_wait();
}

// Gives each test a 640 x 480 field, a fixed random seed and the counting clock, and resets the
// program's state afterwards. The code under test works on globals (screen, key, random_state,
// game_settings), so without both halves one test would leak into the next.
class RoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A test that calls set_play_field again for another size reads screen from then on,
        // because field keeps the bitmap returned here.
        field = set_play_field(640, 480);
        reset_inputs();
        random_seed(20261220);
        // Assigning a new value clears the counts and also the on_wait hook, which would otherwise
        // still run in the next test.
        fake = FakeClock();
        round_clock = {fake_start, fake_stop, fake_wait};
        use_transparent_text();
        // Packed for the colour depth in force now. A test that changes the depth packs its own
        // white instead of using this one.
        white = makecol(255, 255, 255);
    }
    void TearDown() override { reset_program_state(); }

    // What the result texts should look like over background: both lines
    // in white, centred on the field's middle.
    BITMAP *expected_result(BITMAP *background, const char *headline)
    {
        // Draws on a copy, so it has to be called before draw_round_result puts the real texts on
        // the background. The caller destroys the bitmap it gets back.
        BITMAP *expected = snapshot(background);
        const int w = game_settings.width, h = game_settings.height;
        draw_text_centre(expected, w / 2, h / 2, white, headline);
        draw_text_centre(expected, w / 2, h / 2 + 8, white, CONTINUE_LINE);
        return expected;
    }

    // Counts in the latest step only, since run.events is filled anew by each step. A crash in
    // step 1 no longer counts after step 2.
    int events_of(RoundEventKind kind) const { return count_events(run, kind); }

    BITMAP *field = nullptr;
    int white = 0;
    // Tests with several cases reuse this one run. Each take_roster_as_placed or round_run_begin
    // starts it over with a new roster.
    RoundRun run;
};

// Ticks until the next shell for the draw v, as the engine must work it out.
int interval_for(int v, int delay)
{
    // v / 2^31 lies from 0 up to just under 1, so the factor runs from 0.5 to just under 1.5, and
    // the cast cuts off the fraction. For a delay of 75 that gives 37 (from 37.5) up to 112 (from
    // just under 112.5).
    return static_cast<int>((v * (1.0 / 2147483648.0) + 0.5) * delay);
}

TEST_F(RoundTest, EarlierWormWinsTheContestForAPixel)
{
    const int red = makecol(255, 0, 0), blue = makecol(0, 0, 255);
    // Red moves from 50 to 51 and Blue from 52 to 51 in the same step. Playing it with both roster
    // orders shows that the order decides, and not the colour or the heading.
    for (bool red_first : {true, false}) {
        // The trail and heads of the first pass would otherwise be obstacles in the second.
        clear_to_color(field, 0);
        PlayerList roster;
        Player *a = make_player("Red", red, 50, 50, DIR_RIGHT);
        Player *b = make_player("Blue", blue, 52, 50, DIR_LEFT);
        if (red_first)
            fill_roster(roster, {a, b});
        else
            fill_roster(roster, {b, a});
        // Keeps the positions given to make_player, where round_run_begin would draw new ones for
        // every worm.
        take_roster_as_placed(run, roster, random_state, 0);
        // The step returns how many worms crashed in it, here the one that came second to the
        // pixel.
        EXPECT_EQ(1, round_run_step(run));
        Player *first = red_first ? a : b;
        Player *second = red_first ? b : a;
        EXPECT_FALSE(first->is_dead());
        EXPECT_TRUE(second->is_dead());
        EXPECT_EQ(0, first->get_losses());
        EXPECT_EQ(1, second->get_losses());
        // The loser of the contest does not draw over the pixel, so it keeps the winner's colour.
        EXPECT_EQ(first->get_colour(), getpixel(field, 51, 50));
    }
}

TEST_F(RoundTest, DeadWormsAreSkipped)
{
    PlayerList roster;
    Player *a = make_player("A", makecol(255, 0, 0), 20, 20, DIR_RIGHT);
    Player *b = make_player("B", makecol(0, 255, 0), 20, 40, DIR_RIGHT);
    // A third worm keeps the round going after the crash.
    Player *c = make_player("C", makecol(0, 0, 255), 20, 60, DIR_RIGHT);
    fill_roster(roster, {a, b, c});
    // Lit right in front of A, and before the roster is taken: the round plays on its own arena,
    // which picks up what stands on the screen.
    putpixel(field, 21, 20, white);
    take_roster_as_placed(run, roster, random_state, 0);
    EXPECT_EQ(1, round_run_step(run));
    EXPECT_EQ(0, round_run_step(run)) << "a crashed worm does not crash again";
    // A crashing worm still moves onto the pixel it hits, from 20 to 21, and then stays there. B
    // makes both steps and ends at 22.
    EXPECT_EQ(21, a->get_x());
    EXPECT_EQ(1, a->get_losses());
    EXPECT_EQ(22, b->get_x());
    EXPECT_EQ(0, events_of(EVENT_CRASH));
}

TEST_F(RoundTest, TheLastTwoCrashingTogetherIsATie)
{
    // Draws the border the worms run into. From x = 1 heading left, both reach x = 0 in the first
    // step and crash together.
    draw_arena(screen_picture(game_settings));
    PlayerList roster;
    Player *a = make_player("A", makecol(255, 0, 0), 1, 100, DIR_LEFT);
    Player *b = make_player("B", makecol(0, 255, 0), 1, 200, DIR_LEFT);
    fill_roster(roster, {a, b});
    take_roster_as_placed(run, roster, random_state, 0);
    const int crashed = round_run_step(run);
    ASSERT_EQ(2, crashed);
    ASSERT_TRUE(round_over(run.round));
    ASSERT_EQ(1, events_of(EVENT_END));
    // The end event carries the winner's place in the roster, and -1 stands for no winner.
    EXPECT_EQ(-1, run.events.back().worm);
    EXPECT_EQ(nullptr, round_run_winner(run));

    BITMAP *expected = expected_result(
        field, "There was an EXACT tie!  EVERYBODY LOSES! HAHAHAHA!");
    const uint32_t before = random_state;
    draw_round_result(screen_picture(game_settings), round_run_winner(run));
    EXPECT_TRUE(same_pixels(expected, field));
    destroy_bitmap(expected);

    // Guards against two pictures that match only because neither has any text. With h / 2 = 240
    // the lines begin at rows 240 and 248, and neither the grey border nor the worms' colours
    // count as white.
    int white_in_centre_rows = 0;
    for (int y = 240; y < 256; ++y)
        for (int x = 0; x < 640; ++x)
            white_in_centre_rows += getpixel(field, x, y) == white;
    EXPECT_GT(white_in_centre_rows, 100);
    EXPECT_EQ(0, a->get_wins());
    EXPECT_EQ(0, b->get_wins());
    EXPECT_EQ(1, a->get_losses());
    EXPECT_EQ(1, b->get_losses());
    EXPECT_EQ(before, random_state) << "the tie cue draws nothing";
}

TEST_F(RoundTest, TheSoleSurvivorIsNamedAndScores)
{
    draw_arena(screen_picture(game_settings));
    PlayerList roster;
    Player *a = make_player("Ann", makecol(255, 0, 0), 1, 100, DIR_LEFT);
    Player *b = make_player("Bob", makecol(0, 255, 0), 300, 200, DIR_LEFT);
    Player *c = make_player("Cy", makecol(0, 0, 255), 1, 300, DIR_LEFT);
    fill_roster(roster, {a, b, c});
    take_roster_as_placed(run, roster, random_state, 0);
    // A and C hit the left border in this step while Bob, at x = 300, runs free. That leaves one
    // worm, which ends the round.
    const int crashed = round_run_step(run);
    ASSERT_EQ(2, crashed);
    ASSERT_EQ(1, events_of(EVENT_END));
    // Bob stands second in the roster, so his index is 1.
    EXPECT_EQ(1, run.events.back().worm);
    ASSERT_EQ(b, round_run_winner(run));

    BITMAP *expected = expected_result(field, "Bob is Such a Bastard!");
    const uint32_t before = random_state;
    draw_round_result(screen_picture(game_settings), round_run_winner(run));
    EXPECT_TRUE(same_pixels(expected, field));
    destroy_bitmap(expected);
    EXPECT_EQ(0, a->get_wins());
    EXPECT_EQ(1, b->get_wins());
    EXPECT_EQ(0, c->get_wins());
    EXPECT_EQ(0, b->get_losses());
    EXPECT_EQ(before, random_state) << "the win cue draws nothing";
}

// The screen as the last step left it, taken at every wait; ESC is
// pressed at the tenth.
BITMAP *screen_at_last_wait = nullptr;
// Keeps only the newest picture by destroying the one before. The last one belongs to the test,
// which destroys it and sets the pointer back to null.
void snapshot_and_press_esc_at_step_10()
{
    if (screen_at_last_wait)
        destroy_bitmap(screen_at_last_wait);
    screen_at_last_wait = snapshot(screen);
    // Pressed after the picture is taken, so the picture shows the tenth step and nothing that
    // leaving the round may draw.
    if (fake.waits == 10)
        key[KEY_ESC] = 1;
}

TEST_F(RoundTest, LeavingMidRoundShowsAndScoresNothing)
{
    // A step in which one of three crashes leaves the round on, with no
    // winner and no end.
    draw_arena(screen_picture(game_settings));
    PlayerList roster;
    fill_roster(roster, {make_player("A", makecol(255, 0, 0), 1, 100, DIR_LEFT),
                         make_player("B", makecol(0, 255, 0), 300, 200, DIR_LEFT),
                         make_player("C", makecol(0, 0, 255), 300, 300, DIR_LEFT)});
    take_roster_as_placed(run, roster, random_state, 0);
    // Only A stands next to the border and crashes. Two worms are left, one too many for the round
    // to end.
    const int crashed = round_run_step(run);
    ASSERT_EQ(1, crashed);
    EXPECT_FALSE(round_over(run.round));
    EXPECT_EQ(0, events_of(EVENT_END));
    EXPECT_EQ(nullptr, round_run_winner(run));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, roster.at(i)->get_wins());

    // A round left with ESC draws no result over what the last step left.
    fake.on_wait = snapshot_and_press_esc_at_step_10;
    // Held down so that the start prompt inside run_rounds is answered at once with a start.
    key[KEY_ENTER] = 1;
    PlayerList players;
    // The positions given here do not matter, because run_rounds has the round place its worms
    // itself.
    fill_roster(players, {make_player("A", makecol(255, 0, 0), 0, 0, DIR_LEFT),
                          make_player("B", makecol(0, 255, 0), 0, 0, DIR_LEFT),
                          make_player("C", makecol(0, 0, 255), 0, 0, DIR_LEFT)});
    run_rounds(players, game_settings, play_options);
    // ESC set during the tenth wait ends the round before an eleventh step is made.
    EXPECT_EQ(10, fake.waits);
    ASSERT_NE(nullptr, screen_at_last_wait);
    EXPECT_TRUE(same_pixels(screen_at_last_wait, field));
    destroy_bitmap(screen_at_last_wait);
    screen_at_last_wait = nullptr;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, players.at(i)->get_wins());
}

TEST_F(RoundTest, ArenaIsABlackFieldInAGreyBorder)
{
    set_play_field(60, 40);
    // Starts from white, so a pixel that draw_arena leaves untouched shows up as neither grey nor
    // black.
    clear_to_color(screen, white);
    draw_arena(screen_picture(game_settings));
    const int grey = makecol(128, 128, 128);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool edge = x == 0 || y == 0 || x == 59 || y == 39;
            ASSERT_EQ(edge ? grey : 0, getpixel(screen, x, y)) << x << "," << y;
        }
}

// Two worms running right along rows 10 and 12 from x = 10, above where
// any shell lands (50 pixels or more from the edges), so that a round goes
// on with nothing else in the way. The roster is filled before the random
// source is set for the round: a new player draws its colour.
void fill_two_runners(PlayerList &roster)
{
    // On a field 800 wide the largest radius is 16, so even a shell centred on row 50 reaches no
    // higher than row 34. Row 11 between the runners stays empty, and they do not meet.
    fill_roster(roster, {make_player("A", makecol(255, 0, 0), 10, 10, DIR_RIGHT),
                         make_player("B", makecol(0, 0, 255), 10, 12, DIR_RIGHT)});
}

TEST_F(RoundTest, FirstShellLandsOnStep76AndLeavesARingAroundAClearing)
{
    set_play_field(800, 600);
    game_settings.mortar_fire = 1;
    game_settings.mortar_delay = 75;
    // Everything lit but the runners' rows.
    clear_to_color(screen, white);
    // Cleared from x = 10 to 200, which is more than enough: after 76 steps the runners are at x =
    // 86.
    hline(screen, 10, 10, 200, 0);
    hline(screen, 10, 12, 200, 0);
    PlayerList roster;
    fill_two_runners(roster);
    // Counted once the runners' rows are black. The runners draw only over those rows, so just a
    // shell can change this number.
    const int white_before = count_pixels(screen, white);
    // Two random sources are watched: the program's random_state, which the round only copies, and
    // run.round.random, which it draws from.
    const uint32_t program_random = random_state;
    take_roster_as_placed(run, roster, random_state, 75);
    const uint32_t quiet = run.round.random;
    for (int step = 1; step <= 75; ++step) {
        round_run_step(run);
        // The countdown reaches 0 at the end of step 75 without a shell. The shell lands in the
        // step that finds it at 0 already, which is step 76.
        ASSERT_EQ(75 - step, run.round.mortar_countdown);
        ASSERT_EQ(0, events_of(EVENT_SHELL)) << "step " << step;
    }
    // Steps without a shell or a turn draw no random numbers, so the shell's draws can be foretold
    // from the starting state.
    EXPECT_EQ(quiet, run.round.random);
    EXPECT_EQ(white_before, count_pixels(screen, white)) << "no shell yet";

    // Starts from random_state, which the 75 steps left alone, and repeats the shell's draws in
    // the engine's order. Swapping any two of these lines would give other values for everything
    // after them.
    FreshRandom fresh;
    fresh.next(); // the blast's pitch
    fresh.next(); // which of the two blasts
    // The centre keeps 50 pixels from each edge of the 800 x 600 field, and the radius below goes
    // up to a fiftieth of the width.
    const int cx = fresh.between(50, 750);
    const int cy = fresh.between(50, 550);
    const int r = fresh.between(5, 16);
    const int blue = fresh.next() % 255;
    const int green = fresh.next() % 255;
    const int red = fresh.next() % 255;
    const int next = interval_for(fresh.next(), 75);

    round_run_step(run);
    EXPECT_EQ(fresh.get_state(), run.round.random) << "nine draws in all";
    EXPECT_EQ(program_random, random_state) << "all of them the round's own";
    EXPECT_EQ(next, run.round.mortar_countdown);
    EXPECT_GE(run.round.mortar_countdown, 37);
    EXPECT_LE(run.round.mortar_countdown, 112);
    ASSERT_EQ(1, events_of(EVENT_SHELL));
    // The shell lands before the worms move, so its event is the first of the step.
    const RoundEvent &shell = run.events.front();
    EXPECT_EQ(cx, shell.x);
    EXPECT_EQ(cy, shell.y);
    EXPECT_EQ(r, shell.radius);
    EXPECT_EQ(CUE_BLAST, shell.cue.code);

    const int ring = makecol(red, green, blue);
    // The clearing's radius, cut down to a whole number. For r = 16 it is 12: columns 0 to 12 from
    // the centre are cleared, and 13 to 16 are the ring.
    const int inner = static_cast<int>(r * 0.75);
    EXPECT_EQ(ring, getpixel(screen, cx + r, cy));
    EXPECT_EQ(ring, getpixel(screen, cx, cy - r));
    EXPECT_EQ(ring, getpixel(screen, cx - inner - 1, cy));
    EXPECT_EQ(0, getpixel(screen, cx, cy)) << "the shell clears its middle";
    EXPECT_EQ(0, getpixel(screen, cx + inner, cy));
    EXPECT_EQ(white, getpixel(screen, cx + r + 1, cy));
    EXPECT_EQ(white, getpixel(screen, cx, cy + r + 1));
    // A shell cannot touch more than the square around it, at most 33 x 33 = 1089 pixels for r =
    // 16. A greater loss of white would mean it reached outside its ring.
    EXPECT_GE(count_pixels(screen, white), white_before - (2 * r + 1) * (2 * r + 1));

    // The round's arena holds the same: the ring lit, the clearing free.
    const Arena &arena = run.round.arena;
    EXPECT_EQ(ARENA_RING, arena.cell(cx + r, cy));
    EXPECT_EQ(ARENA_RING, arena.cell(cx, cy - r));
    EXPECT_EQ(ARENA_RING, arena.cell(cx - inner - 1, cy));
    EXPECT_EQ(ARENA_FREE, arena.cell(cx, cy));
    EXPECT_EQ(ARENA_FREE, arena.cell(cx + inner, cy));
    EXPECT_EQ(ARENA_TRAIL, arena.cell(cx + r + 1, cy)) << "lit by hand, and left so";
}

// Seeds the random source so that the shell about to land on a 300 x 200
// field has channels that wanted takes: its cue's two draws, then x, y and
// the radius, then blue, green and red. False when no seed up to a bound
// gives them.
bool seed_for_ring(bool (*wanted)(int red, int green, int blue))
{
    // Each pass starts the source over from its seed. The seed that fits stays set on return, and
    // the caller reads it from random_state.
    for (int seed = 1; seed < 20000000; ++seed) {
        random_seed(seed);
        FreshRandom fresh;
        // Skips exactly one draw for each of the five values. That holds on a 300 x 200 field,
        // where x (50 to 250), y (50 to 150) and the radius (5 to 6) all have a range to draw
        // from.
        for (int i = 0; i < 5; ++i)
            fresh.next();
        const int blue = fresh.next() % 255;
        const int green = fresh.next() % 255;
        const int red = fresh.next() % 255;
        if (wanted(red, green, blue))
            return true;
    }
    return false;
}

// A ring black in the 16-bit layout is no obstacle: the shell only clears
// its disc, out to the ring's radius, and a worm runs onto the ring's place.
// One black only in the 15-bit layout stays a ring, on either screen (drawn
// black on a 15-bit one), so both play the same round.
TEST_F(RoundTest, ABlackRingOnlyClearsItsDiscWhateverTheScreensDepth)
{
    struct Case {
        const char *what;
        bool (*wanted)(int red, int green, int blue);
        bool ring; // lit, an obstacle
    };
    const Case cases[] = {
        {"black at 16 bits", [](int r, int g, int b) { return makecol_depth(16, r, g, b) == 0; },
         false},
        {"black at 15 bits only",
         [](int r, int g, int b) {
             // 15 bits keep five bits of green and 16 bits keep six. With red and blue below 8, a
             // green of 5 gives 5 >> 3 = 0 in the first layout and 5 >> 2 = 1 in the second.
             return makecol_depth(15, r, g, b) == 0 && makecol_depth(16, r, g, b) != 0;
         },
         true},
        {"coloured", [](int r, int g, int b) { return makecol_depth(15, r, g, b) != 0; }, true},
    };
    // The screen of the fixture, put back after each depth has been played.
    BITMAP *const shown = screen;
    for (const Case &c : cases) {
        // The steps' events, at index 0 for 15 bits and at index 1 for 16 bits, compared once both
        // depths are done.
        std::vector<RoundEvent> events_at[2];
        for (int depth : {15, 16}) {
            const std::string what = std::string(c.what) + " on " + std::to_string(depth) + " bits";
            // Has to come before create_bitmap and makecol, as both work at the depth in force
            // when they are called.
            set_color_depth(depth);
            BITMAP *deep = create_bitmap(300, 200);
            screen = deep;
            game_settings.width = 300;
            game_settings.height = 200;
            game_settings.mortar_fire = 1;
            // Everything lit but the runner's row, far below any shell.
            const int lit = makecol(255, 255, 255);
            clear_to_color(deep, lit);
            // A shell here is centred no lower than row 150 and its radius is at most 6, so it
            // ends by row 156 and B on row 190 runs undisturbed.
            hline(deep, 10, 190, 200, 0);
            PlayerList roster;
            fill_roster(roster, {make_player("A", makecol(255, 0, 0), 0, 0, DIR_LEFT),
                                 make_player("B", makecol(0, 0, 255), 10, 190, DIR_RIGHT)});
            ASSERT_TRUE(seed_for_ring(c.wanted)) << what;
            // Used for both the trial and the real run. The same source gives the same shell,
            // which is what lets A be placed beside it beforehand.
            const uint32_t source = random_state;
            // Where the shell lands, from a copy of the round.
            take_roster_as_placed(run, roster, source, 0);
            // A copy, so that advancing it leaves the run and the screen as they were.
            Round probe = run.round;
            std::vector<RoundEvent> landed;
            // One command for each worm, in roster order. STEER_NONE keeps a worm on its heading
            // and makes no draws for a turn.
            const std::vector<SteerCommand> straight(2, STEER_NONE);
            round_advance(probe, straight.data(), landed);
            ASSERT_FALSE(landed.empty());
            const RoundEvent shell = landed.front();
            ASSERT_EQ(EVENT_SHELL, shell.kind);
            // Confirms that the draws skipped in seed_for_ring match those the engine makes.
            // Otherwise the case would test some other colour.
            ASSERT_TRUE(c.wanted(shell.red, shell.green, shell.blue)) << what;
            const int cx = shell.x, cy = shell.y, r = shell.radius;
            // A runs left from just outside the ring onto its right edge.
            roster.at(0)->set_position(cx + r + 1, cy, DIR_LEFT);
            take_roster_as_placed(run, roster, source, 0);
            round_run_step(run);
            ASSERT_GE(run.events.size(), 1u);
            EXPECT_EQ(EVENT_SHELL, run.events.front().kind) << what;
            EXPECT_EQ(c.ring, roster.at(0)->is_dead()) << what;
            const Arena &arena = run.round.arena;
            // The left and bottom edges are checked because A has just moved to the right one.
            EXPECT_EQ(c.ring ? ARENA_RING : ARENA_FREE, arena.cell(cx - r, cy)) << what;
            EXPECT_EQ(c.ring ? ARENA_RING : ARENA_FREE, arena.cell(cx, cy + r)) << what;
            EXPECT_EQ(ARENA_FREE, arena.cell(cx, cy)) << what;
            EXPECT_EQ(ARENA_TRAIL, arena.cell(cx - r - 1, cy)) << what << ": outside, left lit";
            // Packed at the current depth, so the second case is drawn black at 15 bits although
            // the arena still holds a ring there. What is seen and what is an obstacle are checked
            // apart.
            const bool drawn_black = makecol(shell.red, shell.green, shell.blue) == 0;
            EXPECT_EQ(drawn_black, getpixel(deep, cx - r, cy) == 0) << what;
            EXPECT_EQ(0, getpixel(deep, cx, cy)) << what;
            EXPECT_EQ(lit, getpixel(deep, cx - r - 1, cy)) << what;
            events_at[depth - 15] = run.events;
            // Put back before the bitmap is destroyed, so that screen does not go on pointing at
            // it.
            screen = shown;
            destroy_bitmap(deep);
        }
        set_color_depth(16);
        // Checked before the loop, which reads both lists with the same index.
        ASSERT_EQ(events_at[0].size(), events_at[1].size()) << c.what;
        for (size_t i = 0; i < events_at[0].size(); ++i) {
            const RoundEvent &a = events_at[0][i], &b = events_at[1][i];
            EXPECT_TRUE(a.kind == b.kind && a.worm == b.worm && a.x == b.x && a.y == b.y &&
                        a.radius == b.radius && a.red == b.red && a.green == b.green &&
                        a.blue == b.blue)
                << c.what << ": event " << i;
        }
    }
}

// Seeds the random source so that the shell about to land scales the
// delay by more than 1 (the ninth draw of the shell is at least 2^30).
void seed_for_long_interval()
{
    for (int seed = 1;; ++seed) {
        random_seed(seed);
        FreshRandom fresh;
        // Skips the cue's two draws, then x, y, the radius and the three colour channels. The
        // ninth draw sets the interval.
        for (int i = 0; i < 8; ++i)
            fresh.next();
        // At 2^30 the factor is exactly 0.5 + 0.5 = 1, so from here on the interval is no shorter
        // than the delay and goes past the range of int for the extreme delays.
        if (fresh.next() >= (1 << 30))
            return;
    }
}

TEST_F(RoundTest, ExtremeMortarDelaysKeepTheCountdownInRange)
{
    set_play_field(800, 600);
    game_settings.mortar_fire = 1;
    struct Case {
        int delay;
        int expected;
        bool fires_next_step;
    };
    // The results are written out because the cast in interval_for has no defined result once the
    // product leaves int's range. INT_MAX stays at the top and only counts down in the next step.
    // INT_MIN and 0 are not above 0, so the next step brings another shell.
    const Case cases[] = {
        {INT_MAX, INT_MAX, false},
        {INT_MIN, INT_MIN, true},
        {0, 0, true},
    };
    for (const Case &c : cases) {
        game_settings.mortar_delay = c.delay;
        clear_to_color(screen, 0); // the last case's heads are not in the way
        PlayerList roster;
        fill_two_runners(roster);
        seed_for_long_interval();
        // A countdown of 0 makes the very first step land a shell, which then sets the interval
        // under test.
        take_roster_as_placed(run, roster, random_state, 0);
        round_run_step(run);
        ASSERT_EQ(1, events_of(EVENT_SHELL)) << "delay " << c.delay;
        EXPECT_EQ(c.expected, run.round.mortar_countdown) << "delay " << c.delay;
        const uint32_t before = run.round.random;
        round_run_step(run);
        // The runners go straight and draw nothing, so the round's random state moves in this step
        // only if a shell lands.
        EXPECT_EQ(c.fires_next_step, run.round.random != before) << "delay " << c.delay;
        EXPECT_EQ(c.fires_next_step ? 1 : 0, events_of(EVENT_SHELL)) << "delay " << c.delay;
    }
}

TEST_F(RoundTest, PlacementDrawsHeadingThenYThenXAndRevives)
{
    struct Case {
        int w, h;
        int draws_each;
    };
    // A range whose upper end is below its lower end makes no draw. At width 149 x comes from 100
    // to 99 and is 99, and at height 99 y comes from 50 to 49 and is 49. Each such side saves one
    // of the three draws.
    const Case cases[] = {{800, 600, 3}, {149, 600, 2}, {800, 99, 2}, {149, 99, 1}};
    for (const Case &c : cases) {
        game_settings.width = c.w;
        game_settings.height = c.h;
        PlayerList roster;
        fill_roster(roster, {make_player("A", 1, 0, 0, DIR_LEFT),
                             make_player("B", 2, 0, 0, DIR_LEFT),
                             make_player("C", 3, 0, 0, DIR_LEFT)});
        roster.at(1)->set_dead(true); // crashed in the round before
        const GameSettings settings = game_settings;

        // Two copies of the starting state: fresh repeats the placement value by value, while
        // counted only makes a number of plain draws, which pins how many there were.
        FreshRandom fresh;
        FreshRandom counted;
        const uint32_t program_random = random_state;
        ASSERT_TRUE(round_run_begin(run, roster, settings, random_state, 0, false, false));
        EXPECT_EQ(program_random, random_state) << "the round draws from its own source";
        for (int i = 0; i < 3; ++i) {
            const Player *p = roster.at(i);
            // All three values of one worm are drawn before the next worm's heading. Reading them
            // in another order would shift every later worm.
            const int heading = fresh.between(0, 3);
            const int y = fresh.between(50, c.h - 50);
            const int x = fresh.between(100, c.w - 50);
            EXPECT_EQ(heading, p->get_heading()) << c.w << "x" << c.h << " #" << i;
            EXPECT_EQ(y, p->get_y()) << c.w << "x" << c.h << " #" << i;
            EXPECT_EQ(x, p->get_x()) << c.w << "x" << c.h << " #" << i;
            EXPECT_FALSE(p->is_dead());
            if (c.w == 149) {
                EXPECT_EQ(99, p->get_x());
            }
            if (c.h == 99) {
                EXPECT_EQ(49, p->get_y());
            }
        }
        EXPECT_EQ(fresh.get_state(), run.round.random);
        // For 149 x 99 this is 3 * 1 = 3 draws, the headings alone. For 800 x 600 it is 9.
        for (int i = 0; i < 3 * c.draws_each; ++i)
            counted.next();
        EXPECT_EQ(counted.get_state(), run.round.random)
            << c.w << "x" << c.h << ": " << c.draws_each << " draws a worm";
    }
}

// What marks follows the round's colours: the players' own, or those given
// for the round (a round across machines gives the network's), which the
// recording then keeps in place of the players'.
TEST_F(RoundTest, TheRoundsColoursDecideWhatMarksAndAreRecorded)
{
    const int red = makecol(255, 0, 0);
    struct Case {
        const char *what;
        // An empty list means that the round takes the players' own colours. Otherwise there is
        // one colour for each player, in roster order.
        std::vector<int32_t> given;
        std::vector<int32_t> recorded;
        std::vector<bool> marks;
    };
    // A worm whose round colour is 0 does not mark. The second case swaps the colours of B and C,
    // so B marks though its own colour is 0, and C does not though its own is not.
    const Case cases[] = {
        {"the players' own", {}, {red, 0, 0x0020}, {true, false, true}},
        {"given for the round", {red, 0x0020, 0}, {red, 0x0020, 0}, {true, true, false}},
    };
    for (const Case &c : cases) {
        PlayerList roster;
        fill_roster(roster, {make_player("A", red, 0, 0, DIR_LEFT),
                             make_player("B", 0, 0, 0, DIR_LEFT),
                             make_player("C", 0x0020, 0, 0, DIR_LEFT)});
        ASSERT_TRUE(round_run_begin(run, roster, game_settings, random_state, 0, true, false,
                                    false, c.given))
            << c.what;
        // The sizes are asserted first, because the loop below indexes both lists up to 3.
        ASSERT_EQ(3u, run.round.worms.size());
        ASSERT_EQ(3u, run.recorder.recording().players.size());
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(c.marks[i], run.round.worms[i].marks) << c.what << " #" << i;
            EXPECT_EQ(c.recorded[i], run.recorder.recording().players[i].colour) << c.what << " #" << i;
        }
        EXPECT_EQ(0, roster.at(1)->get_colour()) << "the players keep their own";
    }
}

TEST_F(RoundTest, PlaySizeFitsFromTheSmallestThatKeepsEveryWormInside)
{
    struct Case {
        int w, h;
        bool fits;
    };
    // Each limit is missed by one pixel on its own, 148 x 99 and 149 x 98, and 300 x 98 shows that
    // width does not make up for height. Zero and negative sizes have to be refused too.
    const Case cases[] = {{149, 99, true},     {148, 99, false},     {149, 98, false},
                          {149, 600, true},    {800, 99, true},      {300, 98, false},
                          {120, 90, false},    {100, 100, false},    {0, 0, false},
                          {-150, -100, false}, {32767, 32767, true}, {800, 600, true}};
    for (const Case &c : cases) {
        EXPECT_EQ(play_size_fits(c.w, c.h), c.fits) << c.w << "x" << c.h;
        // The 32767 x 32767 size is only asked about and not played: its arena would have more
        // than a thousand million cells.
        if (!c.fits || c.w > 800)
            continue;
        // Wherever the worms are placed on a size that fits, each stands
        // inside the border.
        game_settings.width = c.w;
        game_settings.height = c.h;
        // One turn sound for each worm, so the length of this list also sets the number of worms
        // to eight.
        const std::vector<int32_t> eight_sounds(8, 0);
        Round round;
        uint32_t random = random_state;
        for (int n = 0; n < 200; ++n) {
            ASSERT_TRUE(round_begin(round, game_settings, random, 0, eight_sounds));
            // Carries the source on, so each of the 200 rounds places its eight worms from new
            // draws instead of repeating the first round.
            random = round.random;
            ASSERT_EQ(8u, round.worms.size());
            for (const Worm &worm : round.worms) {
                ASSERT_GT(worm.x, 0) << c.w << "x" << c.h;
                ASSERT_LT(worm.x, c.w - 1) << c.w << "x" << c.h;
                ASSERT_GT(worm.y, 0) << c.w << "x" << c.h;
                ASSERT_LT(worm.y, c.h - 1) << c.w << "x" << c.h;
                // The start position is free even when several worms share it, as they do at 149 x
                // 99: beginning a round does not mark the heads.
                ASSERT_FALSE(round.arena.lit(worm.x, worm.y)) << c.w << "x" << c.h;
            }
        }
    }
}

// The smallest size plays as any other: every worm starts at (99, 49),
// every shell lands on row 49 inside the field, and the round runs to its
// end within the steps a straight run across the field takes.
TEST_F(RoundTest, TheSmallestPlaySizePlaysToItsEnd)
{
    // A copy, handed to round_begin directly, so the shared game_settings keep their size.
    GameSettings settings = game_settings;
    settings.width = PLAY_WIDTH_MIN;
    settings.height = PLAY_HEIGHT_MIN;
    settings.mortar_fire = 1;
    // Gives intervals of 1 or 2, from factors of 0.5 to just under 1.5, so many shells fall within
    // a short round.
    settings.mortar_delay = 2;
    for (uint32_t seed : {1u, 99u, 20270104u}) {
        Round round;
        ASSERT_TRUE(round_begin(round, settings, seed, 0, {0, 0, 0}));
        for (const Worm &worm : round.worms) {
            EXPECT_EQ(99, worm.x);
            EXPECT_EQ(49, worm.y);
        }
        const std::vector<SteerCommand> straight(3, STEER_NONE);
        std::vector<RoundEvent> events;
        int shells = 0;
        // The longest straight run, from x = 99 to the left border, takes 99 steps. The bound of
        // 200 only keeps a round that fails to end from looping for ever.
        while (!round_over(round) && round.step < 200) {
            events.clear();
            round_advance(round, straight.data(), events);
            for (const RoundEvent &event : events) {
                if (event.kind != EVENT_SHELL)
                    continue;
                ++shells;
                EXPECT_GE(event.x, 50);
                // The centre's x is drawn from 50 to 149 - 50 = 99. For y the range is 50 to 49,
                // which leaves row 49 with no draw.
                EXPECT_LE(event.x, 99);
                EXPECT_EQ(49, event.y);
            }
        }
        EXPECT_TRUE(round_over(round)) << "seed " << seed;
        EXPECT_GT(shells, 0) << "seed " << seed;
    }
}

TEST_F(RoundTest, StartWaitTakesTheLastTestThatFired)
{
    struct Case {
        const char *what;
        bool enter, esc;
        int joysticks;
        int button_of; // joystick whose first button is down, -1 none
        bool expected;
    };
    // The tests run in the order ENTER, ESC, trigger, and a later one overrides an earlier one. So
    // ESC beats ENTER, and a trigger beats ESC. A button counts only on a joystick below
    // num_joysticks.
    const Case cases[] = {
        {"ENTER", true, false, 0, -1, true},
        {"ESC", false, true, 0, -1, false},
        {"ENTER and ESC", true, true, 0, -1, false},
        {"trigger", false, false, 1, 0, true},
        {"trigger and ESC", false, true, 1, 0, true},
        {"second joystick's trigger and ESC", false, true, 2, 1, true},
        {"trigger of an absent joystick and ESC", false, true, 1, 1, false},
        {"everything", true, true, 1, 0, true},
    };
    for (const Case &c : cases) {
        reset_inputs();
        key[KEY_ENTER] = c.enter;
        key[KEY_ESC] = c.esc;
        num_joysticks = c.joysticks;
        // With -1 no button is pressed, and the check also keeps that value from being used as an
        // index.
        if (c.button_of >= 0)
            joy[c.button_of].button[0].b = 1;
        EXPECT_EQ(c.expected, wait_for_start()) << c.what;
    }
}

TEST_F(RoundTest, CloseButtonOrEndRequestAnswersLeaveAtTheStartWait)
{
    for (bool by_signal : {false, true}) {
        reset_inputs();
        // ENTER and the trigger are both held, which alone would answer start. The request to
        // leave has to win over them.
        key[KEY_ENTER] = 1;
        num_joysticks = 1;
        joy[0].button[0].b = 1;
        if (by_signal)
            request_end(SIGINT);
        else
            close_requested = true;
        EXPECT_FALSE(wait_for_start()) << (by_signal ? "end request" : "close button");
    }
}

TEST_F(RoundTest, EscAtThePromptLeavesWithoutARound)
{
    // An unusual value, so that the countdown returned at the end can be recognised: with no round
    // played it is the delay unchanged.
    game_settings.mortar_delay = 33;
    // White to begin with, so the comparison with a black picture shows that the prompt clears the
    // whole field.
    clear_to_color(field, white);
    key[KEY_ESC] = 1;
    PlayerList roster;
    fill_roster(roster, {make_player("A", 1, 0, 0, DIR_LEFT),
                         make_player("B", 2, 0, 0, DIR_LEFT)});
    const uint32_t before = random_state;
    const int32_t countdown = run_rounds(roster, game_settings, play_options);

    BITMAP *expected = create_bitmap(640, 480);
    clear_to_color(expected, 0);
    draw_text_centre(expected, 320, 240, white,
                     "Press ENTER/trigger to start or ESC");
    EXPECT_TRUE(same_pixels(expected, field));
    destroy_bitmap(expected);
    EXPECT_EQ(0, fake.starts);
    EXPECT_EQ(1, fake.stops) << "the timer is removed even with no round";
    EXPECT_EQ(0, fake.waits);
    EXPECT_EQ(33, countdown);
    EXPECT_EQ(before, random_state);
}

// The hooks of the whole-run tests below; running is the session they
// look into.
Session *running = nullptr;
// One entry for each step of the whole session, so step n is at index n - 1 whichever round it
// belongs to.
std::vector<int> countdown_after_step;
// The number of the round, from 1, that each of those steps was made in.
std::vector<int> round_of_step;
// How many steps each round has had so far, with round n at index n - 1.
std::vector<int> steps_in_round;
int worm_pixels_after_first_step = -1;
int colour_a = 0, colour_b = 0;

// Runs after each step: it notes the countdown and the round, leaves ticks pending, and cuts
// rounds short so that several fit into the test. It needs running to be set.
void record_step()
{
    Round &round = running->run.round;
    countdown_after_step.push_back(round.mortar_countdown);
    round_of_step.push_back(fake.starts);
    // A start without an entry yet means that this is the first step of a new round.
    if (static_cast<int>(steps_in_round.size()) < fake.starts)
        steps_in_round.push_back(0);
    const int in_round = ++steps_in_round.back();
    if (fake.waits == 1)
        worm_pixels_after_first_step =
            count_pixels(screen, colour_a) + count_pixels(screen, colour_b);
    // A stale tick that the next round must drop.
    tick_count = 5;
    // End every round after 30 steps by lighting the whole arena.
    if (in_round == 30)
        for (int y = 0; y < round.arena.height(); ++y)
            for (int x = 0; x < round.arena.width(); ++x)
                round.arena.mark(x, y, ARENA_TRAIL);
    // Comes before step 30, so the fifth round is neither cut short nor finished by this hook but
    // is left with ESC.
    if (fake.starts == 5 && in_round == 10)
        key[KEY_ESC] = 1;
}

TEST_F(RoundTest, RoundsFollowOneAnotherAndTheMortarKeepsCounting)
{
    countdown_after_step.clear();
    round_of_step.clear();
    steps_in_round.clear();
    colour_a = makecol(255, 0, 0);
    colour_b = makecol(0, 0, 255);
    game_settings.mortar_fire = 1;
    game_settings.mortar_delay = 75;
    fake.on_wait = record_step;
    key[KEY_ENTER] = 1;
    PlayerList roster;
    Player *a = make_player("A", colour_a, 0, 0, DIR_LEFT);
    Player *b = make_player("B", colour_b, 0, 0, DIR_LEFT);
    fill_roster(roster, {a, b});
    // run_rounds itself, with the session in sight of the hook.
    Session session(roster);
    // Set before the first session_advance, because record_step follows this pointer without
    // testing it.
    running = &session;
    session_begin(session, game_settings, play_options);
    while (session_advance(session)) {
    }
    session_end(session);
    // The session lives only in this test, so the pointer is dropped as soon as no more steps can
    // run.
    running = nullptr;

    EXPECT_EQ(5, fake.starts);
    EXPECT_EQ(6, fake.stops) << "at each round's end and at the session's";
    // The hook leaves tick_count at 5 after every step, so from the second round on a 0 means that
    // the round cleared it before the start.
    for (size_t i = 0; i < fake.ticks_at_start.size(); ++i)
        EXPECT_EQ(0, fake.ticks_at_start[i]) << "round " << i + 1;
    // Two heads of one pixel each are on the screen by the first wait.
    EXPECT_EQ(2, worm_pixels_after_first_step) << "each step moves before it waits";
    ASSERT_GE(countdown_after_step.size(), 76u) << "rounds of at most 31 steps";
    for (int step = 1; step <= 75; ++step)
        ASSERT_EQ(75 - step, countdown_after_step[step - 1]) << "step " << step;
    EXPECT_GT(countdown_after_step[75], 30) << "the first shell lands on step 76";
    // Two rounds of at most 31 steps make 62, so step 76 belongs to the third round at the
    // earliest.
    EXPECT_GT(round_of_step[75], 1) << "the countdown ran on across rounds";
    EXPECT_EQ(session.run.round.mortar_countdown, session.mortar_countdown)
        << "the session carries it on from the round left";
    EXPECT_EQ(session.run.round.random, random_state) << "and the random source";

    // Every finished round gave one win, or a loss to both; the last one
    // was left with ESC and scored nothing.
    const int finished = fake.starts - 1;
    // A finished round adds 2 to wins and losses together, either one of each or two losses in a
    // tie. Taking away one for each finished round leaves their number.
    const int results = a->get_wins() + b->get_wins() +
                        (a->get_losses() + b->get_losses() - finished);
    EXPECT_EQ(finished, results);
}

// A press and its release as Allegro's keyboard handler reports them,
// too short for key[] to show.
void tap(int scancode)
{
    // The callback has to be installed by now, which is why the test taps only after
    // session_begin.
    ASSERT_NE(nullptr, keyboard_lowlevel_callback);
    keyboard_lowlevel_callback(scancode);
    // Allegro reports a release as the same scancode with the top bit set. Both reports come
    // before any step, and key[] is not touched.
    keyboard_lowlevel_callback(scancode | 0x80);
}

TEST_F(RoundTest, ASteeringKeyTappedAtTheStartPromptTurnsNoWorm)
{
    // Up, left, right, down, in the order set_keys is given them. The choice of the turning key
    // below relies on the first two places.
    const int keys[2][4] = {{KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN},
                            {KEY_W, KEY_A, KEY_D, KEY_S}};
    PlayerList roster;
    Player *worms[2];
    for (int i = 0; i < 2; ++i) {
        worms[i] = make_player("W", makecol(255, 60 + 100 * i, 0), 0, 0, DIR_LEFT);
        worms[i]->set_keys(keys[i][0], keys[i][1], keys[i][2], keys[i][3]);
    }
    fill_roster(roster, {worms[0], worms[1]});
    // Each worm's key that would turn it from where it will be placed:
    // up from a heading along a row, left from one along a column.
    FreshRandom fresh;
    int turning_key[2];
    for (int i = 0; i < 2; ++i) {
        const int heading = fresh.between(0, 3);
        // The y and x draws are made only to reach the next worm's heading. The copy is taken
        // after the players were made, since making one draws too.
        fresh.between(50, game_settings.height - 50);
        fresh.between(100, game_settings.width - 50);
        const bool along_row = heading == DIR_LEFT || heading == DIR_RIGHT;
        turning_key[i] = along_row ? keys[i][0] : keys[i][1];
    }

    Session session(roster);
    session_begin(session, game_settings, play_options);
    for (int k : turning_key)
        tap(k);
    key[KEY_ENTER] = 1;
    session_advance(session); // the prompt answered: the round begins
    EXPECT_EQ(SESSION_PLAYING, session.state);
    // Read after placement and before the first step, as the reference for both checks below.
    int headings[2];
    for (int i = 0; i < 2; ++i)
        headings[i] = worms[i]->get_heading();
    session_advance(session); // the first step
    EXPECT_EQ(1u, session.run.round.step);
    EXPECT_EQ(0, count_events(session.run, EVENT_TURN)) << "the prompt's taps are forgotten";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(headings[i], worms[i]->get_heading()) << "worm " << i;

    // The same taps in play turn both worms at the next step.
    for (int k : turning_key)
        tap(k);
    // The taps were over before this step and key[] never showed them, so the turns can come only
    // from what the keyboard callback kept.
    session_advance(session);
    EXPECT_EQ(2, count_events(session.run, EVENT_TURN));
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(headings[i], worms[i]->get_heading()) << "worm " << i;
    // Leaves the round, so that the loop below comes to an end.
    key[KEY_ESC] = 1;
    while (session_advance(session)) {
    }
    session_end(session);
}

// The button is pressed during a wait, so play should stop before the next step, with the count of
// waits still at 10.
void press_close_at_step_10()
{
    if (fake.waits == 10)
        close_requested = true;
}

TEST_F(RoundTest, CloseButtonLeavesPlayLikeEsc)
{
    fake.on_wait = press_close_at_step_10;
    key[KEY_ENTER] = 1;
    PlayerList roster;
    fill_roster(roster, {make_player("A", makecol(255, 0, 0), 0, 0, DIR_LEFT),
                         make_player("B", makecol(0, 0, 255), 0, 0, DIR_LEFT)});
    run_rounds(roster, game_settings, play_options);
    EXPECT_EQ(1, fake.starts);
    EXPECT_EQ(10, fake.waits);
    EXPECT_EQ(2, fake.stops) << "at the round's end and at the session's";
    EXPECT_FALSE(close_requested) << "the request is used up by play";
}

// Like press_close_at_step_10, but the request outlives the round: play does not use it up as it
// does the close button.
void request_end_at_step_10()
{
    if (fake.waits == 10)
        request_end(SIGTERM);
}

TEST_F(RoundTest, EndRequestLeavesPlayLikeEscAndScoresNothing)
{
    fake.on_wait = request_end_at_step_10;
    key[KEY_ENTER] = 1;
    PlayerList roster;
    fill_roster(roster, {make_player("A", makecol(255, 0, 0), 0, 0, DIR_LEFT),
                         make_player("B", makecol(0, 0, 255), 0, 0, DIR_LEFT)});
    run_rounds(roster, game_settings, play_options);
    EXPECT_EQ(1, fake.starts) << "no round after the one left";
    EXPECT_EQ(10, fake.waits);
    EXPECT_EQ(2, fake.stops) << "at the round's end and at the session's";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(0, roster.at(i)->get_wins());
        EXPECT_EQ(0, roster.at(i)->get_losses());
    }
    EXPECT_TRUE(end_requested()) << "the request stays for the menu and the save";
}

TEST_F(RoundTest, AWholeRoundDrawsItsRandomNumbersInOrder)
{
    // At this width the shells' radius is 5 or 6, and the small field brings the round to its end
    // sooner.
    constexpr int W = 300, H = 200;
    set_play_field(W, H);
    game_settings.mortar_fire = 1;
    game_settings.mortar_delay = 20;
    const int keys[3][4] = {{KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN},
                            {KEY_W, KEY_A, KEY_D, KEY_S},
                            {KEY_I, KEY_J, KEY_L, KEY_K}};
    PlayerList roster;
    Player *worms[3];
    for (int i = 0; i < 3; ++i) {
        // Three different reds, 60, 120 and 180, tell the heads apart on the screen.
        worms[i] = make_player("W", makecol(60 + 60 * i, 200, 90), 0, 0, DIR_LEFT);
        worms[i]->set_keys(keys[i][0], keys[i][1], keys[i][2], keys[i][3]);
        worms[i]->set_turn_sound(i);
    }
    fill_roster(roster, {worms[0], worms[1], worms[2]});

    FreshRandom fresh;
    const uint32_t program_random = random_state;
    ASSERT_TRUE(round_run_begin(run, roster, game_settings, random_state, 20, false, true));
    // Chosen once the round has begun and before its first step, so that the keys set below steer
    // the worms.
    for (int i = 0; i < 3; ++i)
        run.local.sources[i] = choose_source(*worms[i], i, run.local.minds);
    for (Player *w : worms) {
        EXPECT_EQ(fresh.between(0, 3), w->get_heading());
        EXPECT_EQ(fresh.between(50, H - 50), w->get_y());
        EXPECT_EQ(fresh.between(100, W - 50), w->get_x());
    }
    ASSERT_EQ(fresh.get_state(), run.round.random);

    int countdown = 20;
    int crashed = 0, shells = 0, turns = 0, step = 0;
    while (3 - crashed > 1 && step < 5000) {
        ++step;
        // Each living worm now and then turns towards the middle.
        int pressed[3] = {-1, -1, -1};
        // Positions before the step, to be compared with those after it.
        int x[3], y[3];
        for (int i = 0; i < 3; ++i) {
            x[i] = worms[i]->get_x();
            y[i] = worms[i]->get_y();
            // Worm 0 turns when the step leaves 1 on division by 13, worm 1 at 4 and worm 2 at 7.
            // Each turns every 13 steps, and no two in the same step.
            if (worms[i]->is_dead() || step % 13 != 3 * i + 1)
                continue;
            // Only turns across the present heading are asked for. A worm going up at x = 120
            // turns right, towards the middle at 150.
            const int h = worms[i]->get_heading();
            if (h == DIR_UP || h == DIR_DOWN)
                pressed[i] = x[i] < W / 2 ? DIR_RIGHT : DIR_LEFT;
            else
                pressed[i] = y[i] < H / 2 ? DIR_DOWN : DIR_UP;
            const int slot[4] = {1, 0, 2, 3}; // Direction -> up, left, right, down
            key[keys[i][slot[pressed[i]]]] = 1;
        }

        // The draws this step should make, in order: the shell first, then
        // the turn sounds in roster order.
        bool shell = false;
        int cx = 0, cy = 0, r = 0, ring = 0;
        // Keeps its own countdown by the engine's rule: a step either counts down or, finding 0,
        // lands a shell and sets the next interval.
        if (countdown > 0) {
            --countdown;
        } else {
            shell = true;
            fresh.next();
            fresh.next();
            cx = fresh.between(50, W - 50);
            cy = fresh.between(50, H - 50);
            r = fresh.between(5, W / 50);
            const int blue = fresh.next() % 255;
            const int green = fresh.next() % 255;
            const int red = fresh.next() % 255;
            ring = makecol(red, green, blue);
            countdown = interval_for(fresh.next(), 20);
        }
        bool alive_before[3];
        for (int i = 0; i < 3; ++i) {
            alive_before[i] = !worms[i]->is_dead();
            // One draw for each turn's sound. It is made even if the worm then crashes in the same
            // step.
            if (pressed[i] >= 0)
                fresh.next();
        }

        const int crashed_now = round_run_step(run);
        // A press lasts for one step, so each turn asked for is made once.
        release_all_keys();
        // Compared after every step, so a draw too many or too few shows in the step that made it,
        // before it shifts all that follows.
        ASSERT_EQ(fresh.get_state(), run.round.random) << "step " << step;
        ASSERT_EQ(countdown, run.round.mortar_countdown) << "step " << step;
        crashed += crashed_now;

        int died = 0;
        for (int i = 0; i < 3; ++i) {
            if (!alive_before[i])
                continue;
            if (pressed[i] >= 0) {
                ASSERT_EQ(pressed[i], worms[i]->get_heading());
                ++turns;
            }
            const int h = worms[i]->get_heading();
            const int dx = h == DIR_RIGHT ? 1 : h == DIR_LEFT ? -1 : 0;
            const int dy = h == DIR_DOWN ? 1 : h == DIR_UP ? -1 : 0;
            // Holds for a worm that crashed in this step as well, since it too moves onto the
            // pixel it hit.
            ASSERT_EQ(x[i] + dx, worms[i]->get_x()) << "step " << step;
            ASSERT_EQ(y[i] + dy, worms[i]->get_y()) << "step " << step;
            if (worms[i]->is_dead())
                ++died;
            else
                ASSERT_EQ(worms[i]->get_colour(),
                          getpixel(screen, worms[i]->get_x(), worms[i]->get_y()));
        }
        ASSERT_EQ(died, crashed_now);
        if (shell) {
            ++shells;
            // A ring is an obstacle, so no worm that reaches it in the same step draws over this
            // pixel.
            ASSERT_EQ(ring, getpixel(screen, cx + r, cy)) << "step " << step;
            // The worms move after the shell has landed, so a head may already stand on the
            // cleared centre, which is then not black.
            bool head_in_middle = false;
            for (Player *w : worms)
                head_in_middle |= w->get_x() == cx && w->get_y() == cy;
            if (!head_in_middle) {
                ASSERT_EQ(0, getpixel(screen, cx, cy)) << "step " << step;
            }
        }
    }
    // Shows that the loop ended through crashes and not at its bound.
    EXPECT_LT(step, 5000);
    EXPECT_GT(shells, 0);
    EXPECT_GT(turns, 0);

    EXPECT_EQ(program_random, random_state) << "the round draws from its own source";
    ASSERT_TRUE(round_over(run.round));
    draw_round_result(screen_picture(game_settings), round_run_winner(run));
    EXPECT_EQ(program_random, random_state) << "the result's cue draws nothing";
    int wins = 0;
    for (Player *w : worms)
        wins += w->get_wins();
    // Two crashes leave one survivor, who gets the win. With three, the last two went together and
    // nobody does.
    EXPECT_EQ(crashed == 2 ? 1 : 0, wins);
}

// What a round of four computer worms with mortar fire left, played on a
// memory screen of depth bits per pixel. The players' colours are packed at
// depth, the round's in the 16-bit layout, as a round across machines
// gives them: the first worm's 0, 5, 0 packs to 0 at 15 bits and not at
// 16, so at 15 bits it draws black and marks all the same.
struct PlayedRound {
    std::vector<RoundEvent> events; // every step's, in order
    // Taken from the round as it stood after its last step. It stays 0 if the round did not begin.
    uint64_t hash = 0;
    int dark_heads = 0; // steps that drew a worm's head as pixel value 0
};

PlayedRound play_computer_round(int depth)
{
    // Set first, because the bitmap and the colours below are made at the depth in force.
    set_color_depth(depth);
    BITMAP *field = create_bitmap(game_settings.width, game_settings.height);
    BITMAP *const before = screen;
    screen = field;
    // Set before the players are made, as each draws when it is made. Both depths thus begin the
    // round from the same state.
    random_seed(99);
    PlayerList roster;
    std::vector<int32_t> colours; // in roster order
    for (int i = 0; i < 4; ++i) {
        Player *worm = make_player("W", 0, 0, 0, DIR_LEFT);
        const int red = i == 0 ? 0 : 60 * i, green = i == 0 ? 5 : 200, blue = i == 0 ? 0 : 90;
        worm->set_colour(makecol(red, green, blue));
        // Inserted at the front because push_front reverses the roster. Each colour then stands at
        // its worm's index, and the first worm made ends up at index 3.
        colours.insert(colours.begin(), makecol_depth(16, red, green, blue));
        // Three control values from CONTROL_COMPUTER_EASY upwards, so the fourth worm repeats the
        // first one's.
        worm->set_control(CONTROL_COMPUTER_EASY + i % 3);
        worm->set_turn_sound(i);
        roster.push_front(worm);
    }
    PlayedRound played;
    RoundRun run;
    if (round_run_begin(run, roster, game_settings, random_state, 20, false, true, false,
                        colours)) {
        for (int i = 0; i < 4; ++i)
            run.local.sources[i] = choose_source(*run.players[i], i, run.local.minds);
        for (int step = 0; step < 5000 && !round_over(run.round); ++step) {
            round_run_step(run);
            // Appended step by step, since run.events keeps only the latest one.
            played.events.insert(played.events.end(), run.events.begin(), run.events.end());
            const Worm &dark = run.round.worms[3]; // the first made is last in order
            // A dead worm is left out, because its place shows what it ran into and not its own
            // head.
            played.dark_heads += !dark.dead && getpixel(field, dark.x, dark.y) == 0;
        }
        played.hash = round_hash(run.round);
    }
    // The field's screen comes back before this bitmap is destroyed, and the depth goes back to 16
    // bits for what follows.
    screen = before;
    destroy_bitmap(field);
    set_color_depth(16);
    return played;
}

TEST_F(RoundTest, TheSameRoundPlaysTheSameAt15And16Bits)
{
    game_settings.width = 300;
    game_settings.height = 200;
    game_settings.mortar_fire = 1;
    game_settings.mortar_delay = 20;
    const PlayedRound at15 = play_computer_round(15);
    const PlayedRound at16 = play_computer_round(16);
    // Without a head drawn as 0 at 15 bits the two rounds would not differ on the screen, and
    // their being equal would prove nothing.
    EXPECT_GT(at15.dark_heads, 0) << "the dark worm draws as 0 at 15 bits";
    EXPECT_EQ(0, at16.dark_heads);
    int shells = 0, crashes = 0;
    ASSERT_EQ(at15.events.size(), at16.events.size());
    for (size_t i = 0; i < at15.events.size(); ++i) {
        const RoundEvent &a = at15.events[i], &b = at16.events[i];
        ASSERT_TRUE(a.kind == b.kind && a.worm == b.worm && a.x == b.x && a.y == b.y &&
                    a.radius == b.radius && a.cue.code == b.cue.code &&
                    a.cue.index == b.cue.index && a.cue.pitch == b.cue.pitch)
            << "event " << i;
        shells += a.kind == EVENT_SHELL;
        crashes += a.kind == EVENT_CRASH;
    }
    EXPECT_GT(shells, 0);
    // The round ends with at most one of the four worms alive, so at least three have crashed.
    EXPECT_GE(crashes, 3);
    // Compares the state left at the end, on top of the events that led to it.
    EXPECT_EQ(at15.hash, at16.hash);
}

TEST_F(RoundTest, RealClockTakesOneTickPerWait)
{
    tick_count = 0;
    // Called by hand in place of the timer, so the number of pending ticks is known exactly.
    tick_callback();
    tick_callback();
    tick_callback();
    EXPECT_EQ(3, tick_count.load());
    // A backlog is used up one tick per wait, without waiting in between.
    for (int left = 2; left >= 0; --left) {
        REAL_CLOCK.wait_tick();
        EXPECT_EQ(left, tick_count.load());
    }
    // With nothing pending the wait holds until the timer ticks.
    std::thread timer([] {
        // Gives the wait below time to fall asleep. Should the tick come first all the same, the
        // wait takes it at once and the result is the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        tick_callback();
    });
    REAL_CLOCK.wait_tick();
    // A std::thread has to be joined before it is destroyed, or the program ends.
    timer.join();
    EXPECT_EQ(0, tick_count.load()) << "the tick that ended the wait was taken";
}

TEST_F(RoundTest, RealClockWaitEndsOnTheCloseButtonOrAnEndRequest)
{
    for (bool by_signal : {false, true}) {
        reset_inputs();
        // With no tick pending, only the request can end the wait. If it were not noticed, the
        // test would hang here.
        tick_count = 0;
        if (by_signal)
            request_end(SIGHUP);
        else
            close_requested = true;
        REAL_CLOCK.wait_tick();
        // The wait ends without taking a tick, so the count stays at 0 and does not go below it.
        EXPECT_EQ(0, tick_count.load()) << (by_signal ? "end request" : "close button");
    }
}

TEST_F(RoundTest, RealClockWaitAsleepEndsWhenTheCloseButtonIsPressed)
{
    // Rings left over from a backlog must not stand in for ticks either.
    tick_count = 0;
    tick_callback();
    tick_callback();
    // These two waits take both ticks. The count is 0 again, though wake-ups from the two
    // callbacks may still be pending.
    REAL_CLOCK.wait_tick();
    REAL_CLOCK.wait_tick();
    std::thread window([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Sets only the flag and makes no tick, so the sleeping wait has to notice the flag by
        // itself.
        close_requested = true;
    });
    REAL_CLOCK.wait_tick();
    window.join();
    // The wait looks at the request but does not clear it, so whoever called it can still see why
    // it ended.
    EXPECT_TRUE(close_requested.load());
    EXPECT_EQ(0, tick_count.load()) << "a close ends the wait taking nothing";
}

} // namespace
