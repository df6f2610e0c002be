/*
 * The maximum alone fixes the shift, which positions then share.
 */
#include "ProgressScale.h"

#include <algorithm>
#include <limits>

void TProgressScale::SetMaximum(int64_t maximum)
{
    FMaximum = std::max<int64_t>(maximum, 0);
    FShift = 0;
    // 3,000,000,000 exceeds 2,147,483,647, so one shift makes the bar's maximum 1,500,000,000.
    while ((FMaximum >> FShift) > std::numeric_limits<int>::max())
        ++FShift;
}

int TProgressScale::BarMaximum() const
{
    return static_cast<int>(FMaximum >> FShift);
}

int TProgressScale::BarPosition(int64_t count) const
{
    return static_cast<int>(std::clamp<int64_t>(count, 0, FMaximum) >> FShift);
}
