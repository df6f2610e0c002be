#pragma once
// An X server of the test's own (Xvfb on a display it picks itself), for the program tests that drive
// the window from outside as a user does. The destructor ends it.

#include <string>
#include <sys/types.h>

class TVirtualDisplay {
public:
    // Starts Xvfb (1024x768, no TCP) and waits until it takes clients. Raises std::runtime_error
    // when it cannot be started or names no display within the deadline.
    TVirtualDisplay();
    ~TVirtualDisplay();
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

    // The DISPLAY value of the server (":N").
    const std::string& Name() const { return FName; }

private:
    void Stop();

    pid_t FPid = -1;
    std::string FName;
};
