#include "NyTargetPolicy.h"

#include "NyFailure.h"
#include "NyFormat.h"
#include "NyMessages.h"
#include "NyPartFile.h"
#include "NyTransferMessages.h"

namespace {
using TStep = TNyTargetStep;

TNyTargetAction Step(TStep step)
{
    TNyTargetAction action;
    action.Step = step;
    return action;
}

TNyTargetAction Resume(const std::string& file, int64_t offset)
{
    TNyTargetAction action = Step(TStep::Resume);
    action.ResumeFile = file;
    action.Offset = offset;
    return action;
}

template <class E> TNyTargetAction Refusal(const std::string& reason)
{
    TNyTargetAction action = Step(TStep::Refuse);
    action.Failure = std::make_exception_ptr(E(reason));
    return action;
}

TNyTargetAction Exists()
{
    return Refusal<ENyFTPFileAlreadyExists>(NyMessages::FTPFileAlreadyExists);
}

TNyTargetAction TooLong(TNyTransferDirection direction, const std::string& file, int64_t offset, int64_t size)
{
    return Refusal<ENyTransferLocalError>(direction == TNyTransferDirection::Download
            ? Format(NyTransferMessages::LocalPartTooLarge, { file, offset, size })
            : Format(NyTransferMessages::RemotePartTooLarge, { offset, size }));
}
}

void TNyTargetAction::RaiseRefusal() const
{
    if (Step == TStep::Refuse && Failure)
        std::rethrow_exception(Failure);
}

TNyTargetPolicy::TNyTargetPolicy(TNyTargetRule rule, TNyTargetPrompt* prompt, bool resumeReplaces)
    : FRule(rule)
    , FPrompt(prompt)
    , FResumeReplaces(resumeReplaces)
{
}

bool TNyTargetPolicy::ReplacesLateTarget(const TNyTargetAction& action) const
{
    return action.Step == TStep::Replace || FRule == TNyTargetRule::Replace
        || (FRule == TNyTargetRule::Resume && FResumeReplaces);
}

void TNyTargetPolicy::CheckResumeFits(
    TNyTransferDirection direction, const std::string& resumeFile, int64_t offset, int64_t sourceSize)
{
    if (sourceSize >= 0 && offset > sourceSize)
        TooLong(direction, resumeFile, offset, sourceSize).RaiseRefusal();
}

TNyTargetAction TNyTargetPolicy::Decide(TNyTransferDirection direction, const std::string& target,
    const TNyTargetState& state, int64_t sourceSize, std::optional<std::chrono::sys_seconds> sourceModified) const
{
    TNyTargetQuestion question { direction, target, sourceSize, sourceModified, state.Size, state.Modified };
    switch (state.Kind) {
    case TNyTargetKind::Folder:
        if (FRule == TNyTargetRule::Refuse)
            return Exists();
        if (FRule == TNyTargetRule::Resume)
            return Refusal<ENyTransferUsageError>(Format(NyTransferMessages::ResumeNeedsRegularFile, { target }));
        return Refusal<ENyTransferLocalError>(Format(NyTransferMessages::TargetIsFolder, { target }));
    case TNyTargetKind::Device:
    case TNyTargetKind::Fifo:
        // A file renamed over it would take its place, and what it takes cannot be taken again.
        switch (FRule) {
        case TNyTargetRule::Refuse:
            return Exists();
        case TNyTargetRule::Resume:
            return Refusal<ENyTransferUsageError>(Format(NyTransferMessages::ResumeNeedsRegularFile, { target }));
        case TNyTargetRule::Replace:
            return Step(TStep::WriteStraight);
        case TNyTargetRule::Ask:
            question.TargetSize = -1;
            question.Special = true;
            return Ask(question, TStep::WriteStraight, {}, 0);
        }
        break;
    case TNyTargetKind::Missing:
    case TNyTargetKind::File:
        break;
    }
    const bool exists = state.Kind == TNyTargetKind::File;
    if (direction == TNyTransferDirection::Download && state.PartialSize >= 0) {
        // What an earlier download kept: a resume goes on with it, and it then takes the target's name.
        const std::string partial = TNyPartFile::PartialName(target);
        const int64_t offset = state.PartialSize;
        switch (FRule) {
        case TNyTargetRule::Refuse:
        case TNyTargetRule::Replace:
            break;
        case TNyTargetRule::Resume:
            if (sourceSize >= 0 && offset > sourceSize)
                return TooLong(direction, partial, offset, sourceSize);
            if (exists && !FResumeReplaces)
                return Exists();
            return Resume(partial, offset);
        case TNyTargetRule::Ask:
            // Only a partial shorter than the source can be one of it; any other is left to be replaced.
            if (sourceSize >= 0 && offset < sourceSize) {
                question.Target = partial;
                question.TargetSize = offset;
                question.TargetModified.reset();
                question.Resumable = true;
                return Ask(question, exists ? TStep::Replace : TStep::WriteNew, partial, offset);
            }
            break;
        }
    }
    if (!exists)
        return Step(TStep::WriteNew);
    return DecideFile(direction, target, state, sourceSize, sourceModified);
}

TNyTargetAction TNyTargetPolicy::DecideFile(TNyTransferDirection direction, const std::string& target,
    const TNyTargetState& state, int64_t sourceSize, std::optional<std::chrono::sys_seconds> sourceModified) const
{
    switch (FRule) {
    case TNyTargetRule::Refuse:
        return Exists();
    case TNyTargetRule::Replace:
        return Step(TStep::Replace);
    case TNyTargetRule::Resume:
        // A remote file without a size: the whole file goes.
        if (state.Size < 0)
            return Step(TStep::Replace);
        if (sourceSize >= 0 && state.Size > sourceSize)
            return TooLong(direction, target, state.Size, sourceSize);
        return Resume(target, state.Size);
    case TNyTargetRule::Ask:
        break;
    }
    // A local file of no bytes may still be the start of the download; a REST 0 resumes no upload.
    const int64_t least = direction == TNyTransferDirection::Download ? 0 : 1;
    TNyTargetQuestion question { direction, target, sourceSize, sourceModified, state.Size, state.Modified };
    question.Resumable = sourceSize >= 0 && state.Size >= least && state.Size < sourceSize;
    return Ask(question, TStep::Replace, target, state.Size);
}

TNyTargetAction TNyTargetPolicy::Ask(
    const TNyTargetQuestion& question, TNyTargetStep replace, const std::string& resumeFile, int64_t offset) const
{
    if (!FPrompt)
        return Exists();
    switch (FPrompt->Ask(question)) {
    case TNyTargetAnswer::Replace:
        return Step(replace);
    case TNyTargetAnswer::Resume:
        // A resume that was not offered leaves the file, as no answer could mean more.
        return question.Resumable ? Resume(resumeFile, offset) : Step(TStep::Skip);
    case TNyTargetAnswer::Skip:
        return Step(TStep::Skip);
    case TNyTargetAnswer::Cancel:
        break;
    }
    return Step(TStep::Cancel);
}
