// Players' colours between a machine at 16 bits and one at 15: what the
// network carries, and what each machine shows.
#include <gtest/gtest.h>

#include <allegro.h>

#include "netplay/wire_colour.h"
#include "tests/support/headless.h"

namespace {

struct Channels {
    int red, green, blue;
};

Channels channels(int colour, int depth)
{
    return {getr_depth(depth, colour), getg_depth(depth, colour), getb_depth(depth, colour)};
}

// The wire's 16-bit layout, red in the top bits, written out here rather
// than taken from Allegro, whose 16-bit layout follows the X server's.
int32_t wire_pixel(int red, int green, int blue)
{
    return (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3;
}

Channels wire_channels(int32_t pixel)
{
    return {(pixel >> 11 & 0x1f) * 255 / 31, (pixel >> 5 & 0x3f) * 255 / 63,
            (pixel & 0x1f) * 255 / 31};
}

} // namespace

// A machine at 16 bits (or any depth but 15) sends and shows every value as
// it holds it, whatever it holds: networks of 16-bit machines carry the
// same bytes as ever.
TEST(WireColour, AnyDepthButFifteenPassesEveryValueUnchanged)
{
    headless_screen(16, 16);
    for (int depth : {8, 16, 24, 32}) {
        for (int32_t colour : {0, 1, 0x07e0, 0xf800, 0xffff, 0x12345678, -1}) {
            EXPECT_EQ(colour_to_wire(colour, depth), colour) << depth << " " << colour;
            EXPECT_EQ(colour_from_wire(colour, depth), colour) << depth << " " << colour;
        }
    }
}

// Every 15-bit pixel goes to the wire and comes back as it went: a 15-bit
// machine's own players look the same in a network round as in its menu.
TEST(WireColour, EveryFifteenBitPixelComesBackFromTheWireAsItWent)
{
    headless_screen(16, 16);
    for (int32_t colour = 0; colour < 0x8000; ++colour)
        ASSERT_EQ(colour_from_wire(colour_to_wire(colour, 15), 15), colour) << colour;
}

// The wire holds the 16-bit pixel of the colour's channels, and a 15-bit
// machine shows a 16-bit machine's colour by its channels: grey stays grey
// (read as 5-5-5, the 16-bit grey is dark blue), orange stays orange.
TEST(WireColour, FifteenBitsAndTheWireKeepTheColoursChannels)
{
    headless_screen(16, 16);
    const struct {
        int red, green, blue;
        int32_t wire; // the 16-bit pixel, where it is exact; -1: near only
    } cases[] = {{0, 0, 0, 0},         {255, 255, 255, 0xffff}, {255, 0, 0, 0xf800},
                 {0, 255, 0, 0x07e0},  {0, 0, 255, 0x001f},     {128, 128, 128, -1},
                 {48, 48, 48, -1},     {255, 128, 0, -1},       {128, 0, 255, -1},
                 {200, 100, 50, -1}};
    for (const auto &c : cases) {
        const int32_t sent = colour_to_wire(makecol_depth(15, c.red, c.green, c.blue), 15);
        const Channels on_wire = wire_channels(sent);
        const Channels shown =
            channels(colour_from_wire(wire_pixel(c.red, c.green, c.blue), 15), 15);
        for (const Channels &seen : {on_wire, shown}) {
            EXPECT_NEAR(seen.red, c.red, 8) << c.red << " " << c.green << " " << c.blue;
            EXPECT_NEAR(seen.green, c.green, 8) << c.red << " " << c.green << " " << c.blue;
            EXPECT_NEAR(seen.blue, c.blue, 8) << c.red << " " << c.green << " " << c.blue;
        }
        if (c.wire >= 0) {
            EXPECT_EQ(sent, c.wire) << c.red << " " << c.green << " " << c.blue;
        }
    }
}
