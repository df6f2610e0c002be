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
    // A name of its own rather than a suffix on the target's: a target name
    // near the file system's limit would leave no room for the suffix.
    const size_t separator = target.find_last_of('/');
    const std::string folder = separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
    std::string pattern = folder + ".nypart-XXXXXX";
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
    RenameTo(FTarget);
}

bool TNyPartFile::KeepPartial(const std::string& name)
{
    if (Size() <= 0) {
        FStream.reset();
        ::unlink(FTempName.c_str());
        return false;
    }
    RenameTo(name);
    return true;
}

std::string TNyPartFile::PartialName(const std::string& target)
{
    return target + ".part";
}

void TNyPartFile::RenameTo(const std::string& name)
{
    FStream.reset();
    if (::rename(FTempName.c_str(), name.c_str()) != 0) {
        int error = errno;
        ::unlink(FTempName.c_str());
        throw EWriteError(Format(NyMessages::CannotReplaceFile, { FTempName, name, std::strerror(error) }));
    }
}
