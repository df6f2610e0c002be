#pragma once
// One saved site: where to connect and how, and the folders a session starts
// in. Never its password: that lives in the desktop keyring (TNySecretStore).

#include <cstdint>
#include <string>

enum class TNySiteTls : uint8_t { None, Explicit, Implicit };

struct TNySite {
    // Unique among the saved sites; what nyftp's site:NAME names, and the keyring's key.
    std::string Name;
    // A name or an address (IPv6 without brackets).
    std::string Host;
    // 0: the default of the TLS mode (21, or 990 implicit).
    uint16_t Port = 0;
    TNySiteTls Tls = TNySiteTls::None;
    // Empty: anonymous.
    std::string User;
    bool Passive = true;
    // Where a login starts ("": the login folder).
    std::string RemoteFolder;
    // The local pane's folder at a connect ("": where it is).
    std::string LocalFolder;
    // The remote folder shown when the site was last left.
    std::string LastRemoteFolder;

    bool operator==(const TNySite&) const = default;
};
