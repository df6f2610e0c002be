/*
 * Checks how the socket library layer turns system behaviour into what the stack expects: errno
 * values become codes in the 10000 range, calls interrupted by signals are repeated, and writing
 * to a closed connection gives an error instead of SIGPIPE. It also sends whole files over
 * loopback and follows the library through unloading and loading again. A helper thread supplies
 * the interruptions: it signals the test's thread while that sleeps in a call, then sends the data
 * which lets the call finish.
 */
#include "StackTestSupport.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "BytePattern.h"
#include "ScriptedPeer.h"
#include "TempDir.h"

using NySocketLibraryTest = TStackTest;

TEST(NySocketLibraryMapping, SystemErrorsBecomeSocketErrorCodes)
{
    struct TMapCase {
        int Errno;
        int Code;
    };
    // Several system errors share one code, so the mapping cannot be reversed: EBADF and ENOTSOCK
    // both give 10038. The last row shows that an error without a counterpart, here EIO, is passed
    // on unchanged.
    const TMapCase cases[] = {
        { EINTR, 10004 },
        { EACCES, 10013 },
        { EPERM, 10013 },
        { EFAULT, 10014 },
        { EINVAL, 10022 },
        { EMFILE, 10024 },
        { ENFILE, 10024 },
        { EWOULDBLOCK, 10035 },
        { EAGAIN, 10035 },
        { EINPROGRESS, 10036 },
        { EALREADY, 10037 },
        { EBADF, 10038 },
        { ENOTSOCK, 10038 },
        { EDESTADDRREQ, 10039 },
        { EMSGSIZE, 10040 },
        { EPROTOTYPE, 10041 },
        { ENOPROTOOPT, 10042 },
        { EPROTONOSUPPORT, 10043 },
        { ESOCKTNOSUPPORT, 10044 },
        { EOPNOTSUPP, 10045 },
        { EPFNOSUPPORT, 10046 },
        { EAFNOSUPPORT, 10047 },
        { EADDRINUSE, 10048 },
        { EADDRNOTAVAIL, 10049 },
        { ENETDOWN, 10050 },
        { ENETUNREACH, 10051 },
        { ENETRESET, 10052 },
        { ECONNABORTED, 10053 },
        { ECONNRESET, 10054 },
        { ENOBUFS, 10055 },
        { ENOMEM, 10055 },
        { EISCONN, 10056 },
        { ENOTCONN, 10057 },
        { EPIPE, 10058 },
        { ESHUTDOWN, 10058 },
        { ETOOMANYREFS, 10059 },
        { ETIMEDOUT, 10060 },
        { ECONNREFUSED, 10061 },
        { ELOOP, 10062 },
        { ENAMETOOLONG, 10063 },
        { EHOSTDOWN, 10064 },
        { EHOSTUNREACH, 10065 },
        { ENOTEMPTY, 10066 },
        { EIO, EIO },
    };
    for (const TMapCase& c : cases)
        EXPECT_EQ(MapSystemError(c.Errno), c.Code) << "errno " << c.Errno;
}

// Uses no fixture and so creates no stack: the hook has to be in place from static initialization
// alone.
TEST(NySocketLibraryHook, FileTransmitHookIsInstalledAtProgramStart)
{
    EXPECT_EQ(FileTransmitHook, &TransmitFileContents);
}

TEST_F(NySocketLibraryTest, SendingToAGonePeerFailsWithoutSigpipe)
{
    // Default SIGPIPE handling would end this process at the first send that raises it.
    ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL);
    auto pair = ConnectedPair();
    pair->Server.ReleaseSocket(true);
    char byte;
    // Waits for the peer's close to arrive before the sending starts.
    ASSERT_EQ(pair->Client.ReceiveData(&byte, 1, 0), 0) << "the peer's end of stream";
    int result = 0;
    // The first send after the close can still succeed, because the peer's reset comes back later.
    // Hence the repeated attempts with a pause of 1 ms.
    for (int attempt = 0; attempt < 1000 && result != SocketError; ++attempt) {
        result = pair->Client.SendData("data", 4, 0);
        if (result != SocketError)
            usleep(1000);
    }
    ASSERT_EQ(result, SocketError);
    const int32_t code = Stack().SockGetLastError();
    // Which code appears depends on timing: 10054 if the reset is reported first, 10058 if the
    // connection already counts as closed for sending.
    EXPECT_TRUE(code == 10054 || code == 10058) << code;
}

TEST_F(NySocketLibraryTest, SendAfterOwnShutdownReportsTheShutDownCode)
{
    auto pair = ConnectedPair();
    ASSERT_EQ(Stack().SockShutdown(pair->Client.Socket(), 1), 0);
    EXPECT_EQ(pair->Client.SendData("x", 1, 0), SocketError);
    EXPECT_EQ(Stack().SockGetLastError(), 10058);
    // A code in the list is accepted, so the failed call gives true here.
    EXPECT_TRUE(Stack().CheckSocketResult(SocketError, { 10058 }));
}

namespace {
// Atomic because the signal handler changes it while other code may read it.
std::atomic<int> GSignals { 0 };
void CountSignal(int)
{
    ++GSignals;
}

// Interrupts the calling thread with SIGUSR1 (no SA_RESTART) each time it is
// found asleep in a call, a few times, then runs `then`.
class TInterrupter {
public:
    template <typename F> explicit TInterrupter(F then)
    {
        struct sigaction action { };
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        // With SA_RESTART the system could resume the receive by itself, and the stack's own retry
        // would not be exercised.
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &FOld);
        GSignals = 0;
        const pthread_t target = pthread_self();
        // Two names for the constructing thread: pthread_kill needs the pthread_t, while the path
        // under /proc needs the kernel's thread id.
        const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
        FThread = std::thread([target, tid, then] {
            const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
            int sent = 0;
            // Ends after five signals, or after 5000 rounds of at least 1 ms if the thread is
            // seldom asleep.
            for (int round = 0; round < 5000 && sent < 5; ++round) {
                usleep(1000);
                if (Sleeping(stat)) {
                    pthread_kill(target, SIGUSR1);
                    ++sent;
                }
            }
            // Runs in either case, since the call under test has no time limit and would otherwise
            // never return.
            then();
        });
    }
    ~TInterrupter()
    {
        // Joined before the old handler returns. A late SIGUSR1 under the default action would end
        // the process.
        FThread.join();
        sigaction(SIGUSR1, &FOld, nullptr);
    }

private:
    static bool Sleeping(const std::string& statFile)
    {
        std::ifstream in(statFile);
        std::string line;
        std::getline(in, line);
        // The thread's name stands in parentheses and may itself contain spaces or ")", so the
        // last ")" is the one to find. In "42 (a b) S" it is at index 7 and the state letter at 9;
        // S means an interruptible sleep.
        size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
    }

    struct sigaction FOld { };
    std::thread FThread;
};
}

TEST_F(NySocketLibraryTest, ReceiveInterruptedBySignalsIsRetried)
{
    auto pair = ConnectedPair();
    const TNySocket server = pair->Server.Socket();
    char buffer[8];
    int32_t result;
    {
        TInterrupter interrupter([server] { send(server, "late", 4, MSG_NOSIGNAL); });
        result = Stack().SockRecv(pair->Client.Socket(), buffer, sizeof(buffer), 0);
    }
    // Shows that the receive really was interrupted; without a signal the test would prove nothing
    // about retrying.
    EXPECT_GT(GSignals.load(), 0);
    ASSERT_EQ(result, 4);
    EXPECT_EQ(std::string(buffer, 4), "late");
}

TEST_F(NySocketLibraryTest, SelectInterruptedBySignalsIsRetried)
{
    auto pair = ConnectedPair();
    const TNySocket server = pair->Server.Socket();
    TNySocketList read { pair->Client.Socket() };
    int32_t result;
    {
        TInterrupter interrupter([server] { send(server, "late", 4, MSG_NOSIGNAL); });
        result = Stack().SockSelect(&read, nullptr, nullptr, WaitForever);
    }
    EXPECT_GT(GSignals.load(), 0);
    EXPECT_EQ(result, 1);
    // The select rewrites the list to the sockets that are ready, so an interrupted attempt must
    // not leave it emptied.
    EXPECT_EQ(read, TNySocketList { pair->Client.Socket() });
}

TEST_F(NySocketLibraryTest, TransmitFileContentsSendsTheWholeFile)
{
    // The extra 17 bytes make the end of the file fall outside any round block size, so a lost
    // final piece would show.
    constexpr uint64_t size = 3 * 1024 * 1024 + 17;
    TTempDir dir;
    {
        std::ofstream out(dir / "data.bin", std::ios::binary);
        for (uint64_t offset = 0; offset < size; offset += TBytePattern::MaxWindow) {
            // The last window is cut to the bytes that remain, so the file gets exactly the wanted
            // size.
            std::string_view window
                = TBytePattern::Window(offset, std::min<uint64_t>(TBytePattern::MaxWindow, size - offset));
            out.write(window.data(), static_cast<std::streamsize>(window.size()));
        }
    }
    TScriptedPeer peer;
    peer.ExpectPattern(size).ReadUntilClose();
    peer.Start();
    TNySocketHandle client;
    client.OpenSocket(SocketTypeStream, 0);
    client.AssignPeer("127.0.0.1", peer.Port());
    Stack().CheckSocketResult(client.ConnectPeer());
    EXPECT_EQ(TransmitFileContents(client.Socket(), (dir / "data.bin").string()), int64_t(size));
    // The peer reads until the connection closes, so its result can be fetched only after this
    // release.
    client.ReleaseSocket(true);
    auto rest = peer.Received();
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(rest->size(), 0u) << "exactly the file's bytes";
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST_F(NySocketLibraryTest, TransmitFileContentsOfAMissingOrEmptyFileSendsNothing)
{
    TTempDir dir;
    {
        std::ofstream(dir / "empty.bin");
    }
    TScriptedPeer peer;
    peer.ReadUntilClose();
    peer.Start();
    TNySocketHandle client;
    client.OpenSocket(SocketTypeStream, 0);
    client.AssignPeer("127.0.0.1", peer.Port());
    Stack().CheckSocketResult(client.ConnectPeer());
    EXPECT_EQ(TransmitFileContents(client.Socket(), (dir / "missing.bin").string()), 0);
    EXPECT_EQ(TransmitFileContents(client.Socket(), (dir / "empty.bin").string()), 0);
    // Zero covers failures as well as an empty file, so a caller cannot tell them apart by the
    // result.
    EXPECT_EQ(TransmitFileContents(client.Socket(), dir.Path().string()), 0) << "a directory";
    client.ReleaseSocket(true);
    EXPECT_EQ(peer.Received(), std::optional<std::string>(""));
    EXPECT_TRUE(peer.Finished()) << peer.Error();
}

TEST_F(NySocketLibraryTest, TransmitFileContentsToAGonePeerGivesZeroWithoutSigpipe)
{
    ASSERT_EQ(signal(SIGPIPE, SIG_DFL), SIG_DFL);
    TTempDir dir;
    WriteWholeFile(dir / "data.bin", std::string(1 << 20, 'x'));
    auto pair = ConnectedPair();
    pair->Server.ReleaseSocket(true);
    // Starts away from 0 so that the loop is entered. Early attempts may still pass some bytes to
    // the system before the reset arrives.
    int64_t result = 1;
    for (int attempt = 0; attempt < 1000 && result != 0; ++attempt)
        result = TransmitFileContents(pair->Client.Socket(), (dir / "data.bin").string());
    EXPECT_EQ(result, 0);
    sigset_t pending;
    sigpending(&pending);
    // Blocking the signal during the transfer would keep the process alive but could leave it
    // waiting, to strike when unblocked later.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE is left pending";
}

TEST_F(NySocketLibraryTest, StackDestructionReleasesTheLibraryAndANewStackBindsAgain)
{
    EXPECT_TRUE(SocketLibraryLoaded());
    // Called by hand to destroy the stack within the test. The SetUp below creates another, which
    // the framework's own TearDown then finds.
    TearDown();
    EXPECT_FALSE(SocketLibraryLoaded());
    SetUp();
    EXPECT_TRUE(SocketLibraryLoaded());
}
