#pragma once
// The host field of the window and of the site manager: [ftp:// or ftps://]host[:port], nothing
// more. The user and the password have fields of their own, and a login starts at the root (or
// the site's folder), so what is typed there can be remembered as it is.

#include <cstdint>
#include <string>

#include "NyServerUrl.h"

// Raises ENyAddressError for an address that cannot be used, ENyException when the text holds a
// user, a password, a path or a type, or names no host.
TNyServerUrl ParseHostField(const std::string& text);
// The field's text for `host` and `port` (0: the default, not shown): host, host:port, [v6] or [v6]:port.
std::string HostFieldText(const std::string& host, uint16_t port);
