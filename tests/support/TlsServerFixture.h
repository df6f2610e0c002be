#pragma once
// A real TLS server for tests: tests/support/tls_server.py (python3's ssl module, run by
// /usr/bin/python3) on 127.0.0.1 with a port the server chose. Each connection's handshake,
// resumption and way of closing is written to a log (see the script for its lines and for the
// ECHO and CLOSE commands a connection takes).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

struct TTlsServerOptions {
    std::string Cert;
    std::string Key;
    // "1.2" or "1.3": the highest version the server speaks; empty: any.
    std::string MaxVersion;
    // Stateful sessions: a TLS 1.3 ticket resumes once; TLS 1.2 resumes by session ID.
    bool SingleUseTickets = false;
    // Every connection after the first must resume a session or is closed after its handshake.
    bool RequireReuse = false;
    // "220 ready", one request line, "234 go ahead" in plain text before the handshake.
    bool StartTLS = false;
};

class TTlsServerFixture {
public:
    static const char* Host() { return "127.0.0.1"; }

    // Starts the server and waits until it listens (at most 15 s). Raises std::runtime_error
    // with the server's output when it does not come up.
    explicit TTlsServerFixture(const TTlsServerOptions& options);
    ~TTlsServerFixture();
    TTlsServerFixture(const TTlsServerFixture&) = delete;
    TTlsServerFixture& operator=(const TTlsServerFixture&) = delete;

    uint16_t Port() const { return FPort; }
    std::string LogText() const;
    // Waits until the log holds `line` as a whole line, at most timeoutMs.
    bool WaitForLogLine(const std::string& line, int timeoutMs = 10000) const;

private:
    TTempDir FTempDir;
    std::filesystem::path FLog;
    std::unique_ptr<TChildProcess> FServer;
    uint16_t FPort = 0;
};
