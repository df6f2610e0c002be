/*
 * Sorts the jobs into one list per server and hands them to sessions under one lock. Take picks a
 * job and sets the caller's server number, which the other methods then use as an unchecked index,
 * so NoServer must not reach them. Refuse and Stop only set flags: lists stay as they are, and
 * jobs already taken are not affected.
 */
#include "NyFtpJobQueue.h"

#include <algorithm>

namespace {
bool SameServer(const TNyFtpUrl& a, const TNyFtpUrl& b)
{
    // The whole identity a login stands for: an ftps:// URL's session is not a plain one's.
    return a.Host == b.Host && a.Port == b.Port && a.ImplicitTLS == b.ImplicitTLS && a.HasUser == b.HasUser
        && a.User == b.User && a.HasPassword == b.HasPassword && a.Password == b.Password;
}
}

TNyFtpJobQueue::TNyFtpJobQueue(std::vector<TNyFtpJob> jobs)
    : FJobs(std::move(jobs))
{
    // Runs parallel to FServers: jobs for servers A, B, A give A index 0 with two files and B
    // index 1 with one. The pointers kept go into FJobs, which must not change size afterwards.
    std::vector<const TNyFtpUrl*> first;
    for (const TNyFtpJob& job : FJobs) {
        auto same = std::find_if(
            first.begin(), first.end(), [&job](const TNyFtpUrl* url) { return SameServer(*url, job.Url); });
        if (same == first.end()) {
            first.push_back(&job.Url);
            FServers.emplace_back();
            // Found anew, since push_back may have moved the elements.
            same = first.end() - 1;
        }
        TServer& server = FServers[static_cast<size_t>(same - first.begin())];
        server.Left.push_back(&job);
        ++server.Files;
    }
}

const TNyFtpJob* TNyFtpJobQueue::Take(size_t& server)
{
    const std::lock_guard lock(FLock);
    if (FStopped)
        return nullptr;
    auto available = [this](size_t n) { return !FServers[n].Refused && !FServers[n].Left.empty(); };
    // A session leaves its server only when that has no files left or was refused; the search then
    // starts from the first server, not from the next one.
    if (server == NoServer || !available(server)) {
        server = NoServer;
        for (size_t n = 0; n < FServers.size() && server == NoServer; ++n)
            if (available(n))
                server = n;
        if (server == NoServer)
            return nullptr;
    }
    const TNyFtpJob* job = FServers[server].Left.front();
    FServers[server].Left.pop_front();
    return job;
}

void TNyFtpJobQueue::GiveBack(size_t server, const TNyFtpJob* job)
{
    const std::lock_guard lock(FLock);
    FServers[server].Left.push_front(job);
}

bool TNyFtpJobQueue::HasMore(size_t server) const
{
    const std::lock_guard lock(FLock);
    return !FServers[server].Refused && !FServers[server].Left.empty();
}

size_t TNyFtpJobQueue::FilesOf(size_t server) const
{
    const std::lock_guard lock(FLock);
    return FServers[server].Files;
}

void TNyFtpJobQueue::Refuse(size_t server)
{
    const std::lock_guard lock(FLock);
    FServers[server].Refused = true;
}

void TNyFtpJobQueue::NoteLoggedIn(size_t server)
{
    const std::lock_guard lock(FLock);
    ++FServers[server].LoggedIn;
}

void TNyFtpJobQueue::NoteLoggedOut(size_t server)
{
    const std::lock_guard lock(FLock);
    // The count is unsigned, so each call needs an earlier NoteLoggedIn.
    --FServers[server].LoggedIn;
}

size_t TNyFtpJobQueue::LoggedIn(size_t server) const
{
    const std::lock_guard lock(FLock);
    return FServers[server].LoggedIn;
}

void TNyFtpJobQueue::NoteFirstLogin()
{
    {
        const std::lock_guard lock(FLock);
        FFirstLogin = true;
    }
    // Notified after the lock is released, so that a woken session need not wait for it.
    FFirstLoginEnded.notify_all();
}

void TNyFtpJobQueue::AwaitFirstLogin()
{
    std::unique_lock lock(FLock);
    // The flag lets a session through that comes after the notification. Stop does not end this
    // wait; only NoteFirstLogin does.
    FFirstLoginEnded.wait(lock, [this] { return FFirstLogin; });
}

void TNyFtpJobQueue::Stop()
{
    const std::lock_guard lock(FLock);
    FStopped = true;
}

bool TNyFtpJobQueue::Stopped() const
{
    const std::lock_guard lock(FLock);
    return FStopped;
}
