// The transfer queue and its runner with workers of the test's own, on
// servers that the test makes up: which session takes which job, how a
// login's failure is taken, cancels, and the events in their order, in one
// session on the calling thread and in several on threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NyTransferQueue.h"
#include "NyTransferRunner.h"

namespace {
using TBehaviour = std::function<TNyTransferOutcome(TNyRunningTransfer& job)>;

TNyTransferOutcome Failure(TNyFailureKind kind, int32_t code, std::string reason)
{
    return { TNyFailure { kind, code }, std::move(reason) };
}

// What a made-up server takes of logins.
struct TFakeServer {
    // Every login refused with 530 (a wrong password, say).
    bool RefusesLogin = false;
    // Logins at once it takes; those beyond get 421.
    size_t Capacity = 100;
    // Logins (from 1) it refuses with 421 whatever the count.
    std::vector<size_t> RefusedAttempts {};
};

// Made-up servers, shared by every session's worker: which logins they take,
// what each job does, and what happened.
class TSite {
public:
    TSite(std::initializer_list<TFakeServer> servers)
        : FServers(servers)
        , FLoggedIn(FServers.size())
        , FAttempts(FServers.size())
    {
    }

    // What the job of `tag` does once logged in (default: all its bytes at once).
    void Behave(size_t tag, TBehaviour behaviour) { FBehaviours[tag] = std::move(behaviour); }

    // The answer to one more login: empty when it stands, else the failure.
    std::optional<TNyTransferOutcome> Login(size_t server)
    {
        const TNotify notify(FChanged);
        {
            const std::lock_guard lock(FLock);
            const size_t attempt = ++FAttempts[server];
            const TFakeServer& settings = FServers[server];
            const bool refusedAttempt
                = std::find(settings.RefusedAttempts.begin(), settings.RefusedAttempts.end(), attempt)
                != settings.RefusedAttempts.end();
            if (settings.RefusesLogin)
                return Failure(TNyFailureKind::LoginRefused, 530, "530 Login incorrect.");
            if (FLoggedIn[server] >= settings.Capacity || refusedAttempt)
                return Failure(TNyFailureKind::LoginRefused, 421, "421 Too many connections.");
            ++FLoggedIn[server];
            FMostAtOnce = std::max(FMostAtOnce, FLoggedIn[server]);
        }
        return std::nullopt;
    }
    void Logout(size_t server)
    {
        const std::lock_guard lock(FLock);
        --FLoggedIn[server];
    }
    TNyTransferOutcome Run(TNyRunningTransfer& job)
    {
        const auto behaviour = FBehaviours.find(job.Job().Tag);
        if (behaviour != FBehaviours.end())
            return behaviour->second(job);
        job.NoteProgress(1, 1);
        return {};
    }
    void NoteDone(size_t tag)
    {
        const std::lock_guard lock(FLock);
        FDone.push_back(tag);
    }
    void NoteVerdict(TNyLoginVerdict verdict)
    {
        const std::lock_guard lock(FLock);
        ++FVerdicts[verdict];
    }
    // Waits (up to a deadline far beyond any run) until `count` logins have been tried.
    bool AwaitAttempts(size_t server, size_t count)
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, std::chrono::seconds(30), [&] { return FAttempts[server] >= count; });
    }

    size_t Attempts(size_t server) const
    {
        const std::lock_guard lock(FLock);
        return FAttempts[server];
    }
    size_t MostAtOnce() const
    {
        const std::lock_guard lock(FLock);
        return FMostAtOnce;
    }
    std::vector<size_t> Done() const
    {
        const std::lock_guard lock(FLock);
        return FDone;
    }
    size_t Verdicts(TNyLoginVerdict verdict) const
    {
        const std::lock_guard lock(FLock);
        const auto found = FVerdicts.find(verdict);
        return found == FVerdicts.end() ? 0 : found->second;
    }

private:
    // Tells the waiters once the lock is given up, whichever way the attempt went.
    struct TNotify {
        std::condition_variable& Changed;
        ~TNotify() { Changed.notify_all(); }
    };

    const std::vector<TFakeServer> FServers;
    std::map<size_t, TBehaviour> FBehaviours;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<size_t> FLoggedIn;
    std::vector<size_t> FAttempts;
    size_t FMostAtOnce = 0;
    std::vector<size_t> FDone;
    std::map<TNyLoginVerdict, size_t> FVerdicts;
};

// A session's worker: logs in where it is not, then runs the job as the site says.
class TWorker : public TNyTransferWorker {
public:
    explicit TWorker(TSite& site)
        : FSite(site)
    {
    }
    ~TWorker() override { EXPECT_FALSE(FAt) << "the runner left the server at the end"; }

    TNyTransferOutcome RunJob(TNyRunningTransfer& job) override
    {
        const size_t server = job.Job().Server;
        EXPECT_TRUE(!FAt || *FAt == server) << "the runner left the last server first";
        if (!FAt) {
            if (std::optional<TNyTransferOutcome> refused = FSite.Login(server)) {
                FSite.NoteVerdict(job.LoginFailed(*refused));
                return *refused;
            }
            FAt = server;
            job.NoteLoggedIn();
        }
        TNyTransferOutcome outcome = FSite.Run(job);
        if (!outcome.Failure)
            FSite.NoteDone(job.Job().Tag);
        return outcome;
    }
    void LeaveServer() override
    {
        if (FAt)
            FSite.Logout(*FAt);
        FAt.reset();
    }
    // As a session whose connection went: the next job logs in again.
    void Drop() { LeaveServer(); }

private:
    TSite& FSite;
    std::optional<size_t> FAt;
};

// Every event as a line, in the order they came.
class TRecorder : public TNyTransferObserver {
public:
    void OnAdded(TNyTransferJobId id, const TNyTransferJob&) override { Note("added " + std::to_string(id)); }
    void OnStarted(TNyTransferJobId id) override
    {
        Note("started " + std::to_string(id));
        if (OnStart)
            OnStart(id);
    }
    void OnProgress(TNyTransferJobId id, int64_t done, int64_t total) override
    {
        Note("progress " + std::to_string(id) + " " + std::to_string(done) + "/" + std::to_string(total));
        if (OnMoved)
            OnMoved(id);
    }
    void OnRetried(TNyTransferJobId id, int32_t retry, const std::string& reason) override
    {
        Note("retried " + std::to_string(id) + " " + std::to_string(retry) + " " + reason);
    }
    void OnDone(TNyTransferJobId id) override { Note("done " + std::to_string(id)); }
    void OnFailed(TNyTransferJobId id, const TNyFailure& failure, const std::string& reason) override
    {
        Note("failed " + std::to_string(id) + " " + std::to_string(failure.ReplyCode) + " " + reason);
    }
    void OnCancelled(TNyTransferJobId id) override { Note("cancelled " + std::to_string(id)); }
    void OnConnectionLimit(size_t server, size_t sessions, const std::string& reason) override
    {
        Note("limit " + std::to_string(server) + " " + std::to_string(sessions) + " " + reason);
    }

    std::vector<std::string> Events() const
    {
        const std::lock_guard lock(FLock);
        return FEvents;
    }
    size_t CountOf(const std::string& prefix) const
    {
        const std::lock_guard lock(FLock);
        return static_cast<size_t>(std::count_if(
            FEvents.begin(), FEvents.end(), [&](const std::string& event) { return event.starts_with(prefix); }));
    }

    // Called on the event's thread, to act on the queue from a view as a window would.
    std::function<void(TNyTransferJobId)> OnStart;
    std::function<void(TNyTransferJobId)> OnMoved;

private:
    void Note(std::string event)
    {
        const std::lock_guard lock(FLock);
        FEvents.push_back(std::move(event));
    }

    mutable std::mutex FLock;
    std::vector<std::string> FEvents;
};

class NyTransferQueueTest : public ::testing::Test {
protected:
    TRecorder FRecorder;
    TNyTransferQueue FQueue { &FRecorder };
    TNyTransferRunner FRunner { FQueue };

    // One job a server, in this order; the tag is its place (from 0).
    void AddJobs(const std::vector<size_t>& servers)
    {
        for (const size_t server : servers) {
            TNyTransferJob job;
            job.Server = server;
            job.Remote.Name = "f" + std::to_string(FQueue.Total());
            job.Tag = FQueue.Total();
            FQueue.Add(job);
        }
    }
    std::vector<TNyTransferStatus> RunSessions(TSite& site, size_t sessions)
    {
        return FRunner.Run(sessions, [&](size_t) {
            TWorker worker(site);
            FRunner.Serve(worker);
        });
    }
    static std::vector<TNyTransferState> StatesOf(const std::vector<TNyTransferStatus>& statuses)
    {
        std::vector<TNyTransferState> states;
        for (const TNyTransferStatus& status : statuses)
            states.push_back(status.State);
        return states;
    }
};
}

// A session keeps to its server while it has jobs, then takes the first
// server with jobs left: one login a server, each job's events in order.
TEST_F(NyTransferQueueTest, OneSessionRunsEachServersJobsTogetherInTheOrderOfTheirFirstJob)
{
    TSite site { TFakeServer {}, TFakeServer {}, TFakeServer {} };
    AddJobs({ 0, 1, 0, 2, 1 });

    const std::vector<TNyTransferStatus> statuses = RunSessions(site, 1);

    EXPECT_EQ(site.Done(), (std::vector<size_t> { 0, 2, 1, 4, 3 }));
    EXPECT_EQ(site.Attempts(0) + site.Attempts(1) + site.Attempts(2), 3u);
    EXPECT_EQ(FRecorder.Events(),
        (std::vector<std::string> { "added 1", "added 2", "added 3", "added 4", "added 5", "started 1",
            "progress 1 1/1", "done 1", "started 3", "progress 3 1/1", "done 3", "started 2", "progress 2 1/1",
            "done 2", "started 5", "progress 5 1/1", "done 5", "started 4", "progress 4 1/1", "done 4" }));
    ASSERT_EQ(statuses.size(), 5u);
    for (size_t n = 0; n < statuses.size(); ++n) {
        EXPECT_EQ(statuses[n].Id, n + 1);
        EXPECT_EQ(statuses[n].State, TNyTransferState::Done);
        EXPECT_FALSE(statuses[n].Failure);
    }
}

// A job's own failure and a retry: each event in its place, the state
// retrying from the failed try to the next one's progress.
TEST_F(NyTransferQueueTest, TheEventsOfRetriesAndFailuresComeInTheirOrder)
{
    TSite site { TFakeServer {} };
    AddJobs({ 0, 0 });
    std::vector<TNyTransferState> seen;
    site.Behave(0, [&](TNyRunningTransfer& job) {
        job.NoteProgress(5, 10);
        job.NoteRetrying(1, "426 cut");
        seen.push_back(FQueue.StatusOf(job.Id()).State);
        job.NoteProgress(10, 10);
        seen.push_back(FQueue.StatusOf(job.Id()).State);
        return TNyTransferOutcome {};
    });
    site.Behave(1, [](TNyRunningTransfer&) { return Failure(TNyFailureKind::Refused, 550, "550 missing"); });

    const std::vector<TNyTransferStatus> statuses = RunSessions(site, 1);

    EXPECT_EQ(seen, (std::vector<TNyTransferState> { TNyTransferState::Retrying, TNyTransferState::Running }));
    EXPECT_EQ(FRecorder.Events(),
        (std::vector<std::string> { "added 1", "added 2", "started 1", "progress 1 5/10", "retried 1 1 426 cut",
            "progress 1 10/10", "done 1", "started 2", "failed 2 550 550 missing" }));
    EXPECT_EQ(StatesOf(statuses), (std::vector<TNyTransferState> { TNyTransferState::Done, TNyTransferState::Failed }));
    ASSERT_TRUE(statuses[1].Failure);
    EXPECT_EQ(statuses[1].Failure->Kind, TNyFailureKind::Refused);
    EXPECT_EQ(statuses[1].Reason, "550 missing");
}

// Cancelled from the view while the run goes: a queued job is dropped
// without a start, a running one ends at its worker's next slice, and one
// that ends whole all the same is done.
TEST_F(NyTransferQueueTest, ACancelDropsAQueuedJobAndEndsARunningOneAtItsNextSlice)
{
    TSite site { TFakeServer {} };
    AddJobs({ 0, 0, 0, 0 });
    bool cancels[3] = {};
    FRecorder.OnStart = [&](TNyTransferJobId id) {
        if (id == 1)
            cancels[0] = FQueue.Cancel(3);
    };
    FRecorder.OnMoved = [&](TNyTransferJobId id) {
        if (id == 2)
            cancels[1] = FQueue.Cancel(2);
        if (id == 4)
            cancels[2] = FQueue.Cancel(4);
    };
    // Slices until cancelled.
    site.Behave(1, [](TNyRunningTransfer& job) {
        for (int64_t slice = 1; slice <= 10; ++slice) {
            job.NoteProgress(slice, 10);
            if (job.Cancelled())
                return Failure(TNyFailureKind::Stopped, 0, "cancelled");
        }
        return TNyTransferOutcome {};
    });

    const std::vector<TNyTransferStatus> statuses = RunSessions(site, 1);

    EXPECT_TRUE(cancels[0] && cancels[1] && cancels[2]);
    EXPECT_EQ(StatesOf(statuses),
        (std::vector<TNyTransferState> { TNyTransferState::Done, TNyTransferState::Cancelled,
            TNyTransferState::Cancelled, TNyTransferState::Done }));
    EXPECT_EQ(FRecorder.Events(),
        (std::vector<std::string> { "added 1", "added 2", "added 3", "added 4", "started 1", "cancelled 3",
            "progress 1 1/1", "done 1", "started 2", "progress 2 1/10", "cancelled 2", "started 4", "progress 4 1/1",
            "done 4" }));
    EXPECT_EQ(site.Done(), (std::vector<size_t> { 0, 3 }));
    EXPECT_FALSE(FQueue.Cancel(1)) << "a job that ended stays as it ended";
    EXPECT_FALSE(FQueue.Cancel(3));
    EXPECT_FALSE(FQueue.Cancel(99));
}

// The first login of a server is refused: tried once, its jobs fail with it
// (a job added later too), and the other server's still go.
TEST_F(NyTransferQueueTest, ARefusedFirstLoginIsTriedOnceAndFailsItsServersJobs)
{
    TSite site { TFakeServer { .RefusesLogin = true }, TFakeServer {} };
    AddJobs({ 0, 0, 1, 0 });

    const std::vector<TNyTransferStatus> statuses = RunSessions(site, 1);

    EXPECT_EQ(site.Attempts(0), 1u);
    EXPECT_EQ(site.Verdicts(TNyLoginVerdict::Refused), 1u);
    EXPECT_EQ(site.Done(), (std::vector<size_t> { 2 }));
    EXPECT_EQ(StatesOf(statuses),
        (std::vector<TNyTransferState> {
            TNyTransferState::Failed, TNyTransferState::Failed, TNyTransferState::Done, TNyTransferState::Failed }));
    for (const size_t n : { 0, 1, 3 }) {
        ASSERT_TRUE(statuses[n].Failure) << n;
        EXPECT_EQ(statuses[n].Failure->Kind, TNyFailureKind::LoginRefused);
        EXPECT_EQ(statuses[n].Reason, "530 Login incorrect.");
    }
    EXPECT_EQ(FRecorder.CountOf("started"), 2u) << "the refused server's other jobs never start";
    EXPECT_EQ(FRecorder.CountOf("limit"), 0u);

    AddJobs({ 0 });
    EXPECT_EQ(FQueue.StatusOf(5).State, TNyTransferState::Failed);
    EXPECT_EQ(FRecorder.Events().back(), "failed 5 530 530 Login incorrect.");
}

// A login after one that stood, refused with no other session there: no
// limit of the run's own and no refused server, only that job fails; the
// next one logs in again.
TEST_F(NyTransferQueueTest, ALaterLoginRefusedWithNoOtherSessionFailsOnlyItsJob)
{
    TSite site { TFakeServer { .RefusedAttempts = { 2 } } };
    AddJobs({ 0, 0, 0 });
    TWorker* running = nullptr;
    site.Behave(0, [&](TNyRunningTransfer&) {
        running->Drop();
        return TNyTransferOutcome {};
    });

    const std::vector<TNyTransferStatus> statuses = FRunner.Run(1, [&](size_t) {
        TWorker worker(site);
        running = &worker;
        FRunner.Serve(worker);
    });

    EXPECT_EQ(site.Attempts(0), 3u);
    EXPECT_EQ(site.Verdicts(TNyLoginVerdict::Failed), 1u);
    EXPECT_EQ(StatesOf(statuses),
        (std::vector<TNyTransferState> { TNyTransferState::Done, TNyTransferState::Failed, TNyTransferState::Done }));
    EXPECT_EQ(FRecorder.CountOf("limit"), 0u);
}

// Four sessions on threads against a server that takes two logins: the
// first login stands alone, two sessions are refused and hand their jobs
// back, which the two logged in move; every job once, the limit told once.
TEST_F(NyTransferQueueTest, SessionsBeyondAServersLimitHandTheirJobsToThoseLoggedIn)
{
    constexpr size_t Jobs = 40;
    TSite site { TFakeServer { .Capacity = 2 } };
    AddJobs(std::vector<size_t>(Jobs, 0));
    // The first jobs wait until every session has tried its login, so that each one does.
    for (size_t tag = 0; tag < Jobs; ++tag)
        site.Behave(tag, [&](TNyRunningTransfer& job) {
            EXPECT_TRUE(site.AwaitAttempts(0, 4));
            job.NoteProgress(1, 1);
            return TNyTransferOutcome {};
        });

    const std::vector<TNyTransferStatus> statuses = RunSessions(site, 4);

    std::vector<size_t> done = site.Done();
    std::sort(done.begin(), done.end());
    std::vector<size_t> every(Jobs);
    for (size_t tag = 0; tag < Jobs; ++tag)
        every[tag] = tag;
    EXPECT_EQ(done, every);
    EXPECT_EQ(StatesOf(statuses), std::vector<TNyTransferState>(Jobs, TNyTransferState::Done));
    EXPECT_EQ(site.Attempts(0), 4u);
    EXPECT_EQ(site.MostAtOnce(), 2u);
    EXPECT_EQ(site.Verdicts(TNyLoginVerdict::Limited), 2u);
    EXPECT_EQ(FRecorder.CountOf("limit "), 1u);
    EXPECT_EQ(FRecorder.CountOf("limit 0 "), 1u);
    EXPECT_EQ(FRecorder.CountOf("done "), Jobs);
    EXPECT_EQ(FRecorder.CountOf("failed "), 0u);
}

// Four sessions on threads, two servers, one of which refuses its login:
// that login is tried once, not once a session, and only its jobs fail.
TEST_F(NyTransferQueueTest, SessionsOnThreadsTryARefusedLoginOnce)
{
    TSite site { TFakeServer {}, TFakeServer { .RefusesLogin = true } };
    const std::vector<size_t> servers { 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1 };
    AddJobs(servers);

    const std::vector<TNyTransferStatus> statuses = RunSessions(site, 4);

    EXPECT_EQ(site.Attempts(1), 1u);
    EXPECT_EQ(site.Verdicts(TNyLoginVerdict::Refused), 1u);
    for (size_t n = 0; n < servers.size(); ++n)
        EXPECT_EQ(statuses[n].State, servers[n] == 0 ? TNyTransferState::Done : TNyTransferState::Failed) << n;
    EXPECT_EQ(FRecorder.CountOf("failed "), 6u);
}

// A cancel from another thread while sessions on threads run: the jobs
// cancelled end so, the others are done.
TEST_F(NyTransferQueueTest, CancelsFromAnotherThreadWhileSessionsRunOnThreads)
{
    constexpr size_t Jobs = 24;
    TSite site { TFakeServer {} };
    AddJobs(std::vector<size_t>(Jobs, 0));
    std::mutex lock;
    std::condition_variable started;
    size_t running = 0;
    // Every job slices until cancelled, except the odd ones, which end whole.
    for (size_t tag = 0; tag < Jobs; ++tag)
        site.Behave(tag, [&, tag](TNyRunningTransfer& job) {
            {
                const std::lock_guard guard(lock);
                ++running;
            }
            started.notify_all();
            if (tag % 2 == 1)
                return TNyTransferOutcome {};
            while (!job.Cancelled())
                std::this_thread::yield();
            return Failure(TNyFailureKind::Stopped, 0, "cancelled");
        });

    // Once the run goes: the even tags, queued or running, either way they end cancelled.
    std::thread canceller([&] {
        {
            std::unique_lock guard(lock);
            EXPECT_TRUE(started.wait_for(guard, std::chrono::seconds(30), [&] { return running > 0; }));
        }
        for (TNyTransferJobId id = 1; id <= Jobs; id += 2)
            EXPECT_TRUE(FQueue.Cancel(id)) << id;
    });
    const std::vector<TNyTransferStatus> statuses = RunSessions(site, 4);
    canceller.join();

    for (size_t n = 0; n < Jobs; ++n)
        EXPECT_EQ(statuses[n].State, n % 2 == 0 ? TNyTransferState::Cancelled : TNyTransferState::Done) << n;
    EXPECT_EQ(FRecorder.CountOf("cancelled "), Jobs / 2);
}
