/*
 * Blocks SIGPIPE for the guard's lifetime and then restores the saved mask, which belongs to the
 * calling thread, so the guard must end on the thread that made it.
 */
#include "NySigPipeBlock.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>

TNySigPipeBlock::TNySigPipeBlock()
{
    sigemptyset(&FPipe);
    sigaddset(&FPipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    FWasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
}

TNySigPipeBlock::~TNySigPipeBlock()
{
    if (!FWasPending) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            const timespec zero {};
            // A zero timeout takes the signal without waiting.
            while (sigtimedwait(&FPipe, nullptr, &zero) < 0 && errno == EINTR) { }
        }
    }
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
}
