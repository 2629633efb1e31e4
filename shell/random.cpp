#include "shell/random.h"

uint32_t random_state = 1;

static constexpr uint32_t RANDOM_MODULUS = 0x7FFFFFFFu; // 2^31 - 1
static constexpr uint32_t RANDOM_MULTIPLIER = 16807u;

void random_seed(int32_t seed)
{
    uint32_t bits = static_cast<uint32_t>(seed) & RANDOM_MODULUS;
    if (bits == 0)
        bits = 1;
    else if (bits == RANDOM_MODULUS)
        bits = RANDOM_MODULUS - 1; // the step would return this value forever
    random_state = bits;
}

// One step of s * 16807 mod (2^31 - 1) in 32-bit words: the product is split
// into its low 31 bits and the rest, and since 2^31 == 1 modulo the modulus
// the high part is simply added back (Carta's method).
int random_next()
{
    return random_next(random_state);
}

int random_next(uint32_t &state)
{
    uint32_t s = state;
    uint32_t lo = RANDOM_MULTIPLIER * (s & 0xFFFFu);
    uint32_t hi = RANDOM_MULTIPLIER * (s >> 16);
    lo += (hi & 0x7FFFu) << 16;
    if (lo > RANDOM_MODULUS)
        lo = (lo & RANDOM_MODULUS) + 1;
    lo += hi >> 15;
    if (lo > RANDOM_MODULUS)
        lo = (lo & RANDOM_MODULUS) + 1;
    state = lo;
    return static_cast<int>(lo);
}

int random_between(int lo, int hi)
{
    return random_between(random_state, lo, hi);
}

int random_between(uint32_t &state, int lo, int hi)
{
    // Wide enough that no pair of bounds overflows the span.
    int64_t span = static_cast<int64_t>(hi) - lo + 1;
    if (span == 0)
        return hi;
    return static_cast<int>(lo + random_next(state) % span);
}

void reset_random()
{
    random_state = 1;
}
