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

#include "NyFtpTreeEntry.h"

enum class TNyFtpMirrorStep : uint8_t { MakeFolder, Transfer, RemoveFile, RemoveFolder };

struct TNyFtpMirrorAction {
    TNyFtpMirrorStep Step = TNyFtpMirrorStep::Transfer;
    std::string Path;
    // Transfer: the source's time, which the target takes after the transfer.
    std::optional<std::chrono::sys_seconds> Modified;
};

// An entry left as it is, with the reason; a refusal is a failure with its exit status, a note is not.
struct TNyFtpMirrorRefusal {
    std::string Path;
    std::string Reason;
    int Status = 0;
};

class TNyFtpMirrorPlan {
public:
    struct TSettings {
        // The source is the local tree and the target the server's.
        bool Upload = false;
        // Every file is sent, whether the target has it or not.
        bool All = false;
        // What the source lacks is removed from the target.
        bool Delete = false;
        // The target takes the source's time after a transfer (a download,
        // or an upload to a server with MFMT): a file differs when the times
        // differ. Otherwise the target's time is that of the transfer, and a
        // file differs only when the target's is older than the source's.
        bool TargetKeepsTimes = true;
    };

    // The trees are given parent before child, as the walks list them.
    // `unseen`: the paths the source's walk could not see whole (a folder it
    // could not list or went no deeper into, a name it refused; "" the root
    // itself). Nothing at, below or above one of them is removed: the source
    // may still hold what the target has there.
    static TNyFtpMirrorPlan Make(const std::vector<TNyFtpTreeEntry>& source, const std::vector<TNyFtpTreeEntry>& target,
        const TSettings& settings, const std::set<std::string>& unseen = {});

    // In the order they are to run.
    const std::vector<TNyFtpMirrorAction>& Actions() const { return FActions; }
    const std::vector<TNyFtpMirrorRefusal>& Refusals() const { return FRefusals; }
    const std::vector<TNyFtpMirrorRefusal>& Notes() const { return FNotes; }
    // One line of a dry run: "mkdir a/c", "get a/b.txt" ("put" for an upload), "rm old.txt", "rmdir old".
    static std::string Describe(const TNyFtpMirrorAction& action, bool upload);
    // True when a file of the source must be sent over the target's file.
    static bool Differs(const TNyFtpTreeEntry& source, const TNyFtpTreeEntry& target, const TSettings& settings);

private:
    std::vector<TNyFtpMirrorAction> FActions;
    std::vector<TNyFtpMirrorRefusal> FRefusals;
    std::vector<TNyFtpMirrorRefusal> FNotes;
};
