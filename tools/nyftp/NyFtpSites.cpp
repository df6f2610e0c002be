/*
 * Completes site: URLs in two passes that change the options in place. Resolve copies the saved
 * server data into each such URL, and ReadPasswords then adds the password. The order matters,
 * because the second pass picks its URLs by HasUser, which the first one sets. Both walk the first
 * URL and the list, so the copies stay alike.
 */
#include "NyFtpSites.h"

#include <algorithm>
#include <map>
#include <optional>

#include "NyFormat.h"
#include "NyFtpErrors.h"
#include "NyFtpMessages.h"
#include "NyFtpOptions.h"
#include "NyFtpText.h"
#include "NySettingsFolder.h"
#include "NySiteStore.h"

namespace {
// Every URL the command will use: get's list and the first one, which is a copy of its head.
std::vector<TNyFtpUrl*> UrlsOf(TNyFtpOptions& options)
{
    // The pointers lead into `options`, so its Urls must not grow or shrink while they are in use.
    std::vector<TNyFtpUrl*> urls { &options.Url };
    for (TNyFtpUrl& url : options.Urls)
        urls.push_back(&url);
    return urls;
}

void TakeSite(TNyFtpUrl& url, const TNySite& site)
{
    // Checked before the first assignment, so a refused site leaves the URL unchanged.
    if (site.Host.empty())
        throw ENyFtpUsageError(Format(NyFtpMessages::SiteWithoutHost, { site.Name }));
    url.Host = site.Host;
    url.ImplicitTLS = site.Tls == TNySiteTls::Implicit;
    url.ExplicitTLS = site.Tls == TNySiteTls::Explicit;
    url.HasPort = site.Port != 0;
    // A saved port of 0 means the default one. Explicit TLS starts on the plain port; only
    // implicit TLS has its own.
    url.Port = url.HasPort ? site.Port : url.ImplicitTLS ? TNyServerUrl::ImplicitTLSPort : TNyServerUrl::PlainPort;
    url.HasUser = !site.User.empty();
    url.User = site.User;
    url.Active = !site.Passive;
    if (url.Absolute || site.RemoteFolder.empty())
        return;
    // The site's folder first, walked as the URL's own folders are; "/" first starts it at the root.
    std::vector<std::string> folders;
    const std::string& start = site.RemoteFolder;
    // "/pub//a" gives "pub" and "a": an empty piece has slash == begin and is skipped. The min
    // turns npos into the size, so the last step passes the end instead of wrapping round to 0.
    for (size_t begin = 0; begin <= start.size();) {
        const size_t slash = std::min(start.find('/', begin), start.size());
        if (slash > begin)
            folders.push_back(start.substr(begin, slash - begin));
        begin = slash + 1;
    }
    url.Absolute = start.front() == '/';
    folders.insert(folders.end(), url.Folders.begin(), url.Folders.end());
    url.Folders = std::move(folders);
}
}

void TNyFtpSites::Resolve(TNyFtpOptions& options)
{
    // Loaded at the first site: URL, so a command without one never reads the file.
    std::optional<std::vector<TNySite>> sites;
    const TNySiteStore store(
        options.SitesFile.empty() ? TNySiteStore::DefaultFileName(ExecutableFolder()) : options.SitesFile);
    for (TNyFtpUrl* url : UrlsOf(options)) {
        if (url->Site.empty())
            continue;
        if (!sites)
            sites = store.Load();
        // The name must match exactly, case included; of two sites with the same name the first
        // wins.
        const auto site
            = std::find_if(sites->begin(), sites->end(), [&](const TNySite& each) { return each.Name == url->Site; });
        if (site == sites->end())
            throw ENyFtpUsageError(
                Format(NyFtpMessages::UnknownSite, { EscapeControlChars(url->Site), store.FileName() }));
        TakeSite(*url, *site);
    }
}

bool TNyFtpSites::NeedsKeyring(const TNyFtpOptions& options)
{
    if (!options.PasswordFile.empty())
        return false;
    const auto needs = [](const TNyFtpUrl& url) { return !url.Site.empty() && url.HasUser; };
    return needs(options.Url) || std::any_of(options.Urls.begin(), options.Urls.end(), needs);
}

void TNyFtpSites::ReadPasswords(TNyFtpOptions& options, TNySecretStore& secrets)
{
    if (!NeedsKeyring(options))
        return;
    // One question per site, however many of its URLs the command takes.
    std::map<std::string, std::string> passwords;
    for (TNyFtpUrl* url : UrlsOf(options)) {
        if (url->Site.empty() || !url->HasUser)
            continue;
        auto known = passwords.find(url->Site);
        if (known == passwords.end()) {
            std::optional<std::string> password;
            try {
                // An unavailable keyring and a password that was never saved end in different
                // messages; a saved but empty password is accepted.
                password = secrets.ReadPassword(url->Site);
            } catch (const ENySecretStoreUnavailable& error) {
                throw ENyFtpUsageError(Format(NyFtpMessages::SiteKeyringUnavailable, { url->Site, error.Message() }));
            }
            if (!password)
                throw ENyFtpUsageError(Format(NyFtpMessages::NoSavedPassword, { url->Site }));
            known = passwords.emplace(url->Site, std::move(*password)).first;
        }
        url->HasPassword = true;
        url->Password = known->second;
    }
}
