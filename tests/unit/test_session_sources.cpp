// The session drives the round pass by pass and waits for a worm's source
// that has no command yet; the computer's levels come from one table. (The
// arena's mends are tested with the worms and the rounds.)
#include <gtest/gtest.h>

#include <vector>

#include "game/computer.h"
#include "session/session.h"
#include "session/sources.h"
#include "tests/unit/test_round_support.h"

namespace {

class SessionSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        set_play_field(200, 150);
        reset_inputs();
        random_seed(5);
    }
    void TearDown() override { reset_round_state(); }
};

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

std::unique_ptr<CommandSource> late_second_worm(const Player &player, int place,
                                                 ComputerMinds &minds)
{
    if (place == 1)
        return std::make_unique<LateSource>(1u << 30);
    return source_for_control(player, minds);
}

TEST_F(SessionSources, SessionWaitsForASourceThatIsNotReady)
{
    PlayerList roster;
    fill_roster(roster, {make_player("A", makecol(255, 0, 0), 5, 5, DIR_RIGHT),
                         make_player("B", makecol(0, 255, 0), 5, 5, DIR_RIGHT)});
    round_clock = RoundClock{[](int) {}, [] {}, [] {}};
    choose_source = late_second_worm;
    LateSource::released = false;
    Session session(roster);
    session_begin(session, game_settings, play_options);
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
