#include "NyRemoteSession.h"

// Out of line, so that the class's virtual table has one home.
TNyRemoteSession::~TNyRemoteSession() = default;
