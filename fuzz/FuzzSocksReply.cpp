// The answers of a SOCKS proxy to the client's negotiation. The first choice
// byte picks the protocol: 0 SOCKS 4, 1 SOCKS 4A, 2 SOCKS 5 without and
// 3 SOCKS 5 with user name and password. The proxy at 127.0.0.1:1080 is the
// memory peer; after a negotiation that succeeds, the rest of the wire is
// read as the target server's replies.

#include <array>

#include "FuzzOutcome.h"
#include "FuzzPeer.h"
#include "NyComponent.h"
#include "NyTCPClient.h"

namespace {
struct TSocksSetting {
    TSocksVersion Version;
    TSocksAuthentication Authentication;
    // SOCKS 4 sends the address, so its target must be dotted: nothing is resolved.
    const char* Host;
};

const std::array<TSocksSetting, 4> Settings = { {
    { svSocks4, saNoAuthentication, "127.0.0.1" },
    { svSocks4A, saNoAuthentication, "files.example" },
    { svSocks5, saNoAuthentication, "files.example" },
    { svSocks5, saUsernamePassword, "files.example" },
} };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TNyComponent stackOwner(nullptr);
    TFuzzPeer peer(data, size);
    const TSocksSetting& setting = Settings[peer.TakeChoice() % Settings.size()];
    TNyTCPClient client(nullptr);
    client.Host = setting.Host;
    client.Port = 21;
    TSocksInfo& socks = client.SocksInfo();
    socks.Version = setting.Version;
    socks.Authentication = setting.Authentication;
    socks.Host = "127.0.0.1";
    socks.Port = 1080;
    socks.UserID = "fuzz";
    socks.Password = "secret";
    ExpectFailures([&] {
        client.OpenConnection();
        for (;;)
            client.ReadReply({});
    });
    return 0;
}
