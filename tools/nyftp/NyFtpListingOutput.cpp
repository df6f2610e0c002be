/*
 * Splits incoming bytes into lines at any break and passes them on, either straight to the block
 * writer or, when escaping, through FLine until the line ends. The line state lives in members, so
 * a line or a CR LF pair may span writes.
 */
#include "NyFtpListingOutput.h"

#include "NyFormat.h"
#include "NyFtpText.h"
#include "NyMessages.h"
#include "NyTCPConnection.h"

TNyFtpListingOutput::TNyFtpListingOutput(int handle, bool escape, int64_t maxLineLength)
    : TNyFtpOutputStream(handle, escape)
    , FMaxLineLength(maxLineLength)
    , FOutput(handle)
{
}

void TNyFtpListingOutput::Write(const void* buffer, int64_t count)
{
    const char* bytes = static_cast<const char*>(buffer);
    const char* end = bytes + count;
    FWritten += count;
    while (bytes != end) {
        const char c = *bytes;
        // CR has already ended the line, so the LF of "\r\n" is dropped even when it opens the
        // next write; "\n\n" still ends two lines.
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
        AddToLine(std::string_view(bytes, static_cast<size_t>(stop - bytes)));
        bytes = stop;
    }
}

void TNyFtpListingOutput::AddToLine(std::string_view part)
{
    FLineLength += static_cast<int64_t>(part.size());
    // Checked before the part is stored; a line of exactly FMaxLineLength bytes passes.
    if (FLineLength > FMaxLineLength)
        throw ENyLineTooLong(Format(NyMessages::LineTooLong, { static_cast<long long>(FMaxLineLength) }));
    if (FEscape)
        FLine.append(part);
    else
        FOutput.Append(part);
    FLineOpen = true;
}

void TNyFtpListingOutput::EndLine()
{
    if (FEscape) {
        FOutput.Append(EscapeControlChars(FLine));
        FLine.clear();
    }
    FOutput.Append('\n');
    FLineOpen = false;
    FLineLength = 0;
}

void TNyFtpListingOutput::Finish()
{
    // Text that ended in a break leaves no line open and gains no extra one.
    if (FLineOpen)
        EndLine();
    FOutput.Flush();
}
