// The round's journal: going back k steps undoes what those steps wrote and
// nothing else, and a round gone back and played on from there on other
// input is the round played straight on that input, cell for cell.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/player.h"
#include "game/round.h"
#include "game/round_journal.h"
#include "tests/support/headless.h"
#include "tests/unit/whole_round.h"

namespace {

// Worm i's command at a step; the leaving worms at a step.
typedef std::function<SteerCommand(uint32_t step, int worm)> Script;
typedef std::function<std::vector<int>(uint32_t step)> Drops;

SteerCommand straight(uint32_t, int)
{
    return STEER_NONE;
}

std::vector<int> nobody(uint32_t)
{
    return {};
}

struct Start {
    int x, y, heading;
};

Round round_at(const std::vector<Start> &starts, bool mortar, int32_t countdown)
{
    headless_screen(32, 32); // the arena is an Allegro bitmap
    GameSettings settings = DEFAULT_SETTINGS;
    settings.width = 200;
    settings.height = 150;
    settings.mortar_fire = mortar ? 1 : 0;
    Round round;
    EXPECT_TRUE(round_begin(round, settings, 987654321u, countdown,
                            std::vector<int32_t>(starts.size(), 0)));
    for (size_t i = 0; i < starts.size(); ++i) {
        round.worms[i].x = starts[i].x;
        round.worms[i].y = starts[i].y;
        round.worms[i].heading = starts[i].heading;
    }
    return round;
}

StepInput input_of(const Round &round, const Script &script, const Drops &drops,
                   std::vector<SteerCommand> &commands)
{
    commands.assign(round.worms.size(), STEER_NONE);
    for (size_t i = 0; i < commands.size(); ++i)
        commands[i] = script(round.step, static_cast<int>(i));
    return StepInput{commands.data(), drops(round.step)};
}

// Plays round up to step to (or its end) on script, straight or through
// journal; the kinds of event seen.
std::vector<RoundEventKind> play_to(Round &round, uint32_t to, const Script &script,
                                    const Drops &drops, RoundJournal *journal)
{
    std::vector<RoundEventKind> seen;
    std::vector<SteerCommand> commands;
    std::vector<RoundEvent> events;
    while (round.step < to && !round_over(round)) {
        events.clear();
        const StepInput input = input_of(round, script, drops, commands);
        if (journal)
            journal->play(round, input, events);
        else
            round_advance(round, input, events);
        for (const RoundEvent &event : events)
            seen.push_back(event.kind);
    }
    return seen;
}

bool holds(const std::vector<RoundEventKind> &kinds, RoundEventKind kind)
{
    for (RoundEventKind k : kinds)
        if (k == kind)
            return true;
    return false;
}

struct JournalCase {
    const char *what;
    std::vector<Start> starts;
    bool mortar;
    int32_t countdown;
    uint32_t agreed;  // steps played straight before the journal starts
    uint32_t ahead;   // steps played on the guess past agreed
    uint32_t back_to; // the step gone back to
    Script real;      // the commands the round is really played on
    Drops real_drops;
    RoundEventKind guessed; // what the guessed steps held that is undone
    RoundEventKind really;  // what the real steps hold
};

} // namespace

TEST(RoundJournal, GoingBackAndPlayingOnEqualsTheRoundPlayedStraight)
{
    const int R = DIR_RIGHT, D = DIR_DOWN;
    const JournalCase cases[] = {
        {"over a shell: its ring and cleared disc undone", {{20, 40, R}, {20, 60, R}, {20, 80, R}},
         true, 12, 10, 20, 11,
         [](uint32_t step, int worm) { return step == 14 && worm == 1 ? STEER_UP : STEER_NONE; },
         nobody, EVENT_SHELL, EVENT_TURN},
        {"over a crash that did not happen", {{190, 40, R}, {20, 60, R}, {20, 80, R}}, false, 0, 3,
         10, 3,
         [](uint32_t step, int worm) { return step == 4 && worm == 0 ? STEER_DOWN : STEER_NONE; },
         nobody, EVENT_CRASH, EVENT_TURN},
        {"over the round's end that did not happen", {{190, 40, R}, {20, 60, R}}, false, 0, 2, 12,
         2, [](uint32_t step, int worm) { return step == 5 && worm == 0 ? STEER_UP : STEER_NONE; },
         nobody, EVENT_END, EVENT_TURN},
        {"to a crash and the round's end that did", {{20, 40, R}, {20, 60, R}}, false, 0, 5, 30, 5,
         [](uint32_t step, int worm) { return step >= 6 && worm == 0 ? STEER_DOWN : STEER_NONE; },
         nobody, EVENT_TURN, EVENT_END},
        {"to a leaving that ends the round before its step", {{20, 40, R}, {20, 60, D}}, false, 0,
         4, 9, 6, straight,
         [](uint32_t step) { return step == 7 ? std::vector<int>{1} : std::vector<int>{}; },
         EVENT_TURN, EVENT_LEAVE},
    };
    for (const JournalCase &c : cases) {
        SCOPED_TRACE(c.what);
        Round shown = round_at(c.starts, c.mortar, c.countdown);
        // The guess of the last two cases turns worm 0 up from step 6 on,
        // where the real round does not: a guess that differs from the real
        // input from there.
        const Script guess = c.guessed == EVENT_TURN
                                 ? Script([](uint32_t step, int worm) {
                                       return step >= 6 && worm == 0 ? STEER_UP : STEER_NONE;
                                   })
                                 : Script(straight);
        play_to(shown, c.agreed, c.real, c.real_drops, nullptr);
        const Round agreed = shown;
        RoundJournal journal;
        journal.begin(shown);
        const std::vector<RoundEventKind> guessed =
            play_to(shown, c.agreed + c.ahead, guess, nobody, &journal);
        EXPECT_TRUE(holds(guessed, c.guessed)) << "the guessed steps hold what is undone";

        std::vector<JournalStep> undone;
        // The steps before back_to were played on the real input too.
        Round straight_round = agreed;
        play_to(straight_round, c.back_to, c.real, c.real_drops, nullptr);
        journal.go_back(shown, c.back_to, undone);
        ASSERT_FALSE(undone.empty());
        EXPECT_EQ(undone.front().step, c.back_to);
        EXPECT_EQ(shown.step, c.back_to);

        const std::vector<RoundEventKind> really =
            play_to(shown, c.agreed + c.ahead, c.real, c.real_drops, &journal);
        EXPECT_TRUE(holds(really, c.really)) << "the real steps hold what they should";
        play_to(straight_round, c.agreed + c.ahead, c.real, c.real_drops, nullptr);
        EXPECT_TRUE(same_round(shown, straight_round));

        // Back over the real steps too, to where the journal began.
        journal.go_back(shown, c.agreed, undone);
        EXPECT_TRUE(same_round(shown, agreed));
    }
}

// What going back undoes is what the steps wrote: with no shell, one note a
// living worm's head, and the notes of steps forgotten are gone.
TEST(RoundJournal, TheArenaNotesOnlyTheCellsItsStepsWrote)
{
    Round round = round_at({{20, 40, DIR_RIGHT}, {20, 60, DIR_RIGHT}, {20, 80, DIR_RIGHT}}, false, 0);
    RoundJournal journal;
    journal.begin(round);
    const uint64_t start = round.arena.journal_mark();
    play_to(round, 10, straight, nobody, &journal);
    EXPECT_EQ(round.arena.journal_mark() - start, 30u) << "three heads a step for ten steps";
    for (const ArenaWrite &write : round.arena.journal())
        EXPECT_EQ(write.was, ARENA_FREE) << "each head's cell was free before";
    journal.forget_before(round, 6);
    EXPECT_EQ(journal.first_step(round), 6u);
    EXPECT_EQ(round.arena.journal().size(), 12u) << "steps 6 to 9 are held";
    std::vector<JournalStep> undone;
    journal.go_back(round, 3, undone); // forgotten: nothing happens
    EXPECT_TRUE(undone.empty());
    EXPECT_EQ(round.step, 10u);
    journal.go_back(round, 6, undone);
    EXPECT_EQ(undone.size(), 4u);
    EXPECT_EQ(round.worms[0].x, 26);
    EXPECT_EQ(round.arena.cell(26, 40), ARENA_TRAIL);
    EXPECT_EQ(round.arena.cell(27, 40), ARENA_FREE);
    const Round copy = round;
    EXPECT_FALSE(copy.arena.keeps_journal()) << "a copy plays on by itself";
}
