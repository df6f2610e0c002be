#pragma once
// The passwords of the saved sites in the desktop's keyring (the Secret
// Service on the session bus, through qtkeychain): service "nyftp-client",
// one entry per site, keyed by the site's name. Never a file of ours: no
// fallback to a plain settings file when no keyring answers.
//
// Each call runs its keyring job to its end in a local QEventLoop, so it needs
// a QCoreApplication (or QApplication) on the calling thread; it returns once
// the keyring has answered, handling the thread's other events meanwhile.

#include "NySecretStore.h"

class TNyKeychainSecretStore : public TNySecretStore {
public:
    static constexpr const char* ServiceName = "nyftp-client";

    // Raise ENySecretStoreUnavailable with the keyring's reason when no keyring answers (no
    // session bus, no Secret Service on it, access refused), or when no QCoreApplication exists.
    std::optional<std::string> ReadPassword(const std::string& site) override;
    void WritePassword(const std::string& site, const std::string& password) override;
    void RemovePassword(const std::string& site) override;
};
