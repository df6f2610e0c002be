/*
 * Sorts an exception into a failure kind by rethrowing it and letting the first matching handler
 * choose. Handlers are tried from top to bottom, so one for a derived class has to stand above its
 * base's. Only a server's reply is looked into further, for its code and for whether the login was
 * under way; the other kinds follow from the class alone.
 */
#include "NyFailure.h"

#include "NyFTP.h"
#include "NySocks.h"
#include "NyTCPConnection.h"
#include "NyTLSContext.h"

// `failure` must hold an exception: rethrowing a null pointer is undefined.
TNyFailure TNyFailure::Of(std::exception_ptr failure, bool loggingIn)
{
    using K = TNyFailureKind;
    try {
        std::rethrow_exception(failure);
    } catch (const ENyTransferUsageError&) {
        return { K::Usage };
    } catch (const ENyTransferStopped&) {
        return { K::Stopped };
    } catch (const ENyTransferTimedOut&) {
        return { K::Transient };
    } catch (const ENyTLSError&) {
        // A TLS data connection cut without close-notify too: someone on the path may be at work.
        return { K::TLS };
    } catch (const ENyFTPFileAlreadyExists&) {
        return { K::Local };
    } catch (const ENyTransferLocalError&) {
        return { K::Local };
    } catch (const EStreamError&) {
        return { K::Local };
    } catch (const ENyTransferRefusedError&) {
        return { K::Refused };
    } catch (const ENyProtocolReplyError& error) {
        const int32_t code = error.ReplyCode;
        // Comes before the login check, so a 230 is Protocol even while logging in. Of the rest,
        // 530 gives LoginRefused during the login and Refused after it, 450 LoginRefused or
        // Transient.
        if (code < 400 || code > 599)
            return { K::Protocol, code };
        if (loggingIn)
            return { K::LoginRefused, code };
        // 4xx: "the error condition is temporary, and the action may be requested again".
        return { code < 500 ? K::Transient : K::Refused, code };
    } catch (const ENySocksError&) {
        return { K::Protocol };
    } catch (const ENyFTPBadReply&) {
        return { K::Protocol };
    } catch (const ENyLineTooLong&) {
        return { K::Protocol };
    } catch (const ENyReplyTooLong&) {
        return { K::Protocol };
    } catch (const ENyFTPIncompleteDownload&) {
        return { K::Transient };
    } catch (const ENyFTPDataConnectionFailed&) {
        return { K::Transient };
    } catch (const ENyConnClosedGracefully&) {
        return { K::Transient };
    } catch (const ENySocketError&) {
        return { K::Transient };
    } catch (const ENyTCPConnectionError&) {
        return { K::Transient };
    } catch (...) {
        // Takes whatever no handler above names, standard library exceptions included, so none
        // escapes to the caller.
        return { K::Protocol };
    }
}
