#pragma once
// Certificates for TLS tests, made by the openssl command in a fresh folder that is removed with
// the object: a test CA; a server certificate it signed for IP 127.0.0.1 and DNS localhost; an
// expired one of the same names and key; and a self-signed one for the same names. Keys are P-256
// and unencrypted, all files PEM.

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

class TTestCertificates {
public:
    // Raises std::runtime_error with openssl's output when a step fails.
    TTestCertificates();
    TTestCertificates(const TTestCertificates&) = delete;
    TTestCertificates& operator=(const TTestCertificates&) = delete;

    // One set for the whole test program, made on first use.
    static const TTestCertificates& Shared();

    std::string CACert() const { return (FDir / "ca.crt").string(); }
    std::string ServerCert() const { return (FDir / "server.crt").string(); }
    // The key of ServerCert and ExpiredCert.
    std::string ServerKey() const { return (FDir / "server.key").string(); }
    std::string ExpiredCert() const { return (FDir / "expired.crt").string(); }
    std::string SelfSignedCert() const { return (FDir / "self.crt").string(); }
    std::string SelfSignedKey() const { return (FDir / "self.key").string(); }

    // What `openssl x509 -noout` prints for `option` of the certificate file after "name=", the
    // line end dropped: "-subject" and "-issuer" in RFC 2253 order, "-startdate" and "-enddate"
    // as "2026-12-30 13:00:00Z", "-fingerprint" (with "-sha256") as colon-joined hex pairs.
    std::string Field(const std::string& certFile, const std::vector<std::string>& option) const;

private:
    // Runs /usr/bin/openssl with the arguments in the folder, to its end; returns its output.
    std::string Run(const std::vector<std::string>& arguments) const;

    TTempDir FDir;
};
