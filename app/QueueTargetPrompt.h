#pragma once
// What the window's queue does with a download target that exists, asking no one: a target (or
// its NAME.part) that holds the remote file's first bytes is resumed, any other (longer, or of
// another file as far as the lengths tell) is replaced. An upload replaces the remote file.

#include "NyTargetPrompt.h"

class TQueueTargetPrompt : public TNyTargetPrompt {
public:
    TNyTargetAnswer Ask(const TNyTargetQuestion& question) override;
};
