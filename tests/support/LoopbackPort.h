#pragma once
// Ports on the loopback addresses (127.0.0.1, ::1) for servers that a test starts.

#include <cstdint>
#include <filesystem>

class TChildProcess;

constexpr const char* LoopbackIPv4 = "127.0.0.1";
constexpr const char* LoopbackIPv6 = "::1";

// A port on `host` (127.0.0.1 or ::1) that was free a moment ago (bound to port 0 and released).
// Another process may take it before the caller binds it; the server launchers retry when that
// happens.
uint16_t FreeLoopbackPort(const char* host = LoopbackIPv4);

// Waits until a connection to host:port is accepted, at most timeoutMs. When `server` is given,
// gives up as soon as that process has ended. Returns whether the port accepted.
bool WaitUntilAccepting(uint16_t port, int timeoutMs, TChildProcess* server = nullptr, const char* host = LoopbackIPv4);

// Waits until `server` itself listens on a TCP port of `host`'s family, at most timeoutMs, and
// returns that port (0 when none came or the process ended): for a server told to listen on port
// 0, the port the system chose. Unlike a port picked free and released before the server binds
// it, it cannot be another process's: the listening socket is found among the server's own
// descriptors (/proc).
uint16_t WaitForListeningPort(TChildProcess& server, const char* host, int timeoutMs);

// Waits until `server` has written its port (a decimal number) into `portFile`, at most timeoutMs;
// gives up as soon as the process has ended. Returns the port, 0 when none came.
uint16_t WaitForPortFile(const std::filesystem::path& portFile, TChildProcess& server, int timeoutMs);
