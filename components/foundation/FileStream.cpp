#include "FileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exception.h"
#include "NyFormat.h"
#include "NyMessages.h"

TFileStream::TFileStream(const std::string& fileName, TMode mode)
    : FFileName(fileName)
{
    int flags = O_CLOEXEC;
    switch (mode) {
    case TMode::fmOpenRead:
        flags |= O_RDONLY;
        break;
    case TMode::fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    case TMode::fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    FHandle = ::open(fileName.c_str(), flags, 0666);
    if (FHandle < 0) {
        std::string reason = std::strerror(errno);
        if (mode == TMode::fmCreate)
            throw EFCreateError(Format(NyMessages::CannotCreateFile, { fileName, reason }));
        throw EFOpenError(Format(NyMessages::CannotOpenFile, { fileName, reason }));
    }
    ReadKind();
}

TFileStream::TFileStream(int handle, std::string name)
    : FFileName(std::move(name))
    , FHandle(handle)
{
    ReadKind();
}

void TFileStream::ReadKind()
{
    struct stat st { };
    FSeekable = ::fstat(FHandle, &st) != 0 || S_ISREG(st.st_mode);
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    int64_t total = 0;
    char* out = static_cast<char*>(buffer);
    while (total < count) {
        ssize_t n = FSeekable ? ::pread(FHandle, out + total, static_cast<size_t>(count - total), FPosition)
                              : ::read(FHandle, out + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError(Format(NyMessages::StreamReadError, { std::strerror(errno) }));
        if (n == 0)
            break;
        total += n;
        FPosition += n;
    }
    return total;
}

void TFileStream::Write(const void* buffer, int64_t count)
{
    const char* in = static_cast<const char*>(buffer);
    int64_t total = 0;
    while (total < count) {
        ssize_t n = FSeekable ? ::pwrite(FHandle, in + total, static_cast<size_t>(count - total), FPosition)
                              : ::write(FHandle, in + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw EWriteError(
                Format(NyMessages::StreamWriteError, { n < 0 ? std::strerror(errno) : std::strerror(ENOSPC) }));
        total += n;
        FPosition += n;
    }
}

void TFileStream::Sync()
{
    if (::fsync(FHandle) != 0 && errno != EINVAL)
        throw EWriteError(Format(NyMessages::StreamWriteError, { std::strerror(errno) }));
}

int64_t TFileStream::Size() const
{
    if (!FSeekable)
        return -1;
    struct stat st { };
    if (::fstat(FHandle, &st) != 0)
        return 0;
    return st.st_size;
}

void TFileStream::SetSize(int64_t size)
{
    if (size < 0)
        size = 0;
    if (::ftruncate(FHandle, size) != 0)
        throw EWriteError(Format(NyMessages::StreamSizeError, { std::strerror(errno) }));
    if (FPosition > size)
        FPosition = size;
}

void TFileStream::SetPosition(int64_t position)
{
    FPosition = position < 0 ? 0 : position;
}
