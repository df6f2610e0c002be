#pragma once
// Where the sites' passwords live: a keyring of the desktop, never a file of
// ours. A password is keyed by the site's name.

#include <optional>
#include <string>

#include "NySecretStoreUnavailable.h"

class TNySecretStore {
public:
    virtual ~TNySecretStore() = default;
    // The password saved for `site`; nullopt when none is saved. ENySecretStoreUnavailable when no keyring answers.
    virtual std::optional<std::string> ReadPassword(const std::string& site) = 0;
    // Saves `password` for `site` in place of any other. ENySecretStoreUnavailable when no keyring answers.
    virtual void WritePassword(const std::string& site, const std::string& password) = 0;
    // Forgets the password of `site`; nothing when none is saved. ENySecretStoreUnavailable when no keyring answers.
    virtual void RemovePassword(const std::string& site) = 0;
};
