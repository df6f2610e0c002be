#pragma once
// A loopback peer that follows a script, for tests that must see the exact bytes on the wire or
// make the other end misbehave. The constructor listens on 127.0.0.1 (or ::1) on a system-chosen port;
// the test builds the script, calls Start(), and the script runs in the peer's own thread while
// the code under test talks to Port().
//
//     TScriptedPeer peer;
//     peer.Send("220 ready\r\n").ExpectLine("USER anonymous").Send("331 more\r\n").ReadLine().Close();
//     peer.Start();
//     ... client connects to peer.Port() ...
//     EXPECT_EQ(peer.Received(), "PASS secret\r\n");
//     EXPECT_TRUE(peer.Finished()) << peer.Error();
//
// Connections. A script may hold several connections, numbered from 0 in the order they were
// made. Accept() and ConnectTo...() make a new connection and the current one; Use() switches
// back to an earlier one; every other step acts on the current connection. A step that needs a
// connection when there is none yet accepts one first, so most scripts need no Accept().
//
// Deadlines. Every wait of a step (accept, connect, a read, a send that cannot progress) ends
// after Timeout() ms (default 10 s) with an error; the test's own waits (Received, Finished)
// take a deadline too. A failing step ends the script: its error is kept in Error() and every
// connection is reset, so the code under test sees the peer go instead of hanging.
//
// Connections left open at the end of the script stay open until the peer is destroyed; the
// destructor stops the thread and closes the listener and every connection.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TScriptedPeer {
public:
    static constexpr int DefaultTimeoutMs = 10000;

    struct TEndpoint {
        std::string IP;
        uint16_t Port = 0;
    };

    // Listens on listenAddress:0 (backlog 16), an IPv4 or IPv6 loopback address. Raises
    // std::runtime_error when it cannot.
    explicit TScriptedPeer(std::string listenAddress = Address());
    ~TScriptedPeer();
    TScriptedPeer(const TScriptedPeer&) = delete;
    TScriptedPeer& operator=(const TScriptedPeer&) = delete;

    // The listening port, known from construction on (so a script can name it, e.g. in a PASV reply).
    uint16_t Port() const { return FPort; }
    // The default listening address; ListenAddress() is this peer's.
    static const char* Address() { return "127.0.0.1"; }
    const std::string& ListenAddress() const { return FListenAddress; }
    // A 227 reply (with CR LF) that names `hostParts` ("h1,h2,h3,h4") and `port`.
    static std::string PassiveReply(uint16_t port, const std::string& hostParts = "127,0,0,1");
    // A 229 reply (with CR LF) that names `port`.
    static std::string ExtendedPassiveReply(uint16_t port);

    // Deadline of each wait of a step; set before Start().
    TScriptedPeer& SetTimeout(int timeoutMs);
    int Timeout() const { return FTimeoutMs; }

    // --- Script steps; add them before Start(). Adding a step after Start() raises std::logic_error.
    // Waits for the next connection on the listener; it becomes the current connection.
    TScriptedPeer& Accept();
    // Connects to host:port, IPv4 or IPv6 (from `fromIP`:0 when given, e.g. "127.0.0.2" to look
    // like another host).
    TScriptedPeer& ConnectTo(std::string host, uint16_t port, std::string fromIP = "");
    // Connects to the address of the last line read on any connection that holds an FTP host-port
    // "h1,h2,h3,h4,p1,p2" (the argument of a PORT command); fails when there is none.
    TScriptedPeer& ConnectToAnnounced(std::string fromIP = "");
    // Makes connection `index` (0 = the first) the current one again.
    TScriptedPeer& Use(size_t index);
    // Sends the bytes.
    TScriptedPeer& Send(std::string bytes);
    // Sends the bytes in pieces of `chunkSize` with Nagle off and `delayMs` between pieces, so the
    // other end receives them apart (1 for one byte at a time).
    TScriptedPeer& SendInChunks(std::string bytes, size_t chunkSize, int delayMs = 5);
    // Sends `count` bytes of TBytePattern from stream offset 0 in large blocks.
    TScriptedPeer& SendPattern(uint64_t count);
    // Sends TBytePattern without end until the other end closes or resets (then the step ends
    // normally) or no byte could be sent for Timeout() ms (an error). For tests of bounded memory.
    TScriptedPeer& SendForever();
    // As SendForever, with `unit` (not empty) repeated without end in place of the pattern: a line
    // that never ends ("x"), or the lines of a reply that never ends ("220-more\r\n").
    TScriptedPeer& SendForever(std::string unit);
    // Sleeps (cut short only by the destructor).
    TScriptedPeer& Wait(int ms);
    // Reads exactly n bytes and hands them to the test (Received). Fewer bytes before the other
    // end closes is an error.
    TScriptedPeer& ReadBytes(size_t n);
    // Reads one line up to and including LF and hands it to the test with its line end as sent.
    TScriptedPeer& ReadLine();
    // Reads one line and fails unless it is exactly `text` followed by CR LF. Not handed to Received.
    TScriptedPeer& ExpectLine(std::string text);
    // Reads one line and fails unless it begins with `prefix` and ends with CR LF. Not handed to Received.
    TScriptedPeer& ExpectLinePrefix(std::string prefix);
    // Reads `count` bytes and fails unless they are TBytePattern from offset 0. The bytes are
    // checked on the fly: neither kept nor put in the transcript.
    TScriptedPeer& ExpectPattern(uint64_t count);
    // Reads until the other end closes and hands everything read (maybe nothing) to the test.
    TScriptedPeer& ReadUntilClose();
    // Orderly close: sends FIN (shutdown of sending). The socket stays open for reading, so later
    // steps may still read what the other end sends (ReadUntilClose), and unread bytes never turn
    // the close into a reset.
    TScriptedPeer& Close();
    // Abortive close: SO_LINGER 0 and close, so the other end gets RST.
    TScriptedPeer& Reset();
    // Runs `action` in the peer's thread at this point of the script (to signal the test, say).
    TScriptedPeer& Call(std::function<void()> action);

    // Runs the script in the peer's thread. Raises std::logic_error when called twice.
    void Start();

    // --- Results, safe to call from the test's thread while the script runs.
    // The next item handed over by ReadBytes/ReadLine/ReadUntilClose, in script order; nullopt when
    // none came within timeoutMs or the script ended without more.
    std::optional<std::string> Received(int timeoutMs = DefaultTimeoutMs);
    // Waits until the script has ended; true when it ran every step without error.
    bool Finished(int timeoutMs = DefaultTimeoutMs);
    // What went wrong: the step number (from 1), its kind and the reason; "" when the script ran to
    // its end, and the step it is at while it still runs.
    std::string Error() const;
    // Every byte read so far on connection `index` (ExpectPattern's bytes excepted).
    std::string Transcript(size_t index = 0) const;
    // The far end of each connection made so far, in order: for an accepted one the client's
    // address and port, for ConnectTo the address connected to.
    std::vector<TEndpoint> PeerEndpoints() const;
    // Number of connections made so far.
    size_t ConnectionCount() const;

private:
    enum class TKind {
        Accept,
        ConnectTo,
        ConnectToAnnounced,
        Use,
        Send,
        SendInChunks,
        SendPattern,
        SendForever,
        Wait,
        ReadBytes,
        ReadLine,
        ExpectLine,
        ExpectLinePrefix,
        ExpectPattern,
        ReadUntilClose,
        Close,
        Reset,
        Call,
    };
    struct TStep {
        TKind Kind = TKind::Accept;
        std::string Text;
        std::string FromIP;
        uint64_t Count = 0;
        int DelayMs = 0;
        std::function<void()> Action;
    };
    struct TConnection {
        int Fd = -1;
        std::string Input; // received, not yet taken by a step
        bool EndOfStream = false;
    };

    TStep& Add(TKind kind);
    static const char* KindName(TKind kind);
    void Run();
    void RunStep(const TStep& step);
    TConnection& Current();
    void AcceptConnection();
    void Connect(const std::string& host, uint16_t port, const std::string& fromIP);
    void AddConnection(int fd, TEndpoint far);
    // Waits until fd is ready for `events`; raises a step failure on timeout or when stopping.
    void WaitFor(int fd, short events, const char* what);
    // False when the other end has gone (closed or reset) before everything was sent.
    bool SendAll(TConnection& connection, const char* data, size_t length);
    // Receives at most `size` bytes into `buffer`; 0 at end of stream.
    size_t ReceiveSome(TConnection& connection, char* buffer, size_t size);
    // Receives at most `limit` more bytes into Input and the transcript; false at end of stream.
    bool ReceiveMore(TConnection& connection, size_t limit);
    std::string TakeLine();
    void HandOver(std::string item);
    void Sleep(int ms);

    std::string FListenAddress;
    int FListener = -1;
    uint16_t FPort = 0;
    int FWakeRead = -1;
    int FWakeWrite = -1;
    int FTimeoutMs = DefaultTimeoutMs;
    std::vector<TStep> FScript;
    std::thread FThread;
    bool FStarted = false;

    // Used by the script's thread only (and by the destructor once that has ended).
    std::vector<TConnection> FConnections;
    size_t FCurrent = SIZE_MAX;
    std::string FLastAnnounceLine;

    // Shared with the test's thread, under FMutex.
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::string> FReceived;
    std::vector<std::string> FTranscripts;
    std::vector<TEndpoint> FEndpoints;
    size_t FStepIndex = 0;
    bool FDone = false;
    std::string FError;
};
