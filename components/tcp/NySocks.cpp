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
