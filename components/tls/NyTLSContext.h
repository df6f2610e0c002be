#pragma once
// What every TLS connection to one server shares (an OpenSSL SSL_CTX): whether
// and against which authorities the server's certificate is verified, the
// lowest protocol version, and the latest session any of its connections
// received, for the next connection to resume. One context per server: the
// FTP data connections resume the control connection's session through it.
// A context outlives the connections made with it.

#include <set>
#include <string>

#include <openssl/types.h>

#include "NyException.h"
#include "NyTLSCertificateInfo.h"
#include "NyTLSSavedSession.h"

NY_DECLARE_EXCEPTION(ENyTLSError, ENyException);
// The context could not be made, or a CA file could not be loaded.
NY_DECLARE_EXCEPTION(ENyTLSSetupError, ENyTLSError);
NY_DECLARE_EXCEPTION(ENyTLSHandshakeFailed, ENyTLSError);
// The handshake ended on the server's certificate; the message names the
// verification's reason ("certificate has expired", "hostname mismatch",
// "self-signed certificate", "unable to get local issuer certificate"...);
// the context's RejectedCertificate describes the certificate.
NY_DECLARE_EXCEPTION(ENyTLSCertificateNotTrusted, ENyTLSHandshakeFailed);
// A read or write after the handshake failed in TLS itself (a bad record, an alert).
NY_DECLARE_EXCEPTION(ENyTLSConnectionError, ENyTLSError);

enum class TNyTLSVersion { tls12, tls13 };

// The reasons OpenSSL queued for the failure of its last call, taken off the
// queue ("unsupported protocol"); "unknown error" when it queued none.
std::string TakeTLSErrorText();

class TNyTLSContext {
public:
    // Client side, verifying against the system's CA store, TLS 1.2 or later.
    // Raises ENyTLSSetupError.
    TNyTLSContext();
    ~TNyTLSContext();
    TNyTLSContext(const TNyTLSContext&) = delete;
    TNyTLSContext& operator=(const TNyTLSContext&) = delete;

    // Trusts the certificates of a PEM file too, beside the system's.
    // Raises ENyTLSSetupError when the file cannot be loaded.
    void AddCAFile(const std::string& path);
    // A server certificate whose SHA-256 fingerprint is `sha256` (as
    // TNyTLSCertificateInfo::SHA256 gives it, letter case aside) passes
    // verification whatever else the verification finds, the host check
    // included; every other certificate is verified as before.
    void TrustFingerprint(const std::string& sha256);
    // Trusts no fingerprint any more; the next full handshakes verify as before.
    void ForgetTrustedFingerprints() { FTrustedFingerprints.clear(); }
    // The server certificate of the latest handshake that failed verification, with the reason.
    const TNyTLSCertificateInfo& RejectedCertificate() const { return FRejected; }
    // The server certificate of the latest handshake that passed only by its trusted
    // fingerprint, with the reason the verification alone gave; empty before any did.
    const TNyTLSCertificateInfo& TrustedByFingerprint() const { return FTrustedByFingerprint; }
    // False is the insecure mode: neither the certificate nor the host is checked.
    void SetVerifyPeer(bool verify);
    bool VerifyPeer() const { return FVerifyPeer; }
    // A server that offers nothing at or above it fails the handshake.
    void SetMinVersion(TNyTLSVersion version);
    TNyTLSVersion MinVersion() const { return FMinVersion; }
    // The session or ticket a connection of this context received last; empty before the first.
    const TNyTLSSavedSession& LatestSession() const { return FLatestSession; }

    SSL_CTX* Handle() const { return FContext; }

private:
    // OpenSSL's report of a new session or ticket: it becomes the latest, so
    // that single-use tickets are never offered twice.
    static int TakeNewSession(SSL* ssl, SSL_SESSION* session);
    // OpenSSL's verification callback: a failure is accepted for a trusted
    // fingerprint of the server's certificate and recorded otherwise.
    static int CheckVerification(int verified, X509_STORE_CTX* store);

    SSL_CTX* FContext = nullptr;
    bool FVerifyPeer = true;
    TNyTLSVersion FMinVersion = TNyTLSVersion::tls12;
    TNyTLSSavedSession FLatestSession;
    std::set<std::string> FTrustedFingerprints;
    TNyTLSCertificateInfo FRejected;
    TNyTLSCertificateInfo FTrustedByFingerprint;
};
