#pragma once
// Ports on the loopback addresses (127.0.0.1, ::1) for servers that a test starts.

#include <cstdint>
#include <filesystem>

class TChildProcess;

constexpr const char* LoopbackIPv4 = "127.0.0.1";
constexpr const char* LoopbackIPv6 = "::1";

// Waits until a connection to host:port is accepted, at most timeoutMs. When `server` is given,
// gives up as soon as that process has ended. Returns whether the port accepted.
bool WaitUntilAccepting(uint16_t port, int timeoutMs, TChildProcess* server = nullptr, const char* host = LoopbackIPv4);

// Waits until `server` itself holds a socket listening on a TCP port of `host`, at most timeoutMs
// (read from /proc: its descriptors and the system's TCP table); gives up as soon as the process has
// ended. Returns the port, 0 when none came. For servers that take port 0 from the system without
// saying which one they got, and for those that must be given one.
uint16_t WaitForListeningPort(TChildProcess& server, const char* host, int timeoutMs);

// Waits until `server` has written its port (a decimal number) into `portFile`, at most timeoutMs;
// gives up as soon as the process has ended. Returns the port, 0 when none came.
uint16_t WaitForPortFile(const std::filesystem::path& portFile, TChildProcess& server, int timeoutMs);
