#pragma once

#include "NyAntiFreezeBase.h"

class TNyAntiFreeze : public TNyAntiFreezeBase {
public:
    explicit TNyAntiFreeze(TComponent* owner)
        : TNyAntiFreezeBase(owner)
    {
    }
    // With ApplicationHasPriority every pending event is handled, otherwise at
    // most one; nothing happens while no message pump is installed.
    void ProcessMessagesNow() override;
};
