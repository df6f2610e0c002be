#pragma once
// A URL of nyftp's command line (TNyServerUrl's URL form) and the walk nyftp
// makes of its path: each segment but the last is a directory to change
// into, one CWD each, and the last segment names the file; empty segments (a
// doubled "/") are skipped, and "/%2F" first means "CWD /" before them. The
// path is relative to the login directory otherwise.

#include <string>
#include <string_view>
#include <vector>

#include "NyFtpErrors.h"
#include "NyServerUrl.h"

class TNyFtpUrl : public TNyServerUrl {
public:
    // site:NAME[/path[;type=X]]: a saved site stands for the server part. NAME runs up to the first
    // "/" and is taken as written; the path is a URL's path. TNyFtpSites fills in the server.
    static constexpr std::string_view SitePrefix = "site:";
    static bool IsSiteUrl(std::string_view text);
    // ftp://, ftps:// or site:, in any case: what a command takes as a URL, not as a local name.
    static bool StartsAsUrl(std::string_view text);

    // Raises ENyFtpUsageError, with the line of UsageError, when `text` is not such a URL.
    static TNyFtpUrl Parse(std::string_view text);
    // %XX escapes turned into their bytes; raises ENyFtpUsageError for a bad escape.
    static std::string PercentDecode(std::string_view text);
    // nyftp's usage error for an address that cannot be used: its own line for each fault.
    static ENyFtpUsageError UsageError(const ENyAddressError& error);

    // What the session walks: the directories to change into, in order, and
    // the name the command takes (empty when the path is empty or ends in "/").
    // The mirror extends them for the files below its folder; Segments stay as parsed.
    std::vector<std::string> Folders;
    std::string Name;

    // site:NAME: the saved site's name; empty for an ftp:// or ftps:// URL.
    std::string Site;
    // The site's TLS is explicit: as --tls for this URL's server (TNyFtpOptions::TLSModeFor).
    bool ExplicitTLS = false;
    // The site connects in active mode: as --active for this URL's server (TNyFtpOptions::ActiveFor).
    bool Active = false;
};
