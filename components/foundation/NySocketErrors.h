/*
 * Names the socket error numbers so that code can compare them without literals. They are
 * Winsock's numbers, not those of errno: a refused connection is 111 in Linux's errno and 10061
 * here, so a raw errno has to be translated before it is compared.
 */
#pragma once
// The codes of the socket error table, by name: the numbers that the stack's
// one translation of system errors gives, that ENySocketError carries, and
// that the message table has texts for.

#include <cstdint>

namespace NySocketError {
// The list ascends by number, and SocketErrorTextTable follows the same order; a code added here
// has no text until it gets an entry there.
constexpr int32_t Interrupted = 10004;
constexpr int32_t BadFileNumber = 10009;
constexpr int32_t AccessDenied = 10013;
constexpr int32_t BadAddress = 10014;
constexpr int32_t InvalidArgument = 10022;
constexpr int32_t TooManyOpenFiles = 10024;
constexpr int32_t WouldBlock = 10035;
constexpr int32_t InProgress = 10036;
constexpr int32_t AlreadyInProgress = 10037;
constexpr int32_t NotASocket = 10038;
constexpr int32_t DestinationRequired = 10039;
constexpr int32_t MessageTooLong = 10040;
constexpr int32_t ProtocolType = 10041;
constexpr int32_t ProtocolOption = 10042;
constexpr int32_t ProtocolNotSupported = 10043;
constexpr int32_t SocketTypeNotSupported = 10044;
constexpr int32_t OperationNotSupported = 10045;
constexpr int32_t ProtocolFamilyNotSupported = 10046;
constexpr int32_t AddressFamilyNotSupported = 10047;
constexpr int32_t AddressInUse = 10048;
constexpr int32_t AddressNotAvailable = 10049;
constexpr int32_t NetworkDown = 10050;
constexpr int32_t NetworkUnreachable = 10051;
constexpr int32_t NetworkReset = 10052;
constexpr int32_t ConnectionAborted = 10053;
constexpr int32_t ConnectionReset = 10054;
constexpr int32_t NoBufferSpace = 10055;
constexpr int32_t IsConnected = 10056;
constexpr int32_t NotConnected = 10057;
constexpr int32_t ShutDown = 10058;
constexpr int32_t TooManyReferences = 10059;
// OpenPassiveDataConnection tests for this code: a timeout on a port from EPSV makes it try PASV
// once on an IPv4 connection, while other errors are passed on.
constexpr int32_t TimedOut = 10060;
constexpr int32_t ConnectionRefused = 10061;
constexpr int32_t Loop = 10062;
constexpr int32_t NameTooLong = 10063;
constexpr int32_t HostDown = 10064;
constexpr int32_t HostUnreachable = 10065;
constexpr int32_t NotEmpty = 10066;
// From here on the codes tell of failed name lookups, not of socket calls, and have a number range
// of their own.
constexpr int32_t HostNotFound = 11001;
constexpr int32_t TryAgain = 11002;
constexpr int32_t NoRecovery = 11003;
constexpr int32_t NoData = 11004;
}
