/*
 * Gives the program's code one place to take its wording from, as pointers to constant strings and
 * a table of socket error texts. Only declarations stand here, so rewording a message means
 * compiling NyMessages.cpp alone. A changed placeholder is different: each caller that passes
 * arguments for that text must change with it, because Format drops surplus arguments and leaves
 * missing ones empty without complaint.
 */
#pragma once
// The component set's message texts, in one table. Exceptions and status
// reports take their texts from here; "%s" and "%d" are filled by Format.

#include <cstdint>
#include <span>

namespace NyMessages {
// Status texts, indexed by TNyStatus (see NyComponent.h).
extern const char* const StatusResolving;
extern const char* const StatusConnecting;
extern const char* const StatusConnected;
extern const char* const StatusDisconnecting;
extern const char* const StatusDisconnected;
extern const char* const StatusText;

extern const char* const AlreadyConnected;
extern const char* const ConnClosedGracefully;
extern const char* const InvalidServiceName;
extern const char* const InvalidSocket;
// Needs the numeric code and its text. With an empty text the message still ends in its line
// break.
extern const char* const SocketErrorFormat;
extern const char* const NotEnoughDataInBuffer;
extern const char* const InterceptPropIsNil;
extern const char* const NoDataToRead;
extern const char* const StackInitializationFailed;
extern const char* const StackSetSizeExceeded;
extern const char* const StackCanNotLoad;
extern const char* const StackName;
extern const char* const CouldNotBindSocket;
extern const char* const SocksRequestFailed;
extern const char* const SocksRequestServerFailed;
extern const char* const SocksRequestIdentFailed;
extern const char* const SocksUnknownError;
extern const char* const SocksServerRespondError;
extern const char* const SocksAuthMethodError;
extern const char* const SocksAuthError;
extern const char* const SocksServerGeneralError;
extern const char* const SocksServerPermissionError;
extern const char* const SocksServerNetUnreachableError;
extern const char* const SocksServerHostUnreachableError;
extern const char* const SocksServerConnectionRefusedError;
extern const char* const SocksServerTTLExpiredError;
extern const char* const SocksServerCommandError;
extern const char* const SocksServerAddressError;
extern const char* const CanNotChangeTarget;
// Raised by DownloadToFile before any command is sent, so the session stays usable.
extern const char* const FTPFileAlreadyExists;
extern const char* const FTPUnknownSystem;
extern const char* const MoreThanOneAntiFreeze;

// Texts of this system's own checks, beyond the classic set.
extern const char* const InvalidStreamCount;
extern const char* const StreamTooLongForCountPrefix;
extern const char* const SocksFieldTooLong;
extern const char* const SocksVersionError;
extern const char* const SocksIPv6Unreachable;
extern const char* const InvalidIPv6Address;
extern const char* const NoAddressInBoundFamily;
// Raised by CheckArgument before a command is built: a line break inside a name would end the
// command early and make the server read the rest as a second one.
extern const char* const InvalidCommandArgument;
extern const char* const RemoteNameEmpty;
// A name of a tree that a mirror walks, refused before it joins a path.
extern const char* const UnsafeNameEmpty;
extern const char* const UnsafeNameDots;
extern const char* const UnsafeNameSlash;
extern const char* const UnsafeNameControl;
extern const char* const FolderLoop;
extern const char* const FolderTooDeep;
// Raised by CheckIdle. A command sent during a transfer would mix its reply with those of the
// transfer on the control connection.
extern const char* const FTPTransferRunning;
extern const char* const FTPReplyHoldsNul;
extern const char* const LineTooLong;
extern const char* const ReplyTooLong;
extern const char* const ReplyTooLarge;
extern const char* const InvalidInteger;
extern const char* const RangeCheckError;
// Raised between two accept waits of an active transfer, when the control connection is no longer
// connected.
extern const char* const FTPControlClosedWhileWaiting;
extern const char* const FTPDataConnectionTimeout;
extern const char* const FTPBadPassiveReply;
extern const char* const FTPBadExtendedPassiveReply;
extern const char* const FTPListingTooLong;
extern const char* const FTPDataCutWithoutCloseNotify;
extern const char* const FTPDataCloseNotifyRule;
// Goes out through ReportStatus, as FTPDataCloseNotifyRule does; neither ends a transfer.
extern const char* const FTPDataEndRule;
extern const char* const CannotCreateFile;
extern const char* const CannotReplaceFile;
extern const char* const DownloadIncomplete;
extern const char* const DownloadIncompleteKept;
extern const char* const ResumeIgnored;
extern const char* const CannotOpenFile;
extern const char* const StreamReadError;
extern const char* const StreamWriteError;
extern const char* const StreamSizeError;
extern const char* const CannotAssign;
extern const char* const TLSSetupFailed;
extern const char* const TLSCAFileFailed;
extern const char* const TLSHandshakeFailed;
extern const char* const TLSCertificateNotTrusted;
extern const char* const TLSClosedDuringHandshake;
extern const char* const TLSDataBeforeHandshake;
extern const char* const TLSAlreadyOn;
extern const char* const TLSConnectionFailed;

// Texts of the socket error codes, sorted by code; codes not listed have no text.
struct TSocketErrorText {
    // A value of NySocketError, not a system errno.
    int32_t Code;
    // Points to a string literal: valid for the whole run and not to be freed.
    const char* Text;
};
// A lookup must allow for gaps: 10067, for example, lies between NotEmpty (10066) and HostNotFound
// (11001) and has no entry.
extern const std::span<const TSocketErrorText> SocketErrorTexts;
}
