#pragma once
// Failures found by the nyftp tool itself, and the exit statuses that scripts
// can tell failures apart by.

#include "NyFailure.h"

// A command line, URL or option value that cannot be used.
NY_DECLARE_EXCEPTION(ENyFtpUsageError, ENyTransferUsageError);
// The run stopped because a time bound ran out or a signal came.
NY_DECLARE_EXCEPTION(ENyFtpStopped, ENyTransferStopped);

namespace NyFtpExit {
constexpr int Success = 0;
// The server refused the operation with a 4xx or 5xx reply.
constexpr int Refused = 1;
// The command line, an option or the URL cannot be used.
constexpr int Usage = 2;
// A local file: exists already, cannot be read or written, does not fit a resume.
constexpr int LocalFile = 3;
// The network, a bound that ran out, a proxy, or a server that broke the protocol.
constexpr int Network = 4;
// The server refused the login (a 4xx or 5xx to the greeting, user or pass).
constexpr int LoginRefused = 5;
// The TLS handshake failed or the server's certificate is not trusted.
constexpr int TLS = 6;
}
