#pragma once
// TLS as a client over the connected socket of a handle, the layer under a
// connection's byte stream. Every OpenSSL call is non-blocking: the socket is
// switched to non-blocking mode, and where OpenSSL wants to read or write it
// waits through the handle's WaitReadable/WaitWritable, which the anti-freeze
// slices and which end with ENyConnClosedGracefully once a hook released the
// socket. The records go through the handle (and so through GlobalStack).

#include <cstdint>
#include <string>

#include <openssl/bio.h>

#include "NySocketHandle.h"
#include "NyTLSContext.h"
#include "NyTLSPeerEnd.h"
#include "NyTLSSavedSession.h"

class TNyTLSSession {
public:
    // Receive's result when nothing came within the time.
    static constexpr int32_t NothingYet = -2;
    // How long Close waits for the peer's close-notify.
    static constexpr int32_t CloseWait = 2000;
    // What one receive from the socket may bring: many records of a download.
    static constexpr int32_t ReadAheadSize = 256 * 1024;

    // A new OpenSSL connection over binding's socket: the server is verified
    // (when the context verifies) as `host`, a host name or an IP address,
    // which a name also sends as SNI; offers `resumeFrom` unless it is empty.
    // Nothing is sent before Handshake. Raises ENyTLSSetupError, or
    // ENySocketError when the socket cannot be made non-blocking.
    TNyTLSSession(TNyTLSContext& context, TNySocketHandle& binding, const std::string& host,
        const TNyTLSSavedSession& resumeFrom);
    // Frees the connection without any close-notify.
    ~TNyTLSSession();
    TNyTLSSession(const TNyTLSSession&) = delete;
    TNyTLSSession& operator=(const TNyTLSSession&) = delete;

    // The client handshake, waiting without limit for the server. Raises
    // ENyTLSCertificateNotTrusted with the verification's reason,
    // ENyTLSHandshakeFailed for every other failure of TLS (an alert, no common
    // version, the peer closing), ENySocketError for a failed socket call.
    void Handshake();
    // Decrypted bytes into `buffer`, at most `length`: what OpenSSL holds
    // already comes without waiting; otherwise waits up to `timeout` ms for
    // the socket. Returns the count, 0 at the peer's close-notify or end of
    // stream (PeerEnd tells which), NothingYet when the time passed,
    // SocketError with the stack's last error set for a failed socket call.
    // Raises ENyTLSConnectionError.
    int32_t Receive(void* buffer, int32_t length, int32_t timeout);
    // How the peer ended the stream, once Receive returned 0.
    TNyTLSPeerEnd PeerEnd() const { return FPeerEnd; }
    // Encrypts and sends a part of `bytes` (at least one byte), waiting for
    // room without limit. Returns the count taken, or SocketError as Receive.
    // Raises ENyTLSConnectionError.
    int32_t Send(const void* bytes, int32_t length);
    // Sends close-notify and waits up to CloseWait for the peer's. Does
    // nothing after a failure, before the handshake finished, or when called
    // from inside one of this session's own waits (by a hook or handler).
    // Raises nothing.
    void Close() noexcept;

    // Inside Handshake, Receive, Send or Close.
    bool Busy() const { return FBusy; }
    // Whether the handshake resumed an earlier session.
    bool Resumed() const;
    // "TLSv1.3", "TLSv1.2".
    std::string Protocol() const;
    // The cipher suite's OpenSSL name.
    std::string Cipher() const;
    // "TLS: TLSv1.3, TLS_AES_256_GCM_SHA384": how both programs' traces name what was agreed.
    std::string TraceLine() const;

private:
    class TBusyGuard;

    // The wait OpenSSL asked for with `error` (want read or want write).
    bool WaitAsAsked(int error, int32_t timeout);
    // Sets the stack's last error to the socket error that failed a call and returns SocketError.
    int32_t ReportSocketError();
    static int BioRead(BIO* bio, char* buffer, int length);
    static int BioWrite(BIO* bio, const char* buffer, int length);
    static long BioControl(BIO* bio, int command, long number, void* pointer);
    static BIO_METHOD* SocketBioMethod();

    TNyTLSContext& FContext;
    TNySocketHandle& FBinding;
    SSL* FSSL = nullptr;
    bool FBusy = false;
    // After a fatal error OpenSSL must not be asked for a shutdown.
    bool FFailed = false;
    // The last socket error of a record read or write, 0 when none (or would block).
    int32_t FSocketError = 0;
    // The socket had nothing for OpenSSL's last read of records.
    bool FReadBlocked = false;
    TNyTLSPeerEnd FPeerEnd = TNyTLSPeerEnd::Open;
};
