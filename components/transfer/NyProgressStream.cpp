/*
 * Passes reads and writes on to the wrapped stream and, after each that moved bytes, reports the
 * running total.
 */
#include "NyProgressStream.h"

TNyProgressStream::TNyProgressStream(
    TStream& base, TNyRunningTransfer& running, int64_t done, int64_t total, bool& moved)
    : FBase(base)
    , FRunning(running)
    , FDone(done)
    , FTotal(total)
    , FMoved(moved)
{
}

int64_t TNyProgressStream::Read(void* buffer, int64_t count)
{
    const int64_t read = FBase.Read(buffer, count);
    Note(read);
    return read;
}

void TNyProgressStream::Write(const void* buffer, int64_t count)
{
    FBase.Write(buffer, count);
    Note(count);
}

void TNyProgressStream::Note(int64_t count)
{
    // A read that returns 0 leaves the moved flag alone; with 100 bytes done, a block of 50
    // reports 150.
    if (count <= 0)
        return;
    FMoved = true;
    FDone += count;
    FRunning.NoteProgress(FDone, FTotal);
}
