/*
 * Turns typed text into a server address and back. The parser takes fuller addresses than a host
 * field may hold, so the surplus parts are refused after parsing.
 */
#include "HostField.h"

#include "NyException.h"

namespace {
const char* const HostOnlyText
    = "Invalid host field: it takes [ftp:// or ftps://]host[:port] only; the user and password go in their own fields";
const char* const NoHostText = "Invalid host field: it names no host";
}

TNyServerUrl ParseHostField(const std::string& text)
{
    TNyServerUrl host = TNyServerUrl::Parse(text, TNyAddressForm::SchemeOptional);
    if (host.HasUser || host.HasPassword || (!host.Path.empty() && host.Path != "/") || host.Type != 0)
        throw ENyException(HostOnlyText);
    // An empty name would go to the resolver, which has nothing to look up.
    if (host.Host.empty())
        throw ENyException(NoHostText);
    return host;
}

std::string HostFieldText(const std::string& host, uint16_t port)
{
    if (port != 0)
        return TNyServerUrl::HostAndPort(host, port);
    // A colon marks an IPv6 literal: "::1" comes back as "[::1]", while "example.com" stays as it
    // is.
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}
