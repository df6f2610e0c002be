#include <gtest/gtest.h>

#include <csignal>

#include "NyFtpSignalWatch.h"

namespace {
void Earlier(int) { }

void (*HandlerOf(int signal))(int)
{
    struct sigaction current { };
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}
}

// The first signal is recorded and the process goes on; the one that came
// gets its default back, so that a second one ends the process at once
// wherever it waits. The earlier handlers return at the end.
TEST(NyFtpSignalWatchTest, RecordsTheFirstSignalAndLeavesTheNextToItsDefault)
{
    struct sigaction earlier { };
    earlier.sa_handler = Earlier;
    ::sigaction(SIGINT, &earlier, nullptr);
    ::sigaction(SIGTERM, &earlier, nullptr);
    {
        TNyFtpSignalWatch watch;
        EXPECT_EQ(TNyFtpSignalWatch::Received(), 0);
        EXPECT_NE(HandlerOf(SIGINT), SIG_DFL);
        std::raise(SIGTERM);
        EXPECT_EQ(TNyFtpSignalWatch::Received(), SIGTERM);
        EXPECT_EQ(HandlerOf(SIGTERM), SIG_DFL);
        EXPECT_NE(HandlerOf(SIGINT), SIG_DFL);
        std::raise(SIGINT);
        EXPECT_EQ(TNyFtpSignalWatch::Received(), SIGTERM);
        EXPECT_EQ(HandlerOf(SIGINT), SIG_DFL);
        EXPECT_STREQ(TNyFtpSignalWatch::Name(SIGINT), "SIGINT");
        EXPECT_STREQ(TNyFtpSignalWatch::Name(SIGTERM), "SIGTERM");
    }
    EXPECT_EQ(HandlerOf(SIGINT), &Earlier);
    EXPECT_EQ(HandlerOf(SIGTERM), &Earlier);
    TNyFtpSignalWatch again;
    EXPECT_EQ(TNyFtpSignalWatch::Received(), 0);
}
