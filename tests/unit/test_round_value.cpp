// The round as a value: its arena decides what is lit whatever the screen
// shows, the session drives it pass by pass, each worm's source may make
// the session wait, and the computer's levels come from one table.
#include <gtest/gtest.h>

#include <vector>

#include "game/computer.h"
#include "session/picture.h"
#include "session/session.h"
#include "session/sources.h"
#include "tests/unit/test_round_support.h"

namespace {

class RoundValue : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_play_field(200, 150);
        reset_program_state();
        reset_inputs();
        random_seed(5);
    }
    void TearDown() override { reset_round_state(); }
};

// Worm 0 runs right along row 60; worm 1 comes down column 40 and meets its
// trail. Whatever colour worm 0 draws in, even one that packs to 0 (the
// screen's background), the trail is in the arena and stops worm 1.
TEST_F(RoundValue, TrailOfEveryColourIsAnObstacle)
{
    const int colours[] = {0, makecol(5, 2, 5), makecol(255, 255, 255)};
    for (int colour : colours) {
        set_play_field(200, 150);
        draw_arena();
        PlayerList roster;
        fill_roster(roster, {make_player("Ink", colour, 30, 60, DIR_RIGHT),
                             make_player("Red", makecol(255, 0, 0), 40, 50, DIR_DOWN)});
        RoundRun run;
        take_roster_as_placed(run, roster, random_state, 1000);
        int crashed = 0;
        for (int i = 0; i < 20 && crashed == 0; ++i)
            crashed = round_run_step(run);
        EXPECT_EQ(1, crashed) << "colour " << colour;
        EXPECT_TRUE(run.round.worms[1].dead) << "colour " << colour;
        EXPECT_EQ(40, run.round.worms[1].x);
        EXPECT_EQ(60, run.round.worms[1].y) << "colour " << colour;
        EXPECT_EQ(1, roster.at(1)->get_losses()) << "colour " << colour;
        EXPECT_EQ(getpixel(screen, 35, 60), colour) << "the trail still shows as chosen";
    }
}

// The events a round gives on a screen of depth bits, played by computer
// players with mortar fire on (shells of any colour, some packing to 0 at
// one depth and not at the other).
struct Played {
    std::vector<RoundEvent> events;
    uint64_t hash;
};

Played play_at_depth(int bits)
{
    BITMAP *field = create_bitmap_ex(bits, 240, 180);
    clear_to_color(field, 0);
    BITMAP *const shown = screen;
    screen = field;
    game_settings.width = 240;
    game_settings.height = 180;
    game_settings.mortar_fire = 1;
    game_settings.mortar_delay = 5;
    random_seed(77);
    seed_computer_players(77);
    PlayerList roster;
    for (int i = 0; i < 3; ++i) {
        Player *p = new Player();
        p->set_control(CONTROL_COMPUTER_EASY + i);
        p->set_colour(makecol(4 * i, 2, 4));
        roster.push_front(p);
    }
    RoundRun run;
    EXPECT_TRUE(round_run_begin(run, roster, game_settings, random_state, 5, false, true));
    for (size_t i = 0; i < run.sources.size(); ++i)
        run.sources[i] = source_for_control(*run.players[i]);
    Played played;
    while (!round_over(run.round) && run.round.step < 20000) {
        round_run_step(run);
        played.events.insert(played.events.end(), run.events.begin(), run.events.end());
    }
    played.hash = round_hash(run.round);
    screen = shown;
    destroy_bitmap(field);
    return played;
}

TEST_F(RoundValue, SameRoundAtFifteenAndSixteenBits)
{
    const Played fifteen = play_at_depth(15);
    const Played sixteen = play_at_depth(16);
    ASSERT_EQ(fifteen.events.size(), sixteen.events.size());
    int shells = 0;
    for (size_t i = 0; i < fifteen.events.size(); ++i) {
        const RoundEvent &a = fifteen.events[i], &b = sixteen.events[i];
        EXPECT_EQ(a.kind, b.kind) << "event " << i;
        EXPECT_EQ(a.worm, b.worm) << "event " << i;
        EXPECT_EQ(a.x, b.x) << "event " << i;
        EXPECT_EQ(a.y, b.y) << "event " << i;
        shells += a.kind == EVENT_SHELL ? 1 : 0;
    }
    EXPECT_GT(shells, 0) << "the round must have had shells to compare";
    EXPECT_EQ(fifteen.hash, sixteen.hash);
}

// A steering key tapped while the start prompt shows is not the first
// step's command.
TEST_F(RoundValue, TapAtStartPromptDoesNotSteer)
{
    draw_arena();
    PlayerList roster;
    fill_roster(roster, {make_player("A", makecol(255, 0, 0), 5, 5, DIR_RIGHT),
                         make_player("B", makecol(0, 255, 0), 5, 5, DIR_RIGHT)});
    round_clock = RoundClock{[] {}, [] {}, [] {}};
    Session session(roster);
    session_begin(session);
    ASSERT_TRUE(session_advance(session));
    ASSERT_EQ(SESSION_START_PROMPT, session.state);
    for (int scancode : {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}) {
        keyboard_lowlevel_callback(scancode);
        keyboard_lowlevel_callback(scancode | 0x80);
    }
    key[KEY_ENTER] = 1;
    ASSERT_TRUE(session_advance(session));
    key[KEY_ENTER] = 0;
    ASSERT_EQ(SESSION_PLAYING, session.state);
    ASSERT_TRUE(session_advance(session));
    EXPECT_EQ(1u, session.run.round.step);
    for (const RoundEvent &event : session.run.events)
        EXPECT_NE(EVENT_TURN, event.kind) << "worm " << event.worm << " turned";
    EXPECT_TRUE(last_round_recording.commands.empty()) << "a command other than none was recorded";
    key[KEY_ESC] = 1;
    while (session_advance(session)) {
    }
    key[KEY_ESC] = 0;
    session_end(session);
}

// A source that has no command before step ready_from.
class LateSource : public CommandSource {
public:
    explicit LateSource(uint32_t ready_from) : ready_from_(ready_from) {}
    bool ready(uint32_t step) const override { return step >= ready_from_ || released; }
    SteerCommand command(const Round &, int, uint32_t) override { return STEER_NONE; }
    static bool released;

private:
    uint32_t ready_from_;
};
bool LateSource::released = false;

std::unique_ptr<CommandSource> late_second_worm(const Player &player, int place)
{
    if (place == 1)
        return std::make_unique<LateSource>(1u << 30);
    return source_for_control(player);
}

TEST_F(RoundValue, SessionWaitsForASourceThatIsNotReady)
{
    PlayerList roster;
    fill_roster(roster, {make_player("A", makecol(255, 0, 0), 5, 5, DIR_RIGHT),
                         make_player("B", makecol(0, 255, 0), 5, 5, DIR_RIGHT)});
    round_clock = RoundClock{[] {}, [] {}, [] {}};
    choose_source = late_second_worm;
    LateSource::released = false;
    Session session(roster);
    session_begin(session);
    key[KEY_ENTER] = 1;
    session_advance(session);
    key[KEY_ENTER] = 0;
    ASSERT_EQ(SESSION_PLAYING, session.state);
    const int lit_before = count_pixels(screen, roster.at(0)->get_colour());
    for (int pass = 0; pass < 5; ++pass)
        session_advance(session);
    EXPECT_EQ(0u, session.run.round.step) << "a step was played without worm 1's command";
    EXPECT_EQ(1, round_run_waiting_for(session.run));
    EXPECT_EQ(lit_before, count_pixels(screen, roster.at(0)->get_colour())) << "drawn while waiting";
    LateSource::released = true;
    session_advance(session);
    EXPECT_EQ(1u, session.run.round.step);
    EXPECT_EQ(-1, round_run_waiting_for(session.run));
    key[KEY_ESC] = 1;
    while (session_advance(session)) {
    }
    key[KEY_ESC] = 0;
    session_end(session);
}

// Every control maps to a level through the one table, or to none: never
// to the reference worm, whatever a damaged file holds.
TEST(ComputerLevels, ControlsAndTheirLevels)
{
    struct Case {
        ControlMethod control;
        bool computer;
        ComputerLevel level;
    };
    const Case cases[] = {
        {CONTROL_KEYBOARD, false, COMPUTER_EASY},     {1, false, COMPUTER_EASY},
        {CONTROL_LAST_JOYSTICK, false, COMPUTER_EASY}, {CONTROL_COMPUTER_EASY, true, COMPUTER_EASY},
        {CONTROL_COMPUTER_NORMAL, true, COMPUTER_NORMAL},
        {CONTROL_COMPUTER_HARD, true, COMPUTER_HARD}, {CONTROL_LAST + 1, false, COMPUTER_EASY},
        {-1, false, COMPUTER_EASY},                    {1000, false, COMPUTER_EASY},
    };
    for (const Case &c : cases) {
        ComputerLevel level = COMPUTER_REFERENCE;
        EXPECT_EQ(c.computer, computer_level_of(c.control, level)) << "control " << c.control;
        if (c.computer) {
            EXPECT_EQ(c.level, level) << "control " << c.control;
        }
        EXPECT_EQ(c.computer, is_computer_control(c.control)) << "control " << c.control;
    }
}

} // namespace
