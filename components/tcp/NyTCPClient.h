#pragma once
// A TCP connection that opens its own socket: binds, connects to Host:Port
// directly or through a SOCKS 4, 4A or 5 proxy, with status reports, and
// with implicit TLS when asked.

#include <cstdint>
#include <memory>
#include <string>

#include "NySocks.h"
#include "NyStack.h"
#include "NyTCPConnection.h"

// A BoundIP of one family and a host with addresses of the other family only.
NY_DECLARE_EXCEPTION(ENyNoAddressInBoundFamily, ENyTCPConnectionError);

class TNyTCPClient : public TNyTCPConnection {
public:
    explicit TNyTCPClient(TComponent* owner);
    ~TNyTCPClient() override;

    std::string BoundIP;
    std::string Host;
    TNotifyEvent OnConnected;
    int32_t Port = 0;
    bool UseNagle = true;
    // Keep-alive probes on the connection's socket (SO_KEEPALIVE), so that a
    // router or firewall that drops quiet connections sees traffic, and a peer
    // gone without a close is noticed. Set when the socket is opened, before
    // the connect. KeepAliveIdle (seconds of silence before the first probe),
    // KeepAliveInterval (seconds between probes) and KeepAliveCount (probes
    // unanswered before the connection fails) set the socket's own values
    // when positive; 0 leaves the system's.
    bool UseKeepAlive = false;
    int32_t KeepAliveIdle = 0;
    int32_t KeepAliveInterval = 0;
    int32_t KeepAliveCount = 0;
    // How long the connect to each address may take, in ms; one that has not
    // answered by then counts as failed with ENySocketError 10060 (timed out).
    int32_t ConnectTimeout = WaitForever;
    // Set: TLS with this context right after connecting (and after the proxy),
    // the server verified as Host. Not owned.
    TNyTLSContext* ImplicitTLS = nullptr;
    // The owned settings; SetSocksInfo copies the values in.
    TSocksInfo& SocksInfo() { return *FSocksInfo; }
    const TSocksInfo& SocksInfo() const { return *FSocksInfo; }
    void SetSocksInfo(const TSocksInfo& info) { FSocksInfo->Assign(info); }

    virtual void NotifyConnected();
    // Raises ENyAlreadyConnected while a socket is held. Resolves Host (or
    // the proxy's host) to all its addresses and tries each in turn, each
    // with a socket of its own family and a "Connecting to" report, until one
    // connects; when none does, the last one's ENySocketError is raised. With
    // a BoundIP, addresses of the other family are skipped
    // (ENyNoAddressInBoundFamily when none is left). A failure before the
    // TCP connection stands closes the connection; a failure of the proxy
    // negotiation or later leaves it open for the caller to close; a failed
    // implicit TLS handshake closes it (see StartTLS).
    virtual void OpenConnection();
    // Connects, reads everything until the peer closes, closes.
    virtual std::string OpenAndReadAll();

protected:
    // The SOCKS request and reply over the connection to the proxy: asks it
    // to connect on to Host:Port (SOCKS 4 sends the first IPv4 address
    // resolved here, 4A and 5 the name; SOCKS 5 sends an IPv6 address as its
    // sixteen bytes). Raises ENySocksIPv6Unsupported, before anything is
    // sent, when SOCKS 4 or 4A is asked for an IPv6 address or SOCKS 4 for a
    // name with IPv6 addresses only. Raises the ENySocks* exception of the proxy's
    // answer, ENySocksVersionError for a reply of another protocol version,
    // ENySocksServerRespondError when a SOCKS 5 proxy stops answering,
    // and ENySocksFieldTooLong, before anything is sent, for a SOCKS 5 host,
    // user name or password over 255 bytes. The connection stays open.
    void NegotiateSocks();

private:
    // Binds the socket held to BoundIP, any port; nothing without a BoundIP.
    void BindLocalEnd();
    // UseNagle and the keep-alive settings on the socket held.
    void ApplySocketOptions();
    TNyStringList ReachableAddresses(const std::string& name) const;
    void ConnectToFirstAnswering(const TNyStringList& addresses, int32_t port);
    void NegotiateSocks4();
    void NegotiateSocks5();

    std::unique_ptr<TSocksInfo> FSocksInfo;
};
