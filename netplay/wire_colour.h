// Players' colours between machines of different colour depths. A colour
// is a packed pixel of the depth in use (config.dat keeps it so, made with
// makecol); the network carries it in the 16-bit layout of X servers (red
// in the top 5 bits, green the next 6, blue the low 5), so that the round's
// recording, made by the host from what the machines sent, holds the same
// bytes on every machine. A machine at 16 bits sends and shows what it
// holds unchanged, whatever the value; one at 15 bits converts both ways,
// and a 15-bit colour comes back from the wire as it went. Nothing here
// reads a global but Allegro's colour layout for the depth given; the
// caller passes the depth in use (get_color_depth()).
#pragma once
#include <cstdint>

// colour, a pixel of depth bits, as the network carries it.
int32_t colour_to_wire(int32_t colour, int depth);

// A colour the network carried, as a pixel of depth bits.
int32_t colour_from_wire(int32_t wire, int depth);
