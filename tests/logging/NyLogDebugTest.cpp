// The traffic log: the four lines, time stamps, CR LF marks, the three
// targets, OnLogItem, and the rules of Active and Target.

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Exception.h"
#include "NyLogDebug.h"
#include "NyTCPClient.h"
#include "RefusedPort.h"
#include "ScriptedPeer.h"
#include "TempDir.h"

namespace {

// A log whose every line is collected through OnLogItem.
struct TCollectingLog {
    // Built without an owner, so it lives and ends with this struct.
    TNyLogDebug Log { nullptr };
    std::vector<std::string> Lines;

    // The target is chosen while the log is still inactive, because an active log refuses the
    // change. The log stays inactive here, so each test calls SetActive itself once it has set
    // what it needs, such as a file name.
    explicit TCollectingLog(TNyLogDebugTarget target = ltEvent)
    {
        // Without time stamps the lines are fixed text that tests can compare whole.
        Log.LogTime = false;
        Log.SetTarget(target);
        // The handler holds a pointer to this struct and fills its Lines. A copy or a move would
        // keep filling the old object, so use a TCollectingLog where it was built.
        Log.OnLogItem = [this](TComponent*, std::string& text) { Lines.push_back(text); };
    }
};

// Formats a time as the log is expected to: the locale's date, a blank, then the locale's time, in
// the local zone. The length strftime returns leaves out the closing zero, so the string holds
// only the text.
std::string Stamp(std::time_t when)
{
    std::tm local {};
    localtime_r(&when, &local);
    char text[128];
    return std::string(text, std::strftime(text, sizeof text, "%x %X", &local));
}

struct TLineCase {
    const char* Name;
    bool Send;
    // A string with its own length and not a char pointer, so that a block can hold zero bytes.
    std::string Bytes;
    std::string Expected;
};

class LogLineTest : public ::testing::TestWithParam<TLineCase> { };

TEST_P(LogLineTest, OneLinePerBlockWithCrLfMarked)
{
    const TLineCase& row = GetParam();
    TCollectingLog sink;
    sink.Log.SetActive(true);
    // Data and size go in separately, so a zero byte inside the block does not end it.
    if (row.Send)
        sink.Log.InterceptSend(row.Bytes.data(), static_cast<int32_t>(row.Bytes.size()));
    else
        sink.Log.InterceptReceive(row.Bytes.data(), static_cast<int32_t>(row.Bytes.size()));
    // An ASSERT, because reading Lines[0] from an empty vector would be undefined.
    ASSERT_EQ(sink.Lines.size(), 1u);
    EXPECT_EQ(sink.Lines[0], row.Expected);
}

// Only a CR directly followed by LF becomes <EOL>: in "x\r\r\n" the first CR stays as it is and
// the pair after it is marked. An empty receive still gives a line, the bare "Recv: ". The AnyByte
// strings hold a zero byte, so their lengths are spelled out: 4 bytes of data, and 6 for "Recv: "
// plus those 4 makes 10. Change the number along with the text.
INSTANTIATE_TEST_SUITE_P(Blocks, LogLineTest,
    ::testing::Values(TLineCase { "TwoReplyLines", false, "a\r\nb\r\n", "Recv: a<EOL>b<EOL>" },
        TLineCase { "LoneLf", false, "a\nb", "Recv: a\nb" }, TLineCase { "LoneCr", false, "a\rb", "Recv: a\rb" },
        TLineCase { "CrBeforeCrLf", false, "x\r\r\n", "Recv: x\r<EOL>" },
        TLineCase { "PeerClosed", false, "", "Recv: " },
        TLineCase { "AnyByte", false, std::string("\0\xff\x01z", 4), std::string("Recv: \0\xff\x01z", 10) },
        TLineCase { "Command", true, "PWD\r\n", "Sent: PWD<EOL>" },
        TLineCase { "CrLfOnly", true, "\r\n\r\n", "Sent: <EOL><EOL>" }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LogDebug, ConnectAndDisconnectLines)
{
    TCollectingLog sink;
    sink.Log.SetActive(true);
    int connects = 0;
    sink.Log.OnConnect = [&connects](TComponent*) { ++connects; };
    // The log needs no handle to report a connect, so null will do.
    sink.Log.InterceptConnect(nullptr);
    sink.Log.InterceptDisconnect();
    EXPECT_EQ(sink.Lines, (std::vector<std::string> { "Connected.", "Disconnected." }));
    EXPECT_EQ(connects, 1);
}

// SetActive is not called, so all four hooks run on an inactive log. The connect handler still
// counts one, which shows that it does not hang on the log being active.
TEST(LogDebug, InactiveDropsLinesButOnConnectFires)
{
    TCollectingLog sink;
    int connects = 0;
    sink.Log.OnConnect = [&connects](TComponent*) { ++connects; };
    sink.Log.InterceptConnect(nullptr);
    sink.Log.InterceptReceive("x", 1);
    sink.Log.InterceptSend("y", 1);
    sink.Log.InterceptDisconnect();
    EXPECT_TRUE(sink.Lines.empty());
    EXPECT_EQ(connects, 1);
}

// Progress is the connect and bytes moved, logged or not: a time bound must
// see it with the trace off too. A close or a send that moved nothing is none.
TEST(LogDebug, ProgressIsTheConnectAndBytesMovedActiveOrNot)
{
    struct TProgressCase {
        const char* Name;
        std::function<void(TNyLogDebug&)> Event;
        int Progress;
    };
    const TProgressCase cases[] = {
        { "Connect", [](TNyLogDebug& log) { log.InterceptConnect(nullptr); }, 1 },
        { "Receive", [](TNyLogDebug& log) { log.InterceptReceive("200 ok\r\n", 8); }, 1 },
        { "Send", [](TNyLogDebug& log) { log.InterceptSend("NOOP\r\n", 6); }, 1 },
        { "EmptyReceive", [](TNyLogDebug& log) { log.InterceptReceive("", 0); }, 0 },
        { "EmptySend", [](TNyLogDebug& log) { log.InterceptSend("", 0); }, 0 },
        { "Disconnect", [](TNyLogDebug& log) { log.InterceptDisconnect(); }, 0 },
    };
    for (bool active : { false, true }) {
        for (const TProgressCase& row : cases) {
            SCOPED_TRACE(std::string(row.Name) + (active ? " active" : " inactive"));
            // A fresh log for each row, so that lines and counts from one event cannot leak into
            // the next.
            TCollectingLog sink;
            sink.Log.SetActive(active);
            int progress = 0;
            sink.Log.OnProgress = [&progress] { ++progress; };
            row.Event(sink.Log);
            EXPECT_EQ(progress, row.Progress);
            // Independent of progress: on an active log every one of these events writes one line,
            // even the empty receive, the empty send and the disconnect, whose progress is 0.
            EXPECT_EQ(sink.Lines.size(), active ? 1u : 0u);
        }
    }
}

TEST(LogDebug, LogTimePrefixesDateAndTime)
{
    TCollectingLog sink;
    sink.Log.LogTime = true;
    sink.Log.SetActive(true);
    // The clock is read on both sides of the call, as the second may change in between. The stamp
    // in the line may then match either reading.
    const std::time_t before = std::time(nullptr);
    sink.Log.InterceptReceive("hi\r\n", 4);
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(sink.Lines.size(), 1u);
    const std::string line = sink.Lines[0];
    const std::string rest = ": Recv: hi<EOL>";
    // Strictly greater, so that there is some stamp before the rest. It also keeps the subtraction
    // below from wrapping around on a line that is too short.
    ASSERT_GT(line.size(), rest.size());
    EXPECT_EQ(line.substr(line.size() - rest.size()), rest);
    const std::string stamp = line.substr(0, line.size() - rest.size());
    EXPECT_TRUE(stamp == Stamp(before) || stamp == Stamp(after)) << stamp;
    EXPECT_NE(stamp.find(' '), std::string::npos) << "date, a blank, the time";
}

TEST(LogDebug, FileTargetCreatesMissingFile)
{
    TTempDir dir;
    // No SetTarget here: the file is the target a new log starts with.
    TNyLogDebug log(nullptr);
    log.LogTime = false;
    log.Filename = dir / "trace.log";
    log.SetActive(true);
    // Activating alone creates the file, before there is a line to write.
    EXPECT_TRUE(std::filesystem::exists(log.Filename));
    log.InterceptReceive("220 hi\r\n", 8);
    log.InterceptSend("user x\r\n", 8);
    // Switched off before the file is read, so the check does not depend on when single lines
    // reach the disk.
    log.SetActive(false);
    // The CR LF at each line's end is added by the file target. The one that came in the block
    // shows only as <EOL>.
    EXPECT_EQ(ReadWholeFile(log.Filename), "Recv: 220 hi<EOL>\r\nSent: user x<EOL>\r\n");
}

TEST(LogDebug, FileTargetAppendsToExistingFile)
{
    TTempDir dir;
    WriteWholeFile(dir / "trace.log", "earlier\r\n");
    TNyLogDebug log(nullptr);
    log.LogTime = false;
    log.Filename = dir / "trace.log";
    log.SetActive(true);
    log.InterceptConnect(nullptr);
    log.SetActive(false);
    // Comes after the log was switched off, so the expected text has no "Disconnected." line.
    log.InterceptDisconnect();
    EXPECT_EQ(ReadWholeFile(dir / "trace.log"), "earlier\r\nConnected.\r\n");
}

TEST(LogDebug, ActivatingTwiceKeepsTheOpenFile)
{
    TTempDir dir;
    TNyLogDebug log(nullptr);
    log.LogTime = false;
    log.Filename = dir / "trace.log";
    log.SetActive(true);
    // Writing after the name is gone shows the first stream is still the one in use.
    std::filesystem::rename(log.Filename, dir / "moved.log");
    // Must leave the open stream alone. Opening by name again would create a new trace.log, and
    // the check below that the name is gone would fail.
    log.SetActive(true);
    log.InterceptConnect(nullptr);
    log.SetActive(false);
    EXPECT_FALSE(std::filesystem::exists(dir / "trace.log"));
    EXPECT_EQ(ReadWholeFile(dir / "moved.log"), "Connected.\r\n");
}

TEST(LogDebug, FileThatCannotBeOpenedLeavesLogInactive)
{
    TTempDir dir;
    TNyLogDebug log(nullptr);
    // The folder does not exist and the log does not create it, so opening the file fails.
    log.Filename = dir / "missing-dir" / "trace.log";
    EXPECT_THROW(log.SetActive(true), EFCreateError);
    EXPECT_FALSE(log.Active());
}

TEST(LogDebug, DebugOutputTargetWritesLineAndCrLf)
{
    TCollectingLog sink(ltDebugOutput);
    sink.Log.SetActive(true);
    ::testing::internal::CaptureStderr();
    sink.Log.InterceptSend("NOOP\r\n", 6);
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Sent: NOOP<EOL>\r\n");
    // OnLogItem is called for this target too, and it gets the line without the CR LF that the
    // target adds.
    EXPECT_EQ(sink.Lines, (std::vector<std::string> { "Sent: NOOP<EOL>" }));
}

TEST(LogDebug, OnLogItemChangesWhatEveryTargetGets)
{
    TTempDir dir;
    for (TNyLogDebugTarget target : { ltFile, ltDebugOutput, ltEvent }) {
        SCOPED_TRACE(static_cast<int>(target));
        TNyLogDebug log(nullptr);
        log.LogTime = false;
        // One name per target, so that a file made for ltFile cannot be mistaken for one made in a
        // later round.
        log.Filename = dir / ("trace" + std::to_string(target) + ".log");
        log.SetTarget(target);
        log.OnLogItem = [](TComponent* sender, std::string& text) {
            EXPECT_NE(sender, nullptr);
            // The text comes by reference, so what the handler leaves in it is what the target
            // writes.
            text = "[" + text + "]";
        };
        log.SetActive(true);
        ::testing::internal::CaptureStderr();
        log.InterceptConnect(nullptr);
        const std::string debugOutput = ::testing::internal::GetCapturedStderr();
        log.SetActive(false);
        EXPECT_EQ(debugOutput, target == ltDebugOutput ? "[Connected.]\r\n" : "");
        // Filename is set for all three targets, yet only ltFile may create the file.
        if (target == ltFile)
            EXPECT_EQ(ReadWholeFile(log.Filename), "[Connected.]\r\n");
        else
            EXPECT_FALSE(std::filesystem::exists(log.Filename));
    }
}

TEST(LogDebug, TargetCannotChangeWhileActive)
{
    TCollectingLog sink(ltEvent);
    sink.Log.SetActive(true);
    // Caught by hand and not with EXPECT_THROW because the message is checked as well.
    try {
        sink.Log.SetTarget(ltDebugOutput);
        FAIL() << "no exception";
    } catch (const ENyCanNotChangeTarget& error) {
        EXPECT_STREQ(error.what(), "Cannot change target while active.");
    }
    EXPECT_EQ(sink.Log.Target(), ltEvent);
    // Once the log is inactive, the change refused above goes through.
    sink.Log.SetActive(false);
    sink.Log.SetTarget(ltDebugOutput);
    EXPECT_EQ(sink.Log.Target(), ltDebugOutput);
}

TEST(LogDebug, TargetMayChangeWhileDesigning)
{
    TCollectingLog sink(ltEvent);
    sink.Log.SetActive(true);
    // Designing lifts the rule that an active log keeps its target.
    sink.Log.SetDesigning(true);
    sink.Log.SetTarget(ltDebugOutput);
    EXPECT_EQ(sink.Log.Target(), ltDebugOutput);
}

TEST(LogDebug, LoadingOpensTheFileOnlyWhenLoadingEnds)
{
    TTempDir dir;
    TNyLogDebug log(nullptr);
    log.LogTime = false;
    log.BeginLoading();
    // Between BeginLoading and EndLoading the properties may come in any order. Active is set here
    // before there is a file name, and this must not try to open anything yet.
    log.SetActive(true);
    log.Filename = dir / "trace.log";
    log.SetTarget(ltFile);
    EXPECT_FALSE(std::filesystem::exists(log.Filename));
    log.EndLoading();
    EXPECT_TRUE(std::filesystem::exists(log.Filename));
    log.InterceptConnect(nullptr);
    log.SetActive(false);
    EXPECT_EQ(ReadWholeFile(log.Filename), "Connected.\r\n");
}

TEST(LogDebug, TargetSetWhileLoadingAfterActive)
{
    TTempDir dir;
    TCollectingLog sink(ltFile);
    sink.Log.Filename = dir / "trace.log";
    sink.Log.BeginLoading();
    sink.Log.SetActive(true);
    // Would throw on an active log outside loading. EndLoading then acts on the last target set,
    // so ltFile, chosen first, leaves no file behind.
    sink.Log.SetTarget(ltEvent);
    sink.Log.EndLoading();
    EXPECT_EQ(sink.Log.Target(), ltEvent);
    EXPECT_TRUE(sink.Log.Active());
    EXPECT_FALSE(std::filesystem::exists(sink.Log.Filename));
    sink.Log.InterceptConnect(nullptr);
    EXPECT_EQ(sink.Lines, (std::vector<std::string> { "Connected." }));
}

TEST(LogDebug, LoadedFileThatCannotBeOpenedLeavesLogInactive)
{
    TTempDir dir;
    TCollectingLog sink(ltFile);
    sink.Log.Filename = dir / "missing-dir" / "trace.log";
    sink.Log.BeginLoading();
    sink.Log.SetActive(true);
    // The failure surfaces here and not in SetActive, since opening was put off until loading
    // ended. The log then falls back to inactive and drops the line sent next.
    EXPECT_THROW(sink.Log.EndLoading(), EFCreateError);
    EXPECT_FALSE(sink.Log.Active());
    sink.Log.InterceptConnect(nullptr);
    EXPECT_TRUE(sink.Lines.empty());
}

// The log attached to a real connection: what a connect, a reply and a peer close give.
TEST(LogDebug, LinesOfAConnectionThatThePeerCloses)
{
    TScriptedPeer peer;
    peer.Send("220 hi\r\n").Close().ReadUntilClose();
    peer.Start();
    // Declared before the client, so it is destroyed after it and the client's pointer to the log
    // stays valid throughout.
    TCollectingLog sink;
    sink.Log.SetActive(true);
    TNyTCPClient client(nullptr);
    client.Host = TScriptedPeer::Address();
    client.Port = peer.Port();
    client.SetIntercept(&sink.Log);
    client.SetInterceptEnabled(true);
    client.OpenConnection();
    EXPECT_EQ(client.ReadLine(), "220 hi");
    // The greeting was the only line sent, so this read meets the close.
    EXPECT_THROW(client.ReadLine(), ENyConnClosedGracefully);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    // The close shows up as the empty "Recv: ", and "Disconnected." follows without any call to
    // CloseConnection here.
    EXPECT_EQ(sink.Lines, (std::vector<std::string> { "Connected.", "Recv: 220 hi<EOL>", "Recv: ", "Disconnected." }));
}

TEST(LogDebug, FailedConnectLogsOnlyDisconnected)
{
    TCollectingLog sink;
    sink.Log.SetActive(true);
    const TRefusedPort refused;
    TNyTCPClient client(nullptr);
    client.Host = "127.0.0.1";
    client.Port = refused.Port();
    client.SetIntercept(&sink.Log);
    client.SetInterceptEnabled(true);
    EXPECT_THROW(client.OpenConnection(), ENySocketError);
    client.CloseConnection();
    // Two lines from the open that failed and the close after it: closing a client that never
    // connected is still logged, while "Connected." never appears.
    EXPECT_EQ(sink.Lines, (std::vector<std::string> { "Disconnected.", "Disconnected." }));
}

}
