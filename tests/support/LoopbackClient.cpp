/*
 * Drives a non-blocking TCP socket through poll, so that connecting, sending and reading each end
 * by a deadline. The reads share one buffer, FInput: ReceiveMore appends what the socket has, and
 * the read methods cut their result off its front, so bytes beyond one result stay for the next
 * call. A failed read or send leaves its reason in FLastError, while a failed connect throws from
 * the constructor.
 */
#include "LoopbackClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "SocketAddress.h"

namespace {

// The steady clock keeps deadlines in place when the system time is changed.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits for `events` on fd until the deadline; false on timeout.
bool WaitFor(int fd, short events, int64_t deadlineMs)
{
    // A signal can end poll early, so the time left is worked out anew on each turn: interrupted
    // 300 ms into a 1000 ms wait, the next poll gets 700 ms.
    for (;;) {
        pollfd entry { fd, events, 0 };
        const int64_t left = deadlineMs - NowMs();
        // A deadline already passed polls once with 0; a negative value would make poll wait
        // without limit.
        const int ready = poll(&entry, 1, static_cast<int>(left > 0 ? left : 0));
        if (ready > 0) {
            return true;
        }
        if ((ready == 0 && left <= 0) || (ready < 0 && errno != EINTR)) {
            return false;
        }
    }
}

} // namespace

TLoopbackClient::TLoopbackClient(const std::string& host, uint16_t port, const std::string& fromIP, int timeoutMs)
{
    const TSocketAddress target(host, port);
    FFd = socket(target.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (FFd < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    const std::string where = host + ":" + std::to_string(port);
    try {
        if (!fromIP.empty()) {
            const TSocketAddress local(fromIP, 0);
            if (bind(FFd, local.Get(), local.Length()) != 0) {
                throw std::runtime_error("bind to " + fromIP + ": " + std::strerror(errno));
            }
        }
        if (connect(FFd, target.Get(), target.Length()) != 0) {
            if (errno != EINPROGRESS) {
                throw std::runtime_error("connect to " + where + ": " + std::strerror(errno));
            }
            // The socket turns writable when the attempt is over, whether it succeeded or failed;
            // SO_ERROR then tells which.
            if (!WaitFor(FFd, POLLOUT, NowMs() + timeoutMs)) {
                throw std::runtime_error("connect to " + where + ": timeout");
            }
            int error = 0;
            socklen_t length = sizeof(error);
            getsockopt(FFd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                throw std::runtime_error("connect to " + where + ": " + std::strerror(error));
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor threw.
        close(FFd);
        throw;
    }
}

TLoopbackClient::~TLoopbackClient()
{
    close(FFd);
}

bool TLoopbackClient::Send(const std::string& bytes, int timeoutMs)
{
    // One deadline covers the whole call, so partial sends do not restart the time.
    const int64_t deadline = NowMs() + timeoutMs;
    size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_NOSIGNAL, a send to a closed connection would raise SIGPIPE and could end
        // the test process.
        const ssize_t sent = send(FFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(FFd, POLLOUT, deadline)) {
                FLastError = "timeout";
                return false;
            }
        } else if (errno != EINTR) {
            FLastError = std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Tries recv before it waits, so bytes that have already arrived are taken even after the
// deadline.
bool TLoopbackClient::ReceiveMore(int64_t deadlineMs)
{
    char block[65536];
    for (;;) {
        const ssize_t received = recv(FFd, block, sizeof(block), 0);
        if (received > 0) {
            FInput.append(block, static_cast<size_t>(received));
            return true;
        }
        if (received == 0) {
            FLastError = "end of stream";
            return false;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!WaitFor(FFd, POLLIN, deadlineMs)) {
                FLastError = "timeout";
                return false;
            }
        } else if (errno == ECONNRESET) {
            FLastError = "reset";
            return false;
        } else if (errno != EINTR) {
            FLastError = std::strerror(errno);
            return false;
        }
    }
}

std::optional<std::string> TLoopbackClient::ReadBytes(size_t n, int timeoutMs)
{
    const int64_t deadline = NowMs() + timeoutMs;
    // On failure the bytes that did come stay in FInput for a later read. With n = 0 the socket is
    // not touched and the result is an empty string.
    while (FInput.size() < n) {
        if (!ReceiveMore(deadline)) {
            return std::nullopt;
        }
    }
    std::string bytes = FInput.substr(0, n);
    FInput.erase(0, n);
    return bytes;
}

std::optional<std::string> TLoopbackClient::ReadLine(int timeoutMs)
{
    const int64_t deadline = NowMs() + timeoutMs;
    size_t end;
    while ((end = FInput.find('\n')) == std::string::npos) {
        if (!ReceiveMore(deadline)) {
            return std::nullopt;
        }
    }
    std::string line = FInput.substr(0, end + 1);
    FInput.erase(0, end + 1);
    return line;
}

std::optional<std::string> TLoopbackClient::ReadUntilClose(int timeoutMs)
{
    const int64_t deadline = NowMs() + timeoutMs;
    while (ReceiveMore(deadline)) { }
    // The loop above stops on whatever ReceiveMore reports, and its text is the sole sign of an
    // orderly end. After a reset or timeout FInput keeps what came.
    if (FLastError != "end of stream") {
        return std::nullopt;
    }
    std::string bytes = std::move(FInput);
    // A moved-from string has no specified content, so it is emptied before the next use.
    FInput.clear();
    return bytes;
}

void TLoopbackClient::ShutdownSend()
{
    shutdown(FFd, SHUT_WR);
}
