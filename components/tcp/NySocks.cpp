#include "NySocks.h"

void TSocksInfo::Assign(const TPersistent& source)
{
    const auto* other = dynamic_cast<const TSocksInfo*>(&source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    Authentication = other->Authentication;
    Host = other->Host;
    Password = other->Password;
    Port = other->Port;
    UserID = other->UserID;
    Version = other->Version;
}

void TSocksInfo::SetCredentials(const std::string& user, const std::string& password)
{
    UserID = user;
    Password = password;
    const bool given = !user.empty() || !password.empty();
    Authentication = Version == svSocks5 && given ? saUsernamePassword : saNoAuthentication;
}
