#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "shell/shell.h"
#include "child_output.h"
#include "tests/support/headless.h"

// Headless, allegro_message writes to stdout; death tests read stderr, so
// the dying code sends one to the other first.
static void fatal_with_stdout_on_stderr(const char *message)
{
    dup2(2, 1);
    fatal_if_null(nullptr, message);
}

TEST(FatalIfNull, DoesNothingForARealPointer)
{
    headless_screen(16, 16);
    int here = 0;
    testing::internal::CaptureStdout();
    fatal_if_null(&here, "detail");
    fatal_if_null(&here);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(FatalIfNullDeathTest, ExitsWithCodeOneAndTheMessage)
{
    headless_screen(16, 16);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fatal_with_stdout_on_stderr("Cannot make the radio glyphs."),
                testing::ExitedWithCode(1),
                "The program that you are running has run out of memory, and "
                "cannot continue\\. Cannot make the radio glyphs\\. $");
    EXPECT_EXIT(fatal_with_stdout_on_stderr(nullptr), testing::ExitedWithCode(1),
                "The program that you are running has run out of memory, and "
                "cannot continue\\.$");
}

TEST(SelectGraphicsMode, UnknownModesFailSilentlyWithoutTouchingTheScreen)
{
    BITMAP *before = headless_screen(16, 16);
    for (int mode : {-1, 2, 99}) {
        testing::internal::CaptureStdout();
        const GraphicsMode unknown = static_cast<GraphicsMode>(mode);
        EXPECT_TRUE(select_graphics_mode(unknown, 800, 600)) << mode;
        EXPECT_TRUE(try_graphics_mode(unknown, 800, 600)) << mode;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << mode;
        EXPECT_EQ(screen, before) << mode;
    }
}

// A 15-bit desktop takes a 16-bit mode but shows its pixels unconverted,
// so there the modes are tried at 15 bits first; anywhere else (including
// a desktop whose depth Allegro cannot tell) at 16 first, as before.
TEST(SelectGraphicsMode, TriesTheDesktopsOwnDepthFirstOnlyAtFifteenBits)
{
    const struct {
        int desktop;
        int first;
    } cases[] = {{15, 15}, {16, 16}, {24, 16}, {32, 16}, {8, 16}, {0, 16}, {-1, 16}};
    for (const auto &c : cases)
        EXPECT_EQ(first_mode_depth(c.desktop), c.first) << c.desktop;
}

// Sizes the X server would answer by ending the program are refused before
// any mode change, with a reason for the "Graphics error" alert.
TEST(SelectGraphicsMode, RefusesPlaySizesNoWindowCanHave)
{
    BITMAP *before = headless_screen(16, 16);
    const struct { int w, h; } sizes[] = {
        {0, 600}, {800, 0}, {-5, 600}, {32768, 600}, {800, 70000}};
    for (auto size : sizes) {
        allegro_error[0] = 0;
        EXPECT_TRUE(try_graphics_mode(PLAY_MODE, size.w, size.h))
            << size.w << "x" << size.h;
        EXPECT_STRNE(allegro_error, "") << size.w << "x" << size.h;
        EXPECT_NE(std::string(allegro_error).find(std::to_string(size.w)),
                  std::string::npos);
        EXPECT_EQ(screen, before);
    }
}

// Out of descriptors, the display is said to be out of reach for that
// reason, not for want of an X server; the count of free descriptors is
// exact below the limit.
TEST(StartAllegroSystem, SaysTooManyOpenFilesWhenThatIsTheCause)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        setenv("DISPLAY", ":97", 1);
        // A limit a few past the highest descriptor open, then all but two
        // of those below it taken.
        int highest = 2;
        for (int fd = 3; fd < 1024; ++fd)
            if (fcntl(fd, F_GETFD) >= 0)
                highest = fd;
        struct rlimit limit = {};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(highest + 1 + 8);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(3);
        while (free_descriptors(8) > 2)
            if (open("/dev/null", O_RDONLY) < 0)
                _exit(4);
        _exit(start_allegro_system() ? 0 : 2);
    }
    close(out[1]);
    const std::string said = read_to_end(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_EQ(said, "Cannot open the display: Too many open files\n");
}

TEST(CloseRequest, IsTakenOncePerPress)
{
    EXPECT_FALSE(take_close_request());
    close_requested = true;
    EXPECT_TRUE(take_close_request());
    EXPECT_FALSE(take_close_request());
}
