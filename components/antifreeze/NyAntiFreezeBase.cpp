/*
 * Keeps one anti-freeze pointer per thread, which the constructor sets, the destructor clears and
 * the blocking hook reads.
 */
#include "NyAntiFreezeBase.h"

#include "NyMessages.h"

constinit thread_local TNyAntiFreezeBase* GlobalAntiFreeze = nullptr;

TNyAntiFreezeBase::TNyAntiFreezeBase(TComponent* owner)
    : TNyBaseComponent(owner)
{
    if (!IsDesigning())
        GlobalAntiFreeze = this;
    else if (GlobalAntiFreeze)
        throw ENyMoreThanOneTNyAntiFreeze(NyMessages::MoreThanOneAntiFreeze);
}

TNyAntiFreezeBase::~TNyAntiFreezeBase()
{
    GlobalAntiFreeze = nullptr;
}

void TNyAntiFreezeBase::ProcessWhileBlocked(bool idle, bool force)
{
    TNyAntiFreezeBase* antiFreeze = GlobalAntiFreeze;
    if (!antiFreeze)
        return;
    // With OnlyWhenIdle set, a call neither idle nor forced does nothing; Active false overrules
    // even force.
    if ((idle || !antiFreeze->OnlyWhenIdle || force) && antiFreeze->Active)
        antiFreeze->ProcessMessagesNow();
}
