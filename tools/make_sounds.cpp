// Synthesises the fourteen samples of the sound bank as 16-bit mono PCM WAV
// files into the folder given as the only argument. Everything is computed
// from fixed numbers, so every run writes the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

static constexpr int RATE = 22050;
static constexpr double PI = 3.14159265358979323846;

typedef std::vector<double> Wave;

enum Shape { SINE, SQUARE, SAW, TRIANGLE };

static double shape_at(Shape shape, double phase)
{
    double t = phase - std::floor(phase);
    switch (shape) {
    case SINE:
        return std::sin(2 * PI * t);
    case SQUARE:
        // A rounded square: the first three odd harmonics, less harsh than
        // a true square at these low sample rates.
        return std::sin(2 * PI * t) + std::sin(6 * PI * t) / 3 + std::sin(10 * PI * t) / 5;
    case SAW:
        return 2 * t - 1;
    case TRIANGLE:
        return t < 0.5 ? 4 * t - 1 : 3 - 4 * t;
    }
    return 0;
}

static int samples_for(double seconds)
{
    return static_cast<int>(seconds * RATE + 0.5);
}

// Fades in over the first few milliseconds and out over the last ones, so no
// sample starts or stops with a click.
static double edge_fade(int i, int n)
{
    const double fade = 0.004 * RATE;
    double in = i / fade;
    double out = (n - 1 - i) / fade;
    double g = in < out ? in : out;
    return g < 1 ? g : 1;
}

// A tone gliding exponentially from f0 to f1 Hz, with an optional vibrato,
// and an exponential decay of `decay` per second (0: none).
struct Tone {
    double seconds;
    double f0;
    double f1;
    Shape shape;
    double decay;
    double vibrato_hz;
    double vibrato_depth;
};

static void append_tone(Wave &wave, const Tone &tone, double level = 1.0)
{
    int n = samples_for(tone.seconds);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / RATE;
        double f = tone.f0 * std::pow(tone.f1 / tone.f0, static_cast<double>(i) / n);
        f *= 1 + tone.vibrato_depth * std::sin(2 * PI * tone.vibrato_hz * t);
        phase += f / RATE;
        double env = std::exp(-tone.decay * t) * edge_fade(i, n);
        wave.push_back(level * env * shape_at(tone.shape, phase));
    }
}

static void append_silence(Wave &wave, double seconds)
{
    wave.insert(wave.end(), samples_for(seconds), 0.0);
}

// Adds other into wave from sample offset on, growing wave as needed.
static void mix_in(Wave &wave, const Wave &other, size_t offset, double level)
{
    if (wave.size() < offset + other.size())
        wave.resize(offset + other.size(), 0.0);
    for (size_t i = 0; i < other.size(); ++i)
        wave[offset + i] += level * other[i];
}

// A fixed linear congruential noise source, so the bursts are repeatable.
struct Noise {
    uint32_t state;
    double next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / (1u << 23) - 1.0;
    }
};

// Two-pole resonator: a band of noise or of a buzz around centre Hz.
struct Resonator {
    double a1, a2, gain, y1 = 0, y2 = 0;
    Resonator(double centre, double bandwidth)
    {
        double r = std::exp(-PI * bandwidth / RATE);
        a1 = 2 * r * std::cos(2 * PI * centre / RATE);
        a2 = -r * r;
        gain = 1 - r;
    }
    double step(double x)
    {
        double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A burst of noise whose brightness and loudness both fall away: the
// low-pass closes from `bright` to `dark` (0..1 coefficients) as it decays.
struct Burst {
    double seconds;
    double decay;
    double bright;
    double dark;
    double crackle; // chance per sample of a loud spike, for a rough tail
    uint32_t seed;
};

static Wave burst(const Burst &shape)
{
    Wave wave;
    Noise noise{shape.seed};
    int n = samples_for(shape.seconds);
    double low = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / RATE;
        double openness = shape.dark + (shape.bright - shape.dark) * std::exp(-6 * t);
        double x = noise.next();
        if (shape.crackle > 0 && (noise.next() + 1) / 2 < shape.crackle)
            x *= 6;
        low += openness * (x - low);
        wave.push_back(low * std::exp(-shape.decay * t) * edge_fade(i, n));
    }
    return wave;
}

// The sounds that are one gliding tone each: the turn blips rise or fall,
// "die" sinks low.
struct SimpleSound {
    const char *name;
    Tone tone;
};

//  name     seconds  from   to    shape     decay  vibrato Hz, depth
static const SimpleSound SIMPLE_SOUNDS[] = {
    {"beep", {0.12, 880, 1175, SQUARE, 6, 0, 0}},  {"bip", {0.07, 1760, 2093, SQUARE, 10, 0, 0}},
    {"boop", {0.15, 520, 330, SINE, 5, 0, 0}},     {"zoop", {0.2, 250, 1000, TRIANGLE, 3, 0, 0}},
    {"wee", {0.28, 600, 1500, SINE, 2, 14, 0.03}}, {"die", {0.4, 330, 80, SQUARE, 4, 0, 0}},
};

static Wave doh()
{
    Wave w;
    append_tone(w, {0.13, 196, 190, SAW, 2, 0, 0}, 0.8);
    append_tone(w, {0.22, 147, 140, SAW, 5, 0, 0}, 0.8);
    // Darken the buzz so it reads as a low voice, not a rasp.
    Resonator voice(500, 400);
    for (double &s : w)
        s = voice.step(s) * 4 + s * 0.2;
    return w;
}

// A noise burst with a tone under it, both starting together.
static Wave burst_over_tone(const Burst &noise, const Tone &tone, double tone_level)
{
    Wave w = burst(noise);
    Wave under;
    append_tone(under, tone);
    mix_in(w, under, 0, tone_level);
    return w;
}

static Wave mouse()
{
    return burst_over_tone({0.012, 300, 1.0, 0.9, 0, 7}, {0.02, 3200, 2800, SINE, 250, 0, 0}, 0.7);
}

static Wave exp1()
{
    // A deep boom: dark noise with a low thump under it.
    return burst_over_tone({0.9, 4.5, 0.5, 0.05, 0, 12345}, {0.35, 90, 40, SINE, 9, 0, 0}, 0.8);
}

static Wave exp2()
{
    // A sharper, crackling blast with a longer rough tail.
    Wave w = burst({1.2, 3.0, 0.95, 0.25, 0.01, 987654});
    Wave second = burst({0.5, 7.0, 0.8, 0.2, 0, 424242});
    mix_in(w, second, samples_for(0.15), 0.7);
    return w;
}

static Wave zinga()
{
    // A rising arpeggio that rings out on a bright chord.
    static const double NOTES[] = {1047, 1319, 1568, 2093};
    Wave w;
    size_t offset = 0;
    for (double f : NOTES) {
        Wave note;
        append_tone(note, {0.3, f, f, SQUARE, 9, 0, 0});
        mix_in(w, note, offset, 0.5);
        offset += samples_for(0.08);
    }
    for (double f : NOTES) {
        Wave ring;
        append_tone(ring, {0.45, f, f, SINE, 5, 6, 0.004});
        mix_in(w, ring, offset, 0.35);
    }
    return w;
}

static Wave haha()
{
    // Four voiced "ha"s, each a breathy onset into a buzz shaped by two
    // vowel resonances, falling in pitch like a chuckle.
    Wave w;
    Noise breath{31337};
    double pitch = 270;
    for (int k = 0; k < 4; ++k) {
        Wave ha;
        append_tone(ha, {0.11, pitch, pitch * 0.9, SAW, 8, 0, 0});
        Resonator first(750, 120);
        Resonator second(1200, 150);
        for (size_t i = 0; i < ha.size(); ++i) {
            double onset = std::exp(-static_cast<double>(i) / (0.015 * RATE));
            double x = ha[i] + onset * 0.6 * breath.next();
            ha[i] = first.step(x) * 6 + second.step(x) * 4;
        }
        w.insert(w.end(), ha.begin(), ha.end());
        append_silence(w, 0.07);
        pitch *= 0.93;
    }
    return w;
}

static Wave neenee()
{
    Wave w;
    for (int k = 0; k < 4; ++k)
        append_tone(w, {0.3, k % 2 ? 760.0 : 950.0, k % 2 ? 760.0 : 950.0, TRIANGLE, 0, 0, 0});
    return w;
}

static Wave sucks()
{
    Wave w;
    append_tone(w, {1.5, 440, 110, SAW, 1.2, 5, 0.03});
    Resonator mellow(600, 900);
    for (double &s : w)
        s = mellow.step(s) * 3 + s * 0.15;
    return w;
}

static void put_u32(std::vector<unsigned char> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

static void put_u16(std::vector<unsigned char> &out, uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

// Scales the wave to a fixed peak and writes it as a canonical 44-byte
// header PCM WAV, little-endian.
static bool write_wav(const std::string &path, const Wave &wave)
{
    double peak = 1e-9;
    for (double s : wave)
        peak = std::fmax(peak, std::fabs(s));
    const double scale = 0.8 * 32767 / peak;

    uint32_t data_bytes = static_cast<uint32_t>(wave.size() * 2);
    std::vector<unsigned char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put_u32(out, 36 + data_bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(out, 16);
    put_u16(out, 1); // PCM
    put_u16(out, 1); // mono
    put_u32(out, RATE);
    put_u32(out, RATE * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_u32(out, data_bytes);
    for (double s : wave)
        put_u16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * scale))));

    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok;
}

struct SoundRecipe {
    const char *name;
    Wave (*make)();
};

// The sounds built from several parts.
static const SoundRecipe RECIPES[] = {
    {"doh", doh},     {"mouse", mouse}, {"exp1", exp1},     {"exp2", exp2},
    {"zinga", zinga}, {"haha", haha},   {"neenee", neenee}, {"sucks", sucks},
};

static bool write_sound(const char *folder, const char *name, const Wave &wave)
{
    std::string path = std::string(folder) + "/" + name + ".wav";
    if (write_wav(path, wave))
        return true;
    std::fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
    return false;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds FOLDER\n");
        return 2;
    }
    for (const SimpleSound &sound : SIMPLE_SOUNDS) {
        Wave wave;
        append_tone(wave, sound.tone);
        if (!write_sound(argv[1], sound.name, wave))
            return 1;
    }
    for (const SoundRecipe &recipe : RECIPES)
        if (!write_sound(argv[1], recipe.name, recipe.make()))
            return 1;
    return 0;
}
