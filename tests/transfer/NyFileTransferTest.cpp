// One file run by the engine over the FTP remote session, in the queue's runner: each way a try can
// fail and the next go on from exactly what the last one left (the scripted peer shows the bytes),
// failures that are final, a cancel during the wait before a retry, and real servers.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BytePattern.h"
#include "FtpScript.h"
#include "FtpServerFixture.h"
#include "NyFTPRemoteSession.h"
#include "NyFileTransfer.h"
#include "NyMessagePump.h"
#include "NyTransferQueue.h"
#include "NyTransferRunner.h"
#include "ScriptedPeer.h"
#include "TempDir.h"

using namespace std::chrono_literals;

namespace {
const std::string Aborted = "426 Connection closed; transfer aborted.\r\n";

struct TServerAddress {
    std::string Host = "127.0.0.1";
    uint16_t Port = 0;
    std::string User = "anonymous";
    std::string Password = "guest";
};

// The front end of the test: a session logged in to the address on Open, nothing to walk, and
// what the transfer told it.
class TTestHost : public TNyFileTransferHost {
public:
    explicit TTestHost(TServerAddress address)
        : FAddress(std::move(address))
    {
    }

    TNyRemoteSession& Open() override
    {
        if (!FSession) {
            auto session = std::make_unique<TNyFTPRemoteSession>();
            TNyFTP& ftp = session->Ftp();
            ftp.Host = FAddress.Host;
            ftp.Port = FAddress.Port;
            ftp.User = FAddress.User;
            ftp.Password = FAddress.Password;
            ftp.Passive = true;
            session->Open();
            FSession = std::move(session);
            ++Logins;
        }
        return *FSession;
    }
    void Enter(TNyRemoteSession&) override { }
    void Drop() override
    {
        FSession.reset();
        ++Drops;
    }
    void Retrying(int32_t retry, int32_t retries, std::chrono::milliseconds, std::exception_ptr) override
    {
        RetryLines.push_back(std::to_string(retry) + " of " + std::to_string(retries));
    }
    void Leave()
    {
        if (FSession)
            FSession->Close();
        FSession.reset();
    }

    int Logins = 0;
    int Drops = 0;
    std::vector<std::string> RetryLines;

private:
    TServerAddress FAddress;
    std::unique_ptr<TNyFTPRemoteSession> FSession;
};

// The queue's events the tests look at; a retry cancels the job when asked to.
class TEvents : public TNyTransferObserver {
public:
    void OnRetried(TNyTransferJobId id, int32_t retry, const std::string& reason) override
    {
        Retries.push_back(std::to_string(retry) + ": " + reason);
        if (CancelOnRetry)
            Queue->Cancel(id);
    }
    void OnProgress(TNyTransferJobId, int64_t done, int64_t) override { LastDone = done; }

    TNyTransferQueue* Queue = nullptr;
    bool CancelOnRetry = false;
    std::vector<std::string> Retries;
    int64_t LastDone = 0;
};

class TWorker : public TNyTransferWorker {
public:
    TWorker(TTestHost& host, const TNyTargetPolicy& target, const TNyRetryPolicy& retry)
        : FHost(host)
        , FTarget(target)
        , FRetry(retry)
    {
    }
    TNyTransferOutcome RunJob(TNyRunningTransfer& job) override
    {
        TNyFileTransfer transfer(job, FHost, FTarget, FRetry, FBounds);
        try {
            transfer.Run();
            return {};
        } catch (const Exception& error) {
            return { TNyFailure::Of(std::current_exception(), false), error.Message() };
        }
    }
    void LeaveServer() override { FHost.Leave(); }

private:
    TTestHost& FHost;
    const TNyTargetPolicy& FTarget;
    const TNyRetryPolicy& FRetry;
    // No bound runs out in these tests.
    TNyRunBounds FBounds { 1h, nullptr };
};

struct TRun {
    TNyTransferStatus Status;
    std::vector<std::string> Retries;
    int Logins = 0;
    int64_t LastDone = 0;
};

// Runs one job of `direction` between the local `local` and the remote "f".
TRun RunJob(const TServerAddress& address, TNyTransferDirection direction, const std::filesystem::path& local,
    const TNyRetryPolicy& retry, TNyTargetRule rule = TNyTargetRule::Replace, bool cancelOnRetry = false)
{
    TEvents events;
    TNyTransferQueue queue(&events);
    events.Queue = &queue;
    events.CancelOnRetry = cancelOnRetry;
    TNyTransferJob job;
    job.Direction = direction;
    job.Remote.Name = "f";
    job.Local = local.string();
    const TNyTransferJobId id = queue.Add(job);
    TTestHost host(address);
    const TNyTargetPolicy target(rule);
    TWorker worker(host, target, retry);
    TNyTransferRunner runner(queue);
    runner.Run(1, [&](size_t) { runner.Serve(worker); });
    EXPECT_EQ(events.Retries.size(), host.RetryLines.size());
    return { queue.StatusOf(id), events.Retries, host.Logins, events.LastDone };
}

const TNyRetryPolicy Immediate(3, 0ms);
}

// Each way a try fails and the next goes on: what the failed try left is asked for no more, and
// the file ends byte-exact after one retry.
TEST(NyFileTransferTest, ATransientFailureIsTriedAgainFromWhereItStopped)
{
    using TScript = std::function<void(TScriptedPeer&, const std::filesystem::path&)>;
    struct TCase {
        const char* Name;
        TNyTransferDirection Direction;
        TScript Script;
        std::string Retry;
        int Logins;
    };
    const auto download = TNyTransferDirection::Download;
    const auto upload = TNyTransferDirection::Upload;
    const TCase cases[] = {
        // The control connection closes once the data began: a new login asks for the rest.
        { "ControlClosedDuringData", download,
            [](TScriptedPeer& p, const std::filesystem::path& local) {
                TFtpScript::Retrieve(TFtpScript::Login(p), "f", 1000)
                    .SendPattern(400)
                    .Call(TFtpScript::AwaitLocalBytes(local, 400))
                    .Use(0)
                    .Close()
                    .Use(1)
                    .Close();
                TFtpScript::Login(p.Accept());
                TFtpScript::RetrieveRest(p, "f", 400, 1000, 3, 2).Send("226 done\r\n");
            },
            "1: Connection Closed Gracefully.", 2 },
        // The data connection reset at 40 %: REST 400 in the same session.
        { "DataConnectionReset", download,
            [](TScriptedPeer& p, const std::filesystem::path& local) {
                TFtpScript::Retrieve(TFtpScript::Login(p), "f", 1000)
                    .SendPattern(400)
                    .Call(TFtpScript::AwaitLocalBytes(local, 400))
                    .Reset();
                p.Use(0).Send(Aborted);
                TFtpScript::RetrieveRest(p, "f", 400, 1000, 2).Send("226 done\r\n");
            },
            "1: 426 Connection closed; transfer aborted.", 1 },
        // A 421 closes the session: the retry logs in again.
        { "Closing421", download,
            [](TScriptedPeer& p, const std::filesystem::path&) {
                TFtpScript::Login(p).ExpectLine("SIZE f").Send("421 Timeout.\r\n").Close();
                TFtpScript::Login(p.Accept());
                TFtpScript::Retrieve(p, "f", 1000).SendPattern(1000).Close().Use(1).Send("226 done\r\n");
            },
            "1: 421 Timeout.", 2 },
        // A 450 to the RETR, then the whole file.
        { "Refused450ThenWhole", download,
            [](TScriptedPeer& p, const std::filesystem::path&) {
                TFtpScript::Login(p).ExpectLine("SIZE f").Send("213 1000\r\n");
                TFtpScript::DataPort(p, true).Accept().Use(0).ExpectLine("retr f").Send("450 busy.\r\n");
                TFtpScript::Retrieve(p, "f", 1000).SendPattern(1000).Close().Use(0).Send("226 done\r\n");
            },
            "1: 450 busy.", 1 },
        // An upload reset after 400 bytes: SIZE tells what came, APPE sends the rest.
        { "UploadResetThenAppe", upload,
            [](TScriptedPeer& p, const std::filesystem::path&) {
                TFtpScript::OpenData(TFtpScript::Login(p), true, "STOR f").ExpectPattern(400).Reset();
                p.Use(0).Send(Aborted).ExpectLine("SIZE f").Send("213 400\r\n");
                TFtpScript::OpenData(p, true, "APPE f").ReadUntilClose().Use(0).Send("226 stored\r\n");
            },
            "1: 426 Connection closed; transfer aborted.", 1 },
        // A server without APPE is told where the rest begins: REST and STOR.
        { "UploadResetWithoutAppe", upload,
            [](TScriptedPeer& p, const std::filesystem::path&) {
                TFtpScript::OpenData(TFtpScript::Login(p), true, "STOR f").ExpectPattern(400).Reset();
                p.Use(0).Send(Aborted).ExpectLine("SIZE f").Send("213 400\r\n");
                TFtpScript::DataPort(p, true).Accept().Use(0).ExpectLine("APPE f").Send("502 no APPE.\r\n");
                TFtpScript::DataPort(p, true).Accept().Use(0).ExpectLine("REST 400").Send("350 Restarting\r\n");
                p.ExpectLine("STOR f").Send("150 go\r\n").Use(3).ReadUntilClose().Use(0).Send("226 stored\r\n");
            },
            "1: 426 Connection closed; transfer aborted.", 1 },
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TTempDir local("transfer");
        const bool uploads = row.Direction == upload;
        if (uploads)
            WriteWholeFile(local / "f", TBytePattern::Bytes(0, 1000));
        row.Script(peer, local.Path());
        peer.ExpectLine("Quit");
        peer.Start();

        const TRun run = RunJob({ .Port = peer.Port() }, row.Direction, local / "f", Immediate);

        EXPECT_EQ(run.Status.State, TNyTransferState::Done) << run.Status.Reason;
        EXPECT_TRUE(peer.Finished()) << peer.Error() << "\n" << peer.Transcript(0);
        EXPECT_EQ(run.Retries, std::vector<std::string> { row.Retry });
        EXPECT_EQ(run.Logins, row.Logins);
        EXPECT_EQ(run.LastDone, 1000);
        if (uploads) {
            EXPECT_TRUE(peer.Received() == TBytePattern::Bytes(400, 600));
        } else {
            EXPECT_TRUE(ReadWholeFile(local / "f") == TBytePattern::Bytes(0, 1000));
            EXPECT_FALSE(std::filesystem::exists(local / "f.part"));
        }
    }
}

// What a retry cannot change is tried once, and with no retries allowed a transient failure is
// final at once.
TEST(NyFileTransferTest, APermanentFailureOrNoRetriesFailsAtOnce)
{
    struct TCase {
        const char* Name;
        std::string Reply;
        int32_t Retries;
        TNyFailureKind Kind;
    };
    const TCase cases[] = {
        { "Refused550", "550 no such file.", 3, TNyFailureKind::Refused },
        { "TransientWithoutRetries", "450 busy.", 0, TNyFailureKind::Transient },
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TScriptedPeer peer;
        TTempDir local("transfer");
        TFtpScript::Login(peer).ExpectLine("SIZE f").Send("213 1000\r\n");
        TFtpScript::DataPort(peer, true).Accept().Use(0).ExpectLine("retr f").Send(row.Reply + "\r\n");
        peer.ExpectLine("Quit");
        peer.Start();

        const TRun run = RunJob(
            { .Port = peer.Port() }, TNyTransferDirection::Download, local / "f", TNyRetryPolicy(row.Retries, 0ms));

        EXPECT_EQ(run.Status.State, TNyTransferState::Failed);
        ASSERT_TRUE(run.Status.Failure);
        EXPECT_EQ(run.Status.Failure->Kind, row.Kind);
        EXPECT_EQ(run.Status.Reason, row.Reply);
        EXPECT_TRUE(run.Retries.empty());
        EXPECT_TRUE(peer.Finished()) << peer.Error();
        EXPECT_FALSE(std::filesystem::exists(local / "f"));
        EXPECT_FALSE(std::filesystem::exists(local / "f.part"));
    }
}

// A server that is restarting when a retry logs in again (it takes the connection and closes it)
// is tried again as the failed try was; only the first try's login failing is final.
TEST(NyFileTransferTest, ARetryWhoseLoginMeetsARestartingServerIsTriedAgain)
{
    TScriptedPeer peer;
    TTempDir local("transfer");
    TFtpScript::Login(peer).ExpectLine("SIZE f").Send("421 Timeout.\r\n").Close();
    peer.Accept().Close();
    TFtpScript::Login(peer.Accept());
    TFtpScript::Retrieve(peer, "f", 1000).SendPattern(1000).Close().Use(2).Send("226 done\r\n");
    peer.ExpectLine("Quit");
    peer.Start();

    const TRun run = RunJob({ .Port = peer.Port() }, TNyTransferDirection::Download, local / "f", Immediate);

    EXPECT_EQ(run.Status.State, TNyTransferState::Done) << run.Status.Reason;
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(run.Retries, (std::vector<std::string> { "1: 421 Timeout.", "2: Connection Closed Gracefully." }));
    EXPECT_EQ(run.Logins, 2);
    EXPECT_TRUE(ReadWholeFile(local / "f") == TBytePattern::Bytes(0, 1000));
}

// A cancel that comes during the wait before a retry ends the job there, with no other try.
TEST(NyFileTransferTest, ACancelEndsTheWaitBeforeARetry)
{
    TScriptedPeer peer;
    TTempDir local("transfer");
    TFtpScript::Login(peer).ExpectLine("SIZE f").Send("213 1000\r\n");
    TFtpScript::DataPort(peer, true).Accept().Use(0).ExpectLine("retr f").Send("450 busy.\r\n");
    peer.ExpectLine("Quit");
    peer.Start();

    // A wait far longer than the peer's own deadline: only the cancel can end it in time.
    const TRun run = RunJob({ .Port = peer.Port() }, TNyTransferDirection::Download, local / "f",
        TNyRetryPolicy(3, 30s), TNyTargetRule::Replace, true);

    EXPECT_EQ(run.Status.State, TNyTransferState::Cancelled);
    EXPECT_EQ(run.Retries, std::vector<std::string> { "1: 450 busy." });
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_FALSE(std::filesystem::exists(local / "f"));
}

// A real server: a download goes on with the NAME.part an earlier one kept, an upload goes on
// with what the server holds, each under the resume rule, and both end whole.
TEST(NyFileTransferTest, AResumeGoesOnWithWhatARealServerAndTheDiskHold)
{
    TFtpServerFixture server;
    const TServerAddress address { server.ListenAddress(), server.Port(), TFtpServerFixture::User(),
        TFtpServerFixture::Password() };
    TTempDir local("transfer");
    const std::string bytes = TBytePattern::Bytes(0, 300000);

    server.WriteFile("f", bytes);
    WriteWholeFile(local / "f.part", bytes.substr(0, 120000));
    const TRun down = RunJob(address, TNyTransferDirection::Download, local / "f", Immediate, TNyTargetRule::Resume);
    EXPECT_EQ(down.Status.State, TNyTransferState::Done) << down.Status.Reason;
    EXPECT_TRUE(ReadWholeFile(local / "f") == bytes);
    EXPECT_FALSE(std::filesystem::exists(local / "f.part"));

    server.WriteFile("f", bytes.substr(0, 70000));
    const TRun up = RunJob(address, TNyTransferDirection::Upload, local / "f", Immediate, TNyTargetRule::Resume);
    EXPECT_EQ(up.Status.State, TNyTransferState::Done) << up.Status.Reason;
    EXPECT_TRUE(ReadWholeFile(server.PathOf("f")) == bytes);
    EXPECT_EQ(up.LastDone, 300000);
}

namespace {
// The thread's event loop as a window has it: each call is counted with the retry lines shown by
// then, and the first may cancel the job, as the window's Abort clicked during the wait does.
class TCountingPump : public TNyMessagePump {
public:
    explicit TCountingPump(const TTestHost& host)
        : FHost(host)
    {
        TNyMessagePump::Install(this);
    }
    ~TCountingPump() override { TNyMessagePump::Install(nullptr); }
    TCountingPump(const TCountingPump&) = delete;
    TCountingPump& operator=(const TCountingPump&) = delete;

    void ProcessAllPending() override
    {
        Calls.push_back(FHost.RetryLines.size());
        if (Cancel)
            Cancel();
    }
    bool HasPendingMessage() override { return false; }
    void HandleOneMessage() override { }

    std::vector<size_t> Calls;
    std::function<void()> Cancel;

private:
    const TTestHost& FHost;
};
}

// The wait before a retry handles the thread's events between its slices: a window stays
// responsive, and what it handles there (an Abort) ends the wait.
TEST(NyFileTransferTest, TheWaitBeforeARetryRunsTheMessagePump)
{
    for (const bool cancel : { false, true }) {
        SCOPED_TRACE(cancel ? "cancelled in the wait" : "waited");
        TScriptedPeer peer;
        TTempDir local("transfer");
        TFtpScript::Login(peer).ExpectLine("SIZE f").Send("213 1000\r\n");
        TFtpScript::DataPort(peer, true).Accept().Use(0).ExpectLine("retr f").Send("450 busy.\r\n");
        if (!cancel)
            TFtpScript::Retrieve(peer, "f", 1000).SendPattern(1000).Close().Use(0).Send("226 done\r\n");
        peer.ExpectLine("Quit");
        peer.Start();

        TEvents events;
        TNyTransferQueue queue(&events);
        TNyTransferJob job;
        job.Remote.Name = "f";
        job.Local = (local / "f").string();
        const TNyTransferJobId id = queue.Add(job);
        TTestHost host({ .Port = peer.Port() });
        TCountingPump pump(host);
        if (cancel)
            pump.Cancel = [&] { queue.Cancel(id); };
        const TNyTargetPolicy target(TNyTargetRule::Replace);
        // With the cancel, far longer than the peer's own deadline: only the cancel ends it in time.
        const TNyRetryPolicy retry(3, cancel ? 30s : 200ms);
        TWorker worker(host, target, retry);
        TNyTransferRunner runner(queue);
        runner.Run(1, [&](size_t) { runner.Serve(worker); });

        EXPECT_TRUE(peer.Finished()) << peer.Error();
        EXPECT_EQ(queue.StatusOf(id).State, cancel ? TNyTransferState::Cancelled : TNyTransferState::Done);
        ASSERT_FALSE(pump.Calls.empty());
        // Only in the wait, after the retry was shown: the transfer's own waits had no slices here.
        EXPECT_TRUE(std::all_of(pump.Calls.begin(), pump.Calls.end(), [](size_t lines) { return lines == 1; }));
        if (cancel) {
            EXPECT_EQ(pump.Calls.size(), 1u);
        } else {
            EXPECT_TRUE(ReadWholeFile(local / "f") == TBytePattern::Bytes(0, 1000));
        }
    }
}

namespace {
// The user's answer, and the questions put.
class TAnsweringPrompt : public TNyTargetPrompt {
public:
    explicit TAnsweringPrompt(TNyTargetAnswer answer)
        : FAnswer(answer)
    {
    }
    TNyTargetAnswer Ask(const TNyTargetQuestion& question) override
    {
        Questions.push_back(question);
        return FAnswer;
    }
    std::vector<TNyTargetQuestion> Questions;

private:
    TNyTargetAnswer FAnswer;
};
}

// Under Ask a download's target is decided after the SIZE: the question has both sizes, so that a
// shorter target can be resumed (REST with its length) and the answer's Skip costs no transfer.
TEST(NyFileTransferTest, UnderAskTheQuestionComesWithTheSizes)
{
    for (const TNyTargetAnswer answer : { TNyTargetAnswer::Resume, TNyTargetAnswer::Skip }) {
        const bool resumes = answer == TNyTargetAnswer::Resume;
        SCOPED_TRACE(resumes ? "resumed" : "skipped");
        TScriptedPeer peer;
        TTempDir local("transfer");
        WriteWholeFile(local / "f", TBytePattern::Bytes(0, 400));
        TFtpScript::Login(peer);
        if (resumes)
            TFtpScript::RetrieveRest(peer, "f", 400, 1000, 1).Send("226 done\r\n");
        else
            peer.ExpectLine("SIZE f").Send("213 1000\r\n");
        peer.ExpectLine("Quit");
        peer.Start();

        TNyTransferQueue queue;
        TNyTransferJob job;
        job.Remote.Name = "f";
        job.Local = (local / "f").string();
        const TNyTransferJobId id = queue.Add(job);
        TTestHost host({ .Port = peer.Port() });
        TAnsweringPrompt prompt(answer);
        const TNyTargetPolicy target(TNyTargetRule::Ask, &prompt);
        TWorker worker(host, target, Immediate);
        TNyTransferRunner runner(queue);
        runner.Run(1, [&](size_t) { runner.Serve(worker); });

        EXPECT_TRUE(peer.Finished()) << peer.Error();
        EXPECT_EQ(queue.StatusOf(id).State, TNyTransferState::Done);
        ASSERT_EQ(prompt.Questions.size(), 1u);
        EXPECT_EQ(prompt.Questions[0].SourceSize, 1000);
        EXPECT_EQ(prompt.Questions[0].TargetSize, 400);
        EXPECT_TRUE(prompt.Questions[0].Resumable);
        EXPECT_TRUE(ReadWholeFile(local / "f") == TBytePattern::Bytes(0, resumes ? 1000 : 400));
    }
}
