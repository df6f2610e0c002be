/*
 * Configures an OpenSSL client context that verifies servers but accepts a failed certificate
 * whose fingerprint was trusted beforehand. OpenSSL calls back into two static functions, which
 * find this object through the context's app data, so it must stay at its address while
 * connections use it. One records the certificate that was rejected or accepted by fingerprint,
 * the other keeps the latest session.
 */
#include "NyTLSContext.h"

#include <cctype>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "NyFormat.h"
#include "NyMessages.h"

// Drains the thread's error queue, since entries left behind would turn up in the text of a later
// failure.
std::string TakeTLSErrorText()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        const char* reason = ERR_reason_error_string(code);
        if (!text.empty())
            text += ", ";
        text += reason ? reason : "error " + std::to_string(ERR_GET_REASON(code));
    }
    return text.empty() ? std::string("unknown error") : text;
}

TNyTLSContext::TNyTLSContext()
    : FContext(SSL_CTX_new(TLS_client_method()))
{
    if (!FContext)
        throw ENyTLSSetupError(Format(NyMessages::TLSSetupFailed, { TakeTLSErrorText() }));
    if (SSL_CTX_set_default_verify_paths(FContext) != 1) {
        const std::string reason = TakeTLSErrorText();
        // The destructor does not run when the constructor throws, so the context is freed here.
        SSL_CTX_free(FContext);
        throw ENyTLSSetupError(Format(NyMessages::TLSSetupFailed, { reason }));
    }
    SSL_CTX_set_verify(FContext, SSL_VERIFY_PEER, &TNyTLSContext::CheckVerification);
    SSL_CTX_set_min_proto_version(FContext, TLS1_2_VERSION);
    // A write may finish with only part of the data taken, and a retry may pass the same bytes
    // from another address.
    SSL_CTX_set_mode(FContext, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // No internal store: the one latest session is kept here.
    SSL_CTX_set_session_cache_mode(FContext, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_set_app_data(FContext, this);
    SSL_CTX_sess_set_new_cb(FContext, &TNyTLSContext::TakeNewSession);
}

TNyTLSContext::~TNyTLSContext()
{
    SSL_CTX_free(FContext);
}

void TNyTLSContext::AddCAFile(const std::string& path)
{
    if (SSL_CTX_load_verify_locations(FContext, path.c_str(), nullptr) != 1)
        throw ENyTLSSetupError(Format(NyMessages::TLSCAFileFailed, { path, TakeTLSErrorText() }));
}

void TNyTLSContext::SetVerifyPeer(bool verify)
{
    FVerifyPeer = verify;
    // The callback is removed as well, because OpenSSL would still run it under SSL_VERIFY_NONE.
    // Connections already created keep their old setting.
    SSL_CTX_set_verify(
        FContext, verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, verify ? &TNyTLSContext::CheckVerification : nullptr);
}

void TNyTLSContext::TrustFingerprint(const std::string& sha256)
{
    // Matching is by exact text, so letter case is levelled here; the pairs must already be joined
    // by colons, as ParseSHA256 returns them.
    std::string upper = sha256;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    FTrustedFingerprints.insert(upper);
}

int TNyTLSContext::CheckVerification(int verified, X509_STORE_CTX* store)
{
    if (verified == 1)
        return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* self = static_cast<TNyTLSContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    // The server's own certificate decides, whichever link of its chain failed.
    TNyTLSCertificateInfo info = TNyTLSCertificateInfo::Of(X509_STORE_CTX_get0_cert(store));
    // Read before the error is reset below, or the reason would be lost.
    info.Reason = X509_verify_cert_error_string(X509_STORE_CTX_get_error(store));
    if (self->FTrustedFingerprints.contains(info.SHA256)) {
        // Makes the connection's verify result read as OK. Verification then goes on and may call
        // again for another error, with the same certificate and so the same answer.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        self->FTrustedByFingerprint = std::move(info);
        return 1;
    }
    self->FRejected = std::move(info);
    return 0;
}

void TNyTLSContext::SetMinVersion(TNyTLSVersion version)
{
    SSL_CTX_set_min_proto_version(FContext, version == TNyTLSVersion::tls13 ? TLS1_3_VERSION : TLS1_2_VERSION);
    FMinVersion = version;
}

int TNyTLSContext::TakeNewSession(SSL* ssl, SSL_SESSION* session)
{
    auto* self = static_cast<TNyTLSContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    self->FLatestSession = TNyTLSSavedSession(session);
    // Returning 1 tells OpenSSL that the callback keeps the session reference, now held by
    // FLatestSession. TLS 1.3 can deliver several sessions after the handshake; each replaces the
    // one before.
    return 1;
}
