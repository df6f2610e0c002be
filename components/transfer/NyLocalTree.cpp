/*
 * Lists a folder tree depth first into one flat vector. Walk seeds the set of folder identities
 * with the root, then WalkFolder reads one folder's names, sorts them and calls itself for each
 * subfolder, sharing the result vector and that set down the recursion. A failure goes to the
 * handler and costs only the entry or folder it concerns; once the handler returns, the walk goes
 * on with the rest.
 */
#include "NyLocalTree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <utility>

#include "Exception.h"
#include "NyMessages.h"
#include "NySafeName.h"

namespace {
using TFolderId = std::pair<dev_t, ino_t>;

void WalkFolder(const std::filesystem::path& folder, const std::string& prefix, bool followLinks,
    std::set<TFolderId>& onTheWay, std::vector<TNyTreeEntry>& entries, const TNyLocalTree::TFailureHandler& fail)
{
    std::error_code error;
    // Names are gathered before use, so an error midway drops the folder's whole listing rather
    // than passing off a part of it as complete.
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    const auto failed = [&fail](const std::string& path, const std::string& reason) {
        fail(path, std::make_exception_ptr(EFOpenError(reason)));
    };
    if (error) {
        failed(prefix.empty() ? "." : prefix, error.message());
        return;
    }
    // Sorted per folder, not over whole paths: "a/x" comes before "a.b", though as plain strings
    // they sort the other way.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::filesystem::path path = folder / name;
        TNyTreeEntry entry;
        entry.Path = prefix.empty() ? name : prefix + "/" + name;
        if (const std::string problem = TNySafeName::Problem(name); !problem.empty()) {
            fail(entry.Path, std::make_exception_ptr(ENyUnsafeName(problem)));
            continue;
        }
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0) {
            failed(entry.Path, std::strerror(errno));
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            if (!followLinks) {
                entry.Kind = TNyTreeKind::Link;
                entries.push_back(std::move(entry));
                continue;
            }
            if (::stat(path.c_str(), &info) != 0) {
                failed(entry.Path, std::strerror(errno));
                continue;
            }
        }
        entry.Modified = std::chrono::sys_seconds(std::chrono::seconds(info.st_mtim.tv_sec));
        if (S_ISDIR(info.st_mode)) {
            const TFolderId id { info.st_dev, info.st_ino };
            if (onTheWay.contains(id)) {
                failed(entry.Path, NyMessages::FolderLoop);
                continue;
            }
            entry.Kind = TNyTreeKind::Folder;
            // Copied first, as the entry is moved from before the recursion needs its path.
            const std::string below = entry.Path;
            entries.push_back(std::move(entry));
            onTheWay.insert(id);
            WalkFolder(path, below, followLinks, onTheWay, entries, fail);
            // Taken out again on the way up, so two links side by side to one folder are both
            // walked; only a folder met inside itself counts as a loop.
            onTheWay.erase(id);
            continue;
        }
        entry.Kind = TNyTreeKind::File;
        entry.Size = info.st_size;
        entries.push_back(std::move(entry));
    }
}
}

std::vector<TNyTreeEntry> TNyLocalTree::Walk(
    const std::filesystem::path& root, bool followLinks, const TFailureHandler& fail)
{
    std::vector<TNyTreeEntry> entries;
    std::set<TFolderId> onTheWay;
    struct stat info { };
    if (::stat(root.c_str(), &info) == 0)
        onTheWay.insert({ info.st_dev, info.st_ino });
    WalkFolder(root, "", followLinks, onTheWay, entries, fail);
    return entries;
}
