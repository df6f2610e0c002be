/*
 * Puts the question of an existing target to one of three window dialogs, and turns the choice
 * made there into the policy's answer.
 */
#include "WindowTargetPrompt.h"

TWindowTargetPrompt::TWindowTargetPrompt(TWindowDialogs& dialogs)
    : FDialogs(dialogs)
{
}

TNyTargetAnswer TWindowTargetPrompt::Ask(const TNyTargetQuestion& question)
{
    if (question.Direction == TNyTransferDirection::Upload) {
        // The source size goes first here, while AskResume below takes the target size first;
        // swapped numbers would still compile.
        switch (FDialogs.AskOverwriteRemote(
            question.Target, question.SourceSize, question.TargetSize, question.Resumable)) {
        case TUploadChoice::Overwrite:
            return TNyTargetAnswer::Replace;
        case TUploadChoice::Resume:
            return TNyTargetAnswer::Resume;
        case TUploadChoice::Cancel:
            break;
        }
        return TNyTargetAnswer::Cancel;
    }
    if (!question.Resumable)
        return FDialogs.ConfirmReplace(question.Target) ? TNyTargetAnswer::Replace : TNyTargetAnswer::Cancel;
    // Reached only for a download that can resume; Cancel leaves the switch for the shared return
    // below.
    switch (FDialogs.AskResume(question.Target, question.TargetSize, question.SourceSize)) {
    case TResumeChoice::Resume:
        return TNyTargetAnswer::Resume;
    case TResumeChoice::Replace:
        return TNyTargetAnswer::Replace;
    case TResumeChoice::Cancel:
        break;
    }
    return TNyTargetAnswer::Cancel;
}
