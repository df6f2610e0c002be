#include "NyFTP.h"

#include <algorithm>
#include <chrono>
#include <sys/stat.h>

#include "NyAntiFreezeBase.h"
#include "NyFormat.h"
#include "NyListing.h"
#include "NyListingText.h"
#include "NyMessages.h"
#include "NyMlsdListing.h"
#include "NyNetAsciiSink.h"
#include "NyNetAsciiSource.h"
#include "NyPartFile.h"
#include "NySimpleServer.h"
#include "NySocketErrors.h"
#include "NyUtils.h"

namespace {
// Each accept wait without an anti-freeze to set the slice.
constexpr int32_t DefaultAcceptSlice = 50;
// The reply of a server that is closing the control connection (RFC 959).
constexpr int16_t ServiceClosing = 421;

// One byte of a PASV port, the reply named otherwise: any other value would
// connect to a port the server did not announce.
int32_t ParsePortPart(const std::string& text, const std::string& reply)
{
    int64_t value = 0;
    if (!TryParseInt64(text, value) || value < 0 || value > 255)
        throw EConvertError(Format(NyMessages::FTPBadPassiveReply, { reply }));
    return static_cast<int32_t>(value);
}

// The port of an EPSV reply, "(|||port|)" with any printable delimiter: an
// address between the delimiters is not ours to follow, nor a port of 0.
int32_t ParseExtendedPassivePort(const std::string& reply)
{
    const size_t open = reply.find('(');
    const size_t close = reply.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos || close - open < 6)
        throw EConvertError(Format(NyMessages::FTPBadExtendedPassiveReply, { reply }));
    const std::string_view inside = std::string_view(reply).substr(open + 1, close - open - 1);
    const char delimiter = inside.front();
    int64_t port = 0;
    if (delimiter < '!' || delimiter > '~' || inside[1] != delimiter || inside[2] != delimiter
        || inside.back() != delimiter || !TryParseInt64(std::string(inside.substr(3, inside.size() - 4)), port)
        || port < 1 || port > 65535)
        throw EConvertError(Format(NyMessages::FTPBadExtendedPassiveReply, { reply }));
    return static_cast<int32_t>(port);
}

// The first byte that is not blank begins a 4xx or 5xx code.
bool BeginsWithErrorReply(std::string_view input)
{
    for (char c : input) {
        if (static_cast<unsigned char>(c) > ' ')
            return c == '4' || c == '5';
    }
    return false;
}

bool FileExists(const std::string& fileName)
{
    struct stat info { };
    return ::stat(fileName.c_str(), &info) == 0;
}

// Puts a value back to what it was before the scope set it, on every way out.
template <typename T> class TScopedValue {
public:
    TScopedValue(T& variable, T value)
        : FVariable(variable)
        , FSaved(variable)
    {
        FVariable = value;
    }
    ~TScopedValue() { FVariable = FSaved; }
    TScopedValue(const TScopedValue&) = delete;
    TScopedValue& operator=(const TScopedValue&) = delete;

private:
    T& FVariable;
    T FSaved;
};

// A stream that hands each line to a handler as it is written, holding only
// the line not yet ended. Lines end at LF, with one CR before it dropped: a
// lone CR is a byte of the line, as it may be of a name, which a cut there
// would turn into another name.
class TLineStream : public TStream {
public:
    // `limit`: most bytes the whole listing may have (ENyFTPListingTooLong); -1: no limit.
    TLineStream(int64_t maxLineLength, int64_t limit, std::function<void(std::string_view)> take)
        : FMaxLineLength(maxLineLength)
        , FLimit(limit)
        , FTake(std::move(take))
    {
    }
    int64_t Read(void*, int64_t) override { return 0; }
    void Write(const void* buffer, int64_t count) override
    {
        std::string_view bytes(static_cast<const char*>(buffer), static_cast<size_t>(count));
        if (FLimit >= 0 && FWritten + count > FLimit)
            throw ENyFTPListingTooLong(Format(NyMessages::FTPListingTooLong, { static_cast<long long>(FLimit) }));
        FWritten += count;
        while (!bytes.empty()) {
            const size_t end = bytes.find('\n');
            if (end == std::string_view::npos) {
                Keep(bytes);
                return;
            }
            if (FPending.empty()) {
                Take(bytes.substr(0, end));
            } else {
                Keep(bytes.substr(0, end));
                Take(FPending);
                FPending.clear();
            }
            bytes.remove_prefix(end + 1);
        }
    }
    int64_t Size() const override { return FWritten; }
    void SetSize(int64_t) override { }
    int64_t Position() const override { return FWritten; }
    void SetPosition(int64_t) override { }
    // The last line, when the listing ended without a line break.
    void Finish()
    {
        if (!FPending.empty()) {
            CheckLength(FPending.size());
            FTake(FPending);
        }
        FPending.clear();
    }

private:
    // A whole line, its LF gone; the CR before the LF is no part of it.
    void Take(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        CheckLength(line.size());
        FTake(line);
    }
    void Keep(std::string_view part)
    {
        // Room for the CR that may come before the LF.
        CheckLength(FPending.size() + part.size(), 1);
        FPending.append(part);
    }
    void CheckLength(size_t length, int64_t allowance = 0) const
    {
        if (static_cast<int64_t>(length) > FMaxLineLength + allowance)
            throw ENyLineTooLong(Format(NyMessages::LineTooLong, { static_cast<long long>(FMaxLineLength) }));
    }

    int64_t FMaxLineLength;
    int64_t FLimit;
    std::function<void(std::string_view)> FTake;
    std::string FPending;
    int64_t FWritten = 0;
};

// Destroys the transfer's data connection on every way out of the transfer.
class TDataConnectionRelease {
public:
    explicit TDataConnectionRelease(std::unique_ptr<TNyTCPConnection>& connection)
        : FConnection(connection)
    {
    }
    ~TDataConnectionRelease() { FConnection.reset(); }
    TDataConnectionRelease(const TDataConnectionRelease&) = delete;
    TDataConnectionRelease& operator=(const TDataConnectionRelease&) = delete;

private:
    std::unique_ptr<TNyTCPConnection>& FConnection;
};
}

std::string ExtractQuoted(const std::string& text)
{
    std::string rest = text;
    size_t open = rest.find('"');
    if (open != std::string::npos)
        rest.erase(0, open + 1);
    size_t close = rest.find('"');
    if (close == std::string::npos)
        return {};
    return rest.substr(0, close);
}

namespace {
constexpr int32_t DefaultPort = 21;
constexpr int32_t DefaultImplicitTLSPort = 990;
}

TNyFTP::TNyFTP(TComponent* owner)
    : TNyTCPClient(owner)
{
    Port = DefaultPort;
}

TNyFTP::~TNyFTP() = default;

void TNyFTP::CheckArgument(const std::string& argument)
{
    if (argument.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw ENyFTPInvalidArgument(NyMessages::InvalidCommandArgument);
}

bool TNyFTP::EndsMultiLineReply(const std::string& first, const std::string& line)
{
    return line.size() >= 3 && line.compare(0, 3, first, 0, 3) == 0 && (line.size() == 3 || line[3] == ' ');
}

void TNyFTP::CheckReplyLine(const std::string& line)
{
    if (line.find('\0') != std::string::npos)
        throw ENyFTPBadReply(NyMessages::FTPReplyHoldsNul);
}

int16_t TNyFTP::CheckReplyCode(int16_t code, const TNyReplyCodes& allowed)
{
    // The server closes the connection after a 421: a command sent on would
    // meet a reset, and the session can only begin anew.
    if (code == ServiceClosing) {
        DropDataConnection();
        CloseConnectionQuietly();
        RaiseReplyError();
    }
    return TNyTCPClient::CheckReplyCode(code, allowed);
}

void TNyFTP::CheckIdle() const
{
    if (FTransferRunning)
        throw ENyFTPBusy(NyMessages::FTPTransferRunning);
}

void TNyFTP::SetTransferType(TNyFTPTransferType type)
{
    if (type == FTransferType || FTransferRunning)
        return;
    FTransferType = type;
    if (IsConnected())
        ApplyTransferType();
}

TNyTLSContext& TNyFTP::TLSContext()
{
    if (!FTLSContext)
        FTLSContext = std::make_unique<TNyTLSContext>();
    return *FTLSContext;
}

void TNyFTP::SetTLSMode(TNyFTPTLSMode mode)
{
    if (mode == tmImplicit && Port == DefaultPort)
        Port = DefaultImplicitTLSPort;
    else if (mode != tmImplicit && Port == DefaultImplicitTLSPort)
        Port = DefaultPort;
    FTLSMode = mode;
}

void TNyFTP::OpenSession(bool login)
{
    CheckIdle();
    FAbortAnswerMayFollow = false;
    if (login) {
        CheckArgument(User);
        CheckArgument(Password);
    }
    FFeaturesKnown = false;
    FFeatures.Clear();
    FMachineListing = false;
    FExtendedPassiveRefused = false;
    FDataProtected = false;
    FDataCloseNotifySeen = false;
    FDataEndRuleTold = false;
    ImplicitTLS = FTLSMode == tmImplicit ? &TLSContext() : nullptr;
    try {
        OpenConnection();
        const bool greetedLoggedIn = ReadReply({ 220, 230 }) == 230;
        if (FTLSMode == tmExplicit || FTLSMode == tmExplicitIfAvailable) {
            const int16_t code = SendCommand("AUTH TLS", -1);
            if (code == 234)
                StartTLS(TLSContext(), Host);
            else if (FTLSMode == tmExplicit || code < 400)
                RaiseReplyError();
        }
        if (!login)
            return;
        if (!greetedLoggedIn) {
            const int16_t code = SendCommand("user " + User, -1);
            if (code == 331) {
                const std::string command = "pass ";
                WriteLineSecret(command + Password, command.size());
                ReadReply({ 230 });
            } else if (code < 200 || code > 299) {
                RaiseReplyError();
            }
        }
        if (TLS()) {
            SendCommand("PBSZ 0", 200);
            SendCommand(ProtectData ? "PROT P" : "PROT C", 200);
            FDataProtected = ProtectData;
        }
        ApplyTransferType();
        if (SendCommand("syst", { 200, 215, 500 }) == 500) {
            FSystemDescription = NyMessages::FTPUnknownSystem;
        } else {
            const std::string reply = LastReplyText();
            FSystemDescription = reply.size() > 3 ? reply.substr(3) : std::string();
        }
        QueryFeatures();
        // Names then travel as UTF-8 on servers that would otherwise pick a code page.
        if (FFeatures.Has("UTF8"))
            SendCommand("OPTS UTF8 ON", -1);
    } catch (...) {
        CloseConnectionQuietly();
        throw;
    }
}

void TNyFTP::EndSession()
{
    if (!IsConnected())
        return;
    WriteLine("Quit");
    CloseConnection();
}

void TNyFTP::ApplyTransferType()
{
    CheckIdle();
    SendCommand(FTransferType == ftASCII ? "type A" : "type I", 200);
}

void TNyFTP::ChangeRemoteDir(const std::string& directory)
{
    CheckIdle();
    CheckArgument(directory);
    SendCommand("CWD " + directory, 250);
}

std::string TNyFTP::QueryCurrentDir()
{
    CheckIdle();
    SendCommand("PWD", 257);
    return ExtractQuoted(LastReplyText());
}

void TNyFTP::RemoveRemoteDir(const std::string& directory)
{
    CheckIdle();
    CheckArgument(directory);
    SendCommand("RMD " + directory, 250);
}

void TNyFTP::DeleteRemoteFile(const std::string& fileName)
{
    CheckIdle();
    CheckArgument(fileName);
    SendCommand("DELE " + fileName, 250);
}

int64_t TNyFTP::QueryFileSize(const std::string& fileName)
{
    CheckIdle();
    CheckArgument(fileName);
    if (SendCommand("SIZE " + fileName, -1) != 213)
        return -1;
    std::string text;
    for (const std::string& line : ReplyLines()) {
        text += line;
        text += "\r\n";
    }
    text = TrimText(text);
    size_t blank = text.find(' ');
    if (blank != std::string::npos)
        text.erase(0, blank + 1);
    int64_t size = 0;
    return TryParseInt64(text, size) ? size : -1;
}

void TNyFTP::KeepSessionAlive()
{
    CheckIdle();
    SendCommand("NOOP", 200);
}

void TNyFTP::MakeRemoteDir(const std::string& directory)
{
    CheckIdle();
    CheckArgument(directory);
    SendCommand("MKD " + directory, 257);
}

void TNyFTP::RenameRemote(const std::string& from, const std::string& to)
{
    CheckIdle();
    CheckArgument(from);
    CheckArgument(to);
    SendCommand("RNFR " + from, 350);
    SendCommand("RNTO " + to, 250);
}

std::optional<std::chrono::sys_seconds> TNyFTP::QueryModifiedTime(const std::string& fileName)
{
    CheckIdle();
    CheckArgument(fileName);
    if (SendCommand("MDTM " + fileName, -1) != 213)
        return std::nullopt;
    const std::string& reply = LastReplyText();
    if (reply.size() <= 4)
        return std::nullopt;
    return TNyListingText::MachineTime(TrimText(reply.substr(4)));
}

void TNyFTP::SetModifiedTime(const std::string& fileName, std::chrono::sys_seconds time)
{
    CheckIdle();
    CheckArgument(fileName);
    SendCommand("MFMT " + TNyListingText::MachineTimeText(time) + " " + fileName, 213);
}

void TNyFTP::AbortTransfer()
{
    // Without a transfer the server would answer ABOR, and the next command
    // would read that answer as its own.
    if (FTransferRunning && IsConnected()) {
        WriteLine("ABOR");
        FAbortSent = FDataConnection != nullptr;
    }
    DropDataConnection();
}

void TNyFTP::DropDataConnection()
{
    if (FDataConnection)
        FDataConnection->CloseBinding();
}

void TNyFTP::RequestPassiveEndpoint(std::string& host, int32_t& port)
{
    SendCommand("PASV", 227);
    std::string text = TrimText(LastReplyText());
    size_t open = text.find('(');
    size_t close = text.find(')');
    if (open != std::string::npos && close != std::string::npos)
        text = close > open ? text.substr(open + 1, close - open - 1) : std::string();
    else
        text.erase(0, static_cast<size_t>(FindLast(" ", text)));
    host.clear();
    for (int part = 0; part < 4; ++part) {
        host += '.';
        host += CutToken(text, ",", true);
    }
    host.erase(0, 1);
    const int32_t high = ParsePortPart(CutToken(text, ",", true), LastReplyText());
    const int32_t low = ParsePortPart(CutToken(text, ",", true), LastReplyText());
    port = high * 256 + low;
}

void TNyFTP::Interrupt()
{
    if (auto* listener = dynamic_cast<TNySimpleServer*>(FDataConnection.get()))
        listener->AbortWaiting();
    DropDataConnection();
    CloseConnection();
}

int32_t TNyFTP::RequestExtendedPassivePort()
{
    // Any other answer is a refusal, however odd its code: PASV may still work.
    if (SendCommand("EPSV", -1) != 229)
        return -1;
    return ParseExtendedPassivePort(LastReplyText());
}

int32_t TNyFTP::RequestPassivePort()
{
    if (!FExtendedPassiveRefused) {
        const int32_t port = RequestExtendedPassivePort();
        if (port > 0)
            return port;
        // PASV names IPv4 addresses only.
        if (TNyStack::IsIPv6Address(Binding().PeerIP()))
            RaiseReplyError();
        FExtendedPassiveRefused = true;
    }
    std::string host;
    int32_t port = 0;
    RequestPassiveEndpoint(host, port);
    return port;
}

void TNyFTP::OpenPassiveDataConnection(TNyTCPClient& client)
{
    client.Port = RequestPassivePort();
    const bool extended = !FExtendedPassiveRefused;
    client.ConnectTimeout = PassiveConnectTimeout;
    try {
        client.OpenConnection();
    } catch (const ENySocketError& error) {
        // A firewall or NAT on the way may pass the port PASV names where it
        // blocks the one of EPSV, which it cannot read.
        if (!extended || error.ErrorCode != NySocketError::TimedOut || TNyStack::IsIPv6Address(Binding().PeerIP()))
            throw;
        FExtendedPassiveRefused = true;
        client.Port = RequestPassivePort();
        client.OpenConnection();
    }
}

void TNyFTP::AnnounceDataPort(const TNySocketHandle& handle)
{
    if (TNyStack::IsIPv6Address(handle.IP())) {
        SendCommand(Format("EPRT |2|%s|%s|", { handle.IP(), handle.Port() }), 200);
        return;
    }
    std::string address = handle.IP();
    for (char& c : address)
        if (c == '.')
            c = ',';
    const int32_t port = handle.Port();
    SendCommand(Format("PORT %s,%s,%s", { address, port / 256, port % 256 }), 200);
}

void TNyFTP::ShareWorkEvents()
{
    FDataConnection->OnWork = OnWork;
    FDataConnection->OnWorkBegin = OnWorkBegin;
    FDataConnection->OnWorkEnd = OnWorkEnd;
}

void TNyFTP::ApplyDataBlockSizes()
{
    FDataConnection->SetRecvBufferSize(DataReceiveBlockSize);
    FDataConnection->SendBufferSize = DataSendBlockSize;
}

void TNyFTP::TransferIn(const std::string& commandLine, TStream& destination)
{
    if (FTransferType != ftASCII) {
        Transfer(commandLine, destination, false);
        return;
    }
    TNyNetAsciiSink local(destination);
    Transfer(commandLine, local, false);
    local.Finish();
}

void TNyFTP::TransferOut(const std::string& commandLine, TStream& source)
{
    if (FTransferType != ftASCII) {
        Transfer(commandLine, source, true);
        return;
    }
    // The converted stream has no size to seek by: active mode's start is set here.
    if (!Passive && source.Size() >= 0)
        source.SetPosition(0);
    TNyNetAsciiSource network(source);
    Transfer(commandLine, network, true);
}

void TNyFTP::Transfer(const std::string& commandLine, TStream& stream, bool upload)
{
    CheckIdle();
    TScopedValue<bool> running(FTransferRunning, true);
    FAbortSent = false;
    if (Passive)
        TransferPassive(commandLine, stream, upload);
    else
        TransferActive(commandLine, stream, upload);
    ReadFinalReplies();
}

void TNyFTP::TransferPassive(const std::string& commandLine, TStream& stream, bool upload)
{
    auto owned = std::make_unique<TNyTCPClient>(nullptr);
    TNyTCPClient& client = *owned;
    FDataConnection = std::move(owned);
    TDataConnectionRelease release(FDataConnection);
    client.SetSocksInfo(SocksInfo());
    ShareWorkEvents();
    ApplyDataBlockSizes();
    // The data goes to the server the control connection reached, whatever
    // address a PASV reply names: a reply cannot send us elsewhere.
    client.Host = SocksInfo().Version == svNoSocks ? Binding().PeerIP() : Host;
    // Opened before the command is written, so that a data connection that
    // cannot be opened leaves no reply to the command behind.
    OpenPassiveDataConnection(client);
    try {
        WriteTransferCommand(commandLine);
        ReadTransferReply(upload ? TNyReplyCodes { 110, 125, 150 } : TNyReplyCodes { 125, 150 });
    } catch (...) {
        client.CloseConnectionQuietly();
        throw;
    }
    MoveData(client, stream, upload, true);
    client.CloseConnection();
}

void TNyFTP::TransferActive(const std::string& commandLine, TStream& stream, bool upload)
{
    auto owned = std::make_unique<TNySimpleServer>(nullptr);
    TNySimpleServer& listener = *owned;
    FDataConnection = std::move(owned);
    TDataConnectionRelease release(FDataConnection);
    ShareWorkEvents();
    ApplyDataBlockSizes();
    listener.BoundIP = Binding().IP();
    listener.AllowedPeerIP = Binding().PeerIP();
    // Each wait blocks for one anti-freeze slice rather than polling, and the
    // control connection is looked at between the waits.
    listener.AcceptWait
        = GlobalAntiFreeze && GlobalAntiFreeze->Active ? GlobalAntiFreeze->IdleTimeOut : DefaultAcceptSlice;
    std::chrono::steady_clock::time_point deadline;
    listener.OnAcceptSlice = [this, &deadline] { CheckAcceptWait(deadline); };
    listener.BeginListen();
    AnnounceDataPort(listener.Binding());
    WriteTransferCommand(commandLine);
    ReadTransferReply({ 125, 150 });
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DataConnectionTimeout);
    listener.AcceptPeer();
    MoveData(listener, stream, upload, false);
    listener.CloseConnection();
}

void TNyFTP::WriteTransferCommand(const std::string& commandLine)
{
    if (FRestartOffset > 0)
        SendCommand(Format("REST %s", { static_cast<long long>(FRestartOffset) }), 350);
    WriteLine(commandLine);
}

void TNyFTP::ReadTransferReply(const TNyReplyCodes& allowed)
{
    try {
        ReadReply(allowed);
    } catch (const ENyProtocolReplyError& error) {
        throw ENyFTPTransferRefused(error.ReplyCode, error.Message());
    }
}

void TNyFTP::CheckAcceptWait(std::chrono::steady_clock::time_point deadline)
{
    CheckGracefulClose(false);
    // A server that cannot connect says so on the control connection (425),
    // long before the time limit. Other replies wait there for their turn: a
    // 226 may come before the data connection has been accepted.
    if (BeginsWithErrorReply(FInputBuffer->View())) {
        ReadReply({});
        RaiseReplyError();
    }
    if (!IsConnected())
        throw ENyFTPDataConnectionFailed(NyMessages::FTPControlClosedWhileWaiting);
    if (std::chrono::steady_clock::now() >= deadline) {
        // The server may still answer the command at any time: closed, the
        // control connection cannot be out of step.
        CloseConnectionQuietly();
        throw ENyFTPDataConnectionFailed(Format(NyMessages::FTPDataConnectionTimeout, { DataConnectionTimeout }));
    }
}

void TNyFTP::MoveData(TNyTCPConnection& data, TStream& stream, bool upload, bool passive)
{
    try {
        // The server shakes hands once it has answered the command (150).
        if (FDataProtected)
            data.StartTLS(TLSContext(), Host, TLSContext().LatestSession());
        if (!upload) {
            data.ReadToStream(stream, -1, true);
            if (FDataProtected)
                CheckDataConnectionEnd(data);
            return;
        }
        data.WriteFromStream(stream, !passive && FRestartOffset == 0, false);
    } catch (const ENySocketError&) {
        ReadAnswerToCutTransfer(data, true);
        throw;
    } catch (const ENyConnClosedGracefully&) {
        ReadAnswerToCutTransfer(data, true);
        throw;
    } catch (...) {
        ReadAnswerToCutTransfer(data, false);
        throw;
    }
}

void TNyFTP::CheckDataConnectionEnd(const TNyTCPConnection& data)
{
    switch (data.TLSPeerEnd()) {
    case TNyTLSPeerEnd::CloseNotify:
        if (!FDataCloseNotifySeen)
            ReportStatus(stStatusText, { NyMessages::FTPDataCloseNotifyRule });
        FDataCloseNotifySeen = true;
        return;
    case TNyTLSPeerEnd::Unnotified:
        // A server that never sends close-notify leaves nothing to tell a
        // cut from an end; one that does has shown what a whole end is.
        if (FDataCloseNotifySeen)
            throw ENyFTPDataConnectionCut(NyMessages::FTPDataCutWithoutCloseNotify);
        if (!FDataEndRuleTold)
            ReportStatus(stStatusText, { NyMessages::FTPDataEndRule });
        FDataEndRuleTold = true;
        return;
    case TNyTLSPeerEnd::Open:
        // Closed from our side (an abort): nothing came to judge.
        return;
    }
}

void TNyFTP::ReadAnswerToCutTransfer(TNyTCPConnection& data, bool preferServerError)
{
    data.CloseConnectionQuietly();
    // A control connection that fails meanwhile leaves the first failure to
    // tell, unless the server ended the session (421), which says why.
    try {
        const int16_t code = ReadReply({});
        if (FAbortSent && code == 426)
            ReadReply({});
        else if (FAbortSent)
            FAbortAnswerMayFollow = true;
    } catch (const ENyProtocolReplyError&) {
        if (preferServerError)
            throw;
        return;
    } catch (...) {
        return;
    }
    // The server's reason (426, 451, 452) says more than a reset connection.
    if (preferServerError && LastReplyCode() >= 400)
        RaiseReplyError();
}

int16_t TNyFTP::ReadReply(const TNyReplyCodes& allowed)
{
    if (!FAbortAnswerMayFollow)
        return TNyTCPClient::ReadReply(allowed);
    FAbortAnswerMayFollow = false;
    const int16_t code = TNyTCPClient::ReadReply({});
    // The answer to that ABOR, come late: the reply asked for follows it.
    if ((code == 225 || code == 226) && std::find(allowed.begin(), allowed.end(), code) == allowed.end())
        return TNyTCPClient::ReadReply(allowed);
    return CheckReplyCode(code, allowed);
}

void TNyFTP::ReadFinalReplies()
{
    if (ReadReply({ 225, 226, 250, 426 }) != 426)
        return;
    // A 426 alone is the answer to a transfer that the server cut; the answer
    // to ABOR follows it only after an abort.
    if (!FAbortSent)
        RaiseReplyError();
    // Servers that count the transfer as ended by the 426 answer ABOR with
    // 225 ("no transfer to abort") rather than 226.
    ReadReply({ 225, 226 });
}

void TNyFTP::DownloadToStream(const std::string& remoteName, TStream& destination)
{
    DownloadToStream(remoteName, destination, 0);
}

void TNyFTP::DownloadToStream(const std::string& remoteName, TStream& destination, int64_t offset)
{
    CheckIdle();
    CheckArgument(remoteName);
    TScopedValue<int64_t> restart(FRestartOffset, offset);
    TransferIn("retr " + remoteName, destination);
}

void TNyFTP::DownloadToFile(
    const std::string& remoteName, const std::string& localFileName, bool overwrite, int64_t announcedSize)
{
    CheckIdle();
    CheckArgument(remoteName);
    if (!overwrite && FileExists(localFileName))
        throw ENyFTPFileAlreadyExists(NyMessages::FTPFileAlreadyExists);
    TNyPartFile part(localFileName);
    try {
        DownloadToStream(remoteName, part.Stream());
        part.Finish(announcedSize, overwrite);
    } catch (...) {
        // The failure that ended the transfer tells more than one of the rename.
        try {
            part.KeepPartial();
        } catch (...) {
        }
        throw;
    }
}

void TNyFTP::ListDirectory(std::vector<std::string>& lines, const std::string& specification, bool details)
{
    CheckIdle();
    std::vector<std::string> listed;
    TLineStream listing(MaxLineLength, MaxListingSize, [&listed](std::string_view line) { listed.emplace_back(line); });
    ListDirectoryToStream(listing, specification, details);
    listing.Finish();
    lines.swap(listed);
}

void TNyFTP::ListDirectoryToStream(TStream& destination, const std::string& specification, bool details)
{
    CheckIdle();
    CheckArgument(specification);
    TransferIn(TrimText((details ? "list " : "nlst ") + specification), destination);
}

void TNyFTP::UploadFromStream(TStream& source, const std::string& remoteName, bool append)
{
    CheckIdle();
    CheckArgument(remoteName);
    if (remoteName.empty())
        TransferOut("STOU ", source);
    else
        TransferOut((append ? "APPE " : "STOR ") + remoteName, source);
}

void TNyFTP::ResumeUpload(TStream& source, const std::string& remoteName, int64_t offset)
{
    CheckIdle();
    CheckArgument(remoteName);
    source.SetPosition(offset);
    TScopedValue<int64_t> restart(FRestartOffset, offset);
    TransferOut("STOR " + remoteName, source);
}

void TNyFTP::UploadFromFile(const std::string& localFileName, const std::string& remoteName, bool append)
{
    CheckIdle();
    CheckArgument(remoteName);
    TFileStream file(localFileName, TFileStream::TMode::fmOpenRead);
    UploadFromStream(file, remoteName, append);
}

void TNyFTP::QueryFeatures()
{
    const int16_t code = SendCommand("FEAT", -1);
    FFeatures.Assign(code, ReplyLines());
    FMachineListing = FFeatures.Has("MLST");
    FFeaturesKnown = true;
}

bool TNyFTP::SupportsMachineListing()
{
    CheckIdle();
    if (!FFeaturesKnown)
        QueryFeatures();
    return FMachineListing;
}

void TNyFTP::ListEntries(const TNyListingHandler& take, const std::string& specification)
{
    ListEntriesWithin(take, specification, -1);
}

void TNyFTP::ListEntries(const TNyListingHandler& take, const std::string& specification, int64_t limit)
{
    ListEntriesWithin(take, specification, limit);
}

void TNyFTP::ListEntriesWithin(const TNyListingHandler& take, const std::string& specification, int64_t limit)
{
    CheckIdle();
    CheckArgument(specification);
    bool machine = SupportsMachineListing();
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    TLineStream lines(MaxLineLength, limit, [&](std::string_view line) {
        TNyListingEntry entry;
        if (machine) {
            if (TNyMlsdListing::Parse(line, entry) && take)
                take(std::move(entry));
            return;
        }
        if (!TNyListing::ParseLine(line, entry, now))
            entry.RawLine = std::string(line);
        if (take)
            take(std::move(entry));
    });
    if (machine) {
        try {
            TransferIn(TrimText("MLSD " + specification), lines);
        } catch (const ENyFTPTransferRefused& error) {
            if (error.ReplyCode != 500 && error.ReplyCode != 501 && error.ReplyCode != 502)
                throw;
            FMachineListing = false;
            machine = false;
        }
    }
    if (!machine)
        TransferIn(TrimText("list " + specification), lines);
    lines.Finish();
    FLastListingMachine = machine;
}

void TNyFTP::ListEntries(std::vector<TNyListingEntry>& entries, const std::string& specification)
{
    std::vector<TNyListingEntry> listed;
    // Held in memory, the entries keep to the listing limit.
    ListEntriesWithin(
        [&listed](TNyListingEntry&& entry) { listed.push_back(std::move(entry)); }, specification, MaxListingSize);
    entries.swap(listed);
}
