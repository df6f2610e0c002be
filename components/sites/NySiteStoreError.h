#pragma once

#include "NyException.h"

// A site file that cannot be read (damaged, or a field holding a control character), or sites
// that cannot be saved (a name missing, repeated or holding "/", a control character, a file that
// cannot be written). The message names the file and what is wrong with it.
class ENySiteStoreError : public ENyException {
public:
    using ENyException::ENyException;
};
