/*
 * Compares two listed trees and works out the steps that make the target like the source, without
 * touching either side. Make indexes the target by path and walks the source once, which gives the
 * folders to make, the transfers, the refusals and the notes; with Delete set it then walks the
 * target for what the source lacks. The paths refused or skipped in the first walk are remembered,
 * so that the second removes nothing at or below them. Both walks count on a folder being listed
 * before its contents.
 */
#include "NyFtpMirrorPlan.h"

#include <map>

#include "NyFormat.h"
#include "NyFtpErrors.h"
#include "NyFtpMessages.h"
#include "NyFtpText.h"

namespace {
// The map points into `entries`, which must outlive it and stay unchanged. Of two entries with the
// same path the first is kept.
std::map<std::string, const TNyFtpTreeEntry*> ByPath(const std::vector<TNyFtpTreeEntry>& entries)
{
    std::map<std::string, const TNyFtpTreeEntry*> byPath;
    for (const TNyFtpTreeEntry& entry : entries)
        byPath.emplace(entry.Path, &entry);
    return byPath;
}

// True when `path` or a folder it lies in is one of `paths`.
bool WithinAny(const std::set<std::string>& paths, std::string path)
{
    // Cuts the last part off in turn: "a/b/c" is looked up as itself, then as "a/b", then as "a".
    // A relative path never gets down to "", so Make tests for the root separately.
    for (;;) {
        if (paths.contains(path))
            return true;
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return false;
        path.resize(slash);
    }
}

// True when one of `paths` lies below `folder`.
bool HoldsAny(const std::set<std::string>& paths, const std::string& folder)
{
    // With the slash, "ab" does not count as lying below "a".
    const std::string prefix = folder + "/";
    // Paths with the same prefix stand together in a sorted set, so the first one not less than
    // the prefix decides. For folder "a" and the paths "a.txt" and "a/b" that is "a/b".
    const auto next = paths.lower_bound(prefix);
    return next != paths.end() && next->starts_with(prefix);
}
}

TNyFtpMirrorPlan TNyFtpMirrorPlan::Make(const std::vector<TNyFtpTreeEntry>& source,
    const std::vector<TNyFtpTreeEntry>& target, const TSettings& settings, const std::set<std::string>& unseen)
{
    TNyFtpMirrorPlan plan;
    const auto targetByPath = ByPath(target);
    // A refused or skipped entry, and everything below it, is left as it is on both sides.
    std::set<std::string> leftAlone;
    // Kept apart until the walk is over, so that all folders are made before the first file goes
    // into one.
    std::vector<TNyFtpMirrorAction> transfers;
    auto refuse = [&](const std::string& path, const char* reason) {
        plan.FRefusals.push_back({ path, reason, settings.Upload ? NyFtpExit::Refused : NyFtpExit::LocalFile });
        leftAlone.insert(path);
    };
    for (const TNyFtpTreeEntry& entry : source) {
        if (WithinAny(leftAlone, entry.Path))
            continue;
        const auto found = targetByPath.find(entry.Path);
        const TNyFtpTreeEntry* other = found == targetByPath.end() ? nullptr : found->second;
        // Tested before anything else: a link in the source is skipped whatever the target has
        // there, and costs only a note with status 0.
        if (entry.Kind == TNyFtpTreeKind::Link) {
            plan.FNotes.push_back({ entry.Path,
                settings.Upload ? NyFtpMessages::LocalLinkSkipped : NyFtpMessages::RemoteLinkSkipped, 0 });
            leftAlone.insert(entry.Path);
        } else if (other && other->Kind == TNyFtpTreeKind::Link) {
            refuse(entry.Path, settings.Upload ? NyFtpMessages::RemoteLinkInTheWay : NyFtpMessages::LocalLinkInTheWay);
        } else if (other && other->Kind != entry.Kind) {
            // Neither side gives way. If "a" is a folder in the source and a file in the target,
            // "a" is refused once, and "a/b.txt" after it is passed over without a line of its
            // own.
            refuse(entry.Path,
                entry.Kind == TNyFtpTreeKind::Folder ? NyFtpMessages::FileWhereFolder : NyFtpMessages::FolderWhereFile);
        } else if (entry.Kind == TNyFtpTreeKind::Folder) {
            if (!other)
                plan.FActions.push_back({ TNyFtpMirrorStep::MakeFolder, entry.Path, std::nullopt });
        } else if (!other || Differs(entry, *other, settings)) {
            transfers.push_back({ TNyFtpMirrorStep::Transfer, entry.Path, entry.Modified });
        }
    }
    plan.FActions.insert(plan.FActions.end(), transfers.begin(), transfers.end());
    // "" means the root itself was not seen whole, so anything in the target might still exist in
    // the source.
    if (!settings.Delete || unseen.contains(""))
        return plan;
    const auto sourceByPath = ByPath(source);
    std::vector<TNyFtpMirrorAction> folders;
    for (const TNyFtpTreeEntry& entry : target) {
        // HoldsAny keeps the parents of an unseen path: with "a/b" unseen, the target's "a" stays
        // as well.
        if (sourceByPath.contains(entry.Path) || WithinAny(leftAlone, entry.Path) || WithinAny(unseen, entry.Path)
            || HoldsAny(unseen, entry.Path))
            continue;
        // Whatever is not a folder, a link included, goes as a file and ahead of the folders,
        // which are then empty when their turn comes.
        if (entry.Kind == TNyFtpTreeKind::Folder)
            folders.push_back({ TNyFtpMirrorStep::RemoveFolder, entry.Path, std::nullopt });
        else
            plan.FActions.push_back({ TNyFtpMirrorStep::RemoveFile, entry.Path, std::nullopt });
    }
    // The walk lists a folder before its contents: backwards, each folder comes after its subfolders.
    plan.FActions.insert(plan.FActions.end(), folders.rbegin(), folders.rend());
    return plan;
}

std::string TNyFtpMirrorPlan::Describe(const TNyFtpMirrorAction& action, bool upload)
{
    // Stands for RemoveFolder, whose case below changes nothing.
    const char* text = NyFtpMessages::MirrorRemoveFolder;
    switch (action.Step) {
    case TNyFtpMirrorStep::MakeFolder:
        text = NyFtpMessages::MirrorMakeFolder;
        break;
    case TNyFtpMirrorStep::Transfer:
        text = upload ? NyFtpMessages::MirrorPut : NyFtpMessages::MirrorGet;
        break;
    case TNyFtpMirrorStep::RemoveFile:
        text = NyFtpMessages::MirrorRemoveFile;
        break;
    case TNyFtpMirrorStep::RemoveFolder:
        break;
    }
    return Format(text, { EscapeControlChars(action.Path) });
}

bool TNyFtpMirrorPlan::Differs(const TNyFtpTreeEntry& source, const TNyFtpTreeEntry& target, const TSettings& settings)
{
    if (settings.All)
        return true;
    // A negative size means unknown, and then the times decide.
    if (source.Size >= 0 && target.Size >= 0 && source.Size != target.Size)
        return true;
    // Without both times only the size can tell.
    if (!source.Modified || !target.Modified)
        return false;
    // Take equal sizes, a source of 12:00 and a target of 12:05. Where times are kept, they differ
    // and the file is sent; otherwise 12:05 is just when it was last sent, and it stays.
    if (settings.TargetKeepsTimes)
        return *source.Modified != *target.Modified;
    return *target.Modified < *source.Modified;
}
