#pragma once

#include "NyException.h"

// No keyring answers (no session bus, no Secret Service on it, a locked or refused keyring);
// the message says why, readable for a person.
class ENySecretStoreUnavailable : public ENyException {
public:
    using ENyException::ENyException;
};
