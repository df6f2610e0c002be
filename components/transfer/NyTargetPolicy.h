#pragma once
// What a transfer does with a target that exists (a local file of a
// download, a remote file of an upload): the one rule of the window and of
// nyftp. Decide takes what stands at the target and gives the step; the
// size check and the part file that a download's step then uses are
// TNyPartFile's (components/ftp), which TNyFTP::DownloadToFile follows too.
//
// A download with a NAME.part beside its target goes on with the partial
// when it resumes; a whole download removes it. A FIFO or a device is
// written into as it stands, never through a part file, and never resumed;
// a folder is never written.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "NyTargetPrompt.h"
#include "NyTargetState.h"
#include "NyTransferJob.h"

enum class TNyTargetRule : uint8_t {
    // An existing target ends the transfer (nyftp get without --overwrite or --continue).
    Refuse,
    // The whole source replaces it (nyftp --overwrite, nyftp put).
    Replace,
    // What the target lacks is added (nyftp --continue).
    Resume,
    // The prompt is asked (the window).
    Ask,
};

enum class TNyTargetStep : uint8_t {
    // Nothing stands there: a download writes a part file that takes the target's name, never replacing.
    WriteNew,
    // The whole source over the target; a download's part file takes the target's place once whole.
    Replace,
    // Offset bytes of ResumeFile are there: the rest is added after them (none when it is as long as the source).
    Resume,
    // Into the FIFO or device as it stands.
    WriteStraight,
    // Failure holds why; nothing is written.
    Refuse,
    // Nothing for this file.
    Skip,
    // Nothing for this file and the rest of the run.
    Cancel,
};

struct TNyTargetAction {
    TNyTargetStep Step = TNyTargetStep::WriteNew;
    // Resume: the file that takes the rest (a download's NAME.part or the target itself) and where.
    std::string ResumeFile;
    int64_t Offset = 0;
    // Refuse: the failure to raise. ENyFTPFileAlreadyExists (the target exists),
    // ENyTransferUsageError (a resume into what is no regular file), ENyTransferLocalError (a
    // target longer than the source, a folder).
    std::exception_ptr Failure;

    // Raises Failure when the step is Refuse.
    void RaiseRefusal() const;
};

class TNyTargetPolicy {
public:
    // `prompt` is asked under Ask only, and must outlive the policy. `resumeReplaces`, under
    // Resume: a NAME.part resumed whole takes the place of a target that exists (nyftp
    // --continue --overwrite); without it that target refuses the download.
    explicit TNyTargetPolicy(TNyTargetRule rule, TNyTargetPrompt* prompt = nullptr, bool resumeReplaces = false);

    TNyTargetRule Rule() const { return FRule; }
    // Whether a download's part file, once whole, takes the place of a target that appeared since
    // `action` was decided (TNyPartFile::Finish's `replace`).
    bool ReplacesLateTarget(const TNyTargetAction& action) const;
    // `target` names the target as the program has it (for the reasons and the question);
    // `sourceSize` is the source's length, -1 when not known (before the SIZE, or without one).
    TNyTargetAction Decide(TNyTransferDirection direction, const std::string& target, const TNyTargetState& state,
        int64_t sourceSize, std::optional<std::chrono::sys_seconds> sourceModified = std::nullopt) const;

    // The resume's fit, asked again once the source's size is known: raises
    // ENyTransferLocalError when the `offset` bytes of `resumeFile` (the local
    // partial, or for an upload the remote file) are more than the source's `sourceSize`.
    static void CheckResumeFits(
        TNyTransferDirection direction, const std::string& resumeFile, int64_t offset, int64_t sourceSize);

private:
    TNyTargetAction Ask(
        const TNyTargetQuestion& question, TNyTargetStep replace, const std::string& resumeFile, int64_t offset) const;
    TNyTargetAction DecideFile(TNyTransferDirection direction, const std::string& target, const TNyTargetState& state,
        int64_t sourceSize, std::optional<std::chrono::sys_seconds> sourceModified) const;

    TNyTargetRule FRule;
    TNyTargetPrompt* FPrompt;
    bool FResumeReplaces;
};
