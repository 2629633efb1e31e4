#include "shell/sound_bank.h"

#include <allegro.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/random.h"

// The bank: the turn sounds by their number, the two explosions, and one
// sample for each of the other cues.
static SAMPLE *turn_sounds[TURN_SOUND_COUNT];
static SAMPLE *explosions[2];
static SAMPLE *click_sample;
static SAMPLE *ask_sample;
static SAMPLE *goodbye_sample;
static SAMPLE *win_sample;
static SAMPLE *tie_sample;

struct BankEntry {
    const char *name;
    SAMPLE **handle;
};

// clang-format off
// Load order; the first file that fails is the one reported.
static const BankEntry LOAD_ORDER[] = {
    {"zinga", &win_sample},     {"mouse", &click_sample},
    {"neenee", &ask_sample},    {"haha", &tie_sample},
    {"beep", &turn_sounds[0]},  {"bip", &turn_sounds[1]},
    {"boop", &turn_sounds[2]},  {"die", &turn_sounds[3]},
    {"zoop", &turn_sounds[6]},  {"doh", &turn_sounds[4]},
    {"wee", &turn_sounds[5]},   {"sucks", &goodbye_sample},
    {"exp1", &explosions[0]},   {"exp2", &explosions[1]},
};

static SAMPLE **const UNLOAD_ORDER[] = {
    &turn_sounds[0], &turn_sounds[1], &turn_sounds[2], &turn_sounds[3],
    &turn_sounds[4], &turn_sounds[5], &turn_sounds[6], &explosions[0],
    &explosions[1],  &win_sample,     &goodbye_sample, &tie_sample,
    &click_sample,   &ask_sample,
};

// How a cue picks its sample from its group.
enum CuePick { PICK_BY_CODE, PICK_AT_RANDOM };

static constexpr int PAN_CENTRE = 128;
static constexpr int PITCH_RECORDED = 1000;
static constexpr int PITCH_LOWEST = 700;
static constexpr int PITCH_RANGE = 600;

struct CueEntry {
    int first_code;
    int last_code;
    SAMPLE **group;
    int group_size;
    CuePick pick;
    int volume;
    bool random_pitch;
};

//  first code      last code      samples         count             pick            volume random pitch
static const CueEntry CUE_TABLE[] = {
    {CUE_TURN_FIRST,  CUE_TURN_LAST, turn_sounds,     TURN_SOUND_COUNT, PICK_BY_CODE,   255,   true},
    {CUE_CLICK,       CUE_CLICK,     &click_sample,   1,                PICK_BY_CODE,   255,   false},
    {CUE_ASK,         CUE_ASK,       &ask_sample,     1,                PICK_BY_CODE,   255,   false},
    {CUE_GOODBYE,     CUE_GOODBYE,   &goodbye_sample, 1,                PICK_BY_CODE,   255,   false},
    {CUE_WIN,         CUE_WIN,       &win_sample,     1,                PICK_BY_CODE,   255,   false},
    {CUE_TIE,         CUE_TIE,       &tie_sample,     1,                PICK_BY_CODE,   255,   false},
    {CUE_BLAST,       CUE_BLAST,     explosions,      2,                PICK_AT_RANDOM, 180,   true},
};
// clang-format on

int (*cue_sample_player)(const SAMPLE *, int, int, int, int) = play_sample;

const char *sample_failure_reason(const char *path)
{
    // load_sample leaves allegro_error alone, so the reason is worked out
    // here: a file that is there and can be opened but did not load is one
    // Allegro cannot read; one that cannot be opened says why (too many
    // open files, no permission).
    struct stat info;
    if (stat(path, &info) != 0)
        return errno == ENOENT ? "file not found" : std::strerror(errno);
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    close(fd);
    return "not a readable WAV file";
}

// True when path is a regular file. Checked on an open that cannot block and
// is closed again at once, so a FIFO or a device is never read: load_sample
// itself would wait for ever on a FIFO with no writer.
static bool is_regular_file(const char *path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return regular;
}

bool load_sound_bank()
{
    for (const BankEntry &entry : LOAD_ORDER) {
        char path[256];
        std::memset(path, 0, sizeof path);
        std::snprintf(path, sizeof path, "sounds/%s.wav", entry.name);
        allegro_error[0] = '\0';
        *entry.handle = is_regular_file(path) ? load_sample(path) : nullptr;
        if (!*entry.handle) {
            const char *reason = allegro_error[0] ? allegro_error : sample_failure_reason(path);
            // Copied before set_gfx_mode, which may clear allegro_error.
            char reason_copy[ALLEGRO_ERROR_SIZE];
            std::snprintf(reason_copy, sizeof reason_copy, "%s", reason);
            set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
            allegro_message("Cannot load %s: %s", path, reason_copy);
            return true;
        }
    }
    return false;
}

static const CueEntry *find_cue(int code)
{
    for (const CueEntry &cue : CUE_TABLE)
        if (code >= cue.first_code && code <= cue.last_code)
            return &cue;
    return nullptr;
}

CueDraw draw_cue(SoundCue code, uint32_t &random)
{
    const CueEntry *cue = find_cue(code);
    if (!cue)
        return {-1, 0, PITCH_RECORDED};
    int pitch = PITCH_RECORDED;
    if (cue->random_pitch)
        pitch = PITCH_LOWEST + random_next(random) % PITCH_RANGE;
    int index = code - cue->first_code;
    if (cue->pick == PICK_AT_RANDOM)
        index = random_next(random) % cue->group_size;
    return {code, index, pitch};
}

void play_drawn_cue(const CueDraw &drawn)
{
    const CueEntry *cue = drawn.code < 0 ? nullptr : find_cue(drawn.code);
    if (!cue || drawn.index < 0 || drawn.index >= cue->group_size)
        return;
    SAMPLE *sample = cue->group[drawn.index];
    if (sample)
        cue_sample_player(sample, cue->volume, PAN_CENTRE, drawn.pitch, 0);
}

void play_cue(SoundCue code)
{
    play_drawn_cue(draw_cue(code, random_state));
}

void unload_sound_bank()
{
    for (SAMPLE **handle : UNLOAD_ORDER) {
        if (*handle)
            destroy_sample(*handle);
        *handle = nullptr;
    }
}
