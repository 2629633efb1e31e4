// Worms that leave a round at a step (their machine was dropped): the rules
// take them out before the step, and a leaving that ends the round ends it
// there, with nothing moved.
#include <gtest/gtest.h>

#include <vector>

#include "game/round.h"
#include "game/player.h"
#include "tests/support/headless.h"

namespace {

// A round of worms at fixed places, all running right, mortar as asked
// (a countdown of 0 fires at the next step that is played).
Round round_of(int worms, bool mortar)
{
    headless_screen(32, 32); // the arena is an Allegro bitmap
    GameSettings settings = DEFAULT_SETTINGS;
    settings.width = 200;
    settings.height = 150;
    settings.mortar_fire = mortar ? 1 : 0;
    Round round;
    EXPECT_TRUE(round_begin(round, settings, 12345, 0, std::vector<int32_t>(worms, 0)));
    for (int i = 0; i < worms; ++i) {
        Worm &worm = round.worms[static_cast<size_t>(i)];
        worm.x = 20;
        worm.y = 20 + 10 * i;
        worm.heading = DIR_RIGHT;
    }
    return round;
}

std::vector<RoundEventKind> kinds_of(const std::vector<RoundEvent> &events)
{
    std::vector<RoundEventKind> kinds;
    for (const RoundEvent &event : events)
        kinds.push_back(event.kind);
    return kinds;
}

struct LeaveCase {
    const char *what;
    int worms;
    std::vector<int> dead_before; // worms already out
    std::vector<int> leaving;
    bool mortar;
    std::vector<RoundEventKind> events;
    bool step_played;
    int winner; // after the step; -1 for none yet or a tie
};

TEST(RoundLeave, LeavingWormsAreOutBeforeTheStepAndMayEndTheRoundThere)
{
    const SteerCommand straight[4] = {STEER_NONE, STEER_NONE, STEER_NONE, STEER_NONE};
    const LeaveCase cases[] = {
        {"nobody leaves", 3, {}, {}, false, {}, true, -1},
        {"one of three leaves: the step is played", 3, {}, {1}, false, {EVENT_LEAVE}, true, -1},
        {"one of two leaves: the round ends before the step", 2, {}, {0}, false,
         {EVENT_LEAVE, EVENT_END}, false, 1},
        {"no shell falls in a round ended by leaving", 2, {}, {1}, true,
         {EVENT_LEAVE, EVENT_END}, false, 0},
        {"a shell falls after a leaving that does not end it", 3, {}, {2}, true,
         {EVENT_LEAVE, EVENT_SHELL}, true, -1},
        {"both of two leave: a tie, nothing moves", 2, {}, {0, 1}, false,
         {EVENT_LEAVE, EVENT_LEAVE, EVENT_END}, false, -1},
        {"a dead worm, a repeat and places out of range are passed over", 3, {2}, {2, 0, 0, 7, -1},
         false, {EVENT_LEAVE, EVENT_END}, false, 1},
        {"a lone worm that stays plays on", 1, {}, {}, false, {}, true, 0},
    };
    for (const LeaveCase &c : cases) {
        SCOPED_TRACE(c.what);
        Round round = round_of(c.worms, c.mortar);
        for (int dead : c.dead_before)
            round.worms[static_cast<size_t>(dead)].dead = true;
        const Round before = round;
        std::vector<RoundEvent> events;
        round_advance(round, StepInput{straight, c.leaving}, events);
        EXPECT_EQ(kinds_of(events), c.events);
        EXPECT_EQ(round.step, c.step_played ? 1u : 0u);
        for (size_t i = 0; i < round.worms.size(); ++i) {
            const bool left = !before.worms[i].dead && round.worms[i].dead;
            const bool moved = round.worms[i].x != before.worms[i].x;
            EXPECT_EQ(moved, c.step_played && !round.worms[i].dead) << "worm " << i;
            if (left) {
                EXPECT_EQ(round.worms[i].x, before.worms[i].x) << "worm " << i;
            }
        }
        if (!c.step_played) {
            EXPECT_NE(round_hash(round), round_hash(before))
                << "the leaving worms are out in the round's state";
        }
        EXPECT_EQ(round_winner(round), c.winner);
    }
}

TEST(RoundLeave, ALeaveEventNamesTheWormAndWhereItStood)
{
    Round round = round_of(3, false);
    const SteerCommand straight[3] = {STEER_NONE, STEER_NONE, STEER_NONE};
    std::vector<RoundEvent> events;
    round_advance(round, StepInput{straight, {1}}, events);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, EVENT_LEAVE);
    EXPECT_EQ(events[0].worm, 1);
    EXPECT_EQ(events[0].x, 20);
    EXPECT_EQ(events[0].y, 30);
    EXPECT_EQ(events[0].cue.code, -1);
}

// The same round whether worms are taken out by hand before a step (and
// the step played only while two or more live), as a caller outside the
// rules once did, or leave in the step's input: every state after it
// hashes the same, step by step, up to a leaving that ends the round.
TEST(RoundLeave, LeavingInTheInputPlaysAsTakingTheWormOutBeforeTheStep)
{
    Round by_input = round_of(4, true);
    Round by_hand = by_input;
    const SteerCommand commands[4] = {STEER_NONE, STEER_UP, STEER_NONE, STEER_DOWN};
    const std::vector<int> leaving_at[] = {{3}, {0, 1}, {2}};
    const uint32_t steps[] = {40, 60, 90};
    std::vector<RoundEvent> events;
    for (uint32_t step = 0; step < 120; ++step) {
        std::vector<int> leaving;
        for (size_t k = 0; k < 3; ++k)
            if (steps[k] == step)
                leaving = leaving_at[k];
        for (int worm : leaving)
            by_hand.worms[static_cast<size_t>(worm)].dead = true;
        events.clear();
        round_advance(by_input, StepInput{commands, leaving}, events);
        if (!round_over(by_hand)) {
            events.clear();
            round_advance(by_hand, commands, events);
        }
        ASSERT_EQ(round_hash(by_input), round_hash(by_hand)) << "step " << step;
        if (round_over(by_input))
            break;
    }
    EXPECT_TRUE(round_over(by_input));
    EXPECT_EQ(by_input.step, 60u) << "the leaving at step 60 ends the round of two";
}

} // namespace
