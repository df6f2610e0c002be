#pragma once
// The nyftp command line: options, the command and its arguments.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "NyFTP.h"
#include "NyFtpUrl.h"
#include "NySocks.h"
#include "NyTLSContext.h"
#include "NyTargetPolicy.h"

enum class TNyFtpCommandKind : uint8_t { List, NameList, Get, Put, Remove, RemoveDir, MakeDir, Rename, Size, Mirror };

class TNyFtpOptions;

// One option of the command line: Parse reads the name and calls Set, --help shows the row.
struct TNyFtpOptionRow {
    std::string_view Name;
    // The value's placeholder in --help; empty for a flag, which takes no value.
    std::string_view Value;
    // One line; --help wraps it to its width.
    std::string_view Help;
    // Gets the value (empty for a flag); raises ENyFtpUsageError for a bad one.
    void (*Set)(TNyFtpOptions& options, const std::string& value);

    // The option as --help and the README show it: the name, then the placeholder if any.
    std::string Usage() const;
};

class TNyFtpOptions {
public:
    // Every option, in the order --help shows them.
    static std::span<const TNyFtpOptionRow> Table();
    // The text of --help: usage, the commands, one line per option of Table(), the exit statuses.
    static std::string HelpText();
    // Options may stand anywhere before "--", each value either as the next
    // argument or after "=". Raises ENyFtpUsageError for an unknown option, a
    // missing or bad value, an unknown command or a wrong argument count.
    static TNyFtpOptions Parse(const std::vector<std::string>& arguments);

    // The transfer type and the TLS of a URL's file, each URL its own: its
    // ";type=a" or ";type=i" over --ascii; ftps:// (implicit) over the options' TLSMode.
    bool AsciiFor(const TNyFtpUrl& url) const;
    // get's rule for a local file that exists: refuse it, replace it (--overwrite), go on from it
    // (--continue; with --overwrite too, a LOCAL.part resumed whole replaces LOCAL).
    TNyTargetPolicy DownloadTargetPolicy() const;
    // A site's explicit TLS is --tls for its server.
    TNyFTPTLSMode TLSModeFor(const TNyFtpUrl& url) const;
    // --active, or a site that connects in active mode.
    bool ActiveFor(const TNyFtpUrl& url) const;
    // get: every URL; otherwise the one.
    std::span<const TNyFtpUrl> AllUrls() const;

    // The command prints to standard output (a listing, a size, get to "-",
    // the plan of mirror --dry-run), or reads standard input (put "-").
    bool WritesStandardOutput() const;
    bool ReadsStandardInput() const;

    // Asked for --help: nothing else was checked.
    bool Help = false;

    TNyFtpCommandKind Command = TNyFtpCommandKind::List;
    std::string CommandName;
    TNyFtpUrl Url;
    // get: the local file ("-": standard output; empty: the URL's base name).
    // put: the file to send ("-": standard input).
    std::string Local;
    // get: every URL in order (Url is the first); put: every file to send (Local is the first).
    std::vector<TNyFtpUrl> Urls;
    std::vector<std::string> Sources;
    // get: the folder the files go into under their base names.
    std::string OutputDir;
    // rename: the new name, relative to the folder of the URL's file.
    std::string NewName;

    bool Active = false;
    // --ascii; a URL's ";type=" wins over it for its file (AsciiFor).
    bool Ascii = false;
    bool Overwrite = false;
    // get and put: go on from what the other side already holds (REST, APPE).
    bool Continue = false;
    // mkdir: make every missing folder of the path, and succeed when the last one exists.
    bool Parents = false;
    // put: make the missing folders of the path before the upload.
    bool CreateDirs = false;
    bool Trace = false;
    bool Quiet = false;
    // The progress lines also when standard error is no terminal.
    bool Progress = false;
    // ls: one JSON object per entry in place of the server's lines.
    bool Json = false;
    // mirror: upload the local tree (Local) to the URL's folder in place of the download.
    bool Reverse = false;
    // mirror: every file sent, the same or not.
    bool All = false;
    // mirror: what the source lacks is removed from the target.
    bool Delete = false;
    // mirror: print what would be done, and do nothing.
    bool DryRun = false;
    // mirror --reverse: a symbolic link counts as what it points to.
    bool FollowLinks = false;
    int32_t TimeoutSeconds = 60;
    // The whole run's bound; 0: none.
    int32_t MaxTimeSeconds = 0;
    // get and put: how many sessions move the files side by side, 1 to MaxParallel.
    static constexpr int32_t MaxParallel = 16;
    int32_t Parallel = 1;
    // get, put and mirror: how often a file's transfer is tried again after a transient
    // failure (0: never), the first wait before it (doubled for each further one).
    static constexpr int32_t MaxRetries = 100;
    int32_t Retries = 3;
    int32_t RetryDelayMs = 1000;
    std::string PasswordFile;
    // The sites of site: URLs; empty: the window's NySites.json beside FtpHost.ini.
    std::string SitesFile;

    // --tls (explicit) or --tls-if-available; an ftps:// URL is implicit TLS for itself (TLSModeFor).
    TNyFTPTLSMode TLSMode = tmNone;
    // Trusted beside the system's authorities.
    std::string CACertFile;
    // --pin-sha256: the server certificates trusted whatever else their verification finds, as
    // TNyTLSCertificateInfo::SHA256 writes them.
    std::vector<std::string> PinnedFingerprints;
    // The window's certificates trusted always; empty: its file's default place.
    std::string TrustStoreFile;
    // No check of the server's certificate or name.
    bool Insecure = false;
    TNyTLSVersion TLSMinVersion = TNyTLSVersion::tls12;
    // PROT C: the files travel in clear, the login and commands do not.
    bool TLSClearData = false;

    TSocksVersion SocksVersion = svNoSocks;
    std::string SocksHost;
    int32_t SocksPort = 0;
    std::string SocksUser;
    // From --proxy's URL; --socks-password-file takes precedence.
    bool HasSocksPassword = false;
    std::string SocksPassword;
    std::string SocksPasswordFile;
};
