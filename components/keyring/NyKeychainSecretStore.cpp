/*
 * Stores site passwords in the system keyring, one entry per site under a shared service name.
 * QKeychain jobs are asynchronous; each method sets one up on its stack and RunToEnd blocks in a
 * local event loop until it finishes. A missing entry comes back as false, any other error as
 * ENySecretStoreUnavailable.
 */
#include "NyKeychainSecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <qt6keychain/keychain.h>

#include "NyFormat.h"
#include "NySiteMessages.h"

namespace {
// Runs `job` to its end; false when it ended without the entry (an entry that is not there).
bool RunToEnd(QKeychain::Job& job)
{
    if (!QCoreApplication::instance())
        throw ENySecretStoreUnavailable(NySiteMessages::KeyringNeedsApplication);
    // The job is a local variable of the caller, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    // A password must never land in a plain file when the keyring is missing.
    job.setInsecureFallback(false);
    QEventLoop loop;
    // Needed in case the job finishes within start(): quit() has no effect on a loop not yet
    // running, and exec() would then wait forever.
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    switch (job.error()) {
    case QKeychain::NoError:
        return true;
    case QKeychain::EntryNotFound:
        return false;
    default:
        throw ENySecretStoreUnavailable(
            Format(NySiteMessages::KeyringUnavailable, { job.errorString().toStdString() }));
    }
}

QString Key(const std::string& site)
{
    return QString::fromStdString(site);
}
}

std::optional<std::string> TNyKeychainSecretStore::ReadPassword(const std::string& site)
{
    QKeychain::ReadPasswordJob job(ServiceName);
    job.setKey(Key(site));
    if (!RunToEnd(job))
        return std::nullopt;
    // Copied with its explicit size, so a password containing a zero byte is not cut short.
    const QByteArray data = job.binaryData();
    return std::string(data.constData(), static_cast<size_t>(data.size()));
}

void TNyKeychainSecretStore::WritePassword(const std::string& site, const std::string& password)
{
    QKeychain::WritePasswordJob job(ServiceName);
    job.setKey(Key(site));
    job.setBinaryData(QByteArray(password.data(), static_cast<qsizetype>(password.size())));
    RunToEnd(job);
}

void TNyKeychainSecretStore::RemovePassword(const std::string& site)
{
    QKeychain::DeletePasswordJob job(ServiceName);
    job.setKey(Key(site));
    // The result is ignored: removing an entry that is not there counts as done.
    RunToEnd(job);
}
