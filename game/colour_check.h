// Whether a worm's colour can be told apart: its perceptual distance
// (CIEDE2000 between CIELAB colours) from the other players' colours, seen
// with normal colour vision and as the three full dichromacies are
// simulated (Machado, Oliveira and Fernandes 2009, severity 1, applied to
// linear sRGB), and its lightness against the arena's black. Pure maths: a
// warning to show, never a refusal.
#pragma once
#include <vector>

struct Rgb {
    int red, green, blue; // 0..255 each, sRGB
};

struct Lab {
    double lightness, a, b; // CIELAB, D65 white
};

// The ways a colour is looked at, normal vision first.
enum ColourView {
    VIEW_NORMAL = 0,
    VIEW_PROTANOPIA,
    VIEW_DEUTERANOPIA,
    VIEW_TRITANOPIA,
    VIEW_COUNT
};

// Two colours closer than this (CIEDE2000) in any view are hard to tell
// apart as one-pixel trails.
constexpr double COLOUR_CLOSE_DELTA = 12.0;
// A colour whose CIELAB lightness is below this in any view is hard to see
// on the black arena.
constexpr double COLOUR_DARK_LIGHTNESS = 25.0;

// The colour as seen in view, as CIELAB. Channels outside 0..255 are taken
// as the nearest end.
Lab colour_as_seen(const Rgb &colour, ColourView view);

// CIEDE2000 colour difference (kL = kC = kH = 1); 0 for equal colours,
// symmetric.
double ciede2000(const Lab &one, const Lab &other);

// The smallest CIEDE2000 distance between the two colours over every view;
// view (when given) gets the view where it is smallest.
double least_distance(const Rgb &one, const Rgb &other, ColourView *view = nullptr);

// The darkest CIELAB lightness of the colour over every view.
double least_lightness(const Rgb &colour);

enum ColourWarning {
    COLOUR_FINE = 0,
    COLOUR_TOO_DARK, // least_lightness below COLOUR_DARK_LIGHTNESS
    COLOUR_CLOSE     // least_distance to another below COLOUR_CLOSE_DELTA
};

struct ColourVerdict {
    ColourWarning warning;
    int other; // COLOUR_CLOSE: the index in others of the closest; else -1
    // COLOUR_CLOSE: VIEW_NORMAL when the two are close to normal vision,
    // else the deficiency's view where they are closest; else VIEW_NORMAL.
    ColourView view;
};

// The warning for colour beside the others: too dark comes first, then the
// closest of the others (by least_distance) under COLOUR_CLOSE_DELTA.
ColourVerdict check_colour(const Rgb &colour, const std::vector<Rgb> &others);
