#pragma once
// A blocking TCP connection over one socket handle: an input buffer with
// line, block, integer and stream reads; writes of bytes, text, lines,
// integers, streams and files; and the numeric command/reply exchange.
// Every call blocks; handlers fired from inside (work events, status, the
// interceptor, the anti-freeze hook) may close the connection meanwhile.
// StartTLS puts TLS under all of it: reads, writes, waits, work events and the
// interceptor then work on the plain text, never on the TLS records.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "NyBuffer.h"
#include "NyComponent.h"
#include "NyException.h"
#include "NyIntercept.h"
#include "NySocketHandle.h"
#include "NyTLSContext.h"
#include "NyTLSPeerEnd.h"
#include "NyTLSSavedSession.h"
#include "Stream.h"

class TNyTLSSession;

NY_DECLARE_EXCEPTION(ENyTCPConnectionError, ENyException);
NY_DECLARE_EXCEPTION(ENyNotEnoughDataInBuffer, ENyTCPConnectionError);
NY_DECLARE_EXCEPTION(ENyInterceptPropIsNil, ENyTCPConnectionError);
NY_DECLARE_EXCEPTION(ENyNoDataToRead, ENyTCPConnectionError);
// A stream read given a negative count other than -1, or a negative length prefix.
NY_DECLARE_EXCEPTION(ENyInvalidStreamCount, ENyTCPConnectionError);
// A line longer than MaxLineLength.
NY_DECLARE_EXCEPTION(ENyLineTooLong, ENyTCPConnectionError);
// A reply of more lines than MaxReplyLines or more bytes than MaxReplySize.
NY_DECLARE_EXCEPTION(ENyReplyTooLong, ENyTCPConnectionError);

using TNyReplyCodes = std::vector<int16_t>;

class TNyTCPConnection : public TNyComponent {
public:
    explicit TNyTCPConnection(TComponent* owner);
    ~TNyTCPConnection() override;

    // A command of one NUL byte: SendCommand writes nothing and only reads a reply.
    static const std::string NoCommand;

    // Limits on what a peer can make the connection hold, far beyond what any
    // real server sends (reply lines are a few hundred bytes, replies a few
    // dozen lines), so that endless input ends with an error, not with memory.
    static constexpr int64_t DefaultMaxLineLength = 16 * 1024 * 1024;
    static constexpr int32_t DefaultMaxReplyLines = 10000;
    static constexpr int64_t DefaultMaxReplySize = 16 * 1024 * 1024;

    // --- published properties ---------------------------------------------
    bool ASCIIFilter = false;
    TNotifyEvent OnDisconnected;
    int32_t SendBufferSize = 32768;
    // Bytes a line may hold before its terminator (a CR before LF counts).
    int64_t MaxLineLength = DefaultMaxLineLength;
    // Lines one reply may hold (blank ones too) and bytes of its lines.
    int32_t MaxReplyLines = DefaultMaxReplyLines;
    int64_t MaxReplySize = DefaultMaxReplySize;
    int32_t RecvBufferSize() const;
    void SetRecvBufferSize(int32_t size);
    TNyConnectionIntercept* Intercept() const { return FIntercept; }
    // Clearing it clears InterceptEnabled; a set interceptor tells us when it goes.
    void SetIntercept(TNyConnectionIntercept* intercept);
    bool InterceptEnabled() const { return FInterceptEnabled; }
    // True without an Intercept raises ENyInterceptPropIsNil, except while loading.
    void SetInterceptEnabled(bool enabled);

    TNySocketHandle& Binding() { return *FBinding; }
    const TNySocketHandle& Binding() const { return *FBinding; }
    bool ClosedGracefully() const { return FClosedGracefully; }
    bool ReadLineTimedOut() const { return FReadLineTimedOut; }
    const std::vector<std::string>& ReplyLines() const { return FReplyLines; }
    int16_t LastReplyCode() const { return FLastReplyCode; }
    int64_t BufferedInputSize() const { return FInputBuffer->Size(); }

    // --- input ------------------------------------------------------------
    virtual void NotifyDisconnected();
    // Forgets socket and addresses without closing, empties the input buffer.
    virtual void ResetState();
    // Everything received until the peer closes.
    virtual std::string ReadAllText();
    // Closes a socket whose peer has closed; raises ENyConnClosedGracefully
    // when closed and (nothing is buffered or ignoreBuffered).
    virtual void CheckDisconnected(bool raiseIfClosed, bool ignoreBuffered);
    // A 1 ms poll that buffers what arrived and notices a peer close.
    virtual void CheckGracefulClose(bool raiseIfClosed);
    virtual bool IsConnected();
    virtual void CloseConnection();
    // CloseConnection for a way out that already has a failure to tell:
    // whatever the close raises is dropped.
    void CloseConnectionQuietly() noexcept;
    // Closes the socket with the stDisconnecting/stDisconnected reports and
    // OnDisconnected; calls InterceptDisconnect in every case while enabled.
    // Under TLS, close-notify goes first and the peer's is awaited, at most
    // TNyTLSSession::CloseWait.
    virtual void CloseBinding();
    // The first `count` buffered bytes; ENyNotEnoughDataInBuffer when fewer.
    virtual std::string TakeFromInput(int64_t count);
    // The one receive step: waits up to `timeout` ms, receives at most the
    // target's size into `target` (the receive block when null), appends to
    // the input buffer or counts the bytes as work. Returns the count, 0 when
    // nothing came.
    virtual int32_t FillInputBuffer(bool raiseIfClosed, int32_t timeout, bool appendToInput, TNyBuffer* target);
    // A line up to `terminator` (empty: LF with one CR before it removed);
    // "" with ReadLineTimedOut when a receive step brought nothing. Raises
    // ENyConnClosedGracefully on a connection already closed, even with a
    // partial line buffered; a failed receive raises ENySocketError; a line
    // past MaxLineLength raises ENyLineTooLong, leaving the bytes buffered.
    virtual std::string ReadLine(const std::string& terminator = "", int32_t timeout = WaitForever);
    virtual void DropFromInput(int64_t count);
    // Lines that are empty after trimming are skipped; the line comes trimmed.
    std::string ReadNonEmptyLine();
    // Exactly `count` bytes; a peer close before they came raises
    // ENyConnClosedGracefully and leaves what came buffered.
    void ReadExact(void* destination, int32_t count);
    // Four bytes, most significant first when converting.
    int32_t ReadInt32(bool convertFromNetwork = true);
    // `count` bytes at the stream's position, or (untilClose) everything until
    // the peer closes, of any size; count -1 without untilClose: a 4-byte
    // length prefix comes first. A count below -1 or a negative prefix raises
    // ENyInvalidStreamCount before the stream is touched; a counted read cut
    // short raises ENyConnClosedGracefully and keeps the stream's preset size.
    void ReadToStream(TStream& stream, int64_t count = -1, bool untilClose = false);
    // One receive (no exception on a peer close), then everything buffered.
    std::string TakeInputBuffer();

    // --- output -----------------------------------------------------------
    // Sends every byte, looping while the socket takes less; the anti-freeze
    // hook runs after each send. Nothing to send does nothing; otherwise a
    // closed connection raises ENyConnClosedGracefully and a failed send
    // ENySocketError (10058 closes the connection first).
    void WriteBytes(const void* bytes, int32_t count);
    // As WriteBytes, but the interceptor never sees the secret bytes
    // [secretStart, secretStart + secretLength): they reach it masked.
    void WriteBytesSecret(const void* bytes, int32_t count, int32_t secretStart, int32_t secretLength);
    // As WriteLine, with the text from secretStart to its end kept from the interceptor.
    void WriteLineSecret(const std::string& text, size_t secretStart);
    virtual void WriteText(const std::string& text);
    // The text and CR LF, in one write.
    virtual void WriteLine(const std::string& text);
    // Four bytes, most significant first when converting.
    void WriteInt32(int32_t value, bool convertToNetwork = true);
    // Sends from the position (or from 0) in SendBufferSize blocks, with an
    // optional 4-byte count prefix, which a stream past 2^31 - 1 bytes cannot
    // have (ENyInvalidStreamCount, nothing sent). A stream that delivers no
    // byte while its size says more remain raises ENyNoDataToRead. A stream
    // of unknown size (-1: a pipe, say) is sent until it delivers no more,
    // from where it stands, with 0 as the expected count of work-begin; it
    // cannot have a count prefix.
    virtual void WriteFromStream(TStream& stream, bool fromStart = true, bool withCountPrefix = false);
    // Whole-file transmission when allowed and no interceptor listens,
    // otherwise through WriteFromStream. Returns the bytes sent (the hook's
    // count, or the file's size). A file that cannot be opened raises EFOpenError.
    virtual int64_t WriteFileContents(const std::string& fileName, bool allowFileTransmit = true);

    // --- TLS --------------------------------------------------------------
    // Switches the open connection to TLS, between reads: nothing may be
    // buffered (ENyTLSHandshakeFailed, the connection left as it is). The
    // handshake verifies the server, when the context does, as `host` (a name
    // or an IP address) and offers `resumeFrom` unless it is empty. A failed
    // handshake closes the connection and raises ENyTLSHandshakeFailed
    // (ENyTLSCertificateNotTrusted for the server's certificate) or
    // ENySocketError; a hook that releases the socket meanwhile ends it with
    // ENyConnClosedGracefully. Under TLS the interceptor's ReplaceReceive and
    // ReplaceSend are not used, nor whole-file transmission.
    void StartTLS(
        TNyTLSContext& context, const std::string& host, const TNyTLSSavedSession& resumeFrom = TNyTLSSavedSession());
    // The TLS layer while one is on (resumption, protocol, cipher), else null.
    const TNyTLSSession* TLS() const { return FTLS.get(); }
    // How the peer ended the stream of the TLS layer that is on, or else of
    // the last one (which a close ends); Open when there was none.
    TNyTLSPeerEnd TLSPeerEnd() const;

    // --- replies ----------------------------------------------------------
    // Reads one single- or multi-line reply into ReplyLines, sets
    // LastReplyCode and checks it against `allowed` (empty: all accepted):
    // ENyProtocolReplyError for another code, after the whole reply was read.
    // A line past MaxLineLength (ENyLineTooLong) or a reply past MaxReplyLines
    // or MaxReplySize (ENyReplyTooLong) closes the connection, whose input is
    // out of step from then on.
    virtual int16_t ReadReply(const TNyReplyCodes& allowed);
    // The code when `allowed` is empty or holds it; otherwise RaiseReplyError.
    virtual int16_t CheckReplyCode(int16_t code, const TNyReplyCodes& allowed);
    // Raises ENyProtocolReplyError with LastReplyCode and LastReplyText.
    [[noreturn]] virtual void RaiseReplyError();
    // Whether `line` (as received, without its line break) ends the
    // multi-line reply whose first line is `first` (trimmed). This class
    // ends it at a line shorter than four bytes or one that begins with the
    // first line's three characters and a blank, letter case ignored.
    virtual bool EndsMultiLineReply(const std::string& first, const std::string& line);
    // Called with each line of a reply as received; may raise an
    // ENyTCPConnectionError for a line the protocol forbids, which closes the
    // connection as an overlong reply does. This class takes every line.
    virtual void CheckReplyLine(const std::string& line);
    std::string LastReplyText() const;
    // WriteLine (unless NoCommand), then ReadReply.
    virtual int16_t SendCommand(const std::string& command, const TNyReplyCodes& allowed);
    // code -1 accepts every code.
    int16_t SendCommand(const std::string& command, int16_t code);
    // Raises an exception of class E whose message is LastReplyText.
    template <class E> [[noreturn]] void RaiseWithReplyText() { throw E(LastReplyText()); }

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // An InterceptEnabled left without an Intercept at the end of loading is cleared.
    void Loaded() override;

    std::unique_ptr<TNySocketHandle> FBinding;
    std::vector<std::string> FReplyLines;
    // Sized to RecvBufferSize at its first use: a data connection that
    // streams its transfer never needs it.
    std::unique_ptr<TNyBuffer> FReceiveScratch;
    int32_t FRecvBufferSize = 32768;
    std::unique_ptr<TNyBuffer> FInputBuffer;
    TNyConnectionIntercept* FIntercept = nullptr;
    bool FInterceptEnabled = false;
    bool FClosedGracefully = false;
    bool FReadLineTimedOut = false;
    int16_t FLastReplyCode = 0;

private:
    // The next line of a reply that is not blank, trimmed, and as received
    // in `raw`; counts every line read against MaxReplyLines and its bytes
    // against MaxReplySize.
    std::string ReadReplyLine(int32_t& lines, int64_t& size, std::string& raw);
    // The send loop of WriteBytes; the interceptor sees [secretStart,
    // secretStart + secretLength) as one mask. secretStart < 0: nothing is secret.
    void SendBytes(const char* bytes, int32_t count, int32_t secretStart, int32_t secretLength);
    // Ends the TLS layer, with close-notify when `notify`. A layer ended from
    // inside one of its own waits (by a hook) is kept until that wait has unwound.
    void EndTLS(bool notify);

    // Declared after FBinding, which the layer reads and writes through.
    std::unique_ptr<TNyTLSSession> FTLS;
    std::vector<std::unique_ptr<TNyTLSSession>> FEndedTLS;
    TNyTLSPeerEnd FEndedTLSPeerEnd = TNyTLSPeerEnd::Open;
};
