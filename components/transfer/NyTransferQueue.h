#pragma once
// The jobs of a run, shared by the sessions that move them side by side
// (TNyTransferRunner): each server's jobs in order, the servers in the order
// of their first job. A session goes on with its own server's jobs while
// there are any, so that its login serves as many as it can, and then takes
// the first server with jobs left.
//
// Logins. Until a login to a server has stood, one session at a time tries
// one there and the others wait for it, so that a refused login is tried
// once; when that first login is refused, the server's jobs left fail with
// it. A later login that fails while another session is logged in there is
// the server's limit of connections or users (421 or 530, say), not a
// refusal: the job goes back in front of the server's jobs for the sessions
// logged in, the session that tried takes no more, and the observer hears
// of it once for the server.
//
// Thread-safe: everything is under one lock, and the observer is called
// outside it (see TNyTransferObserver for which thread calls it).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "NyTransferJob.h"
#include "NyTransferObserver.h"
#include "NyTransferOutcome.h"

class TNyRunningTransfer;

class TNyTransferQueue {
public:
    // `observer` (may be null) outlives the queue.
    explicit TNyTransferQueue(TNyTransferObserver* observer = nullptr);
    TNyTransferQueue(const TNyTransferQueue&) = delete;
    TNyTransferQueue& operator=(const TNyTransferQueue&) = delete;

    // Queues `job` behind the others of its server; OnAdded comes before a session can take it.
    TNyTransferJobId Add(TNyTransferJob job);
    // A queued job leaves the queue (OnCancelled); a running one is flagged for its worker to
    // end it at its next slice, as cancelled (as done should it end whole all the same). False
    // when the job has ended already or there is no such job.
    bool Cancel(TNyTransferJobId id);
    // Raises std::out_of_range when there is no such job.
    TNyTransferStatus StatusOf(TNyTransferJobId id) const;
    // Every job, in the order added.
    std::vector<TNyTransferStatus> Statuses() const;
    size_t Total() const;
    // Whether `server` has a job left for a session to take.
    bool HasMore(size_t server) const;
    // How many jobs the run has for `server`, whether taken or not.
    size_t FilesOf(size_t server) const;

    // No session takes another job (a bound ran out, say); queued jobs stay queued.
    void Stop();
    bool Stopped() const;

private:
    friend class TNyTransferRunner;
    friend class TNyRunningTransfer;

    static constexpr size_t None = static_cast<size_t>(-1);

    struct TEntry {
        explicit TEntry(TNyTransferJob job)
            : Job(std::move(job))
        {
        }
        TNyTransferJob Job;
        TNyTransferState State = TNyTransferState::Queued;
        std::optional<TNyFailure> Failure;
        std::string Reason;
        // The session running it, else None.
        size_t Session = None;
        // In its server's list of jobs left (not yet, while OnAdded is called).
        bool Listed = false;
        std::atomic<bool> CancelAsked { false };
    };
    struct TServer {
        std::deque<size_t> Left;
        size_t Files = 0;
        // Sessions logged in there, and sessions running a job there whose login has not stood yet.
        size_t LoggedIn = 0;
        size_t LoggingIn = 0;
        // A login there has stood once.
        bool Stood = false;
        bool Refused = false;
        // The first login's failure, which the jobs of a refused server fail with.
        TNyTransferOutcome Refusal;
        bool LimitNoted = false;
    };
    struct TSession {
        // The server of its last job, and whether it is counted as logged in there.
        size_t Server = None;
        bool LoggedIn = false;
        bool Ended = false;
    };
    struct TTaken {
        TNyTransferJobId Id = 0;
        // The session's last job was of another server (or it had none).
        bool NewServer = false;
    };

    // For the runner: a session of the run, its next job (waiting while a login under way
    // may still give it one; nullopt when none is left for it, and the session has ended),
    // the end of a job, and the end of the session.
    size_t OpenSession();
    std::optional<TTaken> Take(size_t session);
    TNyRunningTransfer Running(size_t session, TNyTransferJobId id);
    void Finish(size_t session, TNyTransferJobId id, const TNyTransferOutcome& outcome);
    void EndSession(size_t session);
    // For TNyRunningTransfer.
    void NoteLoggedIn(size_t session);
    TNyLoginVerdict LoginFailed(size_t session, TNyTransferJobId id, const TNyTransferOutcome& outcome);
    void SetRunning(TNyTransferJobId id);
    void NoteProgress(TNyTransferJobId id, int64_t done, int64_t total);
    void NoteRetrying(TNyTransferJobId id, int32_t retry, const std::string& reason);

    // Under the lock.
    bool Available(const TServer& server) const;
    std::optional<size_t> Pick(size_t session) const;
    bool MayGetMore(size_t session) const;
    void EndSessionLocked(size_t session);
    TEntry& EntryOf(TNyTransferJobId id);
    const TEntry& EntryOf(TNyTransferJobId id) const;
    TNyTransferStatus StatusLocked(size_t index) const;

    TNyTransferObserver* const FObserver;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    // Never moved once made: a running job's worker reads its entry outside the lock.
    std::deque<TEntry> FEntries;
    // Indexed by TNyTransferJob::Server; FOrder in the order of their first job.
    std::vector<TServer> FServers;
    std::vector<size_t> FOrder;
    std::vector<TSession> FSessions;
    bool FStopped = false;
};
