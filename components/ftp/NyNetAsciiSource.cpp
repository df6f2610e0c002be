/*
 * Converts on demand: Read fetches a new block only once the converted bytes of the previous one
 * are used up.
 */
#include "NyNetAsciiSource.h"

#include <algorithm>
#include <cstring>

#include "Exception.h"
#include "NyFormat.h"
#include "NyMessages.h"

TNyNetAsciiSource::TNyNetAsciiSource(TStream& source)
    : FSource(source)
{
}

int64_t TNyNetAsciiSource::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    if (FNext == FConverted.size()) {
        FConverted.clear();
        FNext = 0;
        FBlock.resize(static_cast<size_t>(count));
        const int64_t got = FSource.Read(FBlock.data(), count);
        for (int64_t i = 0; i < got; ++i) {
            const char c = FBlock[static_cast<size_t>(i)];
            // FLastWasCR outlives the block, so a CR LF split between two source reads gets no
            // second CR.
            if (c == '\n' && !FLastWasCR)
                FConverted.push_back('\r');
            FConverted.push_back(c);
            FLastWasCR = c == '\r';
        }
    }
    // Added CRs can make a block outgrow the request: 4 bytes "a LF b LF" become 6, of which 4 go
    // out now and 2 on the next call.
    const size_t taken = std::min(static_cast<size_t>(count), FConverted.size() - FNext);
    std::memcpy(buffer, FConverted.data() + FNext, taken);
    FNext += taken;
    FPosition += static_cast<int64_t>(taken);
    return static_cast<int64_t>(taken);
}

void TNyNetAsciiSource::Write(const void*, int64_t)
{
    throw EWriteError(Format(NyMessages::StreamWriteError, { "read-only stream" }));
}
