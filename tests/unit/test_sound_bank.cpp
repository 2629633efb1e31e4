#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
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
}
