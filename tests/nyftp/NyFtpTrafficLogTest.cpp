#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NyFtpTrafficLog.h"

namespace {
class NyFtpTrafficLogTest : public ::testing::Test {
protected:
    TNyFtpTrafficLog FLog;
    std::vector<std::string> FLines;
    int FMoves = 0;

    void SetUp() override
    {
        FLog.OnLogItem = [this](TComponent*, std::string& text) { FLines.push_back(text); };
        FLog.OnProgress = [this] { ++FMoves; };
    }
};
}

// Every event gives its trace line, but only a connection made or bytes
// moved are activity: a send that moved nothing or a close is no progress.
TEST_F(NyFtpTrafficLogTest, LogsEveryEventAndNotesOnlyProgress)
{
    struct TEventCase {
        const char* Name;
        std::function<void(TNyFtpTrafficLog&)> Event;
        const char* Line;
        int Moves;
    };
    const TEventCase cases[] = {
        { "Send", [](TNyFtpTrafficLog& log) { log.InterceptSend("NOOP\r\n", 6); }, "Sent: NOOP<EOL>", 1 },
        { "Receive", [](TNyFtpTrafficLog& log) { log.InterceptReceive("200 ok\r\n", 8); }, "Recv: 200 ok<EOL>", 1 },
        { "EmptySend", [](TNyFtpTrafficLog& log) { log.InterceptSend("", 0); }, "Sent: ", 0 },
        { "EmptyReceive", [](TNyFtpTrafficLog& log) { log.InterceptReceive("", 0); }, "Recv: ", 0 },
        { "Connect", [](TNyFtpTrafficLog& log) { log.InterceptConnect(nullptr); }, "Connected.", 1 },
        { "Disconnect", [](TNyFtpTrafficLog& log) { log.InterceptDisconnect(); }, "Disconnected.", 0 },
    };
    for (const TEventCase& row : cases) {
        SCOPED_TRACE(row.Name);
        FLines.clear();
        FMoves = 0;
        row.Event(FLog);
        EXPECT_EQ(FLines, std::vector<std::string> { row.Line });
        EXPECT_EQ(FMoves, row.Moves);
    }
}
