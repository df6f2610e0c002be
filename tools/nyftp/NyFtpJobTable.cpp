/*
 * Keeps two vectors in step, one of jobs and one of the URLs behind them, and gives jobs with
 * equal login settings one server number.
 */
#include "NyFtpJobTable.h"

#include <algorithm>

namespace {
bool SameServer(const TNyFtpUrl& a, const TNyFtpUrl& b)
{
    // The whole identity a login stands for: an ftps:// URL's session is not a plain one's.
    return a.Host == b.Host && a.Port == b.Port && a.ImplicitTLS == b.ImplicitTLS && a.HasUser == b.HasUser
        && a.User == b.User && a.HasPassword == b.HasPassword && a.Password == b.Password
        && a.ExplicitTLS == b.ExplicitTLS && a.Active == b.Active;
}
}

void TNyFtpJobTable::Add(const TNyFtpUrl& url, std::string local, std::optional<std::chrono::sys_seconds> modified)
{
    const auto same
        = std::find_if(FUrls.begin(), FUrls.end(), [&url](const TNyFtpUrl& other) { return SameServer(url, other); });
    TNyTransferJob job;
    // A URL's index is also its job's index. Logins A, B, A get servers 0, 1, 0, since FServers
    // rises only when no match is found.
    job.Server = same == FUrls.end() ? FServers++ : FJobs[static_cast<size_t>(same - FUrls.begin())].Server;
    job.Remote = { url.Absolute, url.Folders, url.Name };
    job.Local = std::move(local);
    job.Modified = modified;
    // Read before either push_back, so it is the index both new elements get.
    job.Tag = FUrls.size();
    FJobs.push_back(std::move(job));
    FUrls.push_back(url);
}
