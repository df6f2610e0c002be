/*
 * Parses a command-line URL and splits its path into the folders to enter and the final name. A
 * site: URL goes through the same parser under a placeholder host, and leaves with an empty host
 * and the site's name for a later step to fill in. Address errors from the underlying parser come
 * out as usage errors.
 */
#include "NyFtpUrl.h"

#include <algorithm>

#include "NyFormat.h"
#include "NyFtpMessages.h"
#include "NyUtils.h"

namespace {
// A host no site can name ("invalid" is reserved), under which a site: URL's path is read.
constexpr std::string_view SitePlaceholder = "ftp://site.invalid";

// The length is given because the set contains a NUL, at which a plain C string would end.
bool HoldsCommandBreak(const std::string& text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}
}

bool TNyFtpUrl::IsSiteUrl(std::string_view text)
{
    // The size test keeps a shorter text from being compared; "SITE:home" matches.
    return text.size() >= SitePrefix.size() && SameTextNoCase(text.substr(0, SitePrefix.size()), SitePrefix);
}

bool TNyFtpUrl::StartsAsUrl(std::string_view text)
{
    return StartsWithScheme(text) || IsSiteUrl(text);
}

TNyFtpUrl TNyFtpUrl::Parse(std::string_view text)
{
    if (IsSiteUrl(text)) {
        const std::string_view rest = text.substr(SitePrefix.size());
        const size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        if (name.empty())
            throw ENyFtpUsageError(NyFtpMessages::NoSiteName);
        // The path is read as any URL's; the placeholder host is replaced by the site's.
        TNyFtpUrl url = Parse(std::string(SitePlaceholder) + std::string(rest.substr(std::min(slash, rest.size()))));
        url.HasScheme = false;
        url.Host.clear();
        url.Site = std::string(name);
        return url;
    }
    TNyFtpUrl url;
    try {
        // Assigns the base part only; the members added by this class keep their defaults until
        // set below.
        static_cast<TNyServerUrl&>(url) = TNyServerUrl::Parse(text, TNyAddressForm::Url);
    } catch (const ENyAddressError& error) {
        throw UsageError(error);
    }
    // The login's commands would refuse them only after the connect.
    if (HoldsCommandBreak(url.User) || HoldsCommandBreak(url.Password))
        throw ENyFtpUsageError(NyFtpMessages::ControlCharInUserPart);
    if (!url.Segments.empty()) {
        // "pub", "", "a.txt" gives the folder "pub" and the name "a.txt". An empty last segment is
        // not skipped: it becomes an empty Name, which marks a path ending in "/".
        for (size_t i = 0; i + 1 < url.Segments.size(); ++i)
            if (!url.Segments[i].empty())
                url.Folders.push_back(url.Segments[i]);
        url.Name = url.Segments.back();
    }
    return url;
}

std::string TNyFtpUrl::PercentDecode(std::string_view text)
{
    try {
        return TNyServerUrl::PercentDecode(text);
    } catch (const ENyAddressError& error) {
        throw UsageError(error);
    }
}

ENyFtpUsageError TNyFtpUrl::UsageError(const ENyAddressError& error)
{
    switch (error.Fault) {
    case TNyAddressFault::NotAUrl:
        return ENyFtpUsageError(NyFtpMessages::NotAnFtpUrl);
    case TNyAddressFault::BadEscape:
        return ENyFtpUsageError(NyFtpMessages::BadPercentEscape);
    case TNyAddressFault::NoHost:
        return ENyFtpUsageError(NyFtpMessages::NoHostInUrl);
    case TNyAddressFault::BadHost:
        return ENyFtpUsageError(NyFtpMessages::BadHostInUrl);
    case TNyAddressFault::BadPort:
        return ENyFtpUsageError(Format(NyFtpMessages::BadPort, { error.Part }));
    case TNyAddressFault::BadType:
        return ENyFtpUsageError(Format(NyFtpMessages::BadUrlType, { error.Part }));
    case TNyAddressFault::ControlChar:
        return ENyFtpUsageError(NyFtpMessages::ControlCharInPath);
    case TNyAddressFault::SlashInUserPart:
        return ENyFtpUsageError(NyFtpMessages::SlashInUserPart);
    }
    // Reached by a fault without a case above, which keeps the address error's own message.
    return ENyFtpUsageError(error.Message());
}
