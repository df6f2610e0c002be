#include "NyFtpListingOutput.h"

#include "NyFTP.h"
#include "NyFormat.h"
#include "NyFtpText.h"
#include "NyMessages.h"

namespace {
// Written out once this much has gathered.
constexpr size_t OutputBlock = 64 * 1024;
}

TNyFtpListingOutput::TNyFtpListingOutput(int handle, bool escape, int64_t limit)
    : TNyFtpOutputStream(handle, escape)
    , FLimit(limit)
{
    FOutput.reserve(OutputBlock * 2);
}

void TNyFtpListingOutput::Write(const void* buffer, int64_t count)
{
    const char* bytes = static_cast<const char*>(buffer);
    const char* end = bytes + count;
    if (FWritten + count > FLimit)
        throw ENyFTPListingTooLong(Format(NyMessages::FTPListingTooLong, { static_cast<long long>(FLimit) }));
    FWritten += count;
    while (bytes != end) {
        const char c = *bytes;
        if (c == '\n' && FAfterCR) {
            FAfterCR = false;
            ++bytes;
            continue;
        }
        FAfterCR = false;
        if (c == '\r' || c == '\n') {
            FAfterCR = c == '\r';
            EndLine();
            ++bytes;
            continue;
        }
        const char* stop = bytes;
        while (stop != end && *stop != '\r' && *stop != '\n')
            ++stop;
        // Escaping needs the whole line, since an escaped sequence may span writes.
        (FEscape ? FLine : FOutput).append(bytes, stop);
        FLineOpen = true;
        bytes = stop;
    }
    if (FOutput.size() >= OutputBlock)
        Flush();
}

void TNyFtpListingOutput::EndLine()
{
    if (FEscape) {
        FOutput += EscapeControlChars(FLine);
        FLine.clear();
    }
    FOutput += '\n';
    FLineOpen = false;
}

void TNyFtpListingOutput::Finish()
{
    if (FLineOpen)
        EndLine();
    Flush();
}

void TNyFtpListingOutput::Flush()
{
    WriteAll(FHandle, FOutput);
    FOutput.clear();
}
