// The nyftp executable against a real FTP server (pyftpdlib on 127.0.0.1, and on ::1 for IPv6).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "LoopbackPort.h"
#include "NyFtpRunner.h"
#include "TempDir.h"
#include "VsftpdFixture.h"

using namespace std::chrono_literals;

namespace {
// Accepts "a\n" but not "", "a" or "a\nb\n", so a message without its line end fails as surely as
// one that spills onto a second line.
bool IsOneLine(const std::string& text)
{
    return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

// Writes `bytes` into the FIFO once a reader has opened it (within 15 s), then closes it.
void FeedFifo(const std::filesystem::path& fifo, const std::string& bytes)
{
    int fd = -1;
    for (int attempt = 0; attempt < 1500 && fd < 0; ++attempt) {
        // Without a reader a non-blocking open fails at once (ENXIO) instead of waiting for ever.
        fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            std::this_thread::sleep_for(10ms);
    }
    // No reader came in time, so nothing is written and the thread still ends, which lets the
    // caller join it.
    if (fd < 0)
        return;
    ::fcntl(fd, F_SETFL, 0);
    // With O_NONBLOCK cleared again, a write to a full FIFO waits for room instead of failing with
    // EAGAIN. It may still take only part of the bytes, so the loop goes on from where the last
    // write stopped.
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        // An interrupted write is tried again. Another error, such as EPIPE after the reader has
        // gone, ends the loop, but EPIPE is only seen if the process ignores SIGPIPE.
        if (n <= 0 && errno != EINTR)
            break;
        if (n > 0)
            at += static_cast<size_t>(n);
    }
    ::close(fd);
}

// Each test gets its own local folder, while the server is only referenced here and comes from
// Shared(). Run starts nyftp with the local folder, so relative names such as "up.bin" and
// downloads without a LOCAL argument end up there.
class NyFtpToolTest : public ::testing::Test {
protected:
    TFtpServerFixture& FServer = TFtpServerFixture::Shared();
    TTempDir FLocal { "nyftp" };

    std::string HostPort() const { return "127.0.0.1:" + std::to_string(FServer.Port()); }
    std::string Url(const std::string& path) const
    {
        return std::string("ftp://") + TFtpServerFixture::User() + ":" + TFtpServerFixture::Password() + "@"
            + HostPort() + path;
    }
    TNyFtpRun Run(const std::vector<std::string>& arguments) const { return RunNyFtp(arguments, FLocal.Path()); }
};
}

TEST_F(NyFtpToolTest, GetPutAndLsAreByteExactInPassiveAndActiveMode)
{
    for (const std::string mode : { "passive", "active" }) {
        SCOPED_TRACE(mode);
        // Passive is what nyftp does without an option, so that round adds nothing to the command
        // line.
        const std::vector<std::string> modeOption
            = mode == "active" ? std::vector<std::string> { "--active" } : std::vector<std::string> {};
        auto run = [&](std::vector<std::string> arguments) {
            // Options go in front of the command word, so they are inserted at the start and not
            // appended.
            arguments.insert(arguments.begin(), modeOption.begin(), modeOption.end());
            return Run(arguments);
        };
        const std::string folder = "/" + mode + "/";
        // 300001 is odd, so the data can't be a whole number of even-sized blocks and the transfer
        // has to handle a short last one.
        const std::string download = TBytePattern::Bytes(0, 300001);
        FServer.WriteFile(mode + "/data.bin", download);

        // LOCAL defaults to the base name in the current folder.
        TNyFtpRun get = run({ "get", Url(folder + "data.bin") });
        ASSERT_EQ(get.ExitStatus, 0) << get.Err << FServer.LogText();
        EXPECT_EQ(get.Err, "") << "no progress line when standard error is not a terminal";
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of kilobytes of
        // binary data, which EXPECT_EQ would do.
        EXPECT_TRUE(ReadWholeFile(FLocal / "data.bin") == download);

        TNyFtpRun toStdout = run({ "get", Url(folder + "data.bin"), "-" });
        ASSERT_EQ(toStdout.ExitStatus, 0) << toStdout.Err;
        EXPECT_TRUE(toStdout.Out == download);

        // Dropping the first 7 bytes leaves 200003 - 7 = 199996, so the upload differs from the
        // download in size and the two can be told apart in the listing.
        const std::string upload = TBytePattern::Bytes(0, 200003).substr(7);
        WriteWholeFile(FLocal / "up.bin", upload);
        // The remote path ends in a slash, so the stored file takes the local base name, up.bin.
        TNyFtpRun put = run({ "put", "up.bin", Url(folder) });
        ASSERT_EQ(put.ExitStatus, 0) << put.Err << FServer.LogText();
        EXPECT_TRUE(FServer.ReadFile(mode + "/up.bin") == upload);

        TNyFtpRun list = run({ "ls", Url(folder) });
        ASSERT_EQ(list.ExitStatus, 0) << list.Err;
        const std::string dataLine = std::to_string(download.size());
        const std::string upLine = std::to_string(upload.size());
        // Exactly two lines also means that the listing has no entries for "." and ".." and no
        // summary line.
        ASSERT_EQ(std::count(list.Out.begin(), list.Out.end(), '\n'), 2) << list.Out;
        // The spaces around the size keep it from matching inside a longer number.
        EXPECT_NE(list.Out.find(" " + dataLine + " "), std::string::npos) << list.Out;
        EXPECT_NE(list.Out.find(" data.bin\n"), std::string::npos) << list.Out;
        EXPECT_NE(list.Out.find(" " + upLine + " "), std::string::npos) << list.Out;
        EXPECT_NE(list.Out.find(" up.bin\n"), std::string::npos) << list.Out;

        TNyFtpRun names = run({ "nlst", Url(folder) });
        ASSERT_EQ(names.ExitStatus, 0) << names.Err;
        // The order of names is left to the server, so both are accepted.
        EXPECT_TRUE(names.Out == "data.bin\nup.bin\n" || names.Out == "up.bin\ndata.bin\n") << names.Out;
        // The next round downloads data.bin to the same place, and without --overwrite nyftp would
        // refuse the existing file with status 3.
        std::filesystem::remove(FLocal / "data.bin");
    }
}

TEST_F(NyFtpToolTest, TraceShowsTheSessionWithThePasswordMasked)
{
    FServer.WriteFile("traced.txt", "12345");
    // The file ends in a line feed, as an editor would leave it. The login below succeeds only if
    // that line feed is not sent as part of the password.
    WriteWholeFile(FLocal / "secret", std::string(TFtpServerFixture::Password()) + "\n");
    const std::string url = std::string("ftp://") + TFtpServerFixture::User() + "@" + HostPort() + "/traced.txt";
    TNyFtpRun run = Run({ "--trace", "--password-file", (FLocal / "secret").string(), "size", url });
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "5\n");
    EXPECT_NE(run.Err.find("Connecting to 127.0.0.1.\n"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(std::string("Sent: user ") + TFtpServerFixture::User() + "<EOL>\n"), std::string::npos)
        << run.Err;
    EXPECT_NE(run.Err.find("Sent: pass "), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Recv: 230 "), std::string::npos) << run.Err;
    // The leading slash of the URL path is not part of the name sent to the server. Searching for
    // both lines as one string also proves that the reply directly follows its command.
    EXPECT_NE(run.Err.find("Sent: SIZE traced.txt<EOL>\nRecv: 213 5<EOL>\n"), std::string::npos) << run.Err;
    // The password must not appear anywhere in the trace, so this search has to fail.
    EXPECT_EQ(run.Err.find(TFtpServerFixture::Password()), std::string::npos) << run.Err;
}

TEST_F(NyFtpToolTest, AnExistingLocalFileIsRefusedUnlessOverwriteIsGiven)
{
    FServer.WriteFile("keep.bin", "new content");
    WriteWholeFile(FLocal / "keep.bin", "old");

    TNyFtpRun refused = Run({ "get", Url("/keep.bin") });
    EXPECT_EQ(refused.ExitStatus, 3);
    EXPECT_EQ(refused.Err, "nyftp: get /keep.bin: Destination file already exists.\n");
    EXPECT_EQ(ReadWholeFile(FLocal / "keep.bin"), "old");

    TNyFtpRun replaced = Run({ "--overwrite", "get", Url("/keep.bin") });
    ASSERT_EQ(replaced.ExitStatus, 0) << replaced.Err;
    EXPECT_EQ(ReadWholeFile(FLocal / "keep.bin"), "new content");
}

TEST_F(NyFtpToolTest, AMissingFileAndARefusedLoginEndWithOneErrorLine)
{
    TNyFtpRun missing = Run({ "get", Url("/missing.bin"), "-" });
    EXPECT_EQ(missing.ExitStatus, 1);
    EXPECT_TRUE(IsOneLine(missing.Err)) << missing.Err;
    // rfind with position 0 can match only at the start, which makes it a prefix test. The text
    // after the 550 code is the server's own wording and is left open.
    EXPECT_EQ(missing.Err.rfind("nyftp: get /missing.bin: 550 ", 0), 0u) << missing.Err;
    EXPECT_EQ(missing.Out, "");

    const std::string wrong = std::string("ftp://") + TFtpServerFixture::User() + ":wrong@" + HostPort() + "/";
    TNyFtpRun refused = Run({ "ls", wrong });
    // A refused login has its own exit status, 5, apart from the 1 for a refused file. The error
    // line names user, host and port but not the password.
    EXPECT_EQ(refused.ExitStatus, 5);
    EXPECT_TRUE(IsOneLine(refused.Err)) << refused.Err;
    EXPECT_EQ(
        refused.Err.rfind(std::string("nyftp: login ") + TFtpServerFixture::User() + "@" + HostPort() + ": 530 ", 0),
        0u)
        << refused.Err;
}

// Sources whose size is not known ahead are read until their end.
TEST_F(NyFtpToolTest, PutSendsAFifoAPipeAndADeviceUntilTheirEnd)
{
    const std::string bytes = TBytePattern::Bytes(3, 300001);
    ASSERT_EQ(::mkfifo((FLocal / "fifo").c_str(), 0600), 0);
    // A reader that stops early must fail the row, not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    struct TSourceCase {
        const char* Name;
        std::vector<std::string> Arguments;
        std::string Remote;
        // No value means the row supplies no input, while an empty string means a pipe that ends
        // at once. The two must stay distinct for the EmptyPipeOnStandardInput row.
        std::optional<std::string> Input;
        std::string Sent;
    };
    const TSourceCase cases[] = {
        { "Fifo", { "put", "fifo", Url("/sources/") }, "sources/fifo", std::nullopt, bytes },
        { "PipeOnStandardInput", { "put", "-", Url("/sources/piped.bin") }, "sources/piped.bin", bytes, bytes },
        { "EmptyPipeOnStandardInput", { "put", "-", Url("/sources/empty.bin") }, "sources/empty.bin", "", "" },
        { "CharacterDevice", { "put", "/dev/null", Url("/sources/null.bin") }, "sources/null.bin", std::nullopt, "" },
    };
    std::filesystem::create_directories(FServer.PathOf("sources"));
    for (const TSourceCase& row : cases) {
        SCOPED_TRACE(row.Name);
        std::thread feeder;
        // RunNyFtp returns only after nyftp has ended, so the FIFO has to be fed from another
        // thread while it runs. The other rows leave the thread unstarted.
        if (row.Arguments[1] == "fifo")
            feeder = std::thread(FeedFifo, FLocal / "fifo", bytes);
        // The 30 s deadline is longer than the 15 s for which the feeder waits for a reader.
        TNyFtpRun run = RunNyFtp(row.Arguments, FLocal.Path(), { .DeadlineMs = 30000, .Input = row.Input });
        // Joined before the checks, because the ASSERT below may leave the function, and
        // destroying a thread that is still joinable ends the whole program.
        if (feeder.joinable())
            feeder.join();
        EXPECT_EQ(run.ExitStatus, 0) << run.Err << FServer.LogText();
        EXPECT_EQ(run.Err, "");
        // An empty source must still create a file on the server, so existence is checked apart
        // from the content.
        ASSERT_TRUE(std::filesystem::exists(FServer.PathOf(row.Remote)));
        const std::string stored = FServer.ReadFile(row.Remote);
        EXPECT_EQ(stored.size(), row.Sent.size());
        EXPECT_TRUE(stored == row.Sent);
    }
}

// /dev/zero never ends: sending it goes on until --max-time ends the run.
TEST_F(NyFtpToolTest, MaxTimeEndsAnUploadWithoutEnd)
{
    std::filesystem::create_directories(FServer.PathOf("sources"));
    TNyFtpRun run = RunNyFtp({ "--max-time", "2", "put", "/dev/zero", Url("/sources/zero") }, FLocal.Path(), 20000);
    // The runner's own limit is 20 s. Not being killed, together with status 4, shows that nyftp
    // stopped by itself when its 2 s were over.
    EXPECT_FALSE(run.Killed);
    EXPECT_EQ(run.ExitStatus, 4);
    EXPECT_EQ(run.Err, "nyftp: put /sources/zero: time limit ran out: the run took longer than 2 s\n");
    EXPECT_LT(run.Elapsed, 10s);
    std::error_code error;
    EXPECT_GT(std::filesystem::file_size(FServer.PathOf("sources/zero"), error), 0u) << error.message();
}

// The refused RETR leaves no empty file that would block the retry.
TEST_F(NyFtpToolTest, ARefusedGetLeavesNothingAndTheRetryWorks)
{
    TNyFtpRun refused = Run({ "get", Url("/later.bin") });
    EXPECT_EQ(refused.ExitStatus, 1);
    EXPECT_EQ(refused.Err.rfind("nyftp: get /later.bin: 550 ", 0), 0u) << refused.Err;
    // The whole folder is checked, not just later.bin, so a leftover under a temporary name would
    // fail too.
    EXPECT_TRUE(std::filesystem::is_empty(FLocal.Path()));

    FServer.WriteFile("later.bin", "here now");
    TNyFtpRun retried = Run({ "get", Url("/later.bin") });
    ASSERT_EQ(retried.ExitStatus, 0) << retried.Err;
    EXPECT_EQ(ReadWholeFile(FLocal / "later.bin"), "here now");
    // Counts the folder's entries: only the finished download may be there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FLocal.Path()), {}), 1);
}

// The longest name a file system allows leaves no room for a suffix on it.
TEST_F(NyFtpToolTest, AFileOfA255ByteNameDownloads)
{
    const std::string name(255, 'n');
    FServer.WriteFile(name, "long named");
    TNyFtpRun run = Run({ "get", Url("/" + name) });
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(ReadWholeFile(FLocal / name), "long named");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FLocal.Path()), {}), 1);
}

// A FIFO (or a device such as /dev/null) as LOCAL is written into; a download
// renamed over it would put a regular file in its place.
TEST_F(NyFtpToolTest, AFifoAsLocalIsWrittenIntoAndStaysAFifo)
{
    const std::string bytes = TBytePattern::Bytes(5, 200003);
    FServer.WriteFile("to-fifo.bin", bytes);
    const std::filesystem::path fifo = FLocal / "out";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The test's own write end keeps the reader from seeing an end before nyftp opens the FIFO.
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The order matters: a non-blocking open for writing fails with ENXIO unless a read end is
    // already open. This end must also stay open until the reader is joined, since after the last
    // writer closes, poll keeps reporting a hang-up and the loop would never reach its exit.
    const int keeper = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    ASSERT_GE(keeper, 0);
    std::string received;
    std::atomic<bool> ended { false };
    // The file is larger than a pipe usually holds (64 KiB on Linux), so it has to be drained
    // while nyftp runs, or nyftp would block on a full FIFO.
    std::thread reader([&] {
        for (;;) {
            pollfd fd { readEnd, POLLIN, 0 };
            // The thread leaves only when 20 ms pass without data and the run has ended. Bytes
            // still in the FIFO after nyftp exits are therefore read first.
            if (::poll(&fd, 1, 20) > 0) {
                char block[65536];
                const ssize_t n = ::read(readEnd, block, sizeof block);
                if (n > 0)
                    received.append(block, static_cast<size_t>(n));
            } else if (ended) {
                return;
            }
        }
    });
    TNyFtpRun run = Run({ "--overwrite", "get", Url("/to-fifo.bin"), "out" });
    ended = true;
    // After the join no other thread touches received, so the checks below can read it without a
    // lock.
    reader.join();
    ::close(keeper);
    ::close(readEnd);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(received.size(), bytes.size());
    EXPECT_TRUE(received == bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FLocal.Path()), {}), 1);
}

// An IPv6 literal in brackets reaches a server on ::1, in passive (EPSV) and
// active (EPRT) mode, and error lines show it in brackets again.
TEST(NyFtpIpv6Test, PutGetAndLsReachAServerOnTheIpv6Loopback)
{
    TFtpServerFixture server(LoopbackIPv6);
    TTempDir local("nyftp");
    const std::string bytes = TBytePattern::Bytes(5, 200003);
    WriteWholeFile(local / "up.bin", bytes);
    std::filesystem::create_directories(server.PathOf("v6"));
    // The brackets separate the colons of the address from the one before the port.
    const std::string hostPort = "[::1]:" + std::to_string(server.Port());
    const std::string url
        = std::string("ftp://") + TFtpServerFixture::User() + ":" + TFtpServerFixture::Password() + "@" + hostPort;
    for (const std::vector<std::string>& mode : { std::vector<std::string> {}, { "--active" } }) {
        SCOPED_TRACE(mode.empty() ? "passive" : "active");
        // Without this, the active round could pass its comparison on the file that the passive
        // round stored.
        std::filesystem::remove(server.PathOf("v6/up.bin"));
        auto run = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), mode.begin(), mode.end());
            return RunNyFtp(arguments, local.Path());
        };
        const TNyFtpRun put = run({ "put", "up.bin", url + "/v6/" });
        ASSERT_EQ(put.ExitStatus, 0) << put.Err << server.LogText();
        EXPECT_TRUE(server.ReadFile("v6/up.bin") == bytes);
        const TNyFtpRun get = run({ "get", url + "/v6/up.bin", "-" });
        EXPECT_EQ(get.ExitStatus, 0) << get.Err;
        EXPECT_TRUE(get.Out == bytes);
        const TNyFtpRun nlst = run({ "nlst", url + "/v6/" });
        EXPECT_EQ(nlst.ExitStatus, 0) << nlst.Err;
        EXPECT_EQ(nlst.Out, "up.bin\n");
    }
    // Here the login fails on purpose, to see that the error line puts the address back in
    // brackets before the port.
    const TNyFtpRun wrong
        = RunNyFtp({ "size", std::string("ftp://") + TFtpServerFixture::User() + ":wrong@" + hostPort + "/v6/up.bin" },
            local.Path());
    EXPECT_EQ(wrong.ExitStatus, 5);
    EXPECT_EQ(
        wrong.Err.rfind("nyftp: login " + std::string(TFtpServerFixture::User()) + "@" + hostPort + ": 530 ", 0), 0u)
        << wrong.Err;
}

// vsftpd, stricter than pyftpdlib, on 127.0.0.1 and on ::1 (where it answers
// only EPSV and EPRT): put and get byte-exact in both modes.
TEST(NyFtpVsftpdTest, PutAndGetAreByteExactOnBothLoopbacks)
{
    for (const char* host : { LoopbackIPv4, LoopbackIPv6 }) {
        TVsftpdFixture server(host);
        // Having a file under up/ means the folder exists on the server before the first put. The
        // seed itself is not read again.
        server.WriteFile("up/seed.txt", "seed");
        TTempDir local("nyftp");
        const std::string bytes = TBytePattern::Bytes(11, 300007);
        WriteWholeFile(local / "up.bin", bytes);
        // Only the IPv6 address needs brackets in a URL. Wrapping host in std::string compares the
        // text and not the pointers.
        const std::string literal = std::string(host) == LoopbackIPv6 ? "[::1]" : host;
        const std::string url = "ftp://" + literal + ":" + std::to_string(server.Port());
        for (const bool active : { false, true }) {
            SCOPED_TRACE(std::string(host) + (active ? " active" : " passive"));
            // Each mode stores under its own name, so the get in one round can't be served by the
            // file from the other.
            const std::string name = active ? "active.bin" : "passive.bin";
            std::vector<std::string> put { "put", "up.bin", url + "/up/" + name };
            std::vector<std::string> get { "get", url + "/up/" + name, "-" };
            if (active) {
                put.insert(put.begin(), "--active");
                get.insert(get.begin(), "--active");
            }
            const TNyFtpRun stored = RunNyFtp(put, local.Path());
            ASSERT_EQ(stored.ExitStatus, 0) << stored.Err;
            // Reads the stored file directly from the server's folder, so a fault in put can't be
            // hidden by a matching fault in get.
            EXPECT_TRUE(ReadWholeFile(server.PathOf("up/" + name)) == bytes);
            const TNyFtpRun fetched = RunNyFtp(get, local.Path());
            EXPECT_EQ(fetched.ExitStatus, 0) << fetched.Err;
            EXPECT_TRUE(fetched.Out == bytes);
        }
    }
}
