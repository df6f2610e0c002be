#pragma once
// Ports on 127.0.0.1 for servers that a test starts.

#include <cstdint>

class TChildProcess;

// A port on 127.0.0.1 that was free a moment ago (bound to port 0 and released). Another
// process may take it before the caller binds it; the server launchers retry when that happens.
uint16_t FreeLoopbackPort();

// Waits until a connection to 127.0.0.1:port is accepted, at most timeoutMs. When `server` is
// given, gives up as soon as that process has ended. Returns whether the port accepted.
bool WaitUntilAccepting(uint16_t port, int timeoutMs, TChildProcess* server = nullptr);
