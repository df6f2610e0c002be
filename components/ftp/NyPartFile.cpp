#include "NyPartFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "Exception.h"
#include "NyFormat.h"
#include "NyMessages.h"

namespace {
constexpr int NameAttempts = 100;

// Six letters or digits, as a temporary name needs them.
std::string RandomSuffix()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One a thread: sessions on several threads make their temporary files at once.
    thread_local std::mt19937 generator { std::random_device {}() };
    std::uniform_int_distribution<size_t> pick(0, sizeof(Letters) - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix)
        c = Letters[pick(generator)];
    return suffix;
}
}

TNyPartFile::TNyPartFile(const std::string& target)
    : FTarget(target)
{
    // A name of its own rather than a suffix on the target's: a target name
    // near the file system's limit would leave no room for the suffix.
    const size_t separator = target.find_last_of('/');
    const std::string folder = separator == std::string::npos ? std::string() : target.substr(0, separator + 1);
    // A new file gets what the umask leaves of 0666, as any new file does;
    // one that replaces a file takes that file's permissions.
    struct stat existing { };
    const bool replaces = ::stat(target.c_str(), &existing) == 0;
    int handle = -1;
    for (int attempt = 0; attempt < NameAttempts && handle < 0; ++attempt) {
        FTempName = folder + ".nypart-" + RandomSuffix();
        handle = ::open(FTempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
        if (handle < 0 && errno != EEXIST)
            break;
    }
    if (handle < 0)
        throw EFCreateError(Format(NyMessages::CannotCreateFile, { target, std::strerror(errno) }));
    if (replaces && ::fchmod(handle, existing.st_mode & 07777) != 0) {
        const int error = errno;
        ::close(handle);
        ::unlink(FTempName.c_str());
        throw EFCreateError(Format(NyMessages::CannotCreateFile, { FTempName, std::strerror(error) }));
    }
    FStream = std::make_unique<TFileStream>(handle, FTempName);
}

TNyPartFile::~TNyPartFile()
{
    if (FStream) {
        FStream.reset();
        ::unlink(FTempName.c_str());
    }
}

bool TNyPartFile::MoveOntoTarget(bool replace)
{
    if (!replace) {
        FStream.reset();
        if (::renameat2(AT_FDCWD, FTempName.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST) {
            RenameTo(PartialName(FTarget));
            return false;
        }
        // A file system without the no-replace rename: the caller's check before the download stands.
        if (errno != EINVAL && errno != ENOSYS) {
            const int error = errno;
            ::unlink(FTempName.c_str());
            throw EWriteError(Format(NyMessages::CannotReplaceFile, { FTempName, FTarget, std::strerror(error) }));
        }
    }
    RenameTo(FTarget);
    return true;
}

void TNyPartFile::Finish(int64_t announced, bool replace)
{
    // The length is checked before the move, so that a short file never takes the target's place.
    const int64_t received = Size();
    if (announced >= 0 && received < announced) {
        CheckWhole(received, announced, KeepPartial() ? PartialName(FTarget) : std::string());
        return;
    }
    if (!MoveOntoTarget(replace)) {
        FKept = true;
        throw ENyFTPFileAlreadyExists(NyMessages::FTPFileAlreadyExists);
    }
    // The whole file makes what an earlier download left of it useless.
    ::unlink(PartialName(FTarget).c_str());
}

bool TNyPartFile::KeepPartial()
{
    if (!FStream)
        return FKept;
    if (Size() <= 0) {
        FStream.reset();
        ::unlink(FTempName.c_str());
        return false;
    }
    RenameTo(PartialName(FTarget));
    FKept = true;
    return true;
}

void TNyPartFile::CheckWhole(int64_t received, int64_t announced, const std::string& keptAs)
{
    if (announced < 0 || received >= announced)
        return;
    if (keptAs.empty())
        throw ENyFTPIncompleteDownload(Format(NyMessages::DownloadIncomplete, { received, announced }));
    throw ENyFTPIncompleteDownload(Format(NyMessages::DownloadIncompleteKept, { received, announced, keptAs }));
}

void TNyPartFile::FinishResumed(
    const std::string& resumed, const std::string& target, int64_t announced, int64_t offset)
{
    struct stat file { };
    const int64_t received = ::stat(resumed.c_str(), &file) == 0 ? file.st_size : 0;
    // A file that grew on the server by the partial's length or more is rare; a server that
    // answers the restart and sends from byte 0 is not.
    if (offset > 0 && announced >= 0 && received - offset >= announced) {
        // What the partial held before stays good for a plain download or a better server.
        static_cast<void>(::truncate(resumed.c_str(), offset));
        throw ENyFTPResumeIgnored(Format(NyMessages::ResumeIgnored, { received - offset, offset, announced, resumed }));
    }
    CheckWhole(received, announced, resumed);
    if (resumed == target)
        return;
    if (::rename(resumed.c_str(), target.c_str()) != 0)
        throw EWriteError(Format(NyMessages::CannotReplaceFile, { resumed, target, std::strerror(errno) }));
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
