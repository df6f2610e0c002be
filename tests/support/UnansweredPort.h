#pragma once
// A port on 127.0.0.1 where a connect neither succeeds nor fails: a listening
// socket that never accepts, its backlog filled by connections of its own, so
// the kernel drops every further SYN and a connect waits for minutes. Stands
// for a server address that does not answer.

#include <cstdint>
#include <vector>

class TUnansweredPort {
public:
    // Raises std::runtime_error when the port cannot be set up.
    TUnansweredPort();
    ~TUnansweredPort();
    TUnansweredPort(const TUnansweredPort&) = delete;
    TUnansweredPort& operator=(const TUnansweredPort&) = delete;

    uint16_t Port() const { return FPort; }

private:
    int FListener = -1;
    std::vector<int> FFillers;
    uint16_t FPort = 0;
};
