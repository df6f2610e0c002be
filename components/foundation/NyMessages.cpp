/*
 * Defines the wording of the messages and the table that gives socket error codes their texts. The
 * strings are constants; a caller passes one to Format, which fills its placeholders from left to
 * right. Number, order and meaning of the placeholders are thus a contract with the callers that
 * the compiler does not check. Including NyMessages.h matters for linking too: its extern
 * declarations give these const pointers external linkage, without which they would be private to
 * this file.
 */
#include "NyMessages.h"

#include "NySocketErrors.h"

namespace NyMessages {
const char* const StatusResolving = "Resolving hostname %s.";
const char* const StatusConnecting = "Connecting to %s.";
const char* const StatusConnected = "Connected.";
const char* const StatusDisconnecting = "Disconnecting from %s.";
const char* const StatusDisconnected = "Not connected.";
// The argument is the whole text. Format does not scan what it inserts, so a percent sign inside a
// reported text stays as it is.
const char* const StatusText = "%s";

const char* const AlreadyConnected = "Already connected.";
const char* const ConnClosedGracefully = "Connection Closed Gracefully.";
const char* const InvalidServiceName = "%s is not a valid service.";
const char* const InvalidSocket = "Cannot allocate socket.";
// The code comes first, then its text: 10061 with "Connection refused." puts the number on the
// first line and the text on the second.
const char* const SocketErrorFormat = "Socket Error # %d\r\n%s";
const char* const NotEnoughDataInBuffer = "Not enough data in buffer.";
const char* const InterceptPropIsNil = "InterceptEnabled cannot be set to true when Intercept is nil.";
const char* const NoDataToRead = "No data to read.";
const char* const StackInitializationFailed = "Winsock Initialization Error.";
const char* const StackSetSizeExceeded = "Set Size Exceeded.";
const char* const StackCanNotLoad = "%s could not be loaded.";
const char* const StackName = "Winsock stack";
const char* const CouldNotBindSocket = "Could not bind socket. Address and port are already in use.";
const char* const SocksRequestFailed = "Request rejected or failed.";
const char* const SocksRequestServerFailed = "Request rejected because SOCKS server cannot connect.";
const char* const SocksRequestIdentFailed
    = "Request rejected because the client program and identd report different user-ids.";
const char* const SocksUnknownError = "Unknown socks error.";
const char* const SocksServerRespondError = "Socks server did not respond.";
const char* const SocksAuthMethodError = "Invalid socks authentication method.";
const char* const SocksAuthError = "Authentication error to socks server.";
// From here to SocksServerAddressError the texts follow the order of the SOCKS5 reply codes 1 to
// 8.
const char* const SocksServerGeneralError = "General SOCKS server failure.";
const char* const SocksServerPermissionError = "Connection not allowed by ruleset.";
const char* const SocksServerNetUnreachableError = "Network unreachable.";
const char* const SocksServerHostUnreachableError = "Host unreachable.";
const char* const SocksServerConnectionRefusedError = "Connection refused.";
const char* const SocksServerTTLExpiredError = "TTL expired.";
const char* const SocksServerCommandError = "Command not supported.";
const char* const SocksServerAddressError = "Address type not supported.";
const char* const CanNotChangeTarget = "Cannot change target while active.";
const char* const FTPFileAlreadyExists = "Destination file already exists.";
// Not an error: OpenSession stores this as the system description when the server answers "syst"
// with 500.
const char* const FTPUnknownSystem = "Unknown";
const char* const MoreThanOneAntiFreeze = "Only one TNyAntiFreeze can exist per application.";

const char* const InvalidStreamCount = "Invalid byte count %s for a stream read.";
const char* const StreamTooLongForCountPrefix = "Stream of %s bytes is too long for a 4-byte count prefix.";
// SOCKS5 sends the length of such a field in a single byte, hence the limit of 255. The first
// placeholder names the field.
const char* const SocksFieldTooLong = "SOCKS %s is longer than 255 bytes.";
const char* const SocksVersionError = "Socks server answered with version %s instead of %s.";
const char* const SocksIPv6Unreachable = "SOCKS %s cannot reach the IPv6 address %s.";
const char* const InvalidIPv6Address = "'%s' is not an IPv6 address";
const char* const NoAddressInBoundFamily = "%s has no address of the family of the bound address %s.";
const char* const InvalidCommandArgument = "Command argument holds a line break or NUL byte.";
const char* const RemoteNameEmpty = "No name given for the remote file.";
const char* const UnsafeNameEmpty = "refused: an empty name";
const char* const UnsafeNameDots = "refused: the name . or .. would leave its folder";
const char* const UnsafeNameSlash = "refused: a name that holds / would be a path of its own";
const char* const UnsafeNameControl = "refused: a name that holds NUL, CR or LF";
const char* const FolderLoop = "left out: a folder already on the way down (a loop of links)";
// Format treats %d and %s alike; %d only tells the reader that a number belongs here.
const char* const FolderTooDeep = "refused: more than %d folder levels below the URL's folder; a folder loop?";
const char* const FTPTransferRunning = "A transfer is already running.";
const char* const FTPReplyHoldsNul = "The server's reply holds a NUL byte.";
// Takes the limit, not the length received. TLineStream lets an unfinished line hold one byte
// more, for a CR that may still turn out to belong to the line break, but reports the plain limit.
const char* const LineTooLong = "Line longer than %s bytes received.";
const char* const ReplyTooLong = "Reply longer than %s lines received.";
const char* const ReplyTooLarge = "Reply larger than %s bytes received.";
// ParseInt64 also raises this for digits that do not fit into 64 bits, so the quoted text may look
// like a proper number.
const char* const InvalidInteger = "'%s' is not a valid integer value";
const char* const RangeCheckError = "Range check error";
const char* const FTPControlClosedWhileWaiting = "Control connection closed while waiting for the data connection.";
// CheckAcceptWait closes the control connection before it raises this, since a late answer to the
// transfer command would otherwise be read as the reply to the next one.
const char* const FTPDataConnectionTimeout = "No data connection came from the server within %s ms.";
// Takes the whole reply, not the part that failed: a port byte such as 256 or an empty one is
// easier to judge in its context.
const char* const FTPBadPassiveReply = "Invalid reply to PASV: %s";
// Covers a wrong shape as well as a port outside 1 to 65535: "(|||0|)" has the right shape and
// still ends here.
const char* const FTPBadExtendedPassiveReply = "Invalid reply to EPSV: %s";
// Takes the limit in bytes. TLineStream raises it before it handles the block that would pass the
// limit, so lines of earlier blocks have already reached the handler.
const char* const FTPListingTooLong = "Directory listing larger than %s bytes received.";
// Raised only after an earlier data connection of the same session ended with close-notify;
// without that precedent the same ending is accepted, and FTPDataEndRule is reported instead.
const char* const FTPDataCutWithoutCloseNotify
    = "The TLS data connection ended without close-notify, which the server sent before: the data may be cut.";
// A status report, not an error, given at the first close-notify of a session. From then on an
// ending without one fails the transfer.
const char* const FTPDataCloseNotifyRule
    = "TLS: the server closes data connections with close-notify: one that ends without it fails";
// The counterpart for a server that has not sent close-notify so far, reported at most once in a
// session.
const char* const FTPDataEndRule
    = "TLS: no close-notify seen from the server: a data connection's end is taken as its close";
// File name first, then the reason. Swapped arguments would raise no error and merely read
// wrongly.
const char* const CannotCreateFile = "Cannot create file \"%s\". %s";
// Takes the present name, the wanted name and the reason, in this order.
const char* const CannotReplaceFile = "Cannot rename \"%s\" to \"%s\". %s";
const char* const DownloadIncomplete = "Download incomplete: %s of %s bytes";
const char* const DownloadIncompleteKept = "Download incomplete: %s of %s bytes, kept as %s";
// Takes the bytes received, the restart offset, the full size and the name of the kept file. With
// a file of 1000 bytes and a restart at 600, 400 bytes would be due; receiving 1000 shows that the
// server began again at the start. The two literals join into one string, so the blank that ends
// the first one is needed.
const char* const ResumeIgnored = "The server sent %s bytes after a restart at %s, the whole file's %s: it ignored the "
                                  "restart; %s is kept as it was";
const char* const CannotOpenFile = "Cannot open file \"%s\". %s";
const char* const StreamReadError = "Stream read error: %s";
const char* const StreamWriteError = "Stream write error: %s";
const char* const StreamSizeError = "Stream size error: %s";
// TPersistent::Assign passes the class of the source first, then that of the target.
const char* const CannotAssign = "Cannot assign a %s to a %s";
const char* const TLSSetupFailed = "TLS could not be set up: %s.";
const char* const TLSCAFileFailed = "The CA file %s could not be loaded: %s.";
const char* const TLSHandshakeFailed = "TLS handshake failed: %s.";
const char* const TLSCertificateNotTrusted = "The server's certificate is not trusted: %s.";
// Worded without capital or full stop so that it fits the placeholder of TLSHandshakeFailed, which
// brings its own full stop: "TLS handshake failed: the peer closed the connection."
const char* const TLSClosedDuringHandshake = "the peer closed the connection";
const char* const TLSDataBeforeHandshake = "data arrived before the handshake";
const char* const TLSAlreadyOn = "TLS is on already";
const char* const TLSConnectionFailed = "TLS connection failed: %s.";

namespace {
// Entries stand in ascending order of their numbers in NySocketErrors.h, which the header promises
// to readers of the table. A new entry belongs at the place its number gives it, not at the end:
// the resolver's codes start at 11001 and therefore follow the 10000s.
constexpr TSocketErrorText SocketErrorTextTable[] = {
    { NySocketError::Interrupted, "Interrupted system call." },
    { NySocketError::BadFileNumber, "Bad file number." },
    { NySocketError::AccessDenied, "Access denied." },
    { NySocketError::BadAddress, "Bad address." },
    { NySocketError::InvalidArgument, "Invalid argument." },
    { NySocketError::TooManyOpenFiles, "Too many open files." },
    { NySocketError::WouldBlock, "Operation would block. " },
    { NySocketError::InProgress, "Operation now in progress." },
    { NySocketError::AlreadyInProgress, "Operation already in progress." },
    { NySocketError::NotASocket, "Socket operation on non-socket." },
    { NySocketError::DestinationRequired, "Destination address required." },
    { NySocketError::MessageTooLong, "Message too long." },
    { NySocketError::ProtocolType, "Protocol wrong type for socket." },
    { NySocketError::ProtocolOption, "Bad protocol option." },
    { NySocketError::ProtocolNotSupported, "Protocol not supported." },
    { NySocketError::SocketTypeNotSupported, "Socket type not supported." },
    { NySocketError::OperationNotSupported, "Operation not supported on socket." },
    { NySocketError::ProtocolFamilyNotSupported, "Protocol family not supported." },
    { NySocketError::AddressFamilyNotSupported, "Address family not supported by protocol family." },
    { NySocketError::AddressInUse, "Address already in use." },
    { NySocketError::AddressNotAvailable, "Cannot assign requested address." },
    { NySocketError::NetworkDown, "Network is down." },
    { NySocketError::NetworkUnreachable, "Network is unreachable." },
    { NySocketError::NetworkReset, "Net dropped connection or reset." },
    { NySocketError::ConnectionAborted, "Software caused connection abort." },
    { NySocketError::ConnectionReset, "Connection reset by peer." },
    { NySocketError::NoBufferSpace, "No buffer space available." },
    { NySocketError::IsConnected, "Socket is already connected." },
    { NySocketError::NotConnected, "Socket is not connected." },
    { NySocketError::ShutDown, "Cannot send or receive after socket is closed." },
    { NySocketError::TooManyReferences, "Too many references, cannot splice." },
    { NySocketError::TimedOut, "Connection timed out." },
    { NySocketError::ConnectionRefused, "Connection refused." },
    { NySocketError::Loop, "Too many levels of symbolic links." },
    { NySocketError::NameTooLong, "File name too long." },
    { NySocketError::HostDown, "Host is down." },
    { NySocketError::HostUnreachable, "No route to host." },
    { NySocketError::NotEmpty, "Directory not empty" },
    // The resolver's answers: a connect to a name that cannot be looked up says why.
    { NySocketError::HostNotFound, "Host not found." },
    { NySocketError::TryAgain, "Non-authoritative host not found." },
    { NySocketError::NoRecovery, "This is a non-recoverable error." },
    { NySocketError::NoData, "Valid name, no data record of requested type." },
};
}
// The span takes its length from the array, so a new entry needs no count changed. It only views
// the array, which lives as long as the program.
const std::span<const TSocketErrorText> SocketErrorTexts = SocketErrorTextTable;
}
