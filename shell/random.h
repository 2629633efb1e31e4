// The program's one pseudo-random sequence: the Park-Miller minimal standard
// generator (16807, 2^31 - 1), stepped with Carta's 32-bit split multiply.
// One generator serves every chance in the game: the program's own state
// below (new players' colours, each session's first round), and a round's
// source, a value of the round's that its rules step through the calls
// that take a state.
#pragma once
#include <cstdint>

// The current state; 1 before any seed, 1..2^31-2 after a proper seed.
extern uint32_t random_state;

// Puts the state back to 1, as before any seed (for tests).
void reset_random();

// Sets the state from the seed's low 31 bits. All-zero bits give 1, and
// all-one bits (the step's fixed point, seen when time() fails) are mapped
// to 2^31 - 2 so the sequence never sticks.
void random_seed(int32_t seed);

// Advances the state one step and returns it (1..2^31-2 after a proper seed).
int random_next();
// The same step on a state of the caller's (a round's own source).
int random_next(uint32_t &state);

// Returns lo + random_next() % (hi - lo + 1). When the span is 0 (hi == lo-1)
// it returns hi and draws nothing; a negative span gives lo..lo+|span|-1.
int random_between(int lo, int hi);
// The same on a state of the caller's.
int random_between(uint32_t &state, int lo, int hi);
