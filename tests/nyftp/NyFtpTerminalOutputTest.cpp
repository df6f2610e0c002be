// get URL - : on a terminal the file's control sequences are shown as
// escapes, on a pipe the bytes go out unchanged, and a pipe closed early
// ends nyftp without a word.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "NyFtpOutputStream.h"
#include "NyFtpRunner.h"
#include "TempDir.h"

namespace {
// The literal is split after \x9b because a hex escape takes in every hex digit that follows, so
// "\x9b31" would be read as one oversized escape. The bytes c2 9b are the control U+009B, while c3
// a9 is an ordinary letter.
const std::string Hostile = "line one\n\tindented \x1b]0;owned\a\x1b[2Jcleared\rover \xc2\x9b"
                            "31m \xc3\xa9t\xc3\xa9\n";

class NyFtpTerminalOutputTest : public ::testing::Test {
protected:
    TFtpServerFixture& FServer = TFtpServerFixture::Shared();
    TTempDir FLocal { "nyftp-terminal" };

    std::string Url(const std::string& path) const
    {
        return std::string("ftp://") + TFtpServerFixture::User() + ":" + TFtpServerFixture::Password()
            + "@127.0.0.1:" + std::to_string(FServer.Port()) + path;
    }
};
}

TEST_F(NyFtpTerminalOutputTest, ATerminalSeesEscapesAndAPipeTheBytes)
{
    FServer.WriteFile("terminal/hostile.txt", Hostile);

    const TNyFtpRun terminal = RunNyFtp(
        { "get", Url("/terminal/hostile.txt"), "-" }, FLocal.Path(), TNyFtpRunSetup { .OutputToTerminal = true });
    ASSERT_EQ(terminal.ExitStatus, 0) << terminal.Err;
    // Line feed and tab pass through and carriage return becomes \r. Escape, bell and both bytes
    // of U+009B become \x codes, while c3 a9 stays as it is.
    EXPECT_EQ(terminal.Out,
        "line one\n\tindented \\x1b]0;owned\\x07\\x1b[2Jcleared\\rover \\xc2\\x9b31m \xc3\xa9t\xc3\xa9\n");

    const TNyFtpRun pipe = RunNyFtp({ "get", Url("/terminal/hostile.txt"), "-" }, FLocal.Path());
    ASSERT_EQ(pipe.ExitStatus, 0) << pipe.Err;
    EXPECT_EQ(pipe.Out, Hostile);
}

TEST_F(NyFtpTerminalOutputTest, APipeClosedEarlyEndsNyftpQuietly)
{
    // 8 MiB is far more than a pipe buffers, so nyftp still has data to write when the reader
    // stops after 10 bytes.
    FServer.WriteFile("terminal/big.bin", TBytePattern::Bytes(3, 8 << 20));

    const TNyFtpRun run
        = RunNyFtp({ "get", Url("/terminal/big.bin"), "-" }, FLocal.Path(), TNyFtpRunSetup { .OutputLimit = 10 });

    EXPECT_EQ(run.TermSignal, SIGPIPE) << run.ExitStatus << " " << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, TBytePattern::Bytes(3, 10));
}

TEST(NyFtpOutputStreamTest, AC1ControlSplitBetweenBlocksIsStillEscaped)
{
    std::array<int, 2> ends {};
    ASSERT_EQ(::pipe(ends.data()), 0);
    {
        TNyFtpOutputStream stream(ends[1], true);
        // The block ends in c2, which may start either a control or a letter, so the stream can't
        // choose the output until the next block brings 9b.
        stream.Write("a\xc2", 2);
        stream.Write("\x9b"
                     "b\xc2",
            3);
        // Position counts the bytes given to Write, 2 + 3 = 5, not the 11 bytes that come out
        // after escaping.
        EXPECT_EQ(stream.Position(), 5);
    }
    ::close(ends[1]);
    std::string written(64, '\0');
    // The write end is already closed, so an empty pipe gives 0 here instead of blocking, and a
    // failed read (-1) is clamped to 0.
    written.resize(static_cast<size_t>(std::max<ssize_t>(0, ::read(ends[0], written.data(), written.size()))));
    ::close(ends[0]);
    EXPECT_EQ(written, "a\\xc2\\x9bb\xc2");
}
