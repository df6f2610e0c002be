/*
 * Builds a flat list of a remote tree, depth first. WalkFolder enters a folder, collects its whole
 * listing, turns the rows into checked entries and only then goes into the subfolders. The order
 * matters because the session has one current folder: going deeper changes it, while the time and
 * size queries name a file by its bare name. Refused names and failed listings go to the handler,
 * and the walk goes on while the connection stands.
 */
#include "NyFtpRemoteTree.h"

#include "NyFormat.h"
#include "NyFtpErrors.h"
#include "NyFtpMessages.h"
#include "NyFtpSafeName.h"

namespace {
// A server that lists a link to a folder above as a folder would lead the walk round forever.
constexpr int MaxDepth = 64;

void WalkFolder(TNyFTP& ftp, const std::string& root, const std::string& prefix, int depth,
    std::vector<TNyFtpTreeEntry>& entries, const TNyFtpRemoteTree::TFailureHandler& fail)
{
    std::vector<TNyListingEntry> listed;
    try {
        // The full path works from wherever the previous sibling's walk left the session, so no
        // step back up is needed.
        ftp.ChangeRemoteDir(TNyFtpRemoteTree::PathOf(root, prefix));
        try {
            ftp.ListEntries([&listed](TNyListingEntry&& entry) { listed.push_back(std::move(entry)); }, "");
        } catch (const ENyFTPTransferRefused& error) {
            // How some servers answer for an empty folder.
            if (error.ReplyCode != 450)
                throw;
        }
    } catch (...) {
        // With the connection gone the whole walk ends. Otherwise only this folder's contents are
        // missing; its own entry, added by the caller, stays in the list.
        if (!ftp.IsConnected())
            throw;
        fail(prefix, std::current_exception());
        return;
    }
    const bool machine = ftp.LastListingWasMachine();
    std::vector<TNyFtpTreeEntry> here;
    for (const TNyListingEntry& item : listed) {
        if (item.Kind == TNyListingKind::Other)
            continue;
        // The same names in a machine listing, or on a file or link, go on to the name check and
        // are reported.
        if (!machine && item.Kind == TNyListingKind::Directory && (item.Name == "." || item.Name == ".."))
            continue;
        const std::string path = prefix.empty() ? item.Name : prefix + "/" + item.Name;
        if (const std::string problem = TNyFtpSafeName::Problem(item.Name); !problem.empty()) {
            fail(path, std::make_exception_ptr(ENyFtpUnsafeName(problem)));
            continue;
        }
        // The root has depth 0, so a folder 64 levels down is still listed and one at level 65 is
        // reported here.
        if (item.Kind == TNyListingKind::Directory && depth == MaxDepth) {
            fail(path, std::make_exception_ptr(ENyFtpUnsafeName(Format(NyFtpMessages::FolderTooDeep, { MaxDepth }))));
            continue;
        }
        TNyFtpTreeEntry entry;
        entry.Path = path;
        entry.Kind = item.Kind == TNyListingKind::Directory ? TNyFtpTreeKind::Folder
            : item.Kind == TNyListingKind::Link             ? TNyFtpTreeKind::Link
                                                            : TNyFtpTreeKind::File;
        entry.Size = item.Size;
        entry.Modified = item.Modified;
        if (entry.Kind == TNyFtpTreeKind::File && !machine) {
            // A LIST line tells the time to the minute at best; MDTM to the second.
            if (ftp.Features().Has("MDTM")) {
                entry.Modified = ftp.QueryModifiedTime(item.Name);
            }
            if (entry.Size < 0 && ftp.Features().Has("SIZE"))
                entry.Size = ftp.QueryFileSize(item.Name);
        }
        here.push_back(std::move(entry));
    }
    // Each folder's contents right after the folder, once its own listing has ended.
    for (TNyFtpTreeEntry& entry : here) {
        const bool folder = entry.Kind == TNyFtpTreeKind::Folder;
        // Copied before the move below takes the path out of the entry; the recursion still needs
        // it.
        const std::string path = entry.Path;
        entries.push_back(std::move(entry));
        if (folder)
            WalkFolder(ftp, root, path, depth + 1, entries, fail);
    }
}
}

std::vector<TNyFtpTreeEntry> TNyFtpRemoteTree::Walk(TNyFTP& ftp, const std::string& root, const TFailureHandler& fail)
{
    std::vector<TNyFtpTreeEntry> entries;
    WalkFolder(ftp, root, "", 0, entries, fail);
    return entries;
}

std::string TNyFtpRemoteTree::PathOf(const std::string& root, const std::string& relative)
{
    if (relative.empty())
        return root;
    // Root "/" with "a/b" gives "/a/b", not "//a/b".
    return root.ends_with('/') ? root + relative : root + "/" + relative;
}
