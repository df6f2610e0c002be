#pragma once
// A keyring in memory for the window tests: the passwords by site name, every call counted, and
// a switch that makes every call fail as where no keyring answers.

#include <map>
#include <string>

#include "NySecretStore.h"

class TFakeSecretStore : public TNySecretStore {
public:
    std::map<std::string, std::string> Passwords;
    // Every call raises ENySecretStoreUnavailable with UnavailableReason.
    bool Unavailable = false;
    std::string UnavailableReason = "no session bus";
    // Calls of any kind, also those that failed.
    int Calls = 0;

    std::optional<std::string> ReadPassword(const std::string& site) override;
    void WritePassword(const std::string& site, const std::string& password) override;
    void RemovePassword(const std::string& site) override;

private:
    void Answer();
};
