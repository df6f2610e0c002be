// The window's transfer queue without the window: its sessions on threads against pyftpdlib, the
// events handed to the view through the poster and run on the test's thread, as the window runs
// them on its own. Built under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BytePattern.h"
#include "FtpScript.h"
#include "FtpServerFixture.h"
#include "ScriptedPeer.h"
#include "TempDir.h"
#include "WindowQueue.h"

namespace {
namespace fs = std::filesystem;

// A hang guard only: every wait ends on what the queue reports.
constexpr std::chrono::seconds Deadline(120);

std::string BytesOf(int n, size_t size)
{
    return TBytePattern::Bytes(static_cast<uint64_t>(n) * 1009, size + static_cast<size_t>(n) * 131);
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The view's thread: calls posted from any thread, run when the test drains them.
class TMailbox {
public:
    void Post(std::function<void()> call)
    {
        {
            const std::lock_guard lock(FLock);
            FCalls.push_back(std::move(call));
        }
        FChanged.notify_one();
    }
    // Runs what came, waiting a while for something when nothing did.
    void Drain()
    {
        std::deque<std::function<void()>> calls;
        {
            std::unique_lock lock(FLock);
            FChanged.wait_for(lock, std::chrono::milliseconds(50), [this] { return !FCalls.empty(); });
            calls.swap(FCalls);
        }
        for (const std::function<void()>& call : calls)
            call();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FCalls;
};

// What the view heard of each job, on the test's thread only.
class TRecorder : public TNyTransferObserver {
public:
    struct TJob {
        TNyTransferState State = TNyTransferState::Queued;
        std::string Reason;
        int64_t Done = 0;
        int32_t Retries = 0;
    };
    std::map<TNyTransferJobId, TJob> Jobs;
    std::function<void(TNyTransferJobId, int64_t)> Progressed;

    void OnAdded(TNyTransferJobId id, const TNyTransferJob&) override { Jobs[id] = {}; }
    void OnStarted(TNyTransferJobId id) override { Jobs[id].State = TNyTransferState::Running; }
    void OnProgress(TNyTransferJobId id, int64_t done, int64_t) override
    {
        Jobs[id].Done = done;
        if (Progressed)
            Progressed(id, done);
    }
    void OnRetried(TNyTransferJobId id, int32_t, const std::string& reason) override
    {
        Jobs[id].State = TNyTransferState::Retrying;
        Jobs[id].Reason = reason;
        ++Jobs[id].Retries;
    }
    void OnDone(TNyTransferJobId id) override { Jobs[id].State = TNyTransferState::Done; }
    void OnFailed(TNyTransferJobId id, const TNyFailure&, const std::string& reason) override
    {
        Jobs[id].State = TNyTransferState::Failed;
        Jobs[id].Reason = reason;
    }
    void OnCancelled(TNyTransferJobId id) override { Jobs[id].State = TNyTransferState::Cancelled; }

    bool AllEnded(size_t jobs) const
    {
        if (Jobs.size() < jobs)
            return false;
        for (const auto& [id, job] : Jobs)
            if (job.State == TNyTransferState::Queued || job.State == TNyTransferState::Running
                || job.State == TNyTransferState::Retrying)
                return false;
        return true;
    }
};

class WindowQueueSessionsTest : public ::testing::Test {
protected:
    TFtpServerFixture FServer;
    TTempDir FLocal { "window-queue" };
    TMailbox FMailbox;
    TRecorder FView;
    TWindowQueue FQueue { [this](std::function<void()> call) { FMailbox.Post(std::move(call)); }, FView };

    TWindowLogin Login(int32_t retries = 0, bool passive = true) const
    {
        TWindowLogin login;
        login.Host = "127.0.0.1";
        login.Port = FServer.Port();
        login.User = TFtpServerFixture::User();
        login.Password = TFtpServerFixture::Password();
        login.Passive = passive;
        login.Timeout = std::chrono::seconds(20);
        login.Retry = TNyRetryPolicy(retries, std::chrono::milliseconds(100));
        return login;
    }
    TNyTransferJob Download(size_t server, const std::string& folder, const std::string& name) const
    {
        TNyTransferJob job;
        job.Server = server;
        job.Remote.Absolute = true;
        job.Remote.Folders = { folder };
        job.Remote.Name = name;
        job.Local = (FLocal / name).string();
        return job;
    }
    // Runs the view's calls until `done` holds.
    void RunUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + Deadline;
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << FServer.LogText();
            FMailbox.Drain();
        }
    }
    size_t Logins() const
    {
        return CountOf(FServer.LogText(), "<- user " + std::string(TFtpServerFixture::User()) + "\n");
    }
};

// One session moves every file by itself; three share them, each logged in once, in either mode.
TEST_F(WindowQueueSessionsTest, RunsAsManySessionsAsParallelSays)
{
    constexpr int Files = 9;
    for (int n = 0; n < Files; ++n)
        FServer.WriteFile("par/f" + std::to_string(n), BytesOf(n, 300000));
    struct TCase {
        int Parallel;
        bool Passive;
        size_t FewestLogins;
        size_t MostLogins;
    };
    size_t queued = 0;
    for (const TCase& c : { TCase { 1, true, 1, 1 }, TCase { 3, true, 2, 3 }, TCase { 3, false, 2, 3 } }) {
        SCOPED_TRACE(testing::Message() << c.Parallel << (c.Passive ? " passive" : " active"));
        FQueue.SetParallel(c.Parallel);
        const size_t server = FQueue.AddLogin(Login(0, c.Passive));
        const size_t before = Logins();
        std::vector<TNyTransferJob> jobs;
        for (int n = 0; n < Files; ++n)
            jobs.push_back(Download(server, "par", "f" + std::to_string(n)));
        FQueue.Add(jobs);
        queued += Files;
        RunUntil([&] { return FView.AllEnded(queued); });
        EXPECT_EQ(FQueue.Unfinished(), 0u);
        const size_t logins = Logins() - before;
        EXPECT_GE(logins, c.FewestLogins) << FServer.LogText();
        EXPECT_LE(logins, c.MostLogins) << FServer.LogText();
        for (int n = 0; n < Files; ++n) {
            SCOPED_TRACE(n);
            EXPECT_TRUE(ReadWholeFile(FLocal / ("f" + std::to_string(n))) == BytesOf(n, 300000));
            fs::remove(FLocal / ("f" + std::to_string(n)));
        }
        for (const auto& [id, job] : FView.Jobs)
            EXPECT_EQ(job.State, TNyTransferState::Done) << id << ": " << job.Reason;
    }
}

// A job cancelled while queued never starts, one cancelled while it moves ends at its next
// slice; the others arrive whole.
TEST_F(WindowQueueSessionsTest, ACancelledJobEndsAndTheOthersArrive)
{
    FServer.WriteFile("c/big", BytesOf(0, 64 << 20));
    for (int n = 1; n <= 3; ++n)
        FServer.WriteFile("c/f" + std::to_string(n), BytesOf(n, 50000));
    FQueue.SetParallel(1);
    const size_t server = FQueue.AddLogin(Login());
    FQueue.Add({ Download(server, "c", "big"), Download(server, "c", "f1"), Download(server, "c", "f2"),
        Download(server, "c", "f3") });
    // Queued behind the big file, which one session moves first.
    EXPECT_TRUE(FQueue.Cancel(3));
    bool cancelledRunning = false;
    FView.Progressed = [&](TNyTransferJobId id, int64_t done) {
        if (id == 1 && done > 0 && !cancelledRunning)
            cancelledRunning = FQueue.Cancel(1);
    };
    RunUntil([&] { return FView.AllEnded(4); });
    EXPECT_TRUE(cancelledRunning);
    EXPECT_EQ(FView.Jobs[1].State, TNyTransferState::Cancelled) << FView.Jobs[1].Reason;
    EXPECT_EQ(FView.Jobs[3].State, TNyTransferState::Cancelled);
    EXPECT_FALSE(fs::exists(FLocal / "big"));
    EXPECT_FALSE(fs::exists(FLocal / "f2"));
    for (int n : { 1, 3 }) {
        SCOPED_TRACE(n);
        EXPECT_EQ(FView.Jobs[static_cast<TNyTransferJobId>(n == 1 ? 2 : 4)].State, TNyTransferState::Done);
        EXPECT_TRUE(ReadWholeFile(FLocal / ("f" + std::to_string(n))) == BytesOf(n, 50000));
    }
}

// A file the server does not have fails with its reply; queued again once it is there, it comes.
TEST_F(WindowQueueSessionsTest, AFailedJobQueuedAgainArrives)
{
    FServer.WriteFile("r/there", BytesOf(1, 1000));
    const size_t server = FQueue.AddLogin(Login(3));
    FQueue.Add({ Download(server, "r", "missing"), Download(server, "r", "there") });
    RunUntil([&] { return FView.AllEnded(2); });
    ASSERT_EQ(FView.Jobs[1].State, TNyTransferState::Failed);
    EXPECT_NE(FView.Jobs[1].Reason.find("550"), std::string::npos) << FView.Jobs[1].Reason;
    EXPECT_EQ(FView.Jobs[1].Retries, 0) << "a refusal is not tried again";
    EXPECT_EQ(FView.Jobs[2].State, TNyTransferState::Done);

    FServer.WriteFile("r/missing", BytesOf(2, 2000));
    FQueue.Add({ Download(server, "r", "missing") });
    RunUntil([&] { return FView.AllEnded(3); });
    EXPECT_EQ(FView.Jobs[3].State, TNyTransferState::Done) << FView.Jobs[3].Reason;
    EXPECT_TRUE(ReadWholeFile(FLocal / "missing") == BytesOf(2, 2000));
}

// The server dies under the queue and comes back on its port: the cut files are tried again from
// where they stopped, and every file ends whole.
TEST_F(WindowQueueSessionsTest, AServerRestartedUnderTheQueueLeavesEveryFileWhole)
{
    constexpr int Files = 6;
    constexpr size_t Size = 24 << 20;
    for (int n = 0; n < Files; ++n)
        FServer.WriteFile("k/f" + std::to_string(n), BytesOf(n, Size));
    FQueue.SetParallel(2);
    const size_t server = FQueue.AddLogin(Login(30));
    std::vector<TNyTransferJob> jobs;
    for (int n = 0; n < Files; ++n)
        jobs.push_back(Download(server, "k", "f" + std::to_string(n)));
    bool restarted = false;
    FView.Progressed = [&](TNyTransferJobId, int64_t done) {
        if (!restarted && done > 0) {
            restarted = true;
            FServer.Restart();
        }
    };
    FQueue.Add(jobs);
    RunUntil([&] { return FView.AllEnded(Files); });
    ASSERT_TRUE(restarted);
    int32_t retries = 0;
    for (int n = 0; n < Files; ++n) {
        SCOPED_TRACE(n);
        const TRecorder::TJob& job = FView.Jobs[static_cast<TNyTransferJobId>(n + 1)];
        EXPECT_EQ(job.State, TNyTransferState::Done) << job.Reason;
        retries += job.Retries;
        const std::string got = ReadWholeFile(FLocal / ("f" + std::to_string(n)));
        EXPECT_TRUE(got == BytesOf(n, Size)) << got.size();
    }
    EXPECT_GT(retries, 0) << "the restart cut a file";
}
}

namespace {
// A download target that exists asks no one: what holds the start of the remote file (the target
// or its NAME.part) is resumed, anything longer is replaced; either way the file ends whole.
TEST_F(WindowQueueSessionsTest, AnExistingTargetIsResumedWhenShorterAndReplacedWhenLonger)
{
    const std::string remote = BytesOf(3, 100000);
    struct TCase {
        const char* Name;
        // What lies locally before the download: in the target, or in its NAME.part.
        std::string Local;
        bool AsPart;
        bool Resumed;
    };
    const TCase cases[] = {
        { "shorter", remote.substr(0, 30000), false, true },
        { "shorter-part", remote.substr(0, 45000), true, true },
        { "longer", remote + "tail", false, false },
    };
    const size_t server = FQueue.AddLogin(Login());
    size_t queued = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FServer.WriteFile(std::string("t/") + c.Name, remote);
        WriteWholeFile(FLocal / (std::string(c.Name) + (c.AsPart ? ".part" : "")), c.Local);
        const size_t restsBefore = CountOf(FServer.LogText(), "<- REST " + std::to_string(c.Local.size()) + "\n");
        FQueue.Add({ Download(server, "t", c.Name) });
        ++queued;
        RunUntil([&] { return FView.AllEnded(queued); });
        EXPECT_EQ(FView.Jobs[queued].State, TNyTransferState::Done) << FView.Jobs[queued].Reason;
        EXPECT_TRUE(ReadWholeFile(FLocal / c.Name) == remote);
        EXPECT_FALSE(fs::exists(FLocal / (std::string(c.Name) + ".part")));
        const size_t rests
            = CountOf(FServer.LogText(), "<- REST " + std::to_string(c.Local.size()) + "\n") - restsBefore;
        EXPECT_EQ(rests, c.Resumed ? 1u : 0u) << FServer.LogText();
    }
}

// A server that stops answering ends the job once nothing moved for the login's timeout, and the
// job says so rather than what the connections closed by that bound left behind.
TEST_F(WindowQueueSessionsTest, AJobThatMovesNothingFailsAsTimedOut)
{
    TScriptedPeer silent;
    silent.Send("220 ready\r\n").ExpectLinePrefix("user ");
    silent.Start();
    TWindowLogin login = Login();
    login.Port = silent.Port();
    login.Timeout = std::chrono::seconds(1);
    const size_t server = FQueue.AddLogin(login);
    FQueue.Add({ Download(server, "s", "f") });
    RunUntil([&] { return FView.AllEnded(1); });
    EXPECT_TRUE(silent.Finished()) << silent.Error();
    ASSERT_EQ(FView.Jobs[1].State, TNyTransferState::Failed);
    EXPECT_EQ(FView.Jobs[1].Reason, "Timed out: no answer from the server for 1 s.");
}
}

namespace {
// The reason of a try that the server let stall, under the timeout of Stalling's login.
const std::string StalledReason = "Timed out: no answer from the server for 1 s.";

// SIZE, then a passive RETR whose data connection opens, carries `sent` bytes and then nothing:
// the server stalls after its 125, keeping both connections open.
TScriptedPeer& Stall(TScriptedPeer& peer, int64_t sent)
{
    peer.ExpectLine("SIZE f").Send("213 1000\r\n");
    TFtpScript::OpenData(peer, true, "retr f", "125 Data connection already open; transfer starting.\r\n");
    return sent > 0 ? peer.SendPattern(static_cast<uint64_t>(sent)) : peer;
}

class WindowQueueStallTest : public WindowQueueSessionsTest {
protected:
    // A job of file f on `peer`, under a timeout of 1 s and `retries`.
    TNyTransferJob Stalling(const TScriptedPeer& peer, int32_t retries)
    {
        TWindowLogin login = Login(retries);
        login.Port = peer.Port();
        login.User = "anonymous";
        login.Password = "guest";
        login.Timeout = std::chrono::seconds(1);
        TNyTransferJob job;
        job.Server = FQueue.AddLogin(login);
        job.Remote.Name = "f";
        job.Local = (FLocal / "f").string();
        return job;
    }
};

// The first try stalls after what it sent: the timeout ends that try only, for its own reason,
// and a new login fetches the file, resuming from what came.
TEST_F(WindowQueueStallTest, AStalledTryIsTriedAgainOnANewLogin)
{
    struct TCase {
        const char* Name;
        int64_t Sent;
    };
    const TCase cases[] = { { "nothing", 0 }, { "some", 400 } };
    size_t queued = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedPeer peer;
        Stall(TFtpScript::Login(peer), c.Sent);
        TFtpScript::Login(peer.Accept());
        if (c.Sent > 0)
            TFtpScript::RetrieveRest(peer, "f", c.Sent, 1000, 3, 2).Send("226 done\r\n");
        else
            TFtpScript::Retrieve(peer, "f", 1000).SendPattern(1000).Close().Use(2).Send("226 done\r\n");
        peer.Start();
        FQueue.Add({ Stalling(peer, 3) });
        ++queued;
        RunUntil([&] { return FView.AllEnded(queued); });
        const TRecorder::TJob& job = FView.Jobs[queued];
        EXPECT_EQ(job.State, TNyTransferState::Done) << job.Reason;
        EXPECT_EQ(job.Retries, 1);
        EXPECT_EQ(job.Reason, StalledReason);
        EXPECT_TRUE(peer.Finished()) << peer.Error();
        EXPECT_TRUE(ReadWholeFile(FLocal / "f") == TBytePattern::Bytes(0, 1000));
        fs::remove(FLocal / "f");
    }
}

// The server takes part of an upload and then stalls, neither reading on nor answering: the next
// login asks what it holds and appends the rest.
TEST_F(WindowQueueStallTest, AStalledUploadGoesOnOnANewLogin)
{
    WriteWholeFile(FLocal / "f", TBytePattern::Bytes(0, 1000));
    TScriptedPeer peer;
    TFtpScript::OpenData(TFtpScript::Login(peer), true, "STOR f", "125 Data connection already open.\r\n")
        .ReadBytes(400);
    TFtpScript::Login(peer.Accept()).ExpectLine("SIZE f").Send("213 400\r\n");
    TFtpScript::OpenData(peer, true, "APPE f").ReadUntilClose().Use(2).Send("226 stored\r\n");
    peer.Start();
    TNyTransferJob job = Stalling(peer, 3);
    job.Direction = TNyTransferDirection::Upload;
    FQueue.Add({ job });
    RunUntil([&] { return FView.AllEnded(1); });
    EXPECT_EQ(FView.Jobs[1].State, TNyTransferState::Done) << FView.Jobs[1].Reason;
    EXPECT_EQ(FView.Jobs[1].Retries, 1);
    EXPECT_EQ(FView.Jobs[1].Reason, StalledReason);
    EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(2);
    EXPECT_EQ(peer.Received(), TBytePattern::Bytes(0, 400));
    EXPECT_TRUE(peer.Received() == TBytePattern::Bytes(400, 600));
}

// A cancel, of the job or of all (as at the window's close), still ends a stalled job at once,
// tried no more: the timeout (long here) never comes into it.
TEST_F(WindowQueueStallTest, ACancelEndsAStalledJobWithoutARetry)
{
    for (const bool all : { false, true }) {
        SCOPED_TRACE(all ? "all" : "one");
        std::atomic<bool> stalled = false;
        TScriptedPeer peer;
        Stall(TFtpScript::Login(peer), 100).Call([&] { stalled = true; });
        peer.Start();
        TNyTransferJob job = Stalling(peer, 3);
        TWindowLogin login = FQueue.LoginOf(job.Server);
        login.Timeout = std::chrono::seconds(600);
        job.Server = FQueue.AddLogin(login);
        const size_t before = FView.Jobs.size();
        FQueue.Add({ job });
        const TNyTransferJobId id = before + 1;
        RunUntil([&] {
            if (stalled && FView.Jobs[id].State == TNyTransferState::Running) {
                if (all)
                    FQueue.CancelAll();
                else
                    FQueue.Cancel(id);
            }
            return FView.AllEnded(id);
        });
        EXPECT_EQ(FView.Jobs[id].State, TNyTransferState::Cancelled) << FView.Jobs[id].Reason;
        EXPECT_EQ(FView.Jobs[id].Retries, 0);
        EXPECT_TRUE(peer.Finished()) << peer.Error();
        EXPECT_EQ(peer.ConnectionCount(), 2u) << "no second login";
        // What came stays for a later download, which the next case is not.
        fs::remove(FLocal / "f.part");
    }
}

// Every try stalls: after the retries the job fails for the timeout, not for the closed connection.
TEST_F(WindowQueueStallTest, AJobWhoseEveryTryStallsFailsForTheTimeout)
{
    constexpr int32_t Retries = 2;
    TScriptedPeer peer;
    for (int32_t n = 0; n <= Retries; ++n)
        Stall(TFtpScript::Login(n == 0 ? peer : peer.Accept()), 0);
    peer.Start();
    FQueue.Add({ Stalling(peer, Retries) });
    RunUntil([&] { return FView.AllEnded(1); });
    const TRecorder::TJob& job = FView.Jobs[1];
    EXPECT_EQ(job.State, TNyTransferState::Failed);
    EXPECT_EQ(job.Reason, StalledReason);
    EXPECT_EQ(job.Retries, Retries);
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.ConnectionCount(), 2u * (Retries + 1)) << "a login and a data connection each try";
    EXPECT_FALSE(fs::exists(FLocal / "f"));
}
}
