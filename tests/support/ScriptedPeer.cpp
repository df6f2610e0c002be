/*
 * Plays the far end of TCP connections from a script, on a thread of its own. The chained calls
 * append steps to FScript before Start; Run then takes them in order through RunStep, and the
 * first step that throws ends the script. Socket waits and pauses poll a wake pipe too, so that
 * the destructor can interrupt them. The connections and their input buffers belong to the
 * script's thread until it is joined, while received items, transcripts, endpoints and the outcome
 * are shared with the test under FMutex and announced through FChanged.
 */
#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "BytePattern.h"
#include "SocketAddress.h"

namespace {

// A step that cannot go on; ends the script.
class TStepFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bounds one recv in ReceiveMore and sets the least block size when SendForever repeats a unit.
constexpr size_t ReceiveBlock = 64 * 1024;

// Reads errno, so it has to be called before a close or another system call can overwrite it.
std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Bytes as readable text for error messages: CR, LF, TAB and other controls escaped, cut at 200.
std::string Visible(const std::string& bytes)
{
    std::string text;
    // Unsigned, so that a byte such as 0xE9 is written as \xe9 and not as a negative number.
    // Quotes and backslashes are escaped as well, which keeps the quoted text unambiguous.
    for (unsigned char c : bytes.substr(0, 200)) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    if (bytes.size() > 200) {
        text += "...";
    }
    return "\"" + text + "\"";
}

// Finds an FTP host-port "h1,h2,h3,h4,p1,p2" (each 0..255) in `line`.
bool FindHostPort(const std::string& line, std::string& host, uint16_t& port)
{
    for (size_t start = 0; start < line.size(); ++start) {
        if (!std::isdigit(static_cast<unsigned char>(line[start]))
            || (start > 0 && std::isdigit(static_cast<unsigned char>(line[start - 1])))) {
            continue;
        }
        int numbers[6];
        size_t at = start;
        int count = 0;
        for (; count < 6; ++count) {
            if (count > 0) {
                if (at >= line.size() || line[at] != ',') {
                    break;
                }
                ++at;
            }
            const size_t digits = at;
            int value = 0;
            // Stops as soon as the value passes 255, so a long run of digits cannot overflow the
            // int.
            while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) && value <= 255) {
                value = value * 10 + (line[at++] - '0');
            }
            // Either no digit stood here, as after a trailing comma, or the number is too large.
            if (at == digits || value > 255) {
                break;
            }
            numbers[count] = value;
        }
        if (count == 6) {
            host = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2])
                + "." + std::to_string(numbers[3]);
            port = static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
            return true;
        }
    }
    return false;
}

// The -1 makes a second call harmless and marks the connection as gone for Current().
void CloseFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

} // namespace

// The socket listens from here on, not from Start: the port is known while the script is being
// written, and a client that connects early waits in the backlog.
TScriptedPeer::TScriptedPeer(std::string listenAddress)
    : FListenAddress(std::move(listenAddress))
{
    TSocketAddress address(FListenAddress, 0);
    int wake[2];
    // Non-blocking, so the destructor's write to the pipe cannot hang.
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(SystemError("pipe2"));
    }
    FWakeRead = wake[0];
    FWakeWrite = wake[1];

    FListener = socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (FListener < 0 || bind(FListener, address.Get(), address.Length()) != 0 || listen(FListener, 16) != 0
        || getsockname(FListener, address.Get(), &address.Length()) != 0) {
        // The text is taken before the closes, which may change errno. The descriptors are closed
        // by hand because the destructor does not run after a throw here.
        const std::string error = SystemError(("cannot listen on " + FListenAddress).c_str());
        CloseFd(FListener);
        CloseFd(FWakeRead);
        CloseFd(FWakeWrite);
        throw std::runtime_error(error);
    }
    FPort = address.Port();
}

TScriptedPeer::~TScriptedPeer()
{
    // The wake pipe is never drained: once written, every wait of the script ends at once.
    const char stop = 's';
    [[maybe_unused]] const ssize_t ignored = write(FWakeWrite, &stop, 1);
    // The join comes before the closes, since the script's thread uses these descriptors until it
    // ends. An action of a Call step is not interrupted by the pipe, so the join waits for it to
    // return.
    if (FThread.joinable()) {
        FThread.join();
    }
    for (TConnection& connection : FConnections) {
        CloseFd(connection.Fd);
    }
    CloseFd(FListener);
    CloseFd(FWakeRead);
    CloseFd(FWakeWrite);
}

std::string TScriptedPeer::PassiveReply(uint16_t port, const std::string& hostParts)
{
    // The port goes out as two bytes, high one first: 50000 gives "195,80", as 195 * 256 + 80 =
    // 50000. The host parts must be separated by commas already.
    return "227 Entering Passive Mode (" + hostParts + "," + std::to_string(port / 256) + ","
        + std::to_string(port % 256) + ")\r\n";
}

std::string TScriptedPeer::ExtendedPassiveReply(uint16_t port)
{
    return "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n";
}

TScriptedPeer& TScriptedPeer::SetTimeout(int timeoutMs)
{
    // The script's thread reads the timeout and the steps without a lock, so neither may change
    // once it runs.
    if (FStarted) {
        throw std::logic_error("the script has already started");
    }
    FTimeoutMs = timeoutMs;
    return *this;
}

// Appends a step and returns it for the calling method to fill in at once; no reference to it is
// kept while further steps are added.
TScriptedPeer::TStep& TScriptedPeer::Add(TKind kind)
{
    if (FStarted) {
        throw std::logic_error("the script has already started");
    }
    FScript.emplace_back().Kind = kind;
    return FScript.back();
}

TScriptedPeer& TScriptedPeer::Accept()
{
    Add(TKind::Accept);
    return *this;
}

TScriptedPeer& TScriptedPeer::ConnectTo(std::string host, uint16_t port, std::string fromIP)
{
    // The fields of a step are shared by the kinds: here Text carries the host and Count the port,
    // and RunStep must read them back the same way.
    TStep& step = Add(TKind::ConnectTo);
    step.Text = std::move(host);
    step.Count = port;
    step.FromIP = std::move(fromIP);
    return *this;
}

TScriptedPeer& TScriptedPeer::ConnectToAnnounced(std::string fromIP)
{
    // The address is not known yet; RunStep takes it from the last line read that held a
    // host-port.
    Add(TKind::ConnectToAnnounced).FromIP = std::move(fromIP);
    return *this;
}

TScriptedPeer& TScriptedPeer::Use(size_t index)
{
    // Connections count from 0 in the order they were made, accepted and outgoing alike. The index
    // is checked when the step runs, as no connection exists yet.
    Add(TKind::Use).Count = index;
    return *this;
}

TScriptedPeer& TScriptedPeer::Send(std::string bytes)
{
    Add(TKind::Send).Text = std::move(bytes);
    return *this;
}

TScriptedPeer& TScriptedPeer::SendInChunks(std::string bytes, size_t chunkSize, int delayMs)
{
    // A chunk size of 0 would keep the sending loop in RunStep at the same offset forever.
    if (chunkSize == 0) {
        throw std::invalid_argument("chunk size 0");
    }
    TStep& step = Add(TKind::SendInChunks);
    step.Text = std::move(bytes);
    step.Count = chunkSize;
    step.DelayMs = delayMs;
    return *this;
}

TScriptedPeer& TScriptedPeer::SendPattern(uint64_t count)
{
    Add(TKind::SendPattern).Count = count;
    return *this;
}

TScriptedPeer& TScriptedPeer::SendForever()
{
    // An empty Text tells RunStep to send the byte pattern, which is why the overload with a unit
    // refuses an empty one.
    Add(TKind::SendForever);
    return *this;
}

TScriptedPeer& TScriptedPeer::SendForever(std::string unit)
{
    if (unit.empty()) {
        throw std::logic_error("SendForever needs a unit to repeat");
    }
    Add(TKind::SendForever).Text = std::move(unit);
    return *this;
}

TScriptedPeer& TScriptedPeer::Wait(int ms)
{
    Add(TKind::Wait).DelayMs = ms;
    return *this;
}

TScriptedPeer& TScriptedPeer::ReadBytes(size_t n)
{
    Add(TKind::ReadBytes).Count = n;
    return *this;
}

TScriptedPeer& TScriptedPeer::ReadLine()
{
    Add(TKind::ReadLine);
    return *this;
}

TScriptedPeer& TScriptedPeer::ExpectLine(std::string text)
{
    Add(TKind::ExpectLine).Text = std::move(text);
    return *this;
}

TScriptedPeer& TScriptedPeer::ExpectLinePrefix(std::string prefix)
{
    Add(TKind::ExpectLinePrefix).Text = std::move(prefix);
    return *this;
}

TScriptedPeer& TScriptedPeer::ExpectPattern(uint64_t count)
{
    Add(TKind::ExpectPattern).Count = count;
    return *this;
}

TScriptedPeer& TScriptedPeer::ReadUntilClose()
{
    Add(TKind::ReadUntilClose);
    return *this;
}

TScriptedPeer& TScriptedPeer::Close()
{
    Add(TKind::Close);
    return *this;
}

TScriptedPeer& TScriptedPeer::Reset()
{
    Add(TKind::Reset);
    return *this;
}

TScriptedPeer& TScriptedPeer::Call(std::function<void()> action)
{
    // The action runs on the script's thread, so what it shares with the test needs its own
    // synchronisation.
    Add(TKind::Call).Action = std::move(action);
    return *this;
}

void TScriptedPeer::Start()
{
    if (FStarted) {
        throw std::logic_error("the script has already started");
    }
    // From here on the methods that add steps or set the timeout throw.
    FStarted = true;
    FThread = std::thread([this] { Run(); });
}

const char* TScriptedPeer::KindName(TKind kind)
{
    // There is no default case, so a compiler can warn about a kind that was added without a name.
    switch (kind) {
    case TKind::Accept:
        return "Accept";
    case TKind::ConnectTo:
        return "ConnectTo";
    case TKind::ConnectToAnnounced:
        return "ConnectToAnnounced";
    case TKind::Use:
        return "Use";
    case TKind::Send:
        return "Send";
    case TKind::SendInChunks:
        return "SendInChunks";
    case TKind::SendPattern:
        return "SendPattern";
    case TKind::SendForever:
        return "SendForever";
    case TKind::Wait:
        return "Wait";
    case TKind::ReadBytes:
        return "ReadBytes";
    case TKind::ReadLine:
        return "ReadLine";
    case TKind::ExpectLine:
        return "ExpectLine";
    case TKind::ExpectLinePrefix:
        return "ExpectLinePrefix";
    case TKind::ExpectPattern:
        return "ExpectPattern";
    case TKind::ReadUntilClose:
        return "ReadUntilClose";
    case TKind::Close:
        return "Close";
    case TKind::Reset:
        return "Reset";
    case TKind::Call:
        return "Call";
    }
    return "?";
}

void TScriptedPeer::Run()
{
    std::string error;
    for (size_t i = 0; i < FScript.size() && error.empty(); ++i) {
        {
            // Error() reads the index from the test's thread. The lock covers the store alone:
            // held during the step, it would block the test's calls and deadlock with HandOver.
            std::lock_guard lock(FMutex);
            FStepIndex = i;
        }
        try {
            RunStep(FScript[i]);
        } catch (const std::exception& failure) {
            // Steps are counted from 1 in messages, so index 2 reads "step 3". Exceptions from an
            // action that derive from std::exception end up here as well.
            error = "step " + std::to_string(i + 1) + " (" + KindName(FScript[i].Kind) + "): " + failure.what();
        }
    }
    // After a script that ran to its end the connections stay open until the destructor.
    if (!error.empty()) {
        // Let the code under test see the peer go instead of waiting for it.
        for (TConnection& connection : FConnections) {
            if (connection.Fd >= 0) {
                // Lingering for zero seconds makes close send a reset, so that the other end sees
                // an error and not a stream that ended in good order.
                const linger abortive { 1, 0 };
                setsockopt(connection.Fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
                CloseFd(connection.Fd);
            }
        }
    }
    // The outcome is published after the closes above, and text and flag under one lock, so
    // whoever sees FDone also sees the matching error.
    std::lock_guard lock(FMutex);
    FError = error;
    FDone = true;
    FChanged.notify_all();
}

void TScriptedPeer::RunStep(const TStep& step)
{
    switch (step.Kind) {
    case TKind::Accept:
        AcceptConnection();
        return;
    case TKind::ConnectTo:
        Connect(step.Text, static_cast<uint16_t>(step.Count), step.FromIP);
        return;
    case TKind::ConnectToAnnounced: {
        std::string host;
        uint16_t port = 0;
        // TakeLine records the line; before any such line has been read, the search finds nothing
        // and the step fails.
        if (!FindHostPort(FLastAnnounceLine, host, port)) {
            throw TStepFailure("no line with a host-port h1,h2,h3,h4,p1,p2 has been read");
        }
        Connect(host, port, step.FromIP);
        return;
    }
    case TKind::Use:
        if (step.Count >= FConnections.size()) {
            throw TStepFailure("there is no connection " + std::to_string(step.Count));
        }
        FCurrent = step.Count;
        return;
    case TKind::Send:
        if (!SendAll(Current(), step.Text.data(), step.Text.size())) {
            throw TStepFailure("the other end went before all bytes were sent");
        }
        return;
    case TKind::SendInChunks: {
        TConnection& connection = Current();
        const int noDelay = 1;
        // Without this, Nagle's algorithm could hold back a small chunk and merge it with the
        // next, and the other end would not see separate pieces.
        setsockopt(connection.Fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
        for (size_t offset = 0; offset < step.Text.size(); offset += step.Count) {
            // The pause falls between chunks: 10 bytes in chunks of 4 go out as 4, 4 and 2 with
            // two pauses.
            if (offset > 0) {
                Sleep(step.DelayMs);
            }
            const size_t length = std::min<size_t>(step.Count, step.Text.size() - offset);
            if (!SendAll(connection, step.Text.data() + offset, length)) {
                throw TStepFailure("the other end went after " + std::to_string(offset) + " bytes");
            }
        }
        return;
    }
    case TKind::SendPattern: {
        TConnection& connection = Current();
        for (uint64_t offset = 0; offset < step.Count;) {
            // Each window continues the pattern at the current offset, and the last one is cut to
            // the bytes that remain.
            const std::string_view block = TBytePattern::Window(
                offset, static_cast<size_t>(std::min<uint64_t>(TBytePattern::MaxWindow, step.Count - offset)));
            if (!SendAll(connection, block.data(), block.size())) {
                throw TStepFailure("the other end went after about " + std::to_string(offset) + " pattern bytes");
            }
            offset += block.size();
        }
        return;
    }
    case TKind::SendForever: {
        TConnection& connection = Current();
        if (!step.Text.empty()) {
            // Whole units in blocks of about ReceiveBlock bytes.
            std::string block;
            // Whole units keep the repeats seamless from one block to the next: a unit of 10 bytes
            // is added 6554 times, which gives 65540 bytes.
            while (block.size() < ReceiveBlock) {
                block += step.Text;
            }
            // The other end's going is the normal end of this step, not a failure. A timeout while
            // waiting for room, or the destructor's wake, still throws.
            while (SendAll(connection, block.data(), block.size())) { }
            return;
        }
        // The offset runs on and does not return to 0, so a receiver can check the stream as one
        // continuous pattern.
        for (uint64_t offset = 0;; offset += TBytePattern::MaxWindow) {
            const std::string_view block = TBytePattern::Window(offset, TBytePattern::MaxWindow);
            if (!SendAll(connection, block.data(), block.size())) {
                return;
            }
        }
    }
    case TKind::Wait:
        Sleep(step.DelayMs);
        return;
    case TKind::ReadBytes: {
        TConnection& connection = Current();
        while (connection.Input.size() < step.Count) {
            // Asks for no more than is missing, so this step leaves later bytes in the socket.
            if (!ReceiveMore(connection, step.Count - connection.Input.size())) {
                throw TStepFailure("end of stream after " + std::to_string(connection.Input.size()) + " of "
                    + std::to_string(step.Count) + " bytes: " + Visible(connection.Input));
            }
        }
        std::string bytes = connection.Input.substr(0, step.Count);
        connection.Input.erase(0, step.Count);
        HandOver(std::move(bytes));
        return;
    }
    case TKind::ReadLine:
        HandOver(TakeLine());
        return;
    case TKind::ExpectLine: {
        const std::string line = TakeLine();
        // The line comes with its ending, so a bare LF fails where CR LF is expected.
        if (line != step.Text + "\r\n") {
            throw TStepFailure("expected " + Visible(step.Text + "\r\n") + ", got " + Visible(line));
        }
        return;
    }
    case TKind::ExpectLinePrefix: {
        const std::string line = TakeLine();
        // The length check keeps the ending apart from the prefix and runs before the subtraction,
        // which would wrap on a line shorter than 2. For the prefix "USER" the shortest line
        // accepted is "USER" with CR LF, 6 characters.
        if (line.compare(0, step.Text.size(), step.Text) != 0 || line.size() < step.Text.size() + 2
            || line.compare(line.size() - 2, 2, "\r\n") != 0) {
            throw TStepFailure(
                "expected a line beginning " + Visible(step.Text) + " and ending in CR LF, got " + Visible(line));
        }
        return;
    }
    case TKind::ExpectPattern: {
        TConnection& connection = Current();
        // Bytes already buffered first, then straight from the socket without keeping them.
        const size_t buffered = static_cast<size_t>(std::min<uint64_t>(connection.Input.size(), step.Count));
        int64_t mismatch = TBytePattern::FirstMismatch(0, connection.Input.data(), buffered);
        connection.Input.erase(0, buffered);
        uint64_t checked = buffered;
        std::vector<char> block(TBytePattern::MaxWindow);
        while (mismatch < 0 && checked < step.Count) {
            // Goes past ReceiveMore, so these bytes are missing from the transcript too. The size
            // is capped at what is still to be checked, which leaves the bytes after the pattern
            // to the next step.
            const size_t received = ReceiveSome(
                connection, block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), step.Count - checked)));
            if (received == 0) {
                throw TStepFailure("end of stream after " + std::to_string(checked) + " of "
                    + std::to_string(step.Count) + " pattern bytes");
            }
            mismatch = TBytePattern::FirstMismatch(checked, block.data(), received);
            if (mismatch < 0) {
                checked += received;
            }
        }
        if (mismatch >= 0) {
            throw TStepFailure(
                "byte " + std::to_string(checked + static_cast<uint64_t>(mismatch)) + " differs from the pattern");
        }
        return;
    }
    case TKind::ReadUntilClose: {
        TConnection& connection = Current();
        // Ends at the end of the stream; a reset throws and fails the step. What is handed over
        // may be empty.
        while (ReceiveMore(connection, ReceiveBlock)) { }
        HandOver(std::move(connection.Input));
        // The moved-from string is emptied so that later steps do not find leftovers.
        connection.Input.clear();
        return;
    }
    case TKind::Close:
        // Ends the sending side alone: the descriptor stays open, and later steps can still read
        // what the other end sends.
        if (shutdown(Current().Fd, SHUT_WR) != 0) {
            throw TStepFailure(SystemError("shutdown"));
        }
        return;
    case TKind::Reset: {
        TConnection& connection = Current();
        const linger abortive { 1, 0 };
        // With a zero linger time the close below discards unsent bytes and resets the connection.
        setsockopt(connection.Fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
        // The entry stays in FConnections with Fd at -1, so the indexes of the other connections
        // do not move.
        CloseFd(connection.Fd);
        return;
    }
    case TKind::Call:
        // Called without FMutex held, so the action may use the methods that lock it.
        step.Action();
        return;
    }
}

TScriptedPeer::TConnection& TScriptedPeer::Current()
{
    // SIZE_MAX stands for no connection yet, so a script may begin with a send or a read and
    // accept on demand. AcceptConnection sets FCurrent by way of AddConnection.
    if (FCurrent == SIZE_MAX) {
        AcceptConnection();
    }
    // Steps fetch this reference afresh, since adding a connection can move the elements.
    TConnection& connection = FConnections[FCurrent];
    if (connection.Fd < 0) {
        throw TStepFailure("connection " + std::to_string(FCurrent) + " has been reset");
    }
    return connection;
}

void TScriptedPeer::AcceptConnection()
{
    for (;;) {
        WaitFor(FListener, POLLIN, "a connection");
        TSocketAddress address;
        const int fd = accept4(FListener, address.Get(), &address.Length(), SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            AddConnection(fd, { address.IP(), address.Port() });
            return;
        }
        // With these errors the waiting connection went away again or a signal came in between, so
        // the wait starts over with a full timeout.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
            throw TStepFailure(SystemError("accept"));
        }
    }
}

void TScriptedPeer::Connect(const std::string& host, uint16_t port, const std::string& fromIP)
{
    const TSocketAddress target(host, port);
    int fd = socket(target.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw TStepFailure(SystemError("socket"));
    }
    try {
        if (!fromIP.empty()) {
            const TSocketAddress local(fromIP, 0);
            if (bind(fd, local.Get(), local.Length()) != 0) {
                throw TStepFailure(SystemError(("bind to " + fromIP).c_str()));
            }
        }
        if (connect(fd, target.Get(), target.Length()) != 0) {
            if (errno != EINPROGRESS) {
                throw TStepFailure(SystemError(("connect to " + host + ":" + std::to_string(port)).c_str()));
            }
            // Writable means that the attempt has ended; its result is fetched from SO_ERROR.
            WaitFor(fd, POLLOUT, "the connect");
            int error = 0;
            socklen_t length = sizeof(error);
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                throw TStepFailure("connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(error));
            }
        }
    } catch (...) {
        // The descriptor is not in FConnections yet, so the destructor would not close it.
        CloseFd(fd);
        throw;
    }
    AddConnection(fd, { host, port });
}

void TScriptedPeer::AddConnection(int fd, TEndpoint far)
{
    // FConnections, FEndpoints and FTranscripts grow together and share one index. The lock covers
    // the two that the test's thread reads, and the new connection becomes the current one.
    FConnections.emplace_back().Fd = fd;
    FCurrent = FConnections.size() - 1;
    std::lock_guard lock(FMutex);
    FEndpoints.push_back(std::move(far));
    FTranscripts.emplace_back();
    FChanged.notify_all();
}

// Returns once fd has an event and throws on timeout or stop. The timeout applies to each wait,
// not to the step, so a long transfer that keeps moving does not run out of time.
void TScriptedPeer::WaitFor(int fd, short events, const char* what)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeoutMs);
    for (;;) {
        pollfd fds[2] = { { fd, events, 0 }, { FWakeRead, POLLIN, 0 } };
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        // Clamped to 0, because a negative timeout would make poll wait without end.
        const int ready = poll(fds, 2, static_cast<int>(std::max<int64_t>(left, 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            throw TStepFailure(SystemError("poll"));
        }
        // Looked at before the socket, so a connection that is busy all the time cannot hold up
        // the stop.
        if (fds[1].revents != 0) {
            throw TStepFailure("stopped before the end of the script");
        }
        // Errors and hang-ups count as events too; the caller's next socket call reports them.
        if (fds[0].revents != 0) {
            return;
        }
        if (left <= 0) {
            throw TStepFailure("no progress within " + std::to_string(FTimeoutMs) + " ms while waiting for " + what);
        }
    }
}

// Returns false when the other end has gone and throws for other failures, so each step decides
// what a departure means: Send fails, SendForever simply ends.
bool TScriptedPeer::SendAll(TConnection& connection, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t sent = send(connection.Fd, data, length, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            length -= static_cast<size_t>(sent);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(connection.Fd, POLLOUT, "room to send");
        } else if (errno == EPIPE || errno == ECONNRESET) {
            return false;
        } else if (errno != EINTR) {
            throw TStepFailure(SystemError("send"));
        }
    }
    return true;
}

// Returns 0 at the end of the stream. The size must be above 0, since recv also returns 0 for an
// empty buffer and that would be taken as the end.
size_t TScriptedPeer::ReceiveSome(TConnection& connection, char* buffer, size_t size)
{
    // Once seen, the end is remembered, and later reads do not go to the socket again.
    if (connection.EndOfStream) {
        return 0;
    }
    for (;;) {
        const ssize_t received = recv(connection.Fd, buffer, size, 0);
        if (received > 0) {
            return static_cast<size_t>(received);
        }
        if (received == 0) {
            connection.EndOfStream = true;
            return 0;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            WaitFor(connection.Fd, POLLIN, "bytes to read");
        } else if (errno == ECONNRESET) {
            throw TStepFailure("the connection was reset by the other end");
        } else if (errno != EINTR) {
            throw TStepFailure(SystemError("recv"));
        }
    }
}

bool TScriptedPeer::ReceiveMore(TConnection& connection, size_t limit)
{
    char block[ReceiveBlock];
    const size_t received = ReceiveSome(connection, block, std::min(limit, sizeof(block)));
    if (received == 0) {
        return false;
    }
    connection.Input.append(block, received);
    std::lock_guard lock(FMutex);
    // The position within FConnections is the transcript's index, so the connection must be an
    // element of it. The transcript keeps bytes that later steps erase from Input.
    FTranscripts[static_cast<size_t>(&connection - FConnections.data())].append(block, received);
    return true;
}

std::string TScriptedPeer::TakeLine()
{
    TConnection& connection = Current();
    size_t end;
    // One read may bring several lines; what follows the first stays in Input for the next step.
    while ((end = connection.Input.find('\n')) == std::string::npos) {
        if (!ReceiveMore(connection, ReceiveBlock)) {
            throw TStepFailure("end of stream before a whole line: " + Visible(connection.Input));
        }
    }
    std::string line = connection.Input.substr(0, end + 1);
    connection.Input.erase(0, end + 1);
    std::string host;
    uint16_t port = 0;
    // Lines taken by the expecting steps count as well as those of ReadLine, so a PORT command may
    // be checked and then connected to. Bytes from ReadBytes and ReadUntilClose are not searched.
    if (FindHostPort(line, host, port)) {
        FLastAnnounceLine = line;
    }
    return line;
}

void TScriptedPeer::HandOver(std::string item)
{
    std::lock_guard lock(FMutex);
    FReceived.push_back(std::move(item));
    FChanged.notify_all();
}

void TScriptedPeer::Sleep(int ms)
{
    // Polls the wake pipe alone, which makes the pause one that the destructor can cut short. A
    // time of 0 or less returns without polling.
    pollfd wake { FWakeRead, POLLIN, 0 };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        if (left <= 0) {
            return;
        }
        // A failed poll, as after a signal, goes round again with the time that is left.
        const int ready = poll(&wake, 1, static_cast<int>(left));
        if (ready > 0) {
            throw TStepFailure("stopped before the end of the script");
        }
    }
}

std::optional<std::string> TScriptedPeer::Received(int timeoutMs)
{
    std::unique_lock lock(FMutex);
    // Waits for the end of the script too, so a failed script does not cost the whole timeout.
    // Items handed over before the end can still be fetched afterwards, oldest first.
    FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !FReceived.empty() || FDone; });
    if (FReceived.empty()) {
        return std::nullopt;
    }
    std::string item = std::move(FReceived.front());
    FReceived.pop_front();
    return item;
}

bool TScriptedPeer::Finished(int timeoutMs)
{
    if (!FStarted) {
        return false;
    }
    std::unique_lock lock(FMutex);
    FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FDone; });
    // The wait may have run out, so FDone is tested again: a script still running counts as not
    // finished.
    return FDone && FError.empty();
}

std::string TScriptedPeer::Error() const
{
    if (!FStarted) {
        return "the script was never started";
    }
    std::lock_guard lock(FMutex);
    // The steps can be read here because they no longer change after Start. A script that
    // succeeded gives an empty text.
    if (!FDone && FStepIndex < FScript.size()) {
        return "the script is still running, at step " + std::to_string(FStepIndex + 1) + " ("
            + KindName(FScript[FStepIndex].Kind) + ")";
    }
    return FError;
}

std::string TScriptedPeer::Transcript(size_t index) const
{
    std::lock_guard lock(FMutex);
    // Returns a copy, as the script's thread may still be appending. An unknown index looks the
    // same as a connection from which nothing was read.
    return index < FTranscripts.size() ? FTranscripts[index] : std::string();
}

std::vector<TScriptedPeer::TEndpoint> TScriptedPeer::PeerEndpoints() const
{
    std::lock_guard lock(FMutex);
    return FEndpoints;
}

size_t TScriptedPeer::ConnectionCount() const
{
    std::lock_guard lock(FMutex);
    // Counts the endpoints and not FConnections, which the script's thread changes without the
    // lock.
    return FEndpoints.size();
}
