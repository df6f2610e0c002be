#pragma once
// sendfile has no flag against SIGPIPE: while the guard stands the signal is
// blocked on this thread, and one raised meanwhile is taken off again at its
// end (unless one was already pending before). Held around a whole run of
// sends rather than each, since every change of the mask is a system call.

#include <csignal>

class TNySigPipeBlock {
public:
    TNySigPipeBlock();
    ~TNySigPipeBlock();
    TNySigPipeBlock(const TNySigPipeBlock&) = delete;
    TNySigPipeBlock& operator=(const TNySigPipeBlock&) = delete;

private:
    sigset_t FPipe;
    sigset_t FOld;
    bool FWasPending = false;
};
