#include "NyMessages.h"

namespace NyMessages {
const char* const StatusResolving = "Resolving hostname %s.";
const char* const StatusConnecting = "Connecting to %s.";
const char* const StatusConnected = "Connected.";
const char* const StatusDisconnecting = "Disconnecting from %s.";
const char* const StatusDisconnected = "Not connected.";
const char* const StatusText = "%s";

const char* const AlreadyConnected = "Already connected.";
const char* const ConnClosedGracefully = "Connection Closed Gracefully.";
const char* const InvalidServiceName = "%s is not a valid service.";
const char* const InvalidSocket = "Cannot allocate socket.";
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
const char* const SocksRequestIdentFailed =
    "Request rejected because the client program and identd report different user-ids.";
const char* const SocksUnknownError = "Unknown socks error.";
const char* const SocksServerRespondError = "Socks server did not respond.";
const char* const SocksAuthMethodError = "Invalid socks authentication method.";
const char* const SocksAuthError = "Authentication error to socks server.";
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
const char* const FTPUnknownSystem = "Unknown";
const char* const MoreThanOneAntiFreeze = "Only one TNyAntiFreeze can exist per application.";

const char* const InvalidStreamCount = "Invalid byte count %s for a stream read.";
const char* const StreamTooLongForCountPrefix = "Stream of %s bytes is too long for a 4-byte count prefix.";
const char* const SocksFieldTooLong = "SOCKS %s is longer than 255 bytes.";
const char* const SocksVersionError = "Socks server answered with version %s instead of %s.";
const char* const InvalidCommandArgument = "Command argument holds a line break or NUL byte.";
const char* const FTPTransferRunning = "A transfer is already running.";
const char* const FTPReplyHoldsNul = "The server's reply holds a NUL byte.";
const char* const LineTooLong = "Line longer than %s bytes received.";
const char* const ReplyTooLong = "Reply longer than %s lines received.";
const char* const ReplyTooLarge = "Reply larger than %s bytes received.";
const char* const InvalidInteger = "'%s' is not a valid integer value";
const char* const RangeCheckError = "Range check error";
const char* const FTPControlClosedWhileWaiting = "Control connection closed while waiting for the data connection.";
const char* const FTPDataConnectionTimeout = "No data connection came from the server within %s ms.";
const char* const FTPBadPassiveReply = "Invalid reply to PASV: %s";
const char* const FTPListingTooLong = "Directory listing larger than %s bytes received.";
const char* const CannotCreateFile = "Cannot create file \"%s\". %s";
const char* const CannotReplaceFile = "Cannot rename \"%s\" to \"%s\". %s";
const char* const CannotOpenFile = "Cannot open file \"%s\". %s";
const char* const StreamReadError = "Stream read error: %s";
const char* const StreamWriteError = "Stream write error: %s";
const char* const StreamSizeError = "Stream size error: %s";
const char* const CannotAssign = "Cannot assign a %s to a %s";

namespace {
constexpr TSocketErrorText SocketErrorTextTable[] = {
    { 10004, "Interrupted system call." },
    { 10009, "Bad file number." },
    { 10013, "Access denied." },
    { 10014, "Bad address." },
    { 10022, "Invalid argument." },
    { 10024, "Too many open files." },
    { 10035, "Operation would block. " },
    { 10036, "Operation now in progress." },
    { 10037, "Operation already in progress." },
    { 10038, "Socket operation on non-socket." },
    { 10039, "Destination address required." },
    { 10040, "Message too long." },
    { 10041, "Protocol wrong type for socket." },
    { 10042, "Bad protocol option." },
    { 10043, "Protocol not supported." },
    { 10044, "Socket type not supported." },
    { 10045, "Operation not supported on socket." },
    { 10046, "Protocol family not supported." },
    { 10047, "Address family not supported by protocol family." },
    { 10048, "Address already in use." },
    { 10049, "Cannot assign requested address." },
    { 10050, "Network is down." },
    { 10051, "Network is unreachable." },
    { 10052, "Net dropped connection or reset." },
    { 10053, "Software caused connection abort." },
    { 10054, "Connection reset by peer." },
    { 10055, "No buffer space available." },
    { 10056, "Socket is already connected." },
    { 10057, "Socket is not connected." },
    { 10058, "Cannot send or receive after socket is closed." },
    { 10059, "Too many references, cannot splice." },
    { 10060, "Connection timed out." },
    { 10061, "Connection refused." },
    { 10062, "Too many levels of symbolic links." },
    { 10063, "File name too long." },
    { 10064, "Host is down." },
    { 10065, "No route to host." },
    { 10066, "Directory not empty" },
    // The resolver's answers: a connect to a name that cannot be looked up says why.
    { 11001, "Host not found." },
    { 11002, "Non-authoritative host not found." },
    { 11003, "This is a non-recoverable error." },
    { 11004, "Valid name, no data record of requested type." },
};
}
const std::span<const TSocketErrorText> SocketErrorTexts = SocketErrorTextTable;
}
