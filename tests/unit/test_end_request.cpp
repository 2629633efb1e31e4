// The end request made by SIGINT, SIGTERM and SIGHUP: the first signal is
// only recorded, and so is any later one, so that nothing cuts the orderly
// end short. Each
// case runs in a child process of its own (gtest's death tests), as the
// handlers are the process's.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "shell/end_request.h"

namespace {

const int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// Exit codes the children give for what they saw; any other path fails.
enum { SAW_REQUEST = 3 };

class EndRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";
        clear_end_request();
    }
};

TEST_F(EndRequest, FirstSignalIsOnlyRecordedWithItsNumber)
{
    for (int signo : END_SIGNALS) {
        EXPECT_EXIT(
            {
                if (install_end_signals() || end_requested() || end_signal() != 0)
                    std::_Exit(1);
                raise(signo);
                // Still running: the signal asked, and nothing more.
                std::_Exit(end_requested() && end_signal() == signo ? SAW_REQUEST : 2);
            },
            ::testing::ExitedWithCode(SAW_REQUEST), "")
            << "signal " << signo;
    }
}

TEST_F(EndRequest, LaterSignalsChangeNothingAndTheFirstIsKept)
{
    struct Case {
        int first, second;
    };
    const Case cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGTERM}, {SIGHUP, SIGINT},
                          {SIGINT, SIGHUP}, {SIGTERM, SIGHUP}};
    for (const Case &c : cases) {
        // With the default action before, which would kill the process.
        EXPECT_EXIT(
            {
                if (install_end_signals())
                    std::_Exit(1);
                raise(c.first);
                for (int i = 0; i < 20; ++i)
                    raise(c.second);
                std::_Exit(end_signal() == c.first ? SAW_REQUEST : 2);
            },
            ::testing::ExitedWithCode(SAW_REQUEST), "")
            << c.first << " then " << c.second;
    }
}

void other_handler(int)
{
    std::_Exit(SAW_REQUEST + 1);
}

TEST_F(EndRequest, HandlerPutBackByAnotherLibrarysExitStillOnlyRecords)
{
    // As Allegro does: its start-up keeps the handler it finds and puts its
    // own in place, its exit puts the kept one back.
    EXPECT_EXIT(
        {
            if (install_end_signals())
                std::_Exit(1);
            void (*found)(int) = signal(SIGTERM, other_handler);
            if (install_end_signals())
                std::_Exit(1);
            raise(SIGTERM);
            signal(SIGTERM, found);
            raise(SIGTERM);
            std::_Exit(end_signal() == SIGTERM ? SAW_REQUEST : 2);
        },
        ::testing::ExitedWithCode(SAW_REQUEST), "");
}

TEST_F(EndRequest, RequestStaysUntilCleared)
{
    EXPECT_FALSE(end_requested());
    EXPECT_EQ(end_signal(), 0);
    request_end(SIGHUP);
    EXPECT_TRUE(end_requested());
    EXPECT_EQ(end_signal(), SIGHUP);
    EXPECT_TRUE(end_requested());
    clear_end_request();
    EXPECT_FALSE(end_requested());
    EXPECT_EQ(end_signal(), 0);
}

} // namespace
