/*
 * Measures how far apart two colours look, and how light one is, under normal and simulated colour
 * vision. A colour goes from sRGB to linear light, through the view's matrix, then to CIELAB,
 * where ciede2000 compares pairs. least_distance and least_lightness take the worst case over the
 * views, and check_colour turns these into one verdict. Nothing is kept between calls.
 */
#include "game/colour_check.h"

#include <algorithm>
#include <cmath>

namespace {

const double PI = 3.14159265358979323846;

// Linear-light matrices of the simulated views, rows giving red, green and
// blue; VIEW_NORMAL is the identity.
const double VIEW_MATRIX[VIEW_COUNT][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.152286, 1.052583, -0.204868},
     {0.114503, 0.786281, 0.099216},
     {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968},
     {0.280085, 0.672501, 0.047413},
     {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779},
     {-0.078411, 0.930809, 0.147602},
     {0.004733, 0.691367, 0.303900}},
};

// Needed after a view's matrix, whose rows hold negative entries and entries above 1: pure blue
// seen through the second matrix gets a red of -0.204868, taken as 0.
double clamp01(double v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// An sRGB channel 0..255 in linear light 0..1.
double linear(int channel)
{
    const double c = std::clamp(channel, 0, 255) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// CIELAB's companding of a ratio to the white point.
double lab_f(double t)
{
    const double delta = 6.0 / 29.0;
    // The straight part replaces the cube root near 0, where its slope has no bound. It gives 4/29
    // at 0, so black comes out at lightness 116 * 4/29 - 16 = 0.
    return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

double degrees(double radians)
{
    return radians * 180.0 / PI;
}

double radians(double deg)
{
    return deg * PI / 180.0;
}

// The hue angle 0..360 of (a, b); 0 for the grey axis.
double hue_angle(double b, double a)
{
    if (a == 0 && b == 0)
        return 0;
    // atan2 gives -180 to 180; b = -1 with a = 0 gives -90, returned as 270.
    const double h = degrees(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
}

} // namespace

Lab colour_as_seen(const Rgb &colour, ColourView view)
{
    const double in[3] = {linear(colour.red), linear(colour.green), linear(colour.blue)};
    // A view out of range is taken as normal vision. The matrices stand in ColourView's order, so
    // the two must change together.
    const double(*m)[3] = VIEW_MATRIX[view >= 0 && view < VIEW_COUNT ? view : VIEW_NORMAL];
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = clamp01(m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2]);
    // sRGB primaries to XYZ, over the D65 white.
    const double x = (0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2]) / 0.95047;
    // Needs no division: these weights already add up to 1 for white.
    const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    const double z = (0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2]) / 1.08883;
    const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double ciede2000(const Lab &one, const Lab &other)
{
    const double c1 = std::hypot(one.a, one.b), c2 = std::hypot(other.a, other.b);
    const double c_mean7 = std::pow((c1 + c2) / 2, 7);
    // Stretches a for colours near grey: g is 0.5 at no chroma, about 0.146 at a mean of 25, and
    // nears 0 for vivid colours.
    const double g = 0.5 * (1 - std::sqrt(c_mean7 / (c_mean7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * one.a, a2 = (1 + g) * other.a;
    const double cp1 = std::hypot(a1, one.b), cp2 = std::hypot(a2, other.b);
    const double hp1 = hue_angle(one.b, a1), hp2 = hue_angle(other.b, a2);

    const double dl = other.lightness - one.lightness;
    const double dc = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        // Takes the short way round the circle: from 350 to 10 the difference is -340, which
        // becomes 20. A grey has no hue, so with one in the pair the difference stays 0.
        dh = hp2 - hp1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    const double dhh = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));

    const double l_mean = (one.lightness + other.lightness) / 2;
    const double cp_mean = (cp1 + cp2) / 2;
    // When one colour is grey its hue is 0, so the sum is simply the other's hue and must not be
    // halved.
    double h_mean = hp1 + hp2;
    if (cp1 * cp2 != 0) {
        if (std::fabs(hp1 - hp2) <= 180)
            h_mean /= 2;
        else
            h_mean = h_mean < 360 ? (h_mean + 360) / 2 : (h_mean - 360) / 2;
    }
    const double t =
        1 - 0.17 * std::cos(radians(h_mean - 30)) + 0.24 * std::cos(radians(2 * h_mean)) +
        0.32 * std::cos(radians(3 * h_mean + 6)) - 0.20 * std::cos(radians(4 * h_mean - 63));
    const double d_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
    const double cp_mean7 = std::pow(cp_mean, 7);
    const double rc = 2 * std::sqrt(cp_mean7 / (cp_mean7 + std::pow(25.0, 7)));
    const double l50 = (l_mean - 50) * (l_mean - 50);
    const double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    // Chroma differences count for less among vivid colours: at a mean of 40 the divisor is 2.8,
    // so a difference of 14 weighs 5.
    const double sc = 1 + 0.045 * cp_mean;
    const double sh = 1 + 0.015 * cp_mean * t;
    // Ties chroma and hue together around a mean hue of 275, and fades away from it as d_theta
    // falls towards 0.
    const double rt = -std::sin(radians(2 * d_theta)) * rc;
    const double tl = dl / sl, tc = dc / sc, th = dhh / sh;
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

double least_distance(const Rgb &one, const Rgb &other, ColourView *view)
{
    double least = 0;
    for (int v = 0; v < VIEW_COUNT; ++v) {
        const ColourView seen = static_cast<ColourView>(v);
        const double d = ciede2000(colour_as_seen(one, seen), colour_as_seen(other, seen));
        // The first view sets the starting value, and a tie keeps the earlier view, so equal
        // colours report VIEW_NORMAL.
        if (v == 0 || d < least) {
            least = d;
            if (view)
                *view = seen;
        }
    }
    return least;
}

double least_lightness(const Rgb &colour)
{
    double least = 100;
    for (int v = 0; v < VIEW_COUNT; ++v)
        least = std::min(least, colour_as_seen(colour, static_cast<ColourView>(v)).lightness);
    return least;
}

ColourVerdict check_colour(const Rgb &colour, const std::vector<Rgb> &others)
{
    if (least_lightness(colour) < COLOUR_DARK_LIGHTNESS)
        return {COLOUR_TOO_DARK, -1, VIEW_NORMAL};
    ColourVerdict verdict = {COLOUR_FINE, -1, VIEW_NORMAL};
    // Starting at the limit makes one test serve both as threshold and as search for the minimum.
    // Distances of 15, 9 and 10 pick index 1; exactly 12 gives no warning, and of equal distances
    // the first stays.
    double closest = COLOUR_CLOSE_DELTA;
    for (size_t i = 0; i < others.size(); ++i) {
        ColourView view = VIEW_NORMAL;
        const double d = least_distance(colour, others[i], &view);
        if (d >= closest)
            continue;
        closest = d;
        // A pair close to normal vision is named as such, whatever view
        // brings it closest.
        const double normal =
            ciede2000(colour_as_seen(colour, VIEW_NORMAL), colour_as_seen(others[i], VIEW_NORMAL));
        // With 10 in normal vision and 4 in another view, VIEW_NORMAL is named; with 14 and 4, the
        // other view is.
        verdict = {COLOUR_CLOSE, static_cast<int>(i),
                   normal < COLOUR_CLOSE_DELTA ? VIEW_NORMAL : view};
    }
    return verdict;
}
