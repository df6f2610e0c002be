#pragma once
// The window's host field: "host", "host:port", "[v6]" or "[v6]:port", each
// optionally after "ftp://" (plain) or "ftps://" (implicit TLS, port 990 by
// default). A text with more than one colon outside brackets is an IPv6
// literal, all of it the host.

#include <cstdint>
#include <string>
#include <string_view>

#include "NyException.h"

// A host field the window cannot connect to: a port outside 1..65535 or not a
// number, an unclosed bracket, or something other than ":port" after "]".
NY_DECLARE_EXCEPTION(EHostFieldError, ENyException);

struct THostField {
    static constexpr uint16_t DefaultPort = 21;
    static constexpr uint16_t ImplicitTLSPort = 990;
    std::string Host;
    uint16_t Port = DefaultPort;
    // "ftps://": TLS right after the connect.
    bool ImplicitTLS = false;
};

// The host and port of the field's text, blanks at both ends dropped; port 21
// (990 after "ftps://") when none is given. The scheme's letter case does not matter. Raises EHostFieldError.
THostField ParseHostField(std::string_view text);
