/*
 * Turns the calls of a remote session into calls on one FTP component, reached through FFtp
 * whether the session owns it or borrows it. The connection and its state live in that component,
 * so a borrowed one shows here whatever its owner does with it. Three places do more than pass a
 * call on: Close swallows a failed goodbye, Append sorts refusals by reply code, and Store
 * prepares the stream for both Upload and Append.
 */
#include "NyFTPRemoteSession.h"

#include "NyMessages.h"

// FOwned is declared before FFtp in the class, so it is built first and the reference binds to a
// live component. Swapping the two members would dereference a pointer not yet set.
TNyFTPRemoteSession::TNyFTPRemoteSession()
    : FOwned(std::make_unique<TNyFTP>(nullptr))
    , FFtp(*FOwned)
{
}

// FOwned stays null here, so destroying the session leaves the caller's component alone.
TNyFTPRemoteSession::TNyFTPRemoteSession(TNyFTP& ftp)
    : FFtp(ftp)
{
}

TNyFTPRemoteSession::~TNyFTPRemoteSession() = default;

void TNyFTPRemoteSession::Open()
{
    FFtp.OpenSession(true);
}

void TNyFTPRemoteSession::Close()
{
    try {
        FFtp.EndSession();
    } catch (const ENyException&) {
        // The goodbye could not be sent: the server is gone already.
        FFtp.CloseConnectionQuietly();
    }
}

bool TNyFTPRemoteSession::IsConnected()
{
    return FFtp.IsConnected();
}

TNyRemoteCapabilities TNyFTPRemoteSession::Capabilities()
{
    // With no connection, the empty braces answer false for every capability.
    if (!FFtp.IsConnected())
        return {};
    const TNyFTPFeatures& features = FFtp.Features();
    const bool resume = features.Has("REST STREAM");
    TNyRemoteCapabilities capabilities;
    capabilities.Sizes = features.Has("SIZE");
    capabilities.ModifiedTimes = features.Has("MDTM");
    capabilities.SetModifiedTimes = features.Has("MFMT");
    capabilities.ResumeDownload = resume;
    capabilities.ResumeUpload = resume;
    capabilities.MachineListing = FFtp.SupportsMachineListing();
    return capabilities;
}

void TNyFTPRemoteSession::ChangeFolder(const std::string& folder)
{
    FFtp.ChangeRemoteDir(folder);
}

std::string TNyFTPRemoteSession::CurrentFolder()
{
    return FFtp.QueryCurrentDir();
}

void TNyFTPRemoteSession::List(const std::string& folder, const TEntryHandler& take)
{
    FFtp.ListEntries(take, folder);
}

std::optional<int64_t> TNyFTPRemoteSession::FileSize(const std::string& name)
{
    const int64_t size = FFtp.QueryFileSize(name);
    // A negative size stands for no answer, while 0 passes through as the size of an empty file.
    if (size < 0)
        return std::nullopt;
    return size;
}

std::optional<std::chrono::sys_seconds> TNyFTPRemoteSession::ModifiedTime(const std::string& name)
{
    return FFtp.QueryModifiedTime(name);
}

void TNyFTPRemoteSession::SetModifiedTime(const std::string& name, std::chrono::sys_seconds time)
{
    FFtp.SetModifiedTime(name, time);
}

void TNyFTPRemoteSession::MakeFolder(const std::string& folder)
{
    FFtp.MakeRemoteDir(folder);
}

void TNyFTPRemoteSession::RemoveFolder(const std::string& folder)
{
    FFtp.RemoveRemoteDir(folder);
}

void TNyFTPRemoteSession::DeleteFile(const std::string& name)
{
    FFtp.DeleteRemoteFile(name);
}

void TNyFTPRemoteSession::Rename(const std::string& from, const std::string& to)
{
    FFtp.RenameRemote(from, to);
}

void TNyFTPRemoteSession::Download(const std::string& name, TStream& destination, int64_t offset)
{
    FFtp.DownloadToStream(name, destination, offset);
}

void TNyFTPRemoteSession::Upload(TStream& source, const std::string& name)
{
    Store(source, name, false);
}

void TNyFTPRemoteSession::Append(TStream& source, const std::string& name)
{
    try {
        Store(source, name, true);
    } catch (const ENyFTPTransferRefused& error) {
        // 500 and 502: the command is not known; any other refusal is of this file.
        if (error.ReplyCode != 500 && error.ReplyCode != 502)
            throw;
        // A 502 leaves here as ENyRemoteUnsupported with the same code and message, while a 550
        // was rethrown above as it came. The new type still derives from ENyProtocolReplyError, so
        // a caller that catches the base sees both.
        throw ENyRemoteUnsupported(error.ReplyCode, error.Message());
    }
}

void TNyFTPRemoteSession::Store(TStream& source, const std::string& name, bool append)
{
    // Checked before the stream is moved, so a call refused here leaves the source's position as
    // it was.
    if (name.empty())
        throw ENyFTPInvalidArgument(NyMessages::RemoteNameEmpty);
    // A passive upload sends from the stream's position, an active one from
    // its start: both send the whole source this way.
    source.SetPosition(0);
    FFtp.UploadFromStream(source, name, append);
}

void TNyFTPRemoteSession::ResumeUpload(TStream& source, const std::string& name, int64_t offset)
{
    FFtp.ResumeUpload(source, name, offset);
}

void TNyFTPRemoteSession::AbortTransfer()
{
    FFtp.AbortTransfer();
}
