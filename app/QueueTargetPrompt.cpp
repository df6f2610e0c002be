#include "QueueTargetPrompt.h"

TNyTargetAnswer TQueueTargetPrompt::Ask(const TNyTargetQuestion& question)
{
    return question.Resumable ? TNyTargetAnswer::Resume : TNyTargetAnswer::Replace;
}
