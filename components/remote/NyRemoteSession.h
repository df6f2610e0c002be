#pragma once
// One session with a file server, whatever protocol it speaks: what a
// transfer engine needs of a server, so that it can copy, compare and tidy
// trees without knowing which protocol is underneath. Each implementation
// holds its own settings (host, login, TLS and the like), set before Open.
// Every call blocks until the server has answered; one operation runs at a
// time.
//
// Names and paths are the server's bytes: relative to the current folder or
// absolute, with "/" between folders, and passed on unchanged (a name taken
// from a listing entry finds the same entry).
//
// Failures are exceptions of the ENyException tree; callers can expect:
// - ENyProtocolReplyError: the server refused the operation (a missing file,
//   no permission, an operation it does not know); ReplyCode and the message
//   carry what it answered. A refused transfer may be a subclass of it.
// - ENySocketError, ENyConnClosedGracefully and the connection's own errors
//   (ENyTCPConnectionError, ENyTLSError): the connection failed or the server
//   closed it; the session is then no longer connected, or no longer to be
//   trusted, and is opened again.
// - other ENyException kinds of the implementation's own, such as a name the
//   protocol cannot carry; catching ENyException covers all of them.
// The local stream's own failures (EStreamError) pass through unchanged.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "NyException.h"
#include "NyListingEntry.h"
#include "NyRemoteCapabilities.h"
#include "Stream.h"

// The server does not know the operation at all, whatever the file (an Append where the server
// has no appending): another operation may still do the work. ReplyCode and the message carry
// what it answered.
class ENyRemoteUnsupported : public ENyProtocolReplyError {
public:
    using ENyProtocolReplyError::ENyProtocolReplyError;
};

class TNyRemoteSession {
public:
    // Takes each entry of a listing as it arrives; it may move from it.
    using TEntryHandler = std::function<void(TNyListingEntry&& entry)>;

    TNyRemoteSession() = default;
    virtual ~TNyRemoteSession();
    TNyRemoteSession(const TNyRemoteSession&) = delete;
    TNyRemoteSession& operator=(const TNyRemoteSession&) = delete;

    // Connects and logs in with the implementation's settings; the current
    // folder is then the login's. A failure leaves the session closed and
    // passes on.
    virtual void Open() = 0;
    // Leaves the server and closes the connection, without waiting for an
    // answer; nothing when not connected. Never raises: a connection that
    // fails on the way is closed all the same.
    virtual void Close() = 0;
    // True from a successful Open until Close or a failure that closed the connection.
    virtual bool IsConnected() = 0;
    // What the server can do, as it told at login; all false while not connected.
    virtual TNyRemoteCapabilities Capabilities() = 0;

    // Makes `folder` the current folder; raises ENyProtocolReplyError when
    // the server refuses (no such folder, no permission).
    virtual void ChangeFolder(const std::string& folder) = 0;
    // The current folder's absolute path, as the server names it.
    virtual std::string CurrentFolder() = 0;
    // The entries of `folder` (empty: the current folder), handed to `take`
    // one by one as they arrive, never held all at once. With
    // Capabilities().MachineListing the entries carry exact facts; otherwise
    // they are parsed from the server's lines where the format is known (the
    // raw line is always kept).
    virtual void List(const std::string& folder, const TEntryHandler& take) = 0;

    // The file's size in bytes; nullopt when the server does not tell, which
    // a server may also answer for a missing file or for a folder.
    virtual std::optional<int64_t> FileSize(const std::string& name) = 0;
    // The file's modified time (UTC); nullopt when the server does not tell,
    // which a server may also answer for a missing file.
    virtual std::optional<std::chrono::sys_seconds> ModifiedTime(const std::string& name) = 0;
    // Sets the file's modified time (UTC); raises ENyProtocolReplyError when
    // the server refuses, as one without Capabilities().SetModifiedTimes does.
    virtual void SetModifiedTime(const std::string& name, std::chrono::sys_seconds time) = 0;

    // Each raises ENyProtocolReplyError when the server refuses: an existing
    // or missing entry, a folder that is not empty, no permission.
    virtual void MakeFolder(const std::string& folder) = 0;
    virtual void RemoveFolder(const std::string& folder) = 0;
    virtual void DeleteFile(const std::string& name) = 0;
    // Renames or moves `from` to `to`.
    virtual void Rename(const std::string& from, const std::string& to) = 0;

    // Writes the file's bytes from `offset` on (0: the whole file) at the
    // destination's position: a partial local file positioned at its end is
    // completed. A server that cannot start at the offset raises
    // ENyProtocolReplyError with nothing written. There is no length limit:
    // a transfer ends at the end of the file or by AbortTransfer.
    virtual void Download(const std::string& name, TStream& destination, int64_t offset) = 0;
    // Stores the whole source, from its start, as `name`, replacing a file
    // of that name.
    virtual void Upload(TStream& source, const std::string& name) = 0;
    // Adds the whole source, from its start, at the end of `name`, which is
    // made when missing. A server without appending raises ENyRemoteUnsupported
    // with nothing sent.
    virtual void Append(TStream& source, const std::string& name) = 0;
    // Writes the source from `offset` on into `name` from `offset` on: an
    // upload cut short goes on where the remote file ends. A server that
    // cannot start at the offset raises ENyProtocolReplyError with nothing
    // sent.
    virtual void ResumeUpload(TStream& source, const std::string& name, int64_t offset) = 0;
    // Ends the running transfer, from a handler inside its waits (a work
    // event, a time limit). The transfer call then returns with the bytes
    // moved so far or raises what the cut caused, and the session stays
    // usable when the server answered the abort. Nothing without a transfer.
    virtual void AbortTransfer() = 0;
};
