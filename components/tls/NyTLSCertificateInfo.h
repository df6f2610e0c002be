#pragma once
// What a user needs to decide on a server certificate the verification did not
// accept: who it names, who signed it, when it is valid, its SHA-256
// fingerprint and why it was not trusted.

#include <optional>
#include <string>
#include <string_view>

#include <openssl/types.h>

struct TNyTLSCertificateInfo {
    // "CN=ftp.example.com,O=Example" (RFC 2253 order).
    std::string Subject;
    std::string Issuer;
    // "2026-12-30 13:00:00 UTC".
    std::string NotBefore;
    std::string NotAfter;
    // The SHA-256 of the DER bytes as upper-case hex pairs joined by colons,
    // as `openssl x509 -fingerprint -sha256` prints it.
    std::string SHA256;
    // The verification's reason ("self-signed certificate"); empty for a certificate only described.
    std::string Reason;

    bool Empty() const { return SHA256.empty(); }

    // The fields of `certificate`, the reason left empty.
    static TNyTLSCertificateInfo Of(X509* certificate);
    // A SHA-256 fingerprint as SHA256 writes it, from 64 hex digits in either
    // letter case, bare or in pairs joined by colons; nothing for other text.
    static std::optional<std::string> ParseSHA256(std::string_view text);
};
