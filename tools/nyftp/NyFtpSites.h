#pragma once
// nyftp's site:NAME/path URLs. A site saved in the window's site file stands
// for the server part of a URL: host, port, TLS (explicit is --tls for that
// server, implicit is ftps://), user, passive or active; a path that does not
// start at the root ("/%2F") starts in the site's RemoteFolder. The password
// comes from --password-file when given, else from the desktop keyring.

#include <string>

#include "NySecretStore.h"

class TNyFtpOptions;

class TNyFtpSites {
public:
    // Fills the server of each site: URL of `options` from the site file (--sites, else
    // NySites.json beside FtpHost.ini), read once. Raises ENyFtpUsageError for an unknown site or
    // one without a host, ENySiteStoreError for a file that cannot be read.
    static void Resolve(TNyFtpOptions& options);
    // A site: URL with a user and no --password-file: its password is the keyring's.
    static bool NeedsKeyring(const TNyFtpOptions& options);
    // Gives each such URL the password saved for its site, asking `secrets` once a site.
    // Raises ENyFtpUsageError, naming --password-file, when none is saved or no keyring answers.
    static void ReadPasswords(TNyFtpOptions& options, TNySecretStore& secrets);
    // ReadPasswords from the desktop keyring, with a Qt application for its calls only while
    // they run. Without the keyring in this build, an ENyFtpUsageError naming --password-file.
    static void ReadPasswordsFromKeyring(TNyFtpOptions& options);
};
