/*
 * Looks up and records, in an INI file, the certificate fingerprint accepted for a server. The
 * object holds only the file name and each lookup or write builds its own TIniFile, so no file
 * state is shared between calls.
 */
#include "NyCertificateTrustStore.h"

#include <filesystem>

#include "IniFile.h"
#include "NySettingsFolder.h"
#include "NyTLSContext.h"

namespace {
const char* const FileBaseName = "FtpCertificates.ini";
const char* const Section = "Certificates";
}

TNyCertificateTrustStore::TNyCertificateTrustStore(std::string fileName)
    : FFileName(std::move(fileName))
{
}

std::string TNyCertificateTrustStore::DefaultFileName(const std::string& installedFolder)
{
    return (std::filesystem::path(SettingsFolder(installedFolder)) / FileBaseName).string();
}

std::string TNyCertificateTrustStore::Remembered(const std::string& server) const
{
    return TIniFile(FFileName).ReadString(Section, server, "");
}

std::string TNyCertificateTrustStore::TrustRemembered(TNyTLSContext& context, const std::string& server) const
{
    std::string fingerprint = Remembered(server);
    // An empty fingerprint must stay out of the context: it would match a certificate whose digest
    // could not be computed, which has an empty SHA256 too.
    if (!fingerprint.empty())
        context.TrustFingerprint(fingerprint);
    return fingerprint;
}

void TNyCertificateTrustStore::Remember(const std::string& server, const std::string& fingerprint) const
{
    // With an error code create_directories does not throw; a missing folder shows when the write
    // below fails.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(FFileName).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    TIniFile(FFileName).WriteString(Section, server, fingerprint);
}
