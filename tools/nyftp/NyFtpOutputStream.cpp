/*
 * Hands each block to the descriptor, escaped or as it is, through WriteAll's retry loop. FHeld
 * carries at most one byte from one block to the next, so that a two-byte control is escaped as a
 * whole. Size and position are both the count of bytes taken.
 */
#include "NyFtpOutputStream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "Exception.h"
#include "NyFormat.h"
#include "NyFtpMessages.h"
#include "NyFtpText.h"

int64_t TNyFtpOutputStream::Read(void*, int64_t)
{
    return 0;
}

TNyFtpOutputStream::~TNyFtpOutputStream()
{
    // An exception leaving a destructor would end the program, so a failed last write is dropped.
    try {
        WriteAll(FHandle, FHeld);
    } catch (const EWriteError&) {
    }
}

void TNyFtpOutputStream::Write(const void* buffer, int64_t count)
{
    std::string_view bytes(static_cast<const char*>(buffer), static_cast<size_t>(count));
    if (FEscape) {
        const bool hold = !bytes.empty() && static_cast<unsigned char>(bytes.back()) == 0xc2;
        std::string text;
        text.reserve(FHeld.size() + bytes.size());
        // After "A" and C2, only "A" is written; if the next block is 85, the pair C2 85 is
        // escaped together.
        text.append(FHeld).append(bytes.substr(0, bytes.size() - (hold ? 1 : 0)));
        FHeld.assign(hold ? 1 : 0, '\xc2');
        WriteAll(FHandle, EscapeTerminalText(text));
    } else {
        WriteAll(FHandle, bytes);
    }
    // The caller's bytes count, a held one included, not the longer escaped text.
    FWritten += count;
}

void TNyFtpOutputStream::SetSize(int64_t size)
{
    if (size != FWritten)
        throw EStreamError(NyFtpMessages::OutputCannotSeek);
}

void TNyFtpOutputStream::SetPosition(int64_t position)
{
    if (position != FWritten)
        throw EStreamError(NyFtpMessages::OutputCannotSeek);
}

void TNyFtpOutputStream::WriteAll(int handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(handle, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes is a failure too, or the loop might never end.
        if (written <= 0)
            throw EWriteError(Format(NyFtpMessages::CannotWriteOutput, { std::strerror(errno) }));
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}
