#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "shell/random.h"
#include "shell/sound_bank.h"
#include "tests/support/headless.h"
#include "tests/unit/temp_folder.h"

static const char *const SAMPLE_NAMES[] = {
    "zinga", "mouse", "neenee", "haha", "beep", "bip", "boop",
    "die",   "zoop",  "doh",    "wee",  "sucks", "exp1", "exp2"};

// Runs each case in a fresh folder of its own, made the working directory,
// as the game runs in the folder that holds its sounds.
class SoundBank : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(32, 32);
        ASSERT_FALSE(folder.path.empty());
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_cwd = here;
        ASSERT_EQ(chdir(folder.path.c_str()), 0);
    }
    void TearDown() override
    {
        unload_sound_bank();
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
    }

    // A sounds folder linking every generated sample but the ones left out,
    // and holding garbage under the name of the spoiled one.
    void make_sounds_folder(const std::vector<std::string> &left_out,
                            const std::string &spoiled)
    {
        ASSERT_EQ(system("rm -rf sounds && mkdir sounds"), 0);
        for (const char *name : SAMPLE_NAMES) {
            std::string file = std::string("sounds/") + name + ".wav";
            bool skip = false;
            for (const std::string &out : left_out)
                skip = skip || out == name;
            if (name == spoiled) {
                FILE *f = std::fopen(file.c_str(), "wb");
                ASSERT_NE(f, nullptr);
                std::fputs("RIFF this is no wave", f);
                std::fclose(f);
            } else if (!skip) {
                std::string source = std::string(SOUNDS_DIR) + "/" + name + ".wav";
                ASSERT_EQ(symlink(source.c_str(), file.c_str()), 0) << source;
            }
        }
    }

    TempFolder folder;
    std::string old_cwd;
};

// How many steps of the random source separate two states.
static int draws_between(uint32_t before, uint32_t after)
{
    uint32_t saved = random_state;
    random_state = before;
    int n = 0;
    while (random_state != after && n < 10) {
        random_next();
        ++n;
    }
    random_state = saved;
    return n;
}

TEST_F(SoundBank, LoadsAllFourteenGeneratedSamples)
{
    ASSERT_EQ(symlink(SOUNDS_DIR, "sounds"), 0);
    testing::internal::CaptureStdout();
    bool failed = load_sound_bank();
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(failed) << said;
    EXPECT_EQ(said, "");
    for (const char *name : SAMPLE_NAMES) {
        std::string path = std::string("sounds/") + name + ".wav";
        SAMPLE *sample = load_sample(path.c_str());
        ASSERT_NE(sample, nullptr) << path;
        EXPECT_TRUE(sample->bits == 8 || sample->bits == 16) << path;
        EXPECT_FALSE(sample->stereo) << path;
        EXPECT_GT(sample->len, 100u) << path;
        destroy_sample(sample);
    }
}

TEST_F(SoundBank, EachCueDrawsItsShareOfRandomNumbers)
{
    ASSERT_EQ(symlink(SOUNDS_DIR, "sounds"), 0);
    ASSERT_FALSE(load_sound_bank());
    struct Case {
        int code;
        int draws;
    };
    // Turn sounds draw a pitch, the blast a pitch and a sample; other cues
    // and codes outside the table draw nothing (and play nothing).
    const Case cases[] = {
        {0, 1},         {3, 1},  {6, 1},  {CUE_CLICK, 0}, {CUE_ASK, 0},
        {CUE_GOODBYE, 0}, {CUE_WIN, 0}, {CUE_TIE, 0},   {CUE_BLAST, 2},
        {-1, 0},        {7, 0},  {31, 0}, {38, 0},       {1000, 0},
        {INT_MIN, 0},   {INT_MAX, 0},
    };
    for (const Case &c : cases) {
        random_state = 987654;
        play_cue(static_cast<SoundCue>(c.code));
        EXPECT_EQ(draws_between(987654, random_state), c.draws) << "code " << c.code;
    }
}

// What play_cue handed on, call by call.
struct Played {
    const SAMPLE *sample;
    int volume, pan, pitch, loop;
};
std::vector<Played> played;
int observe_sample(const SAMPLE *sample, int volume, int pan, int pitch, int loop)
{
    played.push_back({sample, volume, pan, pitch, loop});
    return 0;
}

// True when two samples hold the same sound.
bool same_sound(const SAMPLE *a, const SAMPLE *b)
{
    if (a->bits != b->bits || a->stereo != b->stereo || a->len != b->len)
        return false;
    const size_t bytes = a->len * (a->bits / 8) * (a->stereo ? 2 : 1);
    return std::memcmp(a->data, b->data, bytes) == 0;
}

TEST_F(SoundBank, EachCuePlaysItsSampleAtItsVolumePanAndPitch)
{
    ASSERT_EQ(symlink(SOUNDS_DIR, "sounds"), 0);
    ASSERT_FALSE(load_sound_bank());
    // Every file loaded once more, to tell by its sound which one a cue
    // played; they must all differ for that.
    std::map<std::string, SAMPLE *> files;
    for (const char *name : SAMPLE_NAMES) {
        files[name] = load_sample((std::string("sounds/") + name + ".wav").c_str());
        ASSERT_NE(files[name], nullptr) << name;
    }
    for (auto &a : files)
        for (auto &b : files)
            ASSERT_TRUE(a.first == b.first || !same_sound(a.second, b.second))
                << a.first << " sounds as " << b.first;

    struct Case {
        int code;
        const char *file;  // for the blast: the file of an even draw, else the other
        const char *odd_file;
        int volume;
        bool random_pitch;
    };
    const Case cases[] = {
        {0, "beep", nullptr, 255, true},          {1, "bip", nullptr, 255, true},
        {2, "boop", nullptr, 255, true},          {3, "die", nullptr, 255, true},
        {4, "doh", nullptr, 255, true},           {5, "wee", nullptr, 255, true},
        {6, "zoop", nullptr, 255, true},          {CUE_CLICK, "mouse", nullptr, 255, false},
        {CUE_ASK, "neenee", nullptr, 255, false}, {CUE_GOODBYE, "sucks", nullptr, 255, false},
        {CUE_WIN, "zinga", nullptr, 255, false},  {CUE_TIE, "haha", nullptr, 255, false},
        {CUE_BLAST, "exp1", "exp2", 180, true},
    };
    cue_sample_player = observe_sample;
    for (const Case &c : cases) {
        // Several plays from several states: the blast then meets both of
        // its samples, and the pitch rule is seen at more than one draw.
        for (uint32_t state : {12345u, 777u, 2000000011u, 42u, 99u, 31337u}) {
            played.clear();
            random_state = state;
            play_cue(static_cast<SoundCue>(c.code));
            random_state = state;
            const int pitch = c.random_pitch ? 700 + random_next() % 600 : 1000;
            const char *file = c.file;
            if (c.odd_file && random_next() % 2)
                file = c.odd_file;
            ASSERT_EQ(played.size(), 1u) << "code " << c.code;
            EXPECT_TRUE(same_sound(played[0].sample, files[file]))
                << "code " << c.code << " should play " << file;
            EXPECT_EQ(played[0].volume, c.volume) << "code " << c.code;
            EXPECT_EQ(played[0].pan, 128) << "code " << c.code;
            EXPECT_EQ(played[0].pitch, pitch) << "code " << c.code;
            EXPECT_EQ(played[0].loop, 0) << "code " << c.code;
        }
    }
    // Codes outside the table play nothing.
    played.clear();
    for (int code : {-1, 7, 31, 38, 1000, INT_MIN, INT_MAX})
        play_cue(static_cast<SoundCue>(code));
    EXPECT_TRUE(played.empty());
    cue_sample_player = play_sample;
    for (auto &f : files)
        destroy_sample(f.second);
}

TEST_F(SoundBank, CuesAfterUnloadingPlayNothingButDrawTheSame)
{
    ASSERT_EQ(symlink(SOUNDS_DIR, "sounds"), 0);
    ASSERT_FALSE(load_sound_bank());
    unload_sound_bank();
    random_state = 55;
    play_cue(CUE_BLAST);
    play_cue(static_cast<SoundCue>(2));
    play_cue(CUE_WIN);
    EXPECT_EQ(draws_between(55, random_state), 3);
}

TEST_F(SoundBank, AFailedLoadNamesTheFirstBadFileAndAPlainReason)
{
    struct Case {
        std::vector<std::string> missing;
        std::string spoiled;
        const char *message;
    };
    const Case cases[] = {
        {{"doh"}, "", "Cannot load sounds/doh.wav: file not found"},
        {{"wee", "doh"}, "", "Cannot load sounds/doh.wav: file not found"},
        {{"zinga", "exp2"}, "", "Cannot load sounds/zinga.wav: file not found"},
        {{"exp2"}, "", "Cannot load sounds/exp2.wav: file not found"},
        {{"sucks"}, "beep", "Cannot load sounds/beep.wav: not a readable WAV file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        make_sounds_folder(c.missing, c.spoiled);
        // An earlier, unrelated failure must not be shown as the reason.
        snprintf(allegro_error, ALLEGRO_ERROR_SIZE, "%s", "stale unrelated error");
        testing::internal::CaptureStdout();
        bool failed = load_sound_bank();
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(failed);
        EXPECT_EQ(said.substr(0, said.find_last_not_of('\n') + 1), c.message);
        unload_sound_bank();
    }
}

TEST_F(SoundBank, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // A FIFO with no writer would block a plain open for ever: the alarm
    // ends the test program then, rather than letting it hang.
    struct Case {
        const char *what;
        const char *make;
    } cases[] = {
        {"FIFO", "mkfifo sounds/beep.wav"},
        {"link to a device", "ln -s /dev/zero sounds/beep.wav"},
        {"folder", "mkdir sounds/beep.wav"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make_sounds_folder({"beep"}, "");
        ASSERT_EQ(system(c.make), 0);
        alarm(20);
        testing::internal::CaptureStdout();
        bool failed = load_sound_bank();
        std::string said = testing::internal::GetCapturedStdout();
        alarm(0);
        EXPECT_TRUE(failed);
        EXPECT_EQ(said.substr(0, said.find_last_not_of('\n') + 1),
                  "Cannot load sounds/beep.wav: not a readable WAV file");
        unload_sound_bank();
    }
}

TEST_F(SoundBank, FailureReasonTellsMissingFromUnreadable)
{
    ASSERT_EQ(system("printf junk > junk.wav"), 0);
    EXPECT_STREQ(sample_failure_reason("no-such.wav"), "file not found");
    EXPECT_STREQ(sample_failure_reason("junk.wav"), "not a readable WAV file");
    ASSERT_EQ(system("printf x > plain && chmod 644 plain"), 0);
    EXPECT_STREQ(sample_failure_reason("plain/beep.wav"), "Not a directory");
    // With no descriptor left to open it, the file is not called unreadable.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {0, 0};
        setrlimit(RLIMIT_NOFILE, &limit);
        _exit(std::strcmp(sample_failure_reason("junk.wav"), "Too many open files") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
