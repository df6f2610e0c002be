#pragma once
// A second real FTP server for tests: Debian's vsftpd, stricter than pyftpdlib, with EPSV and
// owners and groups listed as numbers. It serves anonymous sessions ("anonymous", any password)
// in a fresh root on 127.0.0.1 (or ::1, given to the constructor), on a port the system gives it
// and passive ports it picks itself: the root itself can only be read (vsftpd refuses a root it
// could write to), while every folder and file that WriteFile makes below it can be changed
// (upload, delete, make and remove directories). No MLSD: listings are LIST only.
//
// Run as root, vsftpd serves each session as the ftp user inside the root; otherwise as the
// caller, without changing root.
//
// With TLS (the test certificates' server certificate), logins and data must be in TLS, and every
// data connection must resume the control connection's session (require_ssl_reuse); explicit
// takes AUTH TLS on the plain port, implicit shakes hands right after the connect.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

// Explicit and Implicit demand TLS for the login and every data connection;
// ExplicitAnyData lets the client choose clear data connections (PROT C).
enum class TVsftpdTLS { None, Explicit, Implicit, ExplicitAnyData };

class TVsftpdFixture {
public:
    // Starts the server on `host` (127.0.0.1 or ::1; on ::1 data connections take EPSV or EPRT,
    // as its PASV reply names 0,0,0,0 and PORT is refused), with TLS as `tls` says, and waits
    // until it accepts connections. Raises std::runtime_error with the server's output when it
    // does not come up. `idleSessionSeconds` above 0: the server ends a session silent that long
    // with "421 Timeout." (vsftpd's own default is 300 s). `maxSessions` above 0: the server
    // takes that many sessions at once (from any address, and from one), refusing one more
    // with a 421 in place of its greeting.
    explicit TVsftpdFixture(
        std::string host = Host(), TVsftpdTLS tls = TVsftpdTLS::None, int idleSessionSeconds = 0, int maxSessions = 0);
    explicit TVsftpdFixture(TVsftpdTLS tls)
        : TVsftpdFixture(Host(), tls)
    {
    }
    ~TVsftpdFixture();
    TVsftpdFixture(const TVsftpdFixture&) = delete;
    TVsftpdFixture& operator=(const TVsftpdFixture&) = delete;

    // The default address; ListenAddress() is this server's.
    static const char* Host() { return "127.0.0.1"; }
    const std::string& ListenAddress() const { return FHost; }
    static const char* User() { return "anonymous"; }
    static const char* Password() { return "tester@example.com"; }
    uint16_t Port() const { return FPort; }
    const std::filesystem::path& Root() const { return FRoot; }
    std::filesystem::path PathOf(const std::string& relative) const { return FRoot / relative; }
    // Creates missing directories on the way; everything it makes the server may change.
    void WriteFile(const std::string& relative, const std::string& bytes) const;

private:
    bool Start(const std::filesystem::path& output);

    std::string FHost;
    TVsftpdTLS FTLS;
    int FIdleSessionSeconds;
    int FMaxSessions;
    TTempDir FTempDir;
    std::filesystem::path FRoot;
    std::unique_ptr<TChildProcess> FServer;
    uint16_t FPort = 0;
};
