// The desktop keyring's side of TNyFtpSites, in a file of its own: a build
// without Qt and qtkeychain has no keyring, and site: URLs then take their
// password from --password-file only.

#include "NyFtpSites.h"

#include "NyFormat.h"
#include "NyFtpErrors.h"
#include "NyFtpMessages.h"
#include "NyFtpOptions.h"

#ifdef NY_HAVE_KEYRING
#include <QCoreApplication>
#include <memory>

#include "NyKeychainSecretStore.h"

void TNyFtpSites::ReadPasswordsFromKeyring(TNyFtpOptions& options)
{
    if (!NeedsKeyring(options))
        return;
    // The keyring's calls need an application; nyftp has one only while they run.
    int argc = 1;
    char name[] = "nyftp";
    char* argv[] = { name, nullptr };
    const std::unique_ptr<QCoreApplication> application
        = QCoreApplication::instance() ? nullptr : std::make_unique<QCoreApplication>(argc, argv);
    TNyKeychainSecretStore keyring;
    ReadPasswords(options, keyring);
}
#else
void TNyFtpSites::ReadPasswordsFromKeyring(TNyFtpOptions& options)
{
    if (NeedsKeyring(options))
        throw ENyFtpUsageError(NyFtpMessages::NoKeyringInThisBuild);
}
#endif
