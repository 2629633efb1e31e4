// The end request made by SIGINT, SIGTERM and SIGHUP: the first signal is
// only recorded, a second one meets the handler that was there before. Each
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

TEST_F(EndRequest, SecondSignalMeetsTheHandlerThatWasThereBefore)
{
    struct Case {
        int first, second;
    };
    const Case cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGTERM}, {SIGHUP, SIGINT},
                          {SIGINT, SIGHUP}, {SIGTERM, SIGHUP}};
    for (const Case &c : cases) {
        // With the default action before: the second signal ends the
        // program at once, killed by that signal.
        EXPECT_EXIT(
            {
                if (install_end_signals())
                    std::_Exit(1);
                raise(c.first);
                raise(c.second);
                std::_Exit(2);
            },
            ::testing::KilledBySignal(c.second), "")
            << c.first << " then " << c.second;
    }
}

void earlier_handler(int)
{
    std::_Exit(SAW_REQUEST + 1);
}

TEST_F(EndRequest, AHandlerInstalledBeforeIsPutBackAndCalledByTheSecondSignal)
{
    EXPECT_EXIT(
        {
            signal(SIGTERM, earlier_handler);
            if (install_end_signals())
                std::_Exit(1);
            raise(SIGTERM);
            if (!end_requested())
                std::_Exit(2);
            raise(SIGTERM);
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(SAW_REQUEST + 1), "");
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
