#pragma once
// A real FTP server for tests: Debian's pyftpdlib, run by /usr/bin/python3 from
// tests/support/ftp_server.py, on 127.0.0.1 (or ::1, given to the constructor) with a port the
// server chose, passive data ports on the same address, and a fresh root directory that the
// fixture makes and removes.
//
// Accounts: User()/Password() with every permission (list, read, write, append, STOU, delete,
// RMD/MKD, rename) in Root(), and "anonymous" with list and read permission in the same root.
// HomedUser() (with Password()) has the same root and permissions, but logs in to HomedDir()
// below it, for clients that must tell the login directory from "/". The fixture does not make
// that folder (so that Root() stays empty): a test writes a file there first (WriteFile makes it).
//
// ABOR during a RETR: when the data connection is still open, the server answers
// "426 Transfer aborted via ABOR." and then "226 ABOR command successful."; when the client
// has already closed the data connection, the aborted RETR is answered "426 ..." and the ABOR
// "226 ...". Either way the client reads 426 then 226. (Unchanged, pyftpdlib would answer the
// second case "225 No transfer to abort."; ftp_server.py answers it 226, as RFC 959 does.)
//
// Other habits of the server worth knowing: SIZE is refused in ASCII mode ("550 SIZE not allowed
// in ASCII mode."), so send "TYPE I" first; ASCII is the default type and turns LF into CR LF on
// RETR; PORT to an address other than the control connection's peer, or to a port below 1024,
// is refused; passive replies read "227 Entering passive mode (127,0,0,1,p1,p2).".
//
// Sessions side by side in active mode: all of them share one event loop, and unchanged,
// pyftpdlib would let one session's next PORT take another's data connection out of it, which
// then never moves again. ftp_server.py keeps the data connections apart.
//
// Each test program starts one server at most when it uses Shared() (ctest runs every case in a
// process of its own, so that is one start-up per case using it); tests that need a clean root
// use their own file names or a fixture of their own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

// Required: logins and data connections must be in TLS, with the test certificates' server
// certificate (TTestCertificates), as pyftpdlib's TLS handler serves them; each data connection
// ends with close-notify. NoCloseNotify: the same, but every data connection ends without
// close-notify, as many servers end them. CutsData: as Required, but the data connection of a
// RETR of a file named CutFileName() ends without close-notify, as one cut on the way would
// (the server still says 226).
enum class TFtpServerTLS { None, Required, NoCloseNotify, CutsData };

class TFtpServerFixture {
public:
    // Starts the server on `host` (127.0.0.1 or ::1) and waits until it accepts connections (at
    // most 15 s). Raises std::runtime_error with the server's log when it does not come up.
    explicit TFtpServerFixture(std::string host = Host(), TFtpServerTLS tls = TFtpServerTLS::None);
    // Stops the server and removes the root with its contents.
    ~TFtpServerFixture();
    TFtpServerFixture(const TFtpServerFixture&) = delete;
    TFtpServerFixture& operator=(const TFtpServerFixture&) = delete;

    // One server on 127.0.0.1 for the whole test program, started on first use and stopped at exit.
    static TFtpServerFixture& Shared();

    // The default address; ListenAddress() is this server's.
    static const char* Host() { return "127.0.0.1"; }
    const std::string& ListenAddress() const { return FHost; }
    uint16_t Port() const { return FPort; }
    const std::filesystem::path& Root() const { return FRoot; }
    static const char* User() { return "tester"; }
    static const char* Password() { return "t3st-pass"; }
    static const char* HomedUser() { return "homed"; }
    // The login directory of HomedUser(), as the server names it.
    static const char* HomedDir() { return "/home/homed"; }
    // The file whose data connection TFtpServerTLS::CutsData ends without close-notify.
    static const char* CutFileName() { return "cut.bin"; }

    // Path of `relative` below Root(); WriteFile creates missing directories on the way.
    std::filesystem::path PathOf(const std::string& relative) const { return FRoot / relative; }
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadFile(const std::string& relative) const;
    // The server's log so far (commands and replies), for failure messages.
    std::string LogText() const;
    // Stops the server, cutting every connection, and starts it again on the same port, with the
    // same root and log.
    void Restart();
    // Stops the server's process where it stands (SIGSTOP) and lets it go on (SIGCONT): what is
    // connected stays so, a new connection is taken by the system and waits for its greeting,
    // and no byte moves meanwhile. The destructor and Restart let a frozen server go on first.
    void Freeze();
    void Thaw();

private:
    // Starts the server on `port` (0: the system's choice) and waits until it accepts connections.
    void Start(uint16_t port);

    std::string FHost;
    TTempDir FTempDir;
    std::filesystem::path FRoot;
    std::filesystem::path FLog;
    std::unique_ptr<TChildProcess> FServer;
    uint16_t FPort = 0;
    TFtpServerTLS FTLSMode;
    bool FFrozen = false;
};
