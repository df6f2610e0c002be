#include "NyRemoteTree.h"

#include "NyFormat.h"
#include "NyMessages.h"
#include "NySafeName.h"

namespace {
// A server that lists a link to a folder above as a folder would lead the walk round forever.
constexpr int MaxDepth = 64;

void WalkFolder(TNyRemoteSession& remote, const std::string& root, const std::string& prefix, int depth,
    std::vector<TNyTreeEntry>& entries, const TNyRemoteTree::TFailureHandler& fail)
{
    std::vector<TNyListingEntry> listed;
    try {
        remote.ChangeFolder(TNyRemoteTree::PathOf(root, prefix));
        // A 450 too is a folder not seen: read as empty, it would have a mirror that deletes remove all below it.
        remote.List("", [&listed](TNyListingEntry&& entry) { listed.push_back(std::move(entry)); });
    } catch (...) {
        if (!remote.IsConnected())
            throw;
        fail(prefix, std::current_exception());
        return;
    }
    // Asked once the listing has ended: a server that refused the machine listing was just listed by lines.
    const TNyRemoteCapabilities capabilities = remote.Capabilities();
    const bool machine = capabilities.MachineListing;
    std::vector<TNyTreeEntry> here;
    for (const TNyListingEntry& item : listed) {
        if (item.Kind == TNyListingKind::Other)
            continue;
        if (!machine && item.Kind == TNyListingKind::Directory && (item.Name == "." || item.Name == ".."))
            continue;
        const std::string path = prefix.empty() ? item.Name : prefix + "/" + item.Name;
        if (const std::string problem = TNySafeName::Problem(item.Name); !problem.empty()) {
            fail(path, std::make_exception_ptr(ENyUnsafeName(problem)));
            continue;
        }
        if (item.Kind == TNyListingKind::Directory && depth == MaxDepth) {
            fail(path, std::make_exception_ptr(ENyUnsafeName(Format(NyMessages::FolderTooDeep, { MaxDepth }))));
            continue;
        }
        TNyTreeEntry entry;
        entry.Path = path;
        entry.Kind = item.Kind == TNyListingKind::Directory ? TNyTreeKind::Folder
            : item.Kind == TNyListingKind::Link             ? TNyTreeKind::Link
                                                            : TNyTreeKind::File;
        entry.Size = item.Size;
        entry.Modified = item.Modified;
        if (entry.Kind == TNyTreeKind::File && !machine) {
            // A listing laid out for people tells the time to the minute at best; ModifiedTime to the second.
            if (capabilities.ModifiedTimes)
                entry.Modified = remote.ModifiedTime(item.Name);
            if (entry.Size < 0 && capabilities.Sizes)
                entry.Size = remote.FileSize(item.Name).value_or(-1);
        }
        here.push_back(std::move(entry));
    }
    // Each folder's contents right after the folder, once its own listing has ended.
    for (TNyTreeEntry& entry : here) {
        const bool folder = entry.Kind == TNyTreeKind::Folder;
        const std::string path = entry.Path;
        entries.push_back(std::move(entry));
        if (folder)
            WalkFolder(remote, root, path, depth + 1, entries, fail);
    }
}
}

std::vector<TNyTreeEntry> TNyRemoteTree::Walk(
    TNyRemoteSession& remote, const std::string& root, const TFailureHandler& fail)
{
    std::vector<TNyTreeEntry> entries;
    WalkFolder(remote, root, "", 0, entries, fail);
    return entries;
}

std::string TNyRemoteTree::PathOf(const std::string& root, const std::string& relative)
{
    if (relative.empty())
        return root;
    return root.ends_with('/') ? root + relative : root + "/" + relative;
}
