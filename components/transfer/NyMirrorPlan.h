#pragma once
// What a mirror does, worked out from the two trees before anything changes:
// the folders to make (each before what goes into it), the files to send,
// then what to remove (a folder's contents before the folder). Entries that
// cannot be mirrored give a refusal (a failure) or a note.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "NyFailure.h"
#include "NyTreeEntry.h"

enum class TNyMirrorStep : uint8_t { MakeFolder, Transfer, RemoveFile, RemoveFolder };

struct TNyMirrorAction {
    TNyMirrorStep Step = TNyMirrorStep::Transfer;
    std::string Path;
    // Transfer: the source's time, which the target takes after the transfer.
    std::optional<std::chrono::sys_seconds> Modified;
};

// Why an entry is left as it is; the program words it for its side of each tree.
enum class TNyMirrorReason : uint8_t {
    // The source's entry is a link, which a mirror does not copy (a note).
    SourceLink,
    // The target holds a link there, which a mirror does not write through.
    TargetLink,
    // A folder on the source side, a file on the target side.
    FileWhereFolder,
    // A file on the source side, a folder on the target side.
    FolderWhereFile,
};

// An entry left as it is, with the reason; a refusal is a failure of its Kind, a note is none.
struct TNyMirrorRefusal {
    std::string Path;
    TNyMirrorReason Reason = TNyMirrorReason::SourceLink;
    // A refusal: Refused when the server's tree is the target, Local when the local one is. A note: nullopt.
    std::optional<TNyFailureKind> Kind;
};

class TNyMirrorPlan {
public:
    struct TSettings {
        // The source is the local tree and the target the server's.
        bool Upload = false;
        // Every file is sent, whether the target has it or not.
        bool All = false;
        // What the source lacks is removed from the target.
        bool Delete = false;
        // The target takes the source's time after a transfer (a download,
        // or an upload to a server that sets times): a file differs when the
        // times differ. Otherwise the target's time is that of the transfer,
        // and a file differs only when the target's is older than the source's.
        bool TargetKeepsTimes = true;
    };

    // The trees are given parent before child, as the walks list them.
    // `unseen`: the paths the source's walk could not see whole (a folder it
    // could not list or went no deeper into, a name it refused; "" the root
    // itself). Nothing at, below or above one of them is removed: the source
    // may still hold what the target has there.
    static TNyMirrorPlan Make(const std::vector<TNyTreeEntry>& source, const std::vector<TNyTreeEntry>& target,
        const TSettings& settings, const std::set<std::string>& unseen = {});

    // In the order they are to run.
    const std::vector<TNyMirrorAction>& Actions() const { return FActions; }
    const std::vector<TNyMirrorRefusal>& Refusals() const { return FRefusals; }
    const std::vector<TNyMirrorRefusal>& Notes() const { return FNotes; }
    // True when a file of the source must be sent over the target's file.
    static bool Differs(const TNyTreeEntry& source, const TNyTreeEntry& target, const TSettings& settings);

private:
    std::vector<TNyMirrorAction> FActions;
    std::vector<TNyMirrorRefusal> FRefusals;
    std::vector<TNyMirrorRefusal> FNotes;
};
