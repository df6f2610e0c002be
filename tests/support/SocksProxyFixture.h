#pragma once
// Real SOCKS proxies on loopback addresses for tests, each started as a child process on a port the
// system gives it and stopped by the destructor:
// - TDanteProxyFixture: Debian's danted with a configuration the fixture writes (SOCKS 4 and
//   SOCKS 5 without authentication; clients and destinations on 127.0.0.0/8 only), on
//   127.0.0.1 or, given "::1", on ::1 for clients from ::1 to destinations on 127.0.0.0/8 and ::1.
// - TMicrosocksProxyFixture: Debian's microsocks on 127.0.0.1, SOCKS 5 with username and password.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

class TDanteProxyFixture {
public:
    // Starts danted on `host` (127.0.0.1 or ::1) and waits until it accepts (at most 15 s);
    // raises std::runtime_error with danted's log when it does not come up.
    explicit TDanteProxyFixture(std::string host = Host());
    ~TDanteProxyFixture();
    TDanteProxyFixture(const TDanteProxyFixture&) = delete;
    TDanteProxyFixture& operator=(const TDanteProxyFixture&) = delete;

    // The default address; ListenAddress() is this proxy's.
    static const char* Host() { return "127.0.0.1"; }
    const std::string& ListenAddress() const { return FHost; }
    uint16_t Port() const { return FPort; }
    std::string LogText() const;

private:
    std::string FHost;
    TTempDir FTempDir;
    std::unique_ptr<TChildProcess> FServer;
    uint16_t FPort = 0;
};

class TMicrosocksProxyFixture {
public:
    // Starts microsocks with User()/Password() and waits until it accepts (at most 15 s);
    // raises std::runtime_error when it does not come up.
    TMicrosocksProxyFixture();
    ~TMicrosocksProxyFixture();
    TMicrosocksProxyFixture(const TMicrosocksProxyFixture&) = delete;
    TMicrosocksProxyFixture& operator=(const TMicrosocksProxyFixture&) = delete;

    static const char* Host() { return "127.0.0.1"; }
    uint16_t Port() const { return FPort; }
    static const char* User() { return "proxyuser"; }
    static const char* Password() { return "proxy-pass"; }
    std::string LogText() const;

private:
    TTempDir FTempDir;
    std::unique_ptr<TChildProcess> FServer;
    uint16_t FPort = 0;
};
