/*
 * Keeps the passwords in a map; each operation goes through Answer first, which counts the call
 * and may throw, so a failed call is counted but leaves the map as it was.
 */
#include "FakeSecretStore.h"

std::optional<std::string> TFakeSecretStore::ReadPassword(const std::string& site)
{
    Answer();
    const auto found = Passwords.find(site);
    if (found == Passwords.end())
        return std::nullopt;
    return found->second;
}

void TFakeSecretStore::WritePassword(const std::string& site, const std::string& password)
{
    Answer();
    Passwords[site] = password;
}

void TFakeSecretStore::RemovePassword(const std::string& site)
{
    Answer();
    Passwords.erase(site);
}

void TFakeSecretStore::Answer()
{
    ++Calls;
    if (Unavailable)
        throw ENySecretStoreUnavailable(UnavailableReason);
}
