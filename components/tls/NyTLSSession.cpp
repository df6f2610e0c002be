/*
 * Runs a TLS client connection over a socket handle, with OpenSSL moving its records through a
 * custom BIO. Handshake, Receive, Send and Close share one pattern: call OpenSSL, and when it
 * wants to read or write, let WaitAsAsked wait outside OpenSSL, then call again. The BIO callbacks
 * leave what they met in FSocketError and FReadBlocked, which TBusyGuard resets as each operation
 * starts, so a failure can be told apart as a socket error, an end of stream or a TLS error.
 */
#include "NyTLSSession.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "NyFormat.h"
#include "NyMessages.h"
#include "NySocketErrors.h"
#include "NySocketLibrary.h"

namespace {
// The time left of a wait begun with `timeout` (WaitForever stays so).
class TDeadline {
public:
    explicit TDeadline(int32_t timeout)
        : FForever(timeout == WaitForever)
        , FEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeout, 0)))
    {
    }
    // Rounds down to whole milliseconds and stops at 0: 1.7 ms left gives 1, and 5 ms past the end
    // gives 0 instead of -5.
    int32_t Left() const
    {
        if (FForever)
            return WaitForever;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(FEnd - std::chrono::steady_clock::now());
        return static_cast<int32_t>(std::max<int64_t>(left.count(), 0));
    }

private:
    bool FForever;
    std::chrono::steady_clock::time_point FEnd;
};

bool IsAddress(const std::string& host)
{
    return TNyStack::IsDottedAddress(host) || host.find(':') != std::string::npos;
}

// The error OpenSSL 3 gives for a connection that ended without close-notify.
bool EndedWithoutCloseNotify()
{
    // Peeked, not taken, so that TakeTLSErrorText can still report the error when it is another
    // one.
    const unsigned long error = ERR_peek_error();
    return ERR_GET_LIB(error) == ERR_LIB_SSL && ERR_GET_REASON(error) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}
}

// Brackets one operation: FBusy turns away a Close called by a hook during a wait, and the reset
// keeps out an earlier operation's leftovers. SSL_get_error looks at the thread's error queue,
// where an old entry could make a plain want-read look fatal.
class TNyTLSSession::TBusyGuard {
public:
    explicit TBusyGuard(TNyTLSSession& session)
        : FSession(session)
    {
        FSession.FBusy = true;
        FSession.FSocketError = 0;
        FSession.FReadBlocked = false;
        ERR_clear_error();
    }
    ~TBusyGuard() { FSession.FBusy = false; }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;

private:
    TNyTLSSession& FSession;
};

TNyTLSSession::TNyTLSSession(
    TNyTLSContext& context, TNySocketHandle& binding, const std::string& host, const TNyTLSSavedSession& resumeFrom)
    : FContext(context)
    , FBinding(binding)
{
    // A blocking read inside OpenSSL could wait for a peer that never sends.
    GlobalStack->CheckSocketResult(GlobalStack->SockSetNonBlocking(binding.Socket(), true));
    // Owned here until the end: if the constructor throws, the session's destructor does not run,
    // and this pointer frees the connection along with a BIO already set.
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.Handle()), &SSL_free);
    BIO* bio = ssl ? BIO_new(SocketBioMethod()) : nullptr;
    if (!bio)
        throw ENyTLSSetupError(Format(NyMessages::TLSSetupFailed, { TakeTLSErrorText() }));
    BIO_set_data(bio, this);
    // One BIO serves both directions and the connection takes over its single reference, so
    // SSL_free releases it too.
    SSL_set_bio(ssl.get(), bio, bio);
    SSL_set_connect_state(ssl.get());
    // One receive takes in as many records as have come (a download's come
    // in 16 KiB records, each a header and a body to read apart otherwise).
    SSL_set_read_ahead(ssl.get(), 1);
    SSL_set_default_read_buffer_len(ssl.get(), ReadAheadSize);
    // SNI carries DNS names only, not literal addresses.
    if (!host.empty() && !IsAddress(host))
        SSL_set_tlsext_host_name(ssl.get(), host.c_str());
    if (context.VerifyPeer() && !host.empty()) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl.get());
        // An address is matched against the certificate's IP entries, a name against its DNS
        // names; the length 0 lets OpenSSL measure the string.
        const int set = IsAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                        : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        if (set != 1)
            throw ENyTLSSetupError(Format(NyMessages::TLSSetupFailed, { TakeTLSErrorText() }));
    }
    if (!resumeFrom.Empty())
        SSL_set_session(ssl.get(), resumeFrom.Handle());
    FSSL = ssl.release();
}

TNyTLSSession::~TNyTLSSession()
{
    SSL_free(FSSL);
}

void TNyTLSSession::Handshake()
{
    TBusyGuard busy(*this);
    for (;;) {
        const int result = SSL_do_handshake(FSSL);
        if (result == 1)
            return;
        const int error = SSL_get_error(FSSL, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            WaitAsAsked(error, WaitForever);
            continue;
        }
        FFailed = true;
        // Asked first, since a rejected certificate also fails the handshake as an ordinary TLS
        // error. Without VerifyPeer the result may name a problem that did not cause the failure,
        // so it is passed over.
        const long verify = SSL_get_verify_result(FSSL);
        if (FContext.VerifyPeer() && verify != X509_V_OK) {
            ERR_clear_error();
            throw ENyTLSCertificateNotTrusted(
                Format(NyMessages::TLSCertificateNotTrusted, { X509_verify_cert_error_string(verify) }));
        }
        if (error == SSL_ERROR_SYSCALL && FSocketError != 0)
            GlobalStack->ThrowSocketError(FSocketError);
        if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN || EndedWithoutCloseNotify()) {
            ERR_clear_error();
            throw ENyTLSHandshakeFailed(
                Format(NyMessages::TLSHandshakeFailed, { NyMessages::TLSClosedDuringHandshake }));
        }
        throw ENyTLSHandshakeFailed(Format(NyMessages::TLSHandshakeFailed, { TakeTLSErrorText() }));
    }
}

int32_t TNyTLSSession::Receive(void* buffer, int32_t length, int32_t timeout)
{
    TBusyGuard busy(*this);
    // Fixed once for the whole call, so records without data do not extend it: with a timeout of
    // 1000, a ticket after 300 ms leaves about 700 for the next wait.
    const TDeadline deadline(timeout);
    for (;;) {
        const int result = SSL_read(FSSL, buffer, length);
        if (result > 0)
            return result;
        const int error = SSL_get_error(FSSL, result);
        switch (error) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            // A record may bring no data (a session ticket): then the wait goes on.
            if (!WaitAsAsked(error, deadline.Left()))
                return NothingYet;
            break;
        case SSL_ERROR_ZERO_RETURN:
            FPeerEnd = TNyTLSPeerEnd::CloseNotify;
            return 0;
        case SSL_ERROR_SYSCALL:
            FFailed = true;
            if (FSocketError != 0)
                return ReportSocketError();
            FPeerEnd = TNyTLSPeerEnd::Unnotified;
            return 0;
        default:
            FFailed = true;
            // An end without close-notify is an end like any other; whether
            // it cut anything is for the user of the stream to judge.
            if (EndedWithoutCloseNotify()) {
                ERR_clear_error();
                FPeerEnd = TNyTLSPeerEnd::Unnotified;
                return 0;
            }
            throw ENyTLSConnectionError(Format(NyMessages::TLSConnectionFailed, { TakeTLSErrorText() }));
        }
    }
}

int32_t TNyTLSSession::Send(const void* bytes, int32_t length)
{
    TBusyGuard busy(*this);
    for (;;) {
        // A repeat passes the same bytes and length, as OpenSSL requires after a write that could
        // not finish.
        const int result = SSL_write(FSSL, bytes, length);
        if (result > 0)
            return result;
        const int error = SSL_get_error(FSSL, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            WaitAsAsked(error, WaitForever);
            continue;
        }
        FFailed = true;
        if (error == SSL_ERROR_SYSCALL && FSocketError != 0)
            return ReportSocketError();
        throw ENyTLSConnectionError(Format(NyMessages::TLSConnectionFailed, { TakeTLSErrorText() }));
    }
}

void TNyTLSSession::Close() noexcept
{
    if (FBusy || FFailed || !SSL_is_init_finished(FSSL) || !FBinding.HandleAllocated())
        return;
    try {
        TBusyGuard busy(*this);
        // Both loops draw on one time: 500 ms spent waiting to send leave at most 1500 of
        // CloseWait's 2000 for waiting on the peer.
        const TDeadline deadline(CloseWait);
        int result;
        // Negative means the close-notify is not out yet or failed, 0 that it is sent but the
        // peer's has not come, 1 that both are done and the next loop is skipped.
        while ((result = SSL_shutdown(FSSL)) < 0) {
            const int error = SSL_get_error(FSSL, result);
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) || !WaitAsAsked(error, deadline.Left()))
                return;
        }
        // Ours is sent; data still on its way before the peer's close-notify is dropped.
        char discard[4096];
        // The result stays 0, so only a return or an exception leaves this loop: the peer's
        // close-notify shows as SSL_ERROR_ZERO_RETURN, which is neither of the two wants and so
        // returns.
        while (result == 0) {
            const int read = SSL_read(FSSL, discard, sizeof discard);
            if (read > 0)
                continue;
            const int error = SSL_get_error(FSSL, read);
            if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) || !WaitAsAsked(error, deadline.Left()))
                return;
        }
    } catch (...) {
        // A hook that released the socket ends the wait; the close goes on regardless.
    }
    ERR_clear_error();
}

bool TNyTLSSession::Resumed() const
{
    return SSL_session_reused(FSSL) == 1;
}

std::string TNyTLSSession::Protocol() const
{
    return SSL_get_version(FSSL);
}

std::string TNyTLSSession::Cipher() const
{
    const char* name = SSL_get_cipher_name(FSSL);
    return name ? name : "";
}

std::string TNyTLSSession::TraceLine() const
{
    return "TLS: " + Protocol() + ", " + Cipher();
}

// True means call OpenSSL again, not that data has come. An incomplete record counts as pending
// too, so without FReadBlocked the callers would spin on it; without the pending check they would
// wait for records already received.
bool TNyTLSSession::WaitAsAsked(int error, int32_t timeout)
{
    if (error == SSL_ERROR_WANT_WRITE)
        return FBinding.WaitWritable(timeout);
    // Read ahead, whole records can sit inside OpenSSL while the socket shows
    // nothing: the socket is waited for only once it came back empty.
    if (!std::exchange(FReadBlocked, false) && SSL_has_pending(FSSL) == 1)
        return true;
    return FBinding.WaitReadable(timeout);
}

int32_t TNyTLSSession::ReportSocketError()
{
    SocketEntries.SetLastError(FSocketError);
    ERR_clear_error();
    return SocketError;
}

// Tells OpenSSL how the receive went: a count, 0 at the end of the stream, or -1. With the retry
// flag, -1 becomes SSL_ERROR_WANT_READ; without it the call has failed, and FSocketError holds the
// reason.
int TNyTLSSession::BioRead(BIO* bio, char* buffer, int length)
{
    auto* self = static_cast<TNyTLSSession*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const int32_t result = self->FBinding.ReceiveData(buffer, length, 0);
    if (result != SocketError)
        return result;
    const int32_t error = GlobalStack->SockGetLastError();
    if (error == NySocketError::WouldBlock) {
        BIO_set_retry_read(bio);
        self->FReadBlocked = true;
    } else
        self->FSocketError = error;
    return -1;
}

int TNyTLSSession::BioWrite(BIO* bio, const char* buffer, int length)
{
    auto* self = static_cast<TNyTLSSession*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    // Straight to the stack: the handle's own send would wait for room
    // inside this call, with the anti-freeze hook run in the middle of OpenSSL.
    const int32_t result = GlobalStack->SockSend(self->FBinding.Socket(), buffer, length, 0);
    if (result != SocketError)
        return result;
    const int32_t error = GlobalStack->SockGetLastError();
    if (error == NySocketError::WouldBlock)
        BIO_set_retry_write(bio);
    else
        self->FSocketError = error;
    return -1;
}

// Flush must answer 1, since the handshake flushes what it wrote and takes less for a failure; 0
// declines every other command.
long TNyTLSSession::BioControl(BIO*, int command, long, void*)
{
    // Records are sent as they are written: there is nothing to flush.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// Built once, on first use, even when several threads arrive together, and shared by all sessions.
BIO_METHOD* TNyTLSSession::SocketBioMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket handle");
        BIO_meth_set_read(made, &TNyTLSSession::BioRead);
        BIO_meth_set_write(made, &TNyTLSSession::BioWrite);
        BIO_meth_set_ctrl(made, &TNyTLSSession::BioControl);
        BIO_meth_set_create(made, [](BIO* bio) {
            // OpenSSL refuses to read or write through a BIO that is not marked initialised, and
            // no later step here marks it.
            BIO_set_init(bio, 1);
            return 1;
        });
        return made;
    }();
    return method;
}
