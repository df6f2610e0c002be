#pragma once
// SIGINT and SIGTERM end a transfer the way a timeout does, instead of killing
// the process halfway: the handler only records the signal (all it may safely
// do), and each session's bounds, which take Received() for a cancel and are
// looked at after every slice of a network wait, see it and close the
// connections. The handlers are installed without SA_RESTART, so a call
// blocked outside the network (opening a FIFO that no writer opens) returns
// with EINTR, and for one signal each: a second one ends the process at once.

#include <csignal>

class TNyFtpSignalWatch {
public:
    // Installs the handlers of SIGINT and SIGTERM and forgets any signal recorded before.
    TNyFtpSignalWatch();
    // Puts the earlier handlers back.
    ~TNyFtpSignalWatch();
    TNyFtpSignalWatch(const TNyFtpSignalWatch&) = delete;
    TNyFtpSignalWatch& operator=(const TNyFtpSignalWatch&) = delete;

    // The first signal received since the installation; 0 while none came.
    static int Received();
    // "SIGINT" or "SIGTERM"; "another signal" for any other.
    static const char* Name(int signal);

private:
    struct sigaction FOldInterrupt { };
    struct sigaction FOldTerminate { };
};
