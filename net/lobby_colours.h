// Players of different machines whose colours are hard to tell apart (the
// editor's own rule, game/colour_check.h): the host gives the later one a
// colour of a table of named shades for the session only, so that every
// machine plays with the same distinct colours. Colours here are the
// wire's 16-bit layout (red in the top 5 bits, green the next 6, blue the
// low 5). Pure: nothing is read or written but the values given.
#pragma once
#include <cstdint>
#include <vector>

#include "game/colour_check.h"
#include "net/wire.h"

struct NetShade {
    const char *name; // as the lobby says it: "Kim plays in gold"
    Rgb rgb;
};
// Light, far apart, every one well lit on the black arena.
extern const NetShade NET_SHADES[NET_SHADE_COUNT];

// A wire colour as red, green and blue of 0..255 (each field widened as a
// 16-bit screen reads it), and back.
Rgb net_wire_rgb(int32_t wire);
int32_t net_rgb_wire(const Rgb &rgb);

// Goes over machines in order (the host's first) and each machine's
// players in order; a player whose colour is close to that of a player of
// another machine before it gets the first shade far from every colour
// already placed and from every other player's own, and a note saying so.
// A player with no shade left keeps its colour. The same machines always
// give the same colours and notes.
std::vector<NetColourNote> net_part_colours(std::vector<NetLobbyMachine> &machines);
