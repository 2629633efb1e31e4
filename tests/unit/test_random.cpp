/*
 * Checks the random generator and its helpers against a plain 64-bit calculation of the same step,
 * state * 16807 modulo 2147483647. The state is the global random_state, which random_next
 * advances and also returns, so the tests set it first and often compare it afterwards. That
 * comparison also shows whether a call drew a number at all.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "shell/random.h"

static constexpr uint32_t MODULUS = 2147483647u;

static uint32_t reference_step(uint32_t s)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(s) * 16807u % MODULUS);
}

// A failed ASSERT leaves only this helper, so the loops that call it go on to their next state.
static void expect_step_matches(uint32_t s)
{
    random_state = s;
    int got = random_next();
    ASSERT_EQ(static_cast<uint32_t>(got), reference_step(s)) << "state " << s;
    ASSERT_EQ(random_state, reference_step(s)) << "state " << s;
}

// MODULUS / 16807 is 127773, the last state whose product stays below the modulus. The next,
// 127774, gives 2147497618 and wraps to 13971.
TEST(RandomNext, MatchesTheModularProductAcrossTheStateRange)
{
    // The ends of the range, where the split multiply's carries are largest.
    for (uint32_t s : {1u, 2u, 0xFFFFu, 0x10000u, 0x7FFFu, 0x8000u,
                       MODULUS / 16807u, MODULUS / 16807u + 1, MODULUS - 2,
                       MODULUS - 3, 0x40000000u, 0x7FFF0000u, 0x7FFEFFFFu})
        expect_step_matches(s);
    // A stride through the whole range.
    for (uint32_t s = 1; s < MODULUS - 1; s += 104729u)
        expect_step_matches(s);
}

TEST(RandomNext, FollowsTheSequenceForManySteps)
{
    random_seed(20240613);
    uint32_t expected = 20240613u;
    for (int i = 0; i < 200000; ++i) {
        expected = reference_step(expected);
        ASSERT_EQ(static_cast<uint32_t>(random_next()), expected) << "step " << i;
    }
}

TEST(RandomNext, FirstOutputFromStateOneIs16807)
{
    random_state = 1;
    EXPECT_EQ(random_next(), 16807);
}

// States 0 and MODULUS would repeat for ever, as both are zero modulo MODULUS, so they become 1
// and MODULUS - 1. The sign bit is dropped first: 0x80000005 gives 5, and -1 gives 0x7FFFFFFF,
// which is MODULUS.
TEST(RandomSeed, TakesTheLow31BitsAndAvoidsTheTwoStuckStates)
{
    struct Case {
        int32_t seed;
        uint32_t state;
    };
    const Case cases[] = {
        {0, 1u},
        {static_cast<int32_t>(0x80000000u), 1u},
        {0x7FFFFFFF, MODULUS - 1},
        {-1, MODULUS - 1},
        {12345, 12345u},
        {static_cast<int32_t>(0x80000005u), 5u},
        {0x7FFFFFFE, MODULUS - 1},
    };
    for (const Case &c : cases) {
        // No case expects 77, so a seed that was not stored shows.
        random_state = 77;
        random_seed(c.seed);
        EXPECT_EQ(random_state, c.state) << "seed " << c.seed;
    }
}

TEST(RandomSeed, AFailedClockReadStillGivesAMovingSequence)
{
    random_seed(-1); // what time() returns on failure
    int first = random_next();
    int second = random_next();
    EXPECT_NE(first, second);
    EXPECT_NE(static_cast<uint32_t>(first), MODULUS);
}

// The span hi - lo + 1 is 0 here, and a remainder by zero is undefined, so this case must return
// before the division.
TEST(RandomBetween, ZeroSpanReturnsHiAndDrawsNothing)
{
    random_state = 4242;
    EXPECT_EQ(random_between(10, 9), 9);
    EXPECT_EQ(random_between(-3, -4), -4);
    EXPECT_EQ(random_state, 4242u);
}

TEST(RandomBetween, SpanOneReturnsLoAndStillDraws)
{
    random_state = 4242;
    EXPECT_EQ(random_between(5, 5), 5);
    EXPECT_EQ(random_state, reference_step(4242));
}

// From state 1 the draw is 16807, and 16807 % 600 = 7, so 700..1299 gives 707.
TEST(RandomBetween, IsLoPlusTheRemainderOfTheNextDraw)
{
    struct Case {
        int lo;
        int hi;
    };
    // Spans 4, 600 and the negative spans -4 and -1 (remainder of a
    // positive draw by a negative divisor is non-negative).
    const Case cases[] = {{0, 3}, {700, 1299}, {10, 5}, {-20, -22}, {100, 98}};
    for (const Case &c : cases) {
        for (uint32_t s : {1u, 999u, 123456789u, MODULUS - 2}) {
            random_state = s;
            int span = c.hi - c.lo + 1;
            int expected = c.lo + static_cast<int>(reference_step(s)) % span;
            EXPECT_EQ(random_between(c.lo, c.hi), expected)
                << c.lo << ".." << c.hi << " from state " << s;
        }
    }
}

// The remainders are 0 to 3, so the results run upwards from lo, 10 to 13, and never come near hi.
TEST(RandomBetween, NegativeSpanStaysInLoUpToLoPlusItsSize)
{
    random_seed(99);
    for (int i = 0; i < 1000; ++i) {
        int v = random_between(10, 5); // span -4
        ASSERT_GE(v, 10);
        ASSERT_LE(v, 13);
    }
}
