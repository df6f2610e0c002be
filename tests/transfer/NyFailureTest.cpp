/*
 * Checks, row by row, how a caught failure is sorted into the kind that callers act on. A helper
 * turns an exception type and its arguments into an exception pointer, a table pairs each pointer
 * with the expected kind and reply code, and one loop runs the classifier over the table. The rows
 * need no server, socket or file, as the exceptions are built directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "NyFTP.h"
#include "NyFailure.h"
#include "NySocks.h"
#include "NyTCPConnection.h"
#include "NyTLSContext.h"

namespace {
// E has to be named by the caller, while the argument types are deduced.
template <typename E, typename... A> std::exception_ptr Raised(A&&... arguments)
{
    // The pointer keeps the exact type E, so the classifier can tell a derived exception from its
    // base. Nothing has to be thrown here.
    return std::make_exception_ptr(E(std::forward<A>(arguments)...));
}
}

TEST(NyFailureTest, EachFailureFallsIntoItsKind)
{
    using K = TNyFailureKind;
    struct TCase {
        const char* Name;
        std::exception_ptr Failure;
        // Says whether the failure came during login. It changes the kind of a 4xx or 5xx reply:
        // 421 is Transient without it and LoginRefused with it. The rows for code 600 and for the
        // untrusted certificate set it too and still expect Protocol and TLS.
        bool LoggingIn;
        K Kind;
        // Stays 0 where the exception carries no server reply.
        int32_t ReplyCode;
    };
    // Neighbouring rows mark the borders between kinds: 452 may be tried again but 530 and 550 are
    // Refused, and a missing data connection is Transient while a cut TLS one is TLS.
    const TCase cases[] = {
        { "421 to a command", Raised<ENyProtocolReplyError>(421, "Timeout."), false, K::Transient, 421 },
        { "425 no data connection", Raised<ENyProtocolReplyError>(425, "no"), false, K::Transient, 425 },
        { "426 transfer aborted", Raised<ENyFTPTransferRefused>(426, "aborted"), false, K::Transient, 426 },
        { "450 busy", Raised<ENyFTPTransferRefused>(450, "busy"), false, K::Transient, 450 },
        { "451 local error", Raised<ENyProtocolReplyError>(451, "error"), false, K::Transient, 451 },
        { "452 no space", Raised<ENyProtocolReplyError>(452, "full"), false, K::Transient, 452 },
        { "550 no such file", Raised<ENyFTPTransferRefused>(550, "no such file"), false, K::Refused, 550 },
        { "530 to a command", Raised<ENyProtocolReplyError>(530, "no"), false, K::Refused, 530 },
        { "421 at the greeting", Raised<ENyProtocolReplyError>(421, "busy"), true, K::LoginRefused, 421 },
        { "530 to PASS", Raised<ENyProtocolReplyError>(530, "wrong"), true, K::LoginRefused, 530 },
        { "a 2xx where none fits", Raised<ENyProtocolReplyError>(200, "ok"), false, K::Protocol, 200 },
        { "a code past 5xx", Raised<ENyProtocolReplyError>(600, "odd"), true, K::Protocol, 600 },
        { "a reset connection", Raised<ENySocketError>(104, "reset"), false, K::Transient, 0 },
        { "a closed connection", Raised<ENyConnClosedGracefully>("closed"), false, K::Transient, 0 },
        { "a TCP failure", Raised<ENyTCPConnectionError>("gone"), false, K::Transient, 0 },
        { "no data connection", Raised<ENyFTPDataConnectionFailed>("none"), false, K::Transient, 0 },
        { "fewer bytes than announced", Raised<ENyFTPIncompleteDownload>("short"), false, K::Transient, 0 },
        { "a reply line with NUL", Raised<ENyFTPBadReply>("bad"), false, K::Protocol, 0 },
        { "a line too long", Raised<ENyLineTooLong>("long"), false, K::Protocol, 0 },
        { "a proxy's refusal", Raised<ENySocksAuthError>("auth"), false, K::Protocol, 0 },
        { "an unknown exception", Raised<std::runtime_error>("odd"), false, K::Protocol, 0 },
        { "a handshake", Raised<ENyTLSHandshakeFailed>("handshake"), false, K::TLS, 0 },
        { "an untrusted certificate", Raised<ENyTLSCertificateNotTrusted>("expired"), true, K::TLS, 0 },
        { "a TLS data connection cut", Raised<ENyFTPDataConnectionCut>("cut"), false, K::TLS, 0 },
        { "a local file there", Raised<ENyFTPFileAlreadyExists>("exists"), false, K::Local, 0 },
        { "a write", Raised<EWriteError>("disk full"), false, K::Local, 0 },
        { "an open", Raised<EFOpenError>("no file"), false, K::Local, 0 },
        { "a partial that does not fit", Raised<ENyTransferLocalError>("too long"), false, K::Local, 0 },
        { "an unsafe name", Raised<ENyTransferRefusedError>("unsafe"), false, K::Refused, 0 },
        { "a usage error", Raised<ENyTransferUsageError>("bad option"), false, K::Usage, 0 },
        { "stopped", Raised<ENyTransferStopped>("interrupted"), false, K::Stopped, 0 },
    };
    for (const TCase& row : cases) {
        // Names the row in a failure message, since all rows share the same two checks.
        SCOPED_TRACE(row.Name);
        const TNyFailure failure = TNyFailure::Of(row.Failure, row.LoggingIn);
        // Compared as integers so that a mismatch prints readable numbers.
        EXPECT_EQ(static_cast<int>(failure.Kind), static_cast<int>(row.Kind));
        EXPECT_EQ(failure.ReplyCode, row.ReplyCode);
    }
}
