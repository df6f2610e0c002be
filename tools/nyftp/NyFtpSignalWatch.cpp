#include "NyFtpSignalWatch.h"

namespace {
volatile std::sig_atomic_t GReceived = 0;

extern "C" void RecordSignal(int signal)
{
    if (GReceived == 0)
        GReceived = signal;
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
    return GReceived;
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
