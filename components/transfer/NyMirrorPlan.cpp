/*
 * Compares two listed trees by path and puts the steps of a mirror in a runnable order. Make goes
 * through the source first, gathering folders to make, then files to send, and marks what it
 * refuses or notes. A second pass over the target adds the removals, held back by those marks and
 * by the unseen paths. Both passes work on the lists alone and touch no file or server.
 */
#include "NyMirrorPlan.h"

#include <map>

namespace {
// The map points into the vector, which must outlive it unchanged; of two entries with the same
// path the first is kept.
std::map<std::string, const TNyTreeEntry*> ByPath(const std::vector<TNyTreeEntry>& entries)
{
    std::map<std::string, const TNyTreeEntry*> byPath;
    for (const TNyTreeEntry& entry : entries)
        byPath.emplace(entry.Path, &entry);
    return byPath;
}

// True when `path` or a folder it lies in is one of `paths`.
bool WithinAny(const std::set<std::string>& paths, std::string path)
{
    // For "a/b/c" this tries "a/b/c", "a/b" and "a", but not "", so an unseen root needs its own
    // test in Make.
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
    // The slash keeps "ab" from counting as inside "a"; in the sorted set, the first path not
    // before "a/" starts with it if any does.
    const std::string prefix = folder + "/";
    const auto next = paths.lower_bound(prefix);
    return next != paths.end() && next->starts_with(prefix);
}
}

TNyMirrorPlan TNyMirrorPlan::Make(const std::vector<TNyTreeEntry>& source, const std::vector<TNyTreeEntry>& target,
    const TSettings& settings, const std::set<std::string>& unseen)
{
    TNyMirrorPlan plan;
    const auto targetByPath = ByPath(target);
    // A refused or skipped entry, and everything below it, is left as it is on both sides.
    std::set<std::string> leftAlone;
    std::vector<TNyMirrorAction> transfers;
    auto refuse = [&](const std::string& path, TNyMirrorReason reason) {
        plan.FRefusals.push_back({ path, reason, settings.Upload ? TNyFailureKind::Refused : TNyFailureKind::Local });
        leftAlone.insert(path);
    };
    for (const TNyTreeEntry& entry : source) {
        if (WithinAny(leftAlone, entry.Path))
            continue;
        const auto found = targetByPath.find(entry.Path);
        const TNyTreeEntry* other = found == targetByPath.end() ? nullptr : found->second;
        if (entry.Kind == TNyTreeKind::Link) {
            plan.FNotes.push_back({ entry.Path, TNyMirrorReason::SourceLink, std::nullopt });
            leftAlone.insert(entry.Path);
        } else if (other && other->Kind == TNyTreeKind::Link) {
            refuse(entry.Path, TNyMirrorReason::TargetLink);
        } else if (other && other->Kind != entry.Kind) {
            refuse(entry.Path,
                entry.Kind == TNyTreeKind::Folder ? TNyMirrorReason::FileWhereFolder
                                                  : TNyMirrorReason::FolderWhereFile);
        } else if (entry.Kind == TNyTreeKind::Folder) {
            if (!other)
                plan.FActions.push_back({ TNyMirrorStep::MakeFolder, entry.Path, std::nullopt });
        } else if (!other || Differs(entry, *other, settings)) {
            transfers.push_back({ TNyMirrorStep::Transfer, entry.Path, entry.Modified });
        }
    }
    plan.FActions.insert(plan.FActions.end(), transfers.begin(), transfers.end());
    if (!settings.Delete || unseen.contains(""))
        return plan;
    const auto sourceByPath = ByPath(source);
    std::vector<TNyMirrorAction> folders;
    for (const TNyTreeEntry& entry : target) {
        // With a source file "x" facing a target folder "x", the target's "x/y" is missing from
        // the source yet stays, as "x" was refused. A folder above an unseen path stays too, since
        // removing it would take that path along.
        if (sourceByPath.contains(entry.Path) || WithinAny(leftAlone, entry.Path) || WithinAny(unseen, entry.Path)
            || HoldsAny(unseen, entry.Path))
            continue;
        if (entry.Kind == TNyTreeKind::Folder)
            folders.push_back({ TNyMirrorStep::RemoveFolder, entry.Path, std::nullopt });
        else
            plan.FActions.push_back({ TNyMirrorStep::RemoveFile, entry.Path, std::nullopt });
    }
    // The walk lists a folder before its contents: backwards, each folder comes after its subfolders.
    plan.FActions.insert(plan.FActions.end(), folders.rbegin(), folders.rend());
    return plan;
}

bool TNyMirrorPlan::Differs(const TNyTreeEntry& source, const TNyTreeEntry& target, const TSettings& settings)
{
    if (settings.All)
        return true;
    // A size of -1 is unknown and proves nothing, so the decision then falls to the times.
    if (source.Size >= 0 && target.Size >= 0 && source.Size != target.Size)
        return true;
    // Without both times only the size can tell.
    if (!source.Modified || !target.Modified)
        return false;
    if (settings.TargetKeepsTimes)
        return *source.Modified != *target.Modified;
    // A target one second newer than the source counts as current here, while the exact comparison
    // above would send the file again.
    return *target.Modified < *source.Modified;
}
