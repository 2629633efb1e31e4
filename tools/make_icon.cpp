// Draws the program's icon in the look of a round in play: the black field
// in its grey border, worms' trails with their right-angled turns (one of
// them coiled), and a mortar ring, on the menu's dark grey. Writes one
// RGBA PNG per size given, named coilrunner-SIZE.png, into the folder,
// compressed with zlib.
// Runs without a display; the same sizes always give the same bytes.
//
//   make_icon DIR 48 128 256
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

// Every shape is placed on a grid of GRID x GRID units and drawn
// SUPERSAMPLE times larger than the icon, then averaged down, so that the
// small sizes keep smooth edges.
const int GRID = 64;
const int SUPERSAMPLE = 4;
const int TRAIL_WIDTH = 3; // in grid units

struct Point {
    int x, y;
};

struct Trail {
    int r, g, b;
    std::vector<Point> turns; // the start, every turn and the head
};

const Trail TRAILS[] = {
    // The coil: a square spiral that winds inwards.
    {0,
     230,
     0,
     {{15, 52}, {15, 14}, {47, 14}, {47, 42}, {23, 42}, {23, 22}, {39, 22}, {39, 34}, {31, 34}}},
    {255, 40, 40, {{55, 8}, {55, 50}, {35, 50}, {35, 56}}},
    {255, 220, 0, {{31, 56}, {31, 48}, {8, 48}}},
};

class Canvas {
public:
    explicit Canvas(int icon_size)
        : size_(icon_size * SUPERSAMPLE), bitmap_(create_bitmap_ex(32, size_, size_))
    {}
    ~Canvas() { destroy_bitmap(bitmap_); }
    bool ok() const { return bitmap_ != nullptr; }
    BITMAP *bitmap() const { return bitmap_; }
    // Grid units to canvas pixels.
    int at(double units) const { return static_cast<int>(units * size_ / GRID + 0.5); }

private:
    int size_;
    BITMAP *bitmap_;
};

int colour(int r, int g, int b)
{
    return makecol32(r, g, b);
}

void rounded_square(const Canvas &c, int x0, int y0, int x1, int y1, int radius, int col)
{
    BITMAP *bmp = c.bitmap();
    int r = c.at(radius);
    rectfill(bmp, c.at(x0) + r, c.at(y0), c.at(x1) - r - 1, c.at(y1) - 1, col);
    rectfill(bmp, c.at(x0), c.at(y0) + r, c.at(x1) - 1, c.at(y1) - r - 1, col);
    circlefill(bmp, c.at(x0) + r, c.at(y0) + r, r, col);
    circlefill(bmp, c.at(x1) - r - 1, c.at(y0) + r, r, col);
    circlefill(bmp, c.at(x0) + r, c.at(y1) - r - 1, r, col);
    circlefill(bmp, c.at(x1) - r - 1, c.at(y1) - r - 1, r, col);
}

// A trail is a run of straight lines of TRAIL_WIDTH that overlap at the
// turns, as a worm's path would.
void draw_trail(const Canvas &c, const Trail &t)
{
    int col = colour(t.r, t.g, t.b);
    double half = TRAIL_WIDTH / 2.0;
    for (std::size_t i = 1; i < t.turns.size(); ++i) {
        Point a = t.turns[i - 1], b = t.turns[i];
        int x0 = a.x < b.x ? a.x : b.x, x1 = a.x < b.x ? b.x : a.x;
        int y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
        rectfill(c.bitmap(), c.at(x0 - half), c.at(y0 - half), c.at(x1 + half) - 1,
                 c.at(y1 + half) - 1, col);
    }
}

void draw_ring(const Canvas &c, double x, double y, double outer, double inner)
{
    circlefill(c.bitmap(), c.at(x), c.at(y), c.at(outer), colour(0, 190, 255));
    circlefill(c.bitmap(), c.at(x), c.at(y), c.at(inner), colour(0, 0, 0));
}

void draw_icon(const Canvas &c)
{
    clear_to_color(c.bitmap(), bitmap_mask_color(c.bitmap()));
    rounded_square(c, 0, 0, GRID, GRID, 10, colour(48, 48, 48));
    rectfill(c.bitmap(), c.at(4), c.at(4), c.at(GRID - 4) - 1, c.at(GRID - 4) - 1,
             colour(128, 128, 128));
    rectfill(c.bitmap(), c.at(6), c.at(6), c.at(GRID - 6) - 1, c.at(GRID - 6) - 1, colour(0, 0, 0));
    for (const Trail &t : TRAILS)
        draw_trail(c, t);
    // A shell's ring clears the ground inside it, trails included.
    draw_ring(c, 47, 29, 5, 3.5);
}

// The icon at its real size as RGBA rows: each pixel the mean of its
// SUPERSAMPLE x SUPERSAMPLE block, its alpha the share of the block inside
// the shape (the mask colour marks what lies outside).
std::vector<uint8_t> average_down(const Canvas &c, int size)
{
    std::vector<uint8_t> rgba;
    int mask = bitmap_mask_color(c.bitmap());
    int n = SUPERSAMPLE * SUPERSAMPLE;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int sum[3] = {0, 0, 0}, inside = 0;
            for (int j = 0; j < SUPERSAMPLE; ++j) {
                for (int i = 0; i < SUPERSAMPLE; ++i) {
                    int p = getpixel(c.bitmap(), x * SUPERSAMPLE + i, y * SUPERSAMPLE + j);
                    if (p == mask)
                        continue;
                    sum[0] += getr32(p);
                    sum[1] += getg32(p);
                    sum[2] += getb32(p);
                    ++inside;
                }
            }
            for (int k = 0; k < 3; ++k)
                rgba.push_back(static_cast<uint8_t>(inside ? (sum[k] + inside / 2) / inside : 0));
            rgba.push_back(static_cast<uint8_t>((255 * inside + n / 2) / n));
        }
    }
    return rgba;
}

// ---- PNG: chunks with their CRC, the rows unfiltered in one zlib stream
// at the strongest compression.

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data)
{
    put32(out, static_cast<uint32_t>(data.size()));
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, out.size() - start)));
}

// Empty when zlib fails (out of memory).
std::vector<uint8_t> zlib_compressed(const std::vector<uint8_t> &raw)
{
    uLongf size = compressBound(raw.size());
    std::vector<uint8_t> z(size);
    if (compress2(z.data(), &size, raw.data(), raw.size(), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    z.resize(size);
    return z;
}

std::vector<uint8_t> encode_png(const std::vector<uint8_t> &rgba, int size)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(size));
    put32(header, static_cast<uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, no interlace
    put_chunk(out, "IHDR", header);
    std::vector<uint8_t> raw;
    std::size_t row = 4 * static_cast<std::size_t>(size);
    for (int y = 0; y < size; ++y) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), rgba.begin() + y * row, rgba.begin() + (y + 1) * row);
    }
    const std::vector<uint8_t> z = zlib_compressed(raw);
    if (z.empty())
        return {};
    put_chunk(out, "IDAT", z);
    put_chunk(out, "IEND", {});
    return out;
}

bool write_icon(const std::string &dir, int size)
{
    Canvas canvas(size);
    if (!canvas.ok()) {
        std::fprintf(stderr, "make_icon: no memory for the %d px canvas\n", size);
        return false;
    }
    draw_icon(canvas);
    std::vector<uint8_t> png = encode_png(average_down(canvas, size), size);
    if (png.empty()) {
        std::fprintf(stderr, "make_icon: cannot compress the %d pixel icon\n", size);
        return false;
    }
    std::string path = dir + "/coilrunner-" + std::to_string(size) + ".png";
    FILE *f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok)
        std::perror(path.c_str());
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_icon DIR SIZE...\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "make_icon: cannot start Allegro\n");
        return 1;
    }
    set_color_depth(32);
    for (int i = 2; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "make_icon: size %s is not between 16 and 1024\n", argv[i]);
            return 2;
        }
        if (!write_icon(argv[1], size))
            return 1;
    }
    return 0;
}
