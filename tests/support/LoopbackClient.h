#pragma once
// A plain blocking-with-deadlines TCP client on POSIX sockets (IPv4 or IPv6), for tests that need a simple other
// end: to drive a listener under test, or to check a fixture without the code under test.

#include <cstdint>
#include <optional>
#include <string>

class TLoopbackClient {
public:
    static constexpr int DefaultTimeoutMs = 10000;

    // Connects to host:port (from `fromIP`:0 when given) within timeoutMs; raises
    // std::runtime_error when that fails.
    TLoopbackClient(
        const std::string& host, uint16_t port, const std::string& fromIP = "", int timeoutMs = DefaultTimeoutMs);
    ~TLoopbackClient();
    TLoopbackClient(const TLoopbackClient&) = delete;
    TLoopbackClient& operator=(const TLoopbackClient&) = delete;

    // Sends all bytes; false when the other end has gone or no room came within the deadline.
    bool Send(const std::string& bytes, int timeoutMs = DefaultTimeoutMs);
    // Exactly n bytes; nullopt on end of stream, reset or timeout first (LastError() says which).
    std::optional<std::string> ReadBytes(size_t n, int timeoutMs = DefaultTimeoutMs);
    // One line with its LF (and CR); nullopt as for ReadBytes.
    std::optional<std::string> ReadLine(int timeoutMs = DefaultTimeoutMs);
    // Everything until the other end closes; nullopt on reset or timeout.
    std::optional<std::string> ReadUntilClose(int timeoutMs = DefaultTimeoutMs);
    // Shutdown of sending (FIN).
    void ShutdownSend();
    // "end of stream", "reset", "timeout" or a system error text, from the last failed read or send.
    const std::string& LastError() const { return FLastError; }
    int Fd() const { return FFd; }

private:
    // Receives more into FInput; false (with FLastError) on end of stream, error or deadline.
    bool ReceiveMore(int64_t deadlineMs);

    int FFd = -1;
    std::string FInput;
    std::string FLastError;
};
