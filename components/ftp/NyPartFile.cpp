#include "NyPartFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Exception.h"
#include "NyFormat.h"
#include "NyMessages.h"

namespace {
mode_t NewFileMode(const std::string& target)
{
    struct stat info { };
    if (::stat(target.c_str(), &info) == 0)
        return info.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
}

TNyPartFile::TNyPartFile(const std::string& target)
    : FTarget(target)
{
    std::string pattern = target + ".part-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int handle = ::mkstemp(name.data());
    if (handle < 0)
        throw EFCreateError(Format(NyMessages::CannotCreateFile, { target, std::strerror(errno) }));
    FTempName = name.data();
    int chmodResult = ::fchmod(handle, NewFileMode(target));
    int chmodError = errno;
    ::close(handle);
    try {
        if (chmodResult != 0)
            throw EFCreateError(Format(NyMessages::CannotCreateFile, { FTempName, std::strerror(chmodError) }));
        FStream = std::make_unique<TFileStream>(FTempName, TFileStream::TMode::fmOpenReadWrite);
    } catch (...) {
        ::unlink(FTempName.c_str());
        throw;
    }
}

TNyPartFile::~TNyPartFile()
{
    if (FStream) {
        FStream.reset();
        ::unlink(FTempName.c_str());
    }
}

void TNyPartFile::MoveOntoTarget()
{
    FStream.reset();
    if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) {
        int error = errno;
        ::unlink(FTempName.c_str());
        throw EWriteError(Format(NyMessages::CannotReplaceFile, { FTempName, FTarget, std::strerror(error) }));
    }
}
