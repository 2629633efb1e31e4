#include "netplay/wire_colour.h"

#include <allegro.h>

namespace {

// The depth whose pixels differ from the wire's layout.
constexpr int OTHER_DEPTH = 15;

// A channel of bits widened to 8, its top bits repeated below as a screen
// widens it, so that white stays white.
int widen(int value, int bits)
{
    return value << (8 - bits) | value >> (2 * bits - 8);
}

} // namespace

int32_t colour_to_wire(int32_t colour, int depth)
{
    if (depth != OTHER_DEPTH)
        return colour;
    const int r = getr_depth(OTHER_DEPTH, colour);
    const int g = getg_depth(OTHER_DEPTH, colour);
    const int b = getb_depth(OTHER_DEPTH, colour);
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
}

int32_t colour_from_wire(int32_t wire, int depth)
{
    if (depth != OTHER_DEPTH)
        return wire;
    const int r = widen(wire >> 11 & 0x1f, 5);
    const int g = widen(wire >> 5 & 0x3f, 6);
    const int b = widen(wire & 0x1f, 5);
    return makecol_depth(OTHER_DEPTH, r, g, b);
}
