#include "NyTCPConnection.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "FileStream.h"
#include "NyAntiFreezeBase.h"
#include "NyMessages.h"
#include "NySocketErrors.h"
#include "NySocketLibrary.h"
#include "NyTLSSession.h"
#include "NyUtils.h"

namespace {
// What the interceptor sees in place of a secret, whatever its length.
constexpr std::string_view SecretMask = "***";
// The socket error of a socket that was shut down: it closes the connection.
// Bytes of the 4-byte count prefix of a stream transfer.
constexpr int32_t CountPrefixSize = 4;

// The interceptor to notify, or null: a handler may have dropped it meanwhile.
TNyConnectionIntercept* ActiveIntercept(const TNyTCPConnection& connection)
{
    return connection.InterceptEnabled() ? connection.Intercept() : nullptr;
}

[[noreturn]] void RaiseInvalidStreamCount(int64_t count)
{
    throw ENyInvalidStreamCount(Format(NyMessages::InvalidStreamCount, { static_cast<long long>(count) }));
}

[[noreturn]] void RaiseLineTooLong(int64_t limit)
{
    throw ENyLineTooLong(Format(NyMessages::LineTooLong, { static_cast<long long>(limit) }));
}
}

const std::string TNyTCPConnection::NoCommand(1, '\0');

TNyTCPConnection::TNyTCPConnection(TComponent* owner)
    : TNyComponent(owner)
{
    FBinding = std::make_unique<TNySocketHandle>();
    FReceiveScratch = std::make_unique<TNyBuffer>();
    SendBufferSize = 32768;
    FInputBuffer = std::make_unique<TNyBuffer>();
}

// The members go in reverse order of declaration: input buffer, receive
// block, reply lines, then the handle, which closes a socket it still holds
// without any report.
TNyTCPConnection::~TNyTCPConnection() = default;

int32_t TNyTCPConnection::RecvBufferSize() const
{
    return FRecvBufferSize;
}

void TNyTCPConnection::SetRecvBufferSize(int32_t size)
{
    FRecvBufferSize = std::max(size, 0);
}

void TNyTCPConnection::SetIntercept(TNyConnectionIntercept* intercept)
{
    FIntercept = intercept;
    if (!intercept)
        FInterceptEnabled = false;
    else
        FreeNotification(intercept);
}

void TNyTCPConnection::SetInterceptEnabled(bool enabled)
{
    if (enabled && !FIntercept && !IsLoading())
        throw ENyInterceptPropIsNil(NyMessages::InterceptPropIsNil);
    FInterceptEnabled = enabled;
}

void TNyTCPConnection::Notification(TComponent* component, TOperation operation)
{
    TNyComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FIntercept)
        SetIntercept(nullptr);
}

void TNyTCPConnection::Loaded()
{
    TNyComponent::Loaded();
    if (!FIntercept)
        FInterceptEnabled = false;
}

// --- state -------------------------------------------------------------------

void TNyTCPConnection::NotifyDisconnected()
{
    if (OnDisconnected)
        OnDisconnected(this);
}

void TNyTCPConnection::ResetState()
{
    EndTLS(false);
    FBinding->ResetHandle(true);
    FInputBuffer->Clear();
    FClosedGracefully = false;
}

void TNyTCPConnection::CheckDisconnected(bool raiseIfClosed, bool ignoreBuffered)
{
    if (!FClosedGracefully && FBinding->HandleAllocated())
        return;
    if (FBinding->HandleAllocated())
        CloseBinding();
    else
        EndTLS(false); // a socket released past CloseBinding takes its TLS layer along
    if (raiseIfClosed && (FInputBuffer->Size() == 0 || ignoreBuffered))
        throw ENyConnClosedGracefully(NyMessages::ConnClosedGracefully);
}

void TNyTCPConnection::CheckGracefulClose(bool raiseIfClosed)
{
    FillInputBuffer(raiseIfClosed, 1, true, nullptr);
}

bool TNyTCPConnection::IsConnected()
{
    CheckDisconnected(false, false);
    return FBinding->HandleAllocated();
}

void TNyTCPConnection::CloseConnection()
{
    CloseBinding();
}

void TNyTCPConnection::CloseConnectionQuietly() noexcept
{
    try {
        CloseConnection();
    } catch (...) {
    }
}

void TNyTCPConnection::CloseBinding()
{
    if (FBinding->HandleAllocated()) {
        ReportStatus(stDisconnecting, { FBinding->PeerIP() });
        EndTLS(true);
        FBinding->ReleaseSocket(true);
        FClosedGracefully = true;
        ReportStatus(stDisconnected, { FBinding->PeerIP() });
        NotifyDisconnected();
    }
    if (TNyConnectionIntercept* intercept = ActiveIntercept(*this))
        intercept->InterceptDisconnect();
}

// --- input -------------------------------------------------------------------

int32_t TNyTCPConnection::FillInputBuffer(bool raiseIfClosed, int32_t timeout, bool appendToInput, TNyBuffer* target)
{
    CheckDisconnected(raiseIfClosed, false);
    if (!IsConnected())
        return 0;
    if (!target) {
        if (FReceiveScratch->Size() != FRecvBufferSize)
            FReceiveScratch->SetSize(FRecvBufferSize);
        target = FReceiveScratch.get();
    }
    char* memory = target->Memory();
    int32_t capacity = static_cast<int32_t>(target->Size());
    int32_t n;
    TNyConnectionIntercept* intercept = nullptr;
    if (FTLS) {
        // Bytes OpenSSL holds already come without a wait on the socket.
        n = FTLS->Receive(memory, capacity, timeout);
        if (n == TNyTLSSession::NothingYet)
            return 0;
    } else {
        if (!FBinding->WaitReadable(timeout))
            return 0;
        intercept = ActiveIntercept(*this);
        if (intercept && intercept->ReplacesReceive)
            n = intercept->ReplaceReceive(memory, capacity);
        else
            n = FBinding->ReceiveData(memory, capacity, 0);
    }
    FClosedGracefully = n == 0;

    if (n == SocketError) {
        // A reset or aborted connection is gone: closed here, it no longer
        // counts as connected for whoever catches the error.
        const int32_t error = GlobalStack->SockGetLastError();
        if (error == NySocketError::ConnectionReset || error == NySocketError::ConnectionAborted) {
            CloseBinding();
            GlobalStack->ThrowSocketError(error);
        }
    }
    if (n != 0) {
        if (GlobalStack->CheckSocketResult(n, { NySocketError::ShutDown })) {
            n = 0;
            if (FBinding->HandleAllocated())
                CloseBinding();
            if (FInputBuffer->Size() == 0)
                GlobalStack->ThrowSocketError(NySocketError::ShutDown);
        }
        if (ASCIIFilter)
            for (int32_t i = 0; i < n; ++i)
                memory[i] &= 0x7F;
    }

    // Buffered bytes count as work when they are taken out, not here.
    if (appendToInput)
        FInputBuffer->Append(memory, n);
    else
        AdvanceWork(wkRead, n);
    if ((intercept = ActiveIntercept(*this)))
        intercept->InterceptReceive(memory, n);
    CheckDisconnected(raiseIfClosed, false);
    return n;
}

std::string TNyTCPConnection::ReadLine(const std::string& terminator, int32_t timeout)
{
    const std::string_view search = terminator.empty() ? std::string_view("\n") : std::string_view(terminator);
    FReadLineTimedOut = false;
    // Bytes already searched are not searched again after the next receive.
    size_t searchFrom = 0;
    size_t found;
    for (;;) {
        std::string_view buffered = FInputBuffer->View();
        searchFrom = std::min(searchFrom, buffered.size());
        found = buffered.find(search, searchFrom);
        if (found != std::string_view::npos) {
            if (static_cast<int64_t>(found) > MaxLineLength)
                RaiseLineTooLong(MaxLineLength);
            break;
        }
        if (buffered.size() >= search.size()) {
            // A line within the limit would have shown its terminator by now.
            if (static_cast<int64_t>(buffered.size() - search.size()) >= MaxLineLength)
                RaiseLineTooLong(MaxLineLength);
            searchFrom = buffered.size() - search.size() + 1;
        }
        CheckDisconnected(true, true);
        int32_t n = FillInputBuffer(true, timeout, true, nullptr);
        FReadLineTimedOut = n == 0;
        if (n == 0)
            return std::string();
    }
    std::string line = TakeFromInput(static_cast<int64_t>(found + search.size()));
    line.resize(found);
    if (terminator.empty() && !line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::string TNyTCPConnection::ReadNonEmptyLine()
{
    for (;;) {
        std::string line = TrimText(ReadLine(std::string(), WaitForever));
        if (!line.empty())
            return line;
    }
}

void TNyTCPConnection::ReadExact(void* destination, int32_t count)
{
    if (count <= 0 || !destination)
        return;
    while (FInputBuffer->Size() < count) {
        CheckDisconnected(true, true);
        FillInputBuffer(true, WaitForever, true, nullptr);
    }
    std::memcpy(destination, FInputBuffer->Memory(), static_cast<size_t>(count));
    DropFromInput(count);
}

int32_t TNyTCPConnection::ReadInt32(bool convertFromNetwork)
{
    uint32_t value = 0;
    ReadExact(&value, sizeof(value));
    if (convertFromNetwork)
        value = GlobalStack->SockNToHl(value);
    return static_cast<int32_t>(value);
}

std::string TNyTCPConnection::TakeFromInput(int64_t count)
{
    if (count > FInputBuffer->Size())
        throw ENyNotEnoughDataInBuffer(NyMessages::NotEnoughDataInBuffer);
    std::string result(FInputBuffer->Memory(), static_cast<size_t>(std::max<int64_t>(count, 0)));
    DropFromInput(count);
    return result;
}

void TNyTCPConnection::DropFromInput(int64_t count)
{
    FInputBuffer->RemoveLeading(count);
    AdvanceWork(wkRead, count);
}

std::string TNyTCPConnection::TakeInputBuffer()
{
    if (!IsConnected())
        return std::string();
    FillInputBuffer(false, WaitForever, true, nullptr);
    return TakeFromInput(FInputBuffer->Size());
}

std::string TNyTCPConnection::ReadAllText()
{
    TNyWorkGuard work(*this, wkRead, 0);
    std::string result;
    while (IsConnected())
        result += TakeInputBuffer();
    return result;
}

void TNyTCPConnection::ReadToStream(TStream& stream, int64_t count, bool untilClose)
{
    if (count < -1)
        RaiseInvalidStreamCount(count);
    if (count == -1 && !untilClose) {
        count = ReadInt32(true);
        if (count < 0)
            RaiseInvalidStreamCount(count);
    }
    if (count >= 0)
        stream.SetSize(stream.Position() + count);

    // Until the peer closes there is no limit: a transfer may pass any size.
    int64_t remaining = untilClose ? std::numeric_limits<int64_t>::max() : count;
    {
        TNyWorkGuard work(*this, wkRead, untilClose ? 0 : count);

        // Bytes that were buffered before are not counted as work.
        int64_t buffered = std::min(FInputBuffer->Size(), remaining);
        if (buffered > 0) {
            stream.Write(FInputBuffer->Memory(), buffered);
            FInputBuffer->RemoveLeading(buffered);
            remaining -= buffered;
        }

        TNyBuffer block;
        while (IsConnected() && remaining >= 1) {
            int64_t wanted = std::min<int64_t>(remaining, RecvBufferSize());
            if (block.Size() != wanted)
                block.SetSize(wanted);
            int32_t received = FillInputBuffer(!untilClose, WaitForever, false, &block);
            stream.Write(block.Memory(), received);
            remaining -= received;
        }
    }
    if (stream.Size() > stream.Position())
        stream.SetSize(stream.Position());
}

// --- output ------------------------------------------------------------------

void TNyTCPConnection::WriteBytes(const void* bytes, int32_t count)
{
    SendBytes(static_cast<const char*>(bytes), count, -1, 0);
}

void TNyTCPConnection::WriteBytesSecret(const void* bytes, int32_t count, int32_t secretStart, int32_t secretLength)
{
    secretStart = std::clamp(secretStart, 0, std::max(count, 0));
    secretLength = std::clamp(secretLength, 0, std::max(count, 0) - secretStart);
    SendBytes(static_cast<const char*>(bytes), count, secretStart, secretLength);
}

void TNyTCPConnection::WriteLineSecret(const std::string& text, size_t secretStart)
{
    std::string line = text + "\r\n";
    size_t start = std::min(secretStart, text.size());
    WriteBytesSecret(line.data(), static_cast<int32_t>(line.size()), static_cast<int32_t>(start),
        static_cast<int32_t>(text.size() - start));
}

void TNyTCPConnection::SendBytes(const char* bytes, int32_t count, int32_t secretStart, int32_t secretLength)
{
    if (count <= 0 || !bytes)
        return;
    CheckDisconnected(true, true);
    const int32_t secretEnd = secretStart + secretLength;
    int32_t pos = 0;
    do {
        int32_t rest = count - pos;
        int32_t sent;
        TNyConnectionIntercept* intercept = ActiveIntercept(*this);
        if (intercept && intercept->ReplacesSend && !FTLS) {
            sent = intercept->ReplaceSend(bytes + pos, rest);
        } else {
            sent = FTLS ? FTLS->Send(bytes + pos, rest) : FBinding->SendData(bytes + pos, rest, 0);
            TNyAntiFreezeBase::ProcessWhileBlocked(false, false);
        }
        FClosedGracefully = sent == 0;
        CheckDisconnected(true, false);
        if (GlobalStack->CheckSocketResult(sent, { NySocketError::ShutDown })) {
            CloseBinding();
            GlobalStack->ThrowSocketError(NySocketError::ShutDown);
        }
        AdvanceWork(wkWrite, sent);

        if ((intercept = ActiveIntercept(*this))) {
            const int32_t end = pos + sent;
            // The mask stands once for the whole secret, in the pass that
            // sent its first byte (an empty secret: the pass that reached its place).
            const bool showsMask = secretStart >= pos && (secretStart < end || (secretStart == count && end == count));
            const bool sentSecret = secretStart < end && secretEnd > pos;
            if (secretStart < 0 || (!showsMask && !sentSecret)) {
                intercept->InterceptSend(bytes + pos, sent);
            } else {
                std::string shown(bytes + pos, static_cast<size_t>(std::max(std::min(secretStart, end) - pos, 0)));
                if (showsMask)
                    shown += SecretMask;
                if (secretEnd < end) {
                    const int32_t after = std::max(secretEnd, pos);
                    shown.append(bytes + after, static_cast<size_t>(end - after));
                }
                intercept->InterceptSend(shown.data(), static_cast<int32_t>(shown.size()));
            }
        }
        pos += sent;
    } while (pos < count);
}

void TNyTCPConnection::WriteText(const std::string& text)
{
    if (text.empty())
        return;
    WriteBytes(text.data(), static_cast<int32_t>(text.size()));
}

void TNyTCPConnection::WriteLine(const std::string& text)
{
    WriteText(text + "\r\n");
}

void TNyTCPConnection::WriteInt32(int32_t value, bool convertToNetwork)
{
    uint32_t bytes = static_cast<uint32_t>(value);
    if (convertToNetwork)
        bytes = GlobalStack->SockHToNl(bytes);
    WriteBytes(&bytes, CountPrefixSize);
}

void TNyTCPConnection::WriteFromStream(TStream& stream, bool fromStart, bool withCountPrefix)
{
    const int64_t initialSize = stream.Size();
    const bool sizeKnown = initialSize >= 0;
    if (fromStart && sizeKnown)
        stream.SetPosition(0);
    int64_t size = sizeKnown ? initialSize - stream.Position() : 0;
    if (withCountPrefix) {
        if (!sizeKnown || size > std::numeric_limits<int32_t>::max())
            throw ENyInvalidStreamCount(
                Format(NyMessages::StreamTooLongForCountPrefix, { static_cast<long long>(size) }));
        WriteInt32(static_cast<int32_t>(size), true);
    }

    TNyWorkGuard work(*this, wkWrite, size);
    const int32_t blockSize = std::max(SendBufferSize, 0);
    auto block = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(blockSize));
    // The size is asked again only once the bytes it promised are sent or a
    // read brings none, not per block (over a file each ask is a system
    // call); a stream that grew meanwhile is sent on to its new end.
    int64_t left = size;
    for (;;) {
        if (sizeKnown && left <= 0)
            left = stream.Size() - stream.Position();
        int64_t wanted = sizeKnown ? std::min<int64_t>(left, blockSize) : blockSize;
        if (wanted <= 0)
            break;
        int64_t got = stream.Read(block.get(), wanted);
        if (got == 0 && (!sizeKnown || stream.Size() <= stream.Position()))
            break;
        if (got == 0)
            throw ENyNoDataToRead(NyMessages::NoDataToRead);
        WriteBytes(block.get(), static_cast<int32_t>(got));
        left -= got;
    }
}

int64_t TNyTCPConnection::WriteFileContents(const std::string& fileName, bool allowFileTransmit)
{
    if (FileTransmitHook && !FInterceptEnabled && allowFileTransmit && !FTLS)
        return FileTransmitHook(FBinding->Socket(), fileName);
    TFileStream file(fileName, TFileStream::TMode::fmOpenRead);
    WriteFromStream(file, true, false);
    return file.Size();
}

// --- TLS ---------------------------------------------------------------------

void TNyTCPConnection::StartTLS(TNyTLSContext& context, const std::string& host, const TNyTLSSavedSession& resumeFrom)
{
    CheckDisconnected(true, true);
    if (FTLS)
        throw ENyTLSHandshakeFailed(Format(NyMessages::TLSHandshakeFailed, { NyMessages::TLSAlreadyOn }));
    // Bytes read before the switch would be the start of the server's records.
    if (FInputBuffer->Size() != 0)
        throw ENyTLSHandshakeFailed(Format(NyMessages::TLSHandshakeFailed, { NyMessages::TLSDataBeforeHandshake }));
    FEndedTLSPeerEnd = TNyTLSPeerEnd::Open;
    FTLS = std::make_unique<TNyTLSSession>(context, *FBinding, host, resumeFrom);
    try {
        FTLS->Handshake();
    } catch (...) {
        EndTLS(false);
        CloseConnectionQuietly();
        throw;
    }
}

TNyTLSPeerEnd TNyTCPConnection::TLSPeerEnd() const
{
    return FTLS ? FTLS->PeerEnd() : FEndedTLSPeerEnd;
}

void TNyTCPConnection::EndTLS(bool notify)
{
    if (FTLS) {
        if (notify)
            FTLS->Close();
        FEndedTLSPeerEnd = FTLS->PeerEnd();
        FEndedTLS.push_back(std::move(FTLS));
    }
    std::erase_if(FEndedTLS, [](const std::unique_ptr<TNyTLSSession>& session) { return !session->Busy(); });
}

// --- replies -----------------------------------------------------------------

std::string TNyTCPConnection::ReadReplyLine(int32_t& lines, int64_t& size, std::string& raw)
{
    for (;;) {
        if (lines >= MaxReplyLines)
            throw ENyReplyTooLong(Format(NyMessages::ReplyTooLong, { MaxReplyLines }));
        raw = ReadLine(std::string(), WaitForever);
        ++lines;
        size += static_cast<int64_t>(raw.size());
        if (size > MaxReplySize)
            throw ENyReplyTooLong(Format(NyMessages::ReplyTooLarge, { static_cast<long long>(MaxReplySize) }));
        CheckReplyLine(raw);
        std::string line = TrimText(raw);
        if (!line.empty())
            return line;
    }
}

void TNyTCPConnection::CheckReplyLine(const std::string&) { }

bool TNyTCPConnection::EndsMultiLineReply(const std::string& first, const std::string& line)
{
    const std::string trimmed = TrimText(line);
    return trimmed.size() < 4 || SameTextNoCase(std::string_view(trimmed).substr(0, 4), first.substr(0, 3) + " ");
}

int16_t TNyTCPConnection::ReadReply(const TNyReplyCodes& allowed)
{
    FReplyLines.clear();
    int32_t lines = 0;
    int64_t size = 0;
    try {
        std::string raw;
        FReplyLines.push_back(ReadReplyLine(lines, size, raw));
        if (FReplyLines.front().size() > 3 && FReplyLines.front()[3] == '-') {
            for (;;) {
                FReplyLines.push_back(ReadReplyLine(lines, size, raw));
                if (EndsMultiLineReply(FReplyLines.front(), raw))
                    break;
            }
        }
    } catch (const ENyTCPConnectionError&) {
        // Cut off inside a reply: whatever follows cannot be told apart from the next one.
        CloseConnectionQuietly();
        throw;
    }

    const std::string last = LastReplyText();
    const std::string_view view(last);
    int64_t code = 0;
    if (SameTextNoCase(view.substr(0, 3), "+OK"))
        code = 1;
    else if (SameTextNoCase(view.substr(0, 4), "-ERR"))
        code = 0;
    else if (!TryParseInt64(view.substr(0, 3), code))
        code = 0;
    FLastReplyCode = static_cast<int16_t>(code);
    return CheckReplyCode(FLastReplyCode, allowed);
}

int16_t TNyTCPConnection::CheckReplyCode(int16_t code, const TNyReplyCodes& allowed)
{
    if (allowed.empty() || std::find(allowed.begin(), allowed.end(), code) != allowed.end())
        return code;
    RaiseReplyError();
    return code;
}

void TNyTCPConnection::RaiseReplyError()
{
    throw ENyProtocolReplyError(FLastReplyCode, LastReplyText());
}

std::string TNyTCPConnection::LastReplyText() const
{
    return FReplyLines.empty() ? std::string() : FReplyLines.back();
}

int16_t TNyTCPConnection::SendCommand(const std::string& command, const TNyReplyCodes& allowed)
{
    if (command != NoCommand)
        WriteLine(command);
    return ReadReply(allowed);
}

int16_t TNyTCPConnection::SendCommand(const std::string& command, int16_t code)
{
    if (code == -1)
        return SendCommand(command, TNyReplyCodes());
    return SendCommand(command, TNyReplyCodes { code });
}
