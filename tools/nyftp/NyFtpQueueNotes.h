#pragma once
// What nyftp says of the run's queue besides each file's own line: that a
// server took no more sessions, once a server, as a warning on the console.

#include "NyFtpConsole.h"
#include "NyTransferObserver.h"

class TNyFtpQueueNotes : public TNyTransferObserver {
public:
    explicit TNyFtpQueueNotes(TNyFtpConsole& console);

    void OnConnectionLimit(size_t server, size_t sessions, const std::string& reason) override;

private:
    TNyFtpConsole& FConsole;
};
