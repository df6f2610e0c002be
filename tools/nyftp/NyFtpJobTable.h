#pragma once
// The files of a command that moves a list of them, as nyftp queues them:
// for each, the engine's job and the URL as typed, which the job's Tag
// finds again. The jobs of one login identity share a server number, the
// servers numbered in the order of their first file.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "NyFtpUrl.h"
#include "NyTransferJob.h"

class TNyFtpJobTable {
public:
    // get: `url` is the remote file, `local` the local file (empty: the URL's base name, in the
    // output folder when one is given). put: `url` is the remote file, or the folder it goes
    // into under the local file's base name when it names none; `local` the file to send.
    // `modified`: the time the target takes after the transfer (none: the time of the transfer).
    void Add(const TNyFtpUrl& url, std::string local, std::optional<std::chrono::sys_seconds> modified = {});

    const std::vector<TNyTransferJob>& Jobs() const { return FJobs; }
    size_t Size() const { return FJobs.size(); }
    const TNyFtpUrl& UrlOf(const TNyTransferJob& job) const { return FUrls[job.Tag]; }

private:
    std::vector<TNyTransferJob> FJobs;
    std::vector<TNyFtpUrl> FUrls;
    size_t FServers = 0;
};
