#include "NyTCPClient.h"

#include <array>
#include <utility>

#include "NyFormat.h"
#include "NyMessages.h"
#include "NySocketErrors.h"
#include "NyStack.h"

namespace {
constexpr int32_t SocketLevel = 1;
constexpr int32_t SocketKeepAlive = 9;
constexpr int32_t TcpLevel = 6;
constexpr int32_t TcpNoDelay = 1;
constexpr int32_t TcpKeepIdle = 4;
constexpr int32_t TcpKeepInterval = 5;
constexpr int32_t TcpKeepCount = 6;
// The longest value a SOCKS 5 one-byte length field can announce.
constexpr size_t Socks5FieldLimit = 255;
constexpr size_t Socks4UserIDLimit = 255;
// The version byte of the replies; the username/password reply's is left
// unread, as proxies fill it in differently.
constexpr uint8_t Socks4ReplyVersion = 0;
constexpr uint8_t Socks5Version = 5;

void AppendByte(std::string& request, uint8_t value)
{
    request.push_back(static_cast<char>(value));
}

// The port in network order, as it goes on the wire.
void AppendPort(std::string& request, int32_t port)
{
    const uint16_t networkPort = GlobalStack->SockHToNs(static_cast<uint16_t>(port));
    request.append(reinterpret_cast<const char*>(&networkPort), sizeof networkPort);
}

void CheckSocks5Field(const std::string& value, const char* fieldName)
{
    if (value.size() > Socks5FieldLimit)
        throw ENySocksFieldTooLong(Format(NyMessages::SocksFieldTooLong, { fieldName }));
}

void AppendSocks5Field(std::string& request, const std::string& value)
{
    AppendByte(request, static_cast<uint8_t>(value.size()));
    request += value;
}

void Send(TNyTCPConnection& connection, const std::string& request)
{
    connection.WriteBytes(request.data(), static_cast<int32_t>(request.size()));
}

// A SOCKS 5 proxy that closes or fails mid-reply did not answer the request.
void ReadSocks5Reply(TNyTCPConnection& connection, void* destination, int32_t count)
{
    try {
        connection.ReadExact(destination, count);
    } catch (...) {
        throw ENySocksServerRespondError(NyMessages::SocksServerRespondError);
    }
}

// Whatever else a reply of another protocol holds means something else.
void CheckSocksVersion(uint8_t version, uint8_t expected)
{
    if (version != expected)
        throw ENySocksVersionError(Format(NyMessages::SocksVersionError, { version, expected }));
}

// The first IPv4 address of the host: a SOCKS 4 request holds four bytes.
std::string Socks4Address(const std::string& host)
{
    const TNyStringList addresses = GlobalStack->ResolveHostAddresses(host);
    for (const std::string& address : addresses)
        if (TNyStack::AddressFamilyOf(address) == AddressFamilyInet)
            return address;
    throw ENySocksIPv6Unsupported(Format(NyMessages::SocksIPv6Unreachable, { "4", addresses.front() }));
}

[[noreturn]] void RaiseSocks4Status(uint8_t status)
{
    switch (status) {
    case 91:
        throw ENySocksRequestFailed(NyMessages::SocksRequestFailed);
    case 92:
        throw ENySocksRequestServerFailed(NyMessages::SocksRequestServerFailed);
    case 93:
        throw ENySocksRequestIdentFailed(NyMessages::SocksRequestIdentFailed);
    default:
        throw ENySocksUnknownError(NyMessages::SocksUnknownError);
    }
}

[[noreturn]] void RaiseSocks5ReplyCode(uint8_t code)
{
    switch (code) {
    case 1:
        throw ENySocksServerGeneralError(NyMessages::SocksServerGeneralError);
    case 2:
        throw ENySocksServerPermissionError(NyMessages::SocksServerPermissionError);
    case 3:
        throw ENySocksServerNetUnreachableError(NyMessages::SocksServerNetUnreachableError);
    case 4:
        throw ENySocksServerHostUnreachableError(NyMessages::SocksServerHostUnreachableError);
    case 5:
        throw ENySocksServerConnectionRefusedError(NyMessages::SocksServerConnectionRefusedError);
    case 6:
        throw ENySocksServerTTLExpiredError(NyMessages::SocksServerTTLExpiredError);
    case 7:
        throw ENySocksServerCommandError(NyMessages::SocksServerCommandError);
    case 8:
        throw ENySocksServerAddressError(NyMessages::SocksServerAddressError);
    default:
        throw ENySocksUnknownError(NyMessages::SocksUnknownError);
    }
}
}

TNyTCPClient::TNyTCPClient(TComponent* owner)
    : TNyTCPConnection(owner)
    , FSocksInfo(std::make_unique<TSocksInfo>())
{
}

TNyTCPClient::~TNyTCPClient() = default;

void TNyTCPClient::NotifyConnected()
{
    if (OnConnected)
        OnConnected(this);
}

void TNyTCPClient::OpenConnection()
{
    if (Binding().HandleAllocated())
        throw ENyAlreadyConnected(NyMessages::AlreadyConnected);
    ResetState();
    const bool direct = FSocksInfo->Version == svNoSocks;
    const std::string& name = direct ? Host : FSocksInfo->Host;
    const int32_t port = direct ? Port : FSocksInfo->Port;
    // The socket stands before the lookup, so that a failed lookup closes the
    // connection as a failed connect does; its family is a guess until then.
    Binding().OpenSocket(SocketTypeStream, 0, TNyStack::AddressFamilyOf(BoundIP.empty() ? name : BoundIP));
    // Until the TCP connection stands, a failure closes the socket again; the
    // caller sees the failure, never an exception of the close.
    try {
        BindLocalEnd();
        if (!TNyStack::IsDottedAddress(name) && !TNyStack::IsIPv6Address(name))
            ReportStatus(stResolving, { name });
        ConnectToFirstAnswering(ReachableAddresses(name), port);
    } catch (...) {
        CloseConnectionQuietly();
        throw;
    }
    if (InterceptEnabled())
        Intercept()->InterceptConnect(&Binding());
    if (FSocksInfo->Version != svNoSocks)
        NegotiateSocks();
    if (ImplicitTLS)
        StartTLS(*ImplicitTLS, Host);
    ReportStatus(stConnected, { Binding().PeerIP() });
    NotifyConnected();
}

void TNyTCPClient::BindLocalEnd()
{
    // Without a BoundIP the connect picks the local end, as a bind to any would.
    if (BoundIP.empty())
        return;
    Binding().SetIP(BoundIP);
    Binding().SetPort(0);
    Binding().BindLocal();
}

void TNyTCPClient::ApplySocketOptions()
{
    const int32_t on = 1;
    if (!UseNagle)
        Binding().SetOption(TcpLevel, TcpNoDelay, &on, sizeof on);
    if (!UseKeepAlive)
        return;
    Binding().SetOption(SocketLevel, SocketKeepAlive, &on, sizeof on);
    const std::array<std::pair<int32_t, int32_t>, 3> values { { { TcpKeepIdle, KeepAliveIdle },
        { TcpKeepInterval, KeepAliveInterval }, { TcpKeepCount, KeepAliveCount } } };
    for (const auto& [option, value] : values)
        if (value > 0)
            Binding().SetOption(TcpLevel, option, &value, sizeof value);
}

TNyStringList TNyTCPClient::ReachableAddresses(const std::string& name) const
{
    TNyStringList addresses = GlobalStack->ResolveHostAddresses(name);
    if (BoundIP.empty())
        return addresses;
    // A socket bound to an address of one family cannot reach the other.
    const int32_t family = TNyStack::AddressFamilyOf(BoundIP);
    std::erase_if(addresses, [family](const std::string& ip) { return TNyStack::AddressFamilyOf(ip) != family; });
    if (addresses.empty())
        throw ENyNoAddressInBoundFamily(Format(NyMessages::NoAddressInBoundFamily, { name, BoundIP }));
    return addresses;
}

void TNyTCPClient::ConnectToFirstAnswering(const TNyStringList& addresses, int32_t port)
{
    for (size_t i = 0; i < addresses.size(); ++i) {
        const std::string& address = addresses[i];
        const int32_t family = TNyStack::AddressFamilyOf(address);
        // A failed connect leaves a socket that cannot connect again, and
        // another family needs a socket of its own; opening closes the old one.
        if (i > 0 || Binding().Family() != family) {
            Binding().OpenSocket(SocketTypeStream, 0, family);
            BindLocalEnd();
        }
        Binding().AssignPeer(address, port);
        ApplySocketOptions();
        ReportStatus(stConnecting, { address });
        const bool last = i + 1 == addresses.size();
        int32_t result = SocketError;
        try {
            result = Binding().ConnectPeer(ConnectTimeout);
        } catch (const ENySocketError& error) {
            // An address that does not answer in time leaves the next one to try.
            if (error.ErrorCode != NySocketError::TimedOut || last)
                throw;
            continue;
        }
        // The last address's failure is the one raised.
        if (result != SocketError || last) {
            GlobalStack->CheckSocketResult(result);
            return;
        }
    }
}

std::string TNyTCPClient::OpenAndReadAll()
{
    OpenConnection();
    std::string text;
    try {
        text = ReadAllText();
    } catch (...) {
        CloseConnection();
        throw;
    }
    CloseConnection();
    return text;
}

void TNyTCPClient::NegotiateSocks()
{
    if (FSocksInfo->Version == svSocks5)
        NegotiateSocks5();
    else
        NegotiateSocks4();
}

void TNyTCPClient::NegotiateSocks4()
{
    const bool socks4A = FSocksInfo->Version == svSocks4A;
    const char* const versionName = socks4A ? "4A" : "4";
    if (TNyStack::IsIPv6Address(Host))
        throw ENySocksIPv6Unsupported(Format(NyMessages::SocksIPv6Unreachable, { versionName, Host }));
    std::string request;
    AppendByte(request, 4);
    AppendByte(request, 1);
    AppendPort(request, Port);
    if (socks4A) {
        // The placeholder address 0.0.0.1 asks the proxy to resolve the name that follows.
        request.append({ 0, 0, 0, 1 });
    } else {
        const uint32_t address = GlobalStack->ParseAddress(Socks4Address(Host));
        request.append(reinterpret_cast<const char*>(&address), sizeof address);
    }
    request.append(FSocksInfo->UserID, 0, Socks4UserIDLimit);
    AppendByte(request, 0);
    if (socks4A) {
        request += Host;
        AppendByte(request, 0);
    }
    Send(*this, request);

    std::array<uint8_t, 8> reply {};
    ReadExact(reply.data(), static_cast<int32_t>(reply.size()));
    CheckSocksVersion(reply[0], Socks4ReplyVersion);
    if (reply[1] != 90)
        RaiseSocks4Status(reply[1]);
}

void TNyTCPClient::NegotiateSocks5()
{
    const bool withPassword = FSocksInfo->Authentication == saUsernamePassword;
    CheckSocks5Field(Host, "host");
    if (withPassword) {
        CheckSocks5Field(FSocksInfo->UserID, "user name");
        CheckSocks5Field(FSocksInfo->Password, "password");
    }

    const uint8_t method = withPassword ? 2 : 0;
    Send(*this, std::string { 5, 1, static_cast<char>(method) });
    std::array<uint8_t, 2> methodReply {};
    ReadSocks5Reply(*this, methodReply.data(), 2);
    CheckSocksVersion(methodReply[0], Socks5Version);
    if (methodReply[1] != method)
        throw ENySocksAuthMethodError(NyMessages::SocksAuthMethodError);

    if (withPassword) {
        std::string request;
        AppendByte(request, 1);
        AppendSocks5Field(request, FSocksInfo->UserID);
        AppendSocks5Field(request, FSocksInfo->Password);
        const size_t passwordStart = request.size() - FSocksInfo->Password.size();
        WriteBytesSecret(request.data(), static_cast<int32_t>(request.size()), static_cast<int32_t>(passwordStart),
            static_cast<int32_t>(FSocksInfo->Password.size()));
        std::array<uint8_t, 2> authReply {};
        ReadSocks5Reply(*this, authReply.data(), 2);
        if (authReply[1] != 0)
            throw ENySocksAuthError(NyMessages::SocksAuthError);
    }

    std::string request { 5, 1, 0 };
    if (TNyStack::IsIPv6Address(Host)) {
        AppendByte(request, 4);
        const TNyAddress6Bytes address = TNyStack::ParseAddress6(Host);
        request.append(address.begin(), address.end());
    } else {
        AppendByte(request, 3);
        AppendSocks5Field(request, Host);
    }
    AppendPort(request, Port);
    Send(*this, request);

    // Version, reply code, reserved, address type and the first byte of the bound address.
    std::array<uint8_t, 5> reply {};
    ReadSocks5Reply(*this, reply.data(), static_cast<int32_t>(reply.size()));
    CheckSocksVersion(reply[0], Socks5Version);
    if (reply[1] != 0)
        RaiseSocks5ReplyCode(reply[1]);
    // The rest of the bound address and the port; a domain name is at most 255 bytes.
    int32_t rest = 0;
    switch (reply[3]) {
    case 1:
        rest = 5;
        break;
    case 3:
        rest = reply[4] + 2;
        break;
    case 4:
        rest = 17;
        break;
    default:
        throw ENySocksServerAddressError(NyMessages::SocksServerAddressError);
    }
    std::array<uint8_t, 257> bound {};
    ReadSocks5Reply(*this, bound.data(), rest);
}
