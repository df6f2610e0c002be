#pragma once
// The server certificates a user chose to trust always, shared by the window
// (which writes it) and nyftp (which only reads it): one "host:port=SHA-256"
// line per server in the [Certificates] section of FtpCertificates.ini,
// beside FtpHost.ini. A server is keyed as the programs show it: "host:port",
// "[v6]:port" for an IPv6 host.

#include <string>

class TNyTLSContext;

class TNyCertificateTrustStore {
public:
    explicit TNyCertificateTrustStore(std::string fileName);

    // FtpCertificates.ini in SettingsFolder(installedFolder).
    static std::string DefaultFileName(const std::string& installedFolder);
    // The fingerprint remembered for `server` as the file holds it; empty when none.
    std::string Remembered(const std::string& server) const;
    // Trusts in `context` the fingerprint remembered for `server`; returns it, empty when none.
    std::string TrustRemembered(TNyTLSContext& context, const std::string& server) const;
    // Remembers `fingerprint` for `server` in place of any other, keeping the
    // other servers' even when the write is cut short; makes the folder when
    // missing. Raises EStreamError when the file cannot be written.
    void Remember(const std::string& server, const std::string& fingerprint) const;

    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};
