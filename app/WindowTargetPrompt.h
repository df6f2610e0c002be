#pragma once
// The target policy's question put to the user in the window's dialogs: an
// upload's "Overwrite?", a download's "Resume?" where a resume is offered,
// else "Replace?". The window has one file at a time, so its Cancel is the
// policy's Cancel.

#include "NyTargetPrompt.h"
#include "WindowDialogs.h"

class TWindowTargetPrompt : public TNyTargetPrompt {
public:
    // `dialogs` must outlive the prompt.
    explicit TWindowTargetPrompt(TWindowDialogs& dialogs);

    TNyTargetAnswer Ask(const TNyTargetQuestion& question) override;

private:
    TWindowDialogs& FDialogs;
};
