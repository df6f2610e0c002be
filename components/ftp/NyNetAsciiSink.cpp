/*
 * Holds a trailing CR back in FHeldCR until the next byte, perhaps in a later Write, shows whether
 * an LF follows; Finish must come after the last Write to release it.
 */
#include "NyNetAsciiSink.h"

TNyNetAsciiSink::TNyNetAsciiSink(TStream& destination)
    : FDestination(destination)
{
}

int64_t TNyNetAsciiSink::Read(void*, int64_t)
{
    return 0;
}

void TNyNetAsciiSink::Write(const void* buffer, int64_t count)
{
    const char* in = static_cast<const char*>(buffer);
    FBlock.clear();
    for (int64_t i = 0; i < count; ++i) {
        const char c = in[i];
        // CR CR LF comes out as CR LF: the second CR releases the first, and the LF drops the
        // second.
        if (FHeldCR && c != '\n')
            FBlock.push_back('\r');
        FHeldCR = c == '\r';
        if (!FHeldCR)
            FBlock.push_back(c);
    }
    FDestination.Write(FBlock.data(), static_cast<int64_t>(FBlock.size()));
    FWritten += static_cast<int64_t>(FBlock.size());
}

void TNyNetAsciiSink::Finish()
{
    if (!FHeldCR)
        return;
    FHeldCR = false;
    FDestination.Write("\r", 1);
    ++FWritten;
}
