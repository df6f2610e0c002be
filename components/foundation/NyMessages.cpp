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
const char* const SocksFieldTooLong = "SOCKS %s is longer than 255 bytes.";
const char* const InvalidCommandArgument = "Command argument holds a line break or NUL byte.";
const char* const LineTooLong = "Line longer than %s bytes received.";
const char* const ReplyTooLong = "Reply longer than %s lines received.";
const char* const InvalidInteger = "'%s' is not a valid integer value";
const char* const RangeCheckError = "Range check error";
}
