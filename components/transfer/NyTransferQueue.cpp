#include "NyTransferQueue.h"

#include <algorithm>
#include <stdexcept>

#include "NyRunningTransfer.h"

TNyTransferQueue::TNyTransferQueue(TNyTransferObserver* observer)
    : FObserver(observer)
{
}

TNyTransferJobId TNyTransferQueue::Add(TNyTransferJob job)
{
    TNyTransferJobId id = 0;
    const TNyTransferJob* added = nullptr;
    {
        const std::lock_guard lock(FLock);
        if (job.Server >= FServers.size())
            FServers.resize(job.Server + 1);
        TServer& server = FServers[job.Server];
        if (server.Files++ == 0)
            FOrder.push_back(job.Server);
        added = &FEntries.emplace_back(std::move(job)).Job;
        id = FEntries.size();
    }
    // Before a session can take it, so that its OnStarted cannot come first.
    if (FObserver)
        FObserver->OnAdded(id, *added);
    std::optional<TNyTransferOutcome> refusal;
    {
        const std::lock_guard lock(FLock);
        TEntry& entry = EntryOf(id);
        if (entry.State != TNyTransferState::Queued)
            return id;
        const TServer& server = FServers[entry.Job.Server];
        if (server.Refused) {
            // A refused server's jobs fail with its login, as those queued before did.
            entry.State = TNyTransferState::Failed;
            entry.Failure = server.Refusal.Failure;
            entry.Reason = server.Refusal.Reason;
            refusal = server.Refusal;
        } else {
            FServers[entry.Job.Server].Left.push_back(id - 1);
            entry.Listed = true;
        }
    }
    if (refusal && FObserver)
        FObserver->OnFailed(id, refusal->Failure.value_or(TNyFailure {}), refusal->Reason);
    FChanged.notify_all();
    return id;
}

bool TNyTransferQueue::Cancel(TNyTransferJobId id)
{
    {
        const std::lock_guard lock(FLock);
        if (id == 0 || id > FEntries.size())
            return false;
        TEntry& entry = EntryOf(id);
        if (entry.State == TNyTransferState::Running || entry.State == TNyTransferState::Retrying) {
            entry.CancelAsked = true;
            return true;
        }
        if (entry.State != TNyTransferState::Queued)
            return false;
        if (entry.Listed) {
            std::deque<size_t>& left = FServers[entry.Job.Server].Left;
            left.erase(std::find(left.begin(), left.end(), id - 1));
            entry.Listed = false;
        }
        entry.State = TNyTransferState::Cancelled;
    }
    FChanged.notify_all();
    if (FObserver)
        FObserver->OnCancelled(id);
    return true;
}

TNyTransferStatus TNyTransferQueue::StatusOf(TNyTransferJobId id) const
{
    const std::lock_guard lock(FLock);
    if (id == 0 || id > FEntries.size())
        throw std::out_of_range("no such transfer job");
    return StatusLocked(id - 1);
}

std::vector<TNyTransferStatus> TNyTransferQueue::Statuses() const
{
    const std::lock_guard lock(FLock);
    std::vector<TNyTransferStatus> statuses;
    statuses.reserve(FEntries.size());
    for (size_t n = 0; n < FEntries.size(); ++n)
        statuses.push_back(StatusLocked(n));
    return statuses;
}

size_t TNyTransferQueue::Total() const
{
    const std::lock_guard lock(FLock);
    return FEntries.size();
}

bool TNyTransferQueue::HasMore(size_t server) const
{
    const std::lock_guard lock(FLock);
    return server < FServers.size() && Available(FServers[server]);
}

size_t TNyTransferQueue::FilesOf(size_t server) const
{
    const std::lock_guard lock(FLock);
    return server < FServers.size() ? FServers[server].Files : 0;
}

void TNyTransferQueue::Stop()
{
    {
        const std::lock_guard lock(FLock);
        FStopped = true;
    }
    FChanged.notify_all();
}

bool TNyTransferQueue::Stopped() const
{
    const std::lock_guard lock(FLock);
    return FStopped;
}

size_t TNyTransferQueue::OpenSession()
{
    const std::lock_guard lock(FLock);
    FSessions.emplace_back();
    return FSessions.size() - 1;
}

std::optional<TNyTransferQueue::TTaken> TNyTransferQueue::Take(size_t session)
{
    std::optional<TTaken> taken;
    {
        std::unique_lock lock(FLock);
        std::optional<size_t> server;
        FChanged.wait(lock, [&] {
            if (FStopped || FSessions[session].Ended)
                return true;
            server = Pick(session);
            return server || !MayGetMore(session);
        });
        if (!server) {
            EndSessionLocked(session);
            return std::nullopt;
        }
        TSession& state = FSessions[session];
        TServer& next = FServers[*server];
        const size_t index = next.Left.front();
        next.Left.pop_front();
        TEntry& entry = FEntries[index];
        entry.Listed = false;
        entry.State = TNyTransferState::Running;
        entry.Session = session;
        taken = TTaken { index + 1, state.Server != *server };
        if (taken->NewServer) {
            if (state.LoggedIn)
                --FServers[state.Server].LoggedIn;
            state.LoggedIn = false;
            state.Server = *server;
        }
        if (!state.LoggedIn)
            ++next.LoggingIn;
    }
    if (FObserver)
        FObserver->OnStarted(taken->Id);
    return taken;
}

TNyRunningTransfer TNyTransferQueue::Running(size_t session, TNyTransferJobId id)
{
    const std::lock_guard lock(FLock);
    TEntry& entry = EntryOf(id);
    return TNyRunningTransfer(*this, session, id, entry.Job, entry.CancelAsked);
}

void TNyTransferQueue::Finish(size_t session, TNyTransferJobId id, const TNyTransferOutcome& outcome)
{
    TNyTransferState state = TNyTransferState::Done;
    {
        const std::lock_guard lock(FLock);
        TEntry& entry = EntryOf(id);
        // A job handed back at a connection limit is another session's now.
        if (entry.Session != session)
            return;
        TSession& owner = FSessions[session];
        if (!owner.LoggedIn)
            --FServers[owner.Server].LoggingIn;
        entry.Session = None;
        if (outcome.Failure) {
            state = entry.CancelAsked ? TNyTransferState::Cancelled : TNyTransferState::Failed;
            entry.Failure = outcome.Failure;
            entry.Reason = outcome.Reason;
        }
        entry.State = state;
    }
    FChanged.notify_all();
    if (!FObserver)
        return;
    if (state == TNyTransferState::Done)
        FObserver->OnDone(id);
    else if (state == TNyTransferState::Cancelled)
        FObserver->OnCancelled(id);
    else
        FObserver->OnFailed(id, *outcome.Failure, outcome.Reason);
}

void TNyTransferQueue::EndSession(size_t session)
{
    {
        const std::lock_guard lock(FLock);
        EndSessionLocked(session);
    }
    FChanged.notify_all();
}

void TNyTransferQueue::NoteLoggedIn(size_t session)
{
    {
        const std::lock_guard lock(FLock);
        TSession& state = FSessions[session];
        if (state.LoggedIn)
            return;
        TServer& server = FServers[state.Server];
        state.LoggedIn = true;
        ++server.LoggedIn;
        --server.LoggingIn;
        server.Stood = true;
    }
    FChanged.notify_all();
}

TNyLoginVerdict TNyTransferQueue::LoginFailed(size_t session, TNyTransferJobId id, const TNyTransferOutcome& outcome)
{
    std::vector<TNyTransferJobId> failed;
    bool cancelled = false;
    bool note = false;
    size_t others = 0;
    size_t serverIndex = 0;
    {
        const std::lock_guard lock(FLock);
        TSession& state = FSessions[session];
        serverIndex = state.Server;
        TServer& server = FServers[serverIndex];
        others = server.LoggedIn - (state.LoggedIn ? 1 : 0);
        if (others == 0) {
            if (server.Stood)
                return TNyLoginVerdict::Failed;
            server.Refused = true;
            server.Refusal = outcome;
            for (const size_t index : server.Left) {
                TEntry& entry = FEntries[index];
                entry.Listed = false;
                entry.State = TNyTransferState::Failed;
                entry.Failure = outcome.Failure;
                entry.Reason = outcome.Reason;
                failed.push_back(index + 1);
            }
            server.Left.clear();
        } else {
            // The job goes back to where it was, for the sessions logged in there.
            TEntry& entry = EntryOf(id);
            entry.Session = None;
            cancelled = entry.CancelAsked;
            if (cancelled) {
                entry.State = TNyTransferState::Cancelled;
            } else {
                entry.State = TNyTransferState::Queued;
                entry.Listed = true;
                server.Left.push_front(id - 1);
            }
            if (state.LoggedIn)
                --server.LoggedIn;
            else
                --server.LoggingIn;
            state.LoggedIn = false;
            state.Ended = true;
            note = !server.LimitNoted;
            server.LimitNoted = true;
        }
    }
    FChanged.notify_all();
    if (others == 0) {
        if (FObserver)
            for (const TNyTransferJobId job : failed)
                FObserver->OnFailed(job, outcome.Failure.value_or(TNyFailure {}), outcome.Reason);
        return TNyLoginVerdict::Refused;
    }
    if (FObserver && note)
        FObserver->OnConnectionLimit(serverIndex, others, outcome.Reason);
    if (FObserver && cancelled)
        FObserver->OnCancelled(id);
    return TNyLoginVerdict::Limited;
}

void TNyTransferQueue::SetRunning(TNyTransferJobId id)
{
    const std::lock_guard lock(FLock);
    EntryOf(id).State = TNyTransferState::Running;
}

void TNyTransferQueue::NoteProgress(TNyTransferJobId id, int64_t done, int64_t total)
{
    if (FObserver)
        FObserver->OnProgress(id, done, total);
}

void TNyTransferQueue::NoteRetrying(TNyTransferJobId id, int32_t retry, const std::string& reason)
{
    {
        const std::lock_guard lock(FLock);
        EntryOf(id).State = TNyTransferState::Retrying;
    }
    if (FObserver)
        FObserver->OnRetried(id, retry, reason);
}

bool TNyTransferQueue::Available(const TServer& server) const
{
    // Until a login there stands, the one under way is the only one.
    return !server.Refused && !server.Left.empty() && (server.Stood || server.LoggingIn == 0);
}

std::optional<size_t> TNyTransferQueue::Pick(size_t session) const
{
    const TSession& state = FSessions[session];
    if (state.Server != None && Available(FServers[state.Server]))
        return state.Server;
    // A session logged in stays while another's login there may yet hand its job back.
    if (state.LoggedIn && FServers[state.Server].LoggingIn > 0)
        return std::nullopt;
    for (const size_t server : FOrder)
        if (Available(FServers[server]))
            return server;
    return std::nullopt;
}

bool TNyTransferQueue::MayGetMore(size_t session) const
{
    const TSession& state = FSessions[session];
    if (state.LoggedIn && FServers[state.Server].LoggingIn > 0)
        return true;
    // A first login under way: its server's jobs are for every session once it stands.
    return std::any_of(FServers.begin(), FServers.end(), [](const TServer& server) {
        return !server.Refused && !server.Left.empty() && !server.Stood && server.LoggingIn > 0;
    });
}

void TNyTransferQueue::EndSessionLocked(size_t session)
{
    TSession& state = FSessions[session];
    if (state.LoggedIn)
        --FServers[state.Server].LoggedIn;
    state.LoggedIn = false;
    state.Ended = true;
}

TNyTransferQueue::TEntry& TNyTransferQueue::EntryOf(TNyTransferJobId id)
{
    return FEntries[id - 1];
}

const TNyTransferQueue::TEntry& TNyTransferQueue::EntryOf(TNyTransferJobId id) const
{
    return FEntries[id - 1];
}

TNyTransferStatus TNyTransferQueue::StatusLocked(size_t index) const
{
    const TEntry& entry = FEntries[index];
    return { index + 1, entry.State, entry.Failure, entry.Reason };
}
