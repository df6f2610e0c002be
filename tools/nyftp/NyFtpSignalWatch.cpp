#include "NyFtpSignalWatch.h"

#include <atomic>

namespace {
// Read by every session's thread; lock-free, so the handler may set it.
std::atomic<int> GReceived = 0;
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RecordSignal(int signal)
{
    int none = 0;
    GReceived.compare_exchange_strong(none, signal);
}
}

TNyFtpSignalWatch::TNyFtpSignalWatch()
{
    GReceived = 0;
    struct sigaction action { };
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    // Once only: should the run not end (a write to a pipe nobody reads),
    // a second signal ends the process as it would without nyftp's handler.
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, &FOldInterrupt);
    ::sigaction(SIGTERM, &action, &FOldTerminate);
}

TNyFtpSignalWatch::~TNyFtpSignalWatch()
{
    ::sigaction(SIGINT, &FOldInterrupt, nullptr);
    ::sigaction(SIGTERM, &FOldTerminate, nullptr);
}

int TNyFtpSignalWatch::Received()
{
    return GReceived.load();
}

const char* TNyFtpSignalWatch::Name(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "another signal";
    }
}
