#pragma once
// What kind of failure ended a step of a transfer, told from the exception
// that ended it: what a program does next (try again, give up on the file,
// end the run) depends on the kind, not on the class that was raised.

#include <cstdint>
#include <exception>

#include "NyException.h"

// The failures that a program above the components finds itself, as bases of its own
// exceptions, so that they fall into their kinds here.
// The run stopped: a time bound ran out or a signal came.
NY_DECLARE_EXCEPTION(ENyTransferStopped, ENyException);
// A try that moved nothing for the inactivity timeout, where that ends the try only: a fault of
// the server's at that moment, tried again as a dropped connection is.
NY_DECLARE_EXCEPTION(ENyTransferTimedOut, ENyException);
// A command line, a name or an option value that cannot be used.
NY_DECLARE_EXCEPTION(ENyTransferUsageError, ENyException);
// The local side cannot take part (a partial that does not fit the remote file, say).
NY_DECLARE_EXCEPTION(ENyTransferLocalError, ENyException);
// Something of the server's that no second try changes (a name unfit for a local path).
NY_DECLARE_EXCEPTION(ENyTransferRefusedError, ENyException);
// A download short of the size the server gave is ENyFTPIncompleteDownload (NyPartFile.h).

enum class TNyFailureKind : uint8_t {
    // A permanent refusal (a 5xx reply): the same request fails again.
    Refused,
    // The server refused the login (a 4xx or 5xx to the greeting, user or pass).
    LoginRefused,
    // A dropped or reset connection, a 4xx reply (421, 425, 426, 450, 451, 452...),
    // a data connection that never came or ended early: a later try may succeed.
    Transient,
    // A server that broke the protocol (a reply code outside 4xx and 5xx where one was
    // refused, a bad reply line), a proxy's refusal, or a failure of no known kind.
    Protocol,
    // A local file cannot be read or written, exists already or does not fit a resume.
    Local,
    // The TLS handshake failed, the certificate is not trusted, or TLS broke mid-stream.
    TLS,
    // A request that cannot be used as it stands.
    Usage,
    // The run was stopped from outside the transfer.
    Stopped,
};

class TNyFailure {
public:
    // `loggingIn`: the failure came between the connect and the end of the login,
    // where any refusal is the login's.
    static TNyFailure Of(std::exception_ptr failure, bool loggingIn);

    TNyFailureKind Kind = TNyFailureKind::Protocol;
    // The server's reply code when a reply is the failure, else 0.
    int32_t ReplyCode = 0;
};
