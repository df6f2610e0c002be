/*
 * Collects appended bytes in one string and writes it at 65536 bytes; nothing flushes on
 * destruction, so the last part needs a closing Flush.
 */
#include "NyFtpBlockWriter.h"

#include <cstddef>

#include "NyFtpOutputStream.h"

namespace {
// Written out once this much has gathered.
constexpr size_t Block = 64 * 1024;
}

TNyFtpBlockWriter::TNyFtpBlockWriter(int handle)
    : FHandle(handle)
{
    FPending.reserve(Block * 2);
}

void TNyFtpBlockWriter::Append(std::string_view bytes)
{
    FPending.append(bytes);
    FlushWhenFull();
}

void TNyFtpBlockWriter::Append(char c)
{
    FPending += c;
    FlushWhenFull();
}

void TNyFtpBlockWriter::Flush()
{
    // If this raises, the bytes stay held.
    TNyFtpOutputStream::WriteAll(FHandle, FPending);
    FPending.clear();
}

void TNyFtpBlockWriter::FlushWhenFull()
{
    if (FPending.size() >= Block)
        Flush();
}
