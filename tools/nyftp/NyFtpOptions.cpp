/*
 * Turns the command line into a checked TNyFtpOptions and builds the help text from the same
 * option table. Parse first reads all arguments, setting options through their table rows and
 * collecting the rest, then picks the command, checks which options go with it and reads the URLs
 * and local names. Saved sites are resolved after that, because the last checks need the final
 * settings of the URLs. Combinations that make no sense end in ENyFtpUsageError before a
 * connection is made. The small const methods answer later questions by weighing a URL's own
 * settings against the options.
 */
#include "NyFtpOptions.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "NyFormat.h"
#include "NyFtpErrors.h"
#include "NyFtpMessages.h"
#include "NyFtpSites.h"
#include "NyUtils.h"

namespace {
// The longest --timeout and --max-time, in seconds (some 23 days).
constexpr int64_t MaxSeconds = 2000000;

struct TCommandName {
    std::string_view Name;
    TNyFtpCommandKind Kind;
};

// The count must match the rows. With fewer rows the rest would be entries with an empty name, and
// an empty command word would match one of them.
constexpr std::array<TCommandName, 10> CommandNames { {
    { "ls", TNyFtpCommandKind::List },
    { "nlst", TNyFtpCommandKind::NameList },
    { "get", TNyFtpCommandKind::Get },
    { "put", TNyFtpCommandKind::Put },
    { "rm", TNyFtpCommandKind::Remove },
    { "rmdir", TNyFtpCommandKind::RemoveDir },
    { "mkdir", TNyFtpCommandKind::MakeDir },
    { "rename", TNyFtpCommandKind::Rename },
    { "size", TNyFtpCommandKind::Size },
    { "mirror", TNyFtpCommandKind::Mirror },
} };

// SocksVersion also serves as the mark that a proxy was given, so a second proxy option is refused
// in whatever form it comes, even with the same address.
void SetProxy(TNyFtpOptions& options, TSocksVersion version, const std::string& address)
{
    if (options.SocksVersion != svNoSocks)
        throw ENyFtpUsageError(NyFtpMessages::OneProxyOnly);
    try {
        // HOST:PORT and nothing else of a URL.
        const TNyServerUrl proxy = TNyServerUrl::Parse(address, TNyAddressForm::SchemeOptional);
        // No port is assumed: "proxy:1080" passes, while "proxy" and "me@proxy:1080" fall through
        // to the throw at the end, as an address that cannot be parsed does.
        if (!proxy.HasScheme && !proxy.HasUser && proxy.Path.empty() && !proxy.Host.empty() && proxy.HasPort) {
            options.SocksVersion = version;
            options.SocksHost = proxy.Host;
            options.SocksPort = proxy.Port;
            return;
        }
    } catch (const ENyAddressError&) {
        // Whatever is wrong with it, the line quotes the whole address.
    }
    throw ENyFtpUsageError(Format(NyFtpMessages::BadProxyAddress, { address }));
}

struct TProxyScheme {
    std::string_view Prefix;
    TSocksVersion Version;
};

// socks5h: the proxy resolves the server's name, which the SOCKS 5 client always leaves to it.
constexpr std::array<TProxyScheme, 4> ProxySchemes { {
    { "socks4://", svSocks4 },
    { "socks4a://", svSocks4A },
    { "socks5://", svSocks5 },
    { "socks5h://", svSocks5 },
} };

// The scheme and what follows the last "@": never a user part, even one whose password held a "/".
ENyFtpUsageError BadProxyUrl(const std::string& url)
{
    const size_t at = url.rfind('@');
    if (at == std::string::npos)
        return ENyFtpUsageError(Format(NyFtpMessages::BadProxyUrl, { url }));
    const size_t schemeEnd = url.find("://");
    // Without "://" the search gives npos, which is not less than `at`, so the scheme stays empty:
    // "me:pw@proxy" is quoted as "proxy".
    const std::string scheme = schemeEnd < at ? url.substr(0, schemeEnd + 3) : std::string();
    return ENyFtpUsageError(Format(NyFtpMessages::BadProxyUrl, { scheme + url.substr(at + 1) }));
}

// SCHEME://[user[:password]@]host:port[/], user and password percent-decoded.
void SetProxyUrl(TNyFtpOptions& options, const std::string& url)
{
    const TProxyScheme* scheme = nullptr;
    for (const TProxyScheme& candidate : ProxySchemes)
        if (url.size() > candidate.Prefix.size()
            && SameTextNoCase(url.substr(0, candidate.Prefix.size()), candidate.Prefix))
            scheme = &candidate;
    if (!scheme)
        throw BadProxyUrl(url);
    std::string rest = url.substr(scheme->Prefix.size());
    // One closing slash is allowed; any other slash is refused below. As this happens before
    // decoding, a slash in the user name or password has to be written as %2F.
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.find('/') != std::string::npos)
        throw BadProxyUrl(url);
    // The last "@" ends the user part, so an unescaped "@" in a password still works.
    if (size_t at = rest.rfind('@'); at != std::string::npos) {
        // A view into `rest`, so both parts have to be decoded into strings of their own before
        // `rest` is cut further down.
        const std::string_view userInfo = std::string_view(rest).substr(0, at);
        // The first colon splits: "me:a:b" is user "me" with password "a:b". Without one, npos
        // makes the whole part the user name.
        const size_t colon = userInfo.find(':');
        options.SocksUser = TNyFtpUrl::PercentDecode(userInfo.substr(0, colon));
        // The flag tells an empty password ("me:@") from none at all ("me@"), which the string
        // alone could not.
        if (colon != std::string_view::npos) {
            options.HasSocksPassword = true;
            options.SocksPassword = TNyFtpUrl::PercentDecode(userInfo.substr(colon + 1));
        }
        rest = rest.substr(at + 1);
    }
    // By now `rest` is HOST:PORT, so SetProxy applies the same rules as for --socks4 and --socks5,
    // and its error line quotes the address without the user part.
    SetProxy(options, scheme->Version, rest);
}

// tmNone stands for "not chosen yet". Repeating the same option does no harm, but --tls together
// with --tls-if-available is refused in either order, so neither silently wins over the other.
void SetExplicitTLS(TNyFtpOptions& options, TNyFTPTLSMode mode)
{
    if (options.TLSMode != tmNone && options.TLSMode != mode)
        throw ENyFtpUsageError(NyFtpMessages::OneTLSModeOnly);
    options.TLSMode = mode;
}

TNyTLSVersion ParseTLSVersion(const std::string& text)
{
    if (text == "1.2")
        return TNyTLSVersion::tls12;
    if (text == "1.3")
        return TNyTLSVersion::tls13;
    throw ENyFtpUsageError(Format(NyFtpMessages::BadTLSVersion, { text }));
}

// What is stored is the result of ParseSHA256, not the text as typed, which the error line quotes.
std::string ParsePinnedFingerprint(const std::string& text)
{
    std::optional<std::string> fingerprint = TNyTLSCertificateInfo::ParseSHA256(text);
    if (!fingerprint)
        throw ENyFtpUsageError(Format(NyFtpMessages::BadPinnedFingerprint, { text }));
    return *fingerprint;
}

// A whole number from lowest to highest; `message` names the option.
int32_t ParseWholeNumber(const std::string& text, int64_t lowest, int64_t highest, const char* message)
{
    // The first character has to be a digit, which keeps out a sign or a leading blank whatever
    // TryParseInt64 makes of them. "Not a number" and "out of range" give the same message.
    int64_t number = 0;
    if (text.empty() || !IsDigitChar(text[0]) || !TryParseInt64(text, number) || number < lowest || number > highest)
        throw ENyFtpUsageError(Format(message, { text }));
    // The cast keeps the value only while `highest` fits 32 bits, which a new caller must see to;
    // MaxSeconds, 2000000, does.
    return static_cast<int32_t>(number);
}

// Seconds from 0 to 3600 with up to three decimals ("0.25"), in milliseconds.
int32_t ParseRetryDelay(const std::string& text)
{
    // Worked in whole numbers to avoid rounding: "0.25" splits into "0" and "25", the fraction is
    // padded to "250", and the result is 250. Without a point, npos makes the whole text the
    // seconds.
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    int64_t seconds = 0;
    int64_t millis = 0;
    // all_of is true for an empty string, so empty parts are tested separately below. A second
    // point ends up in the fraction and fails here, as in "1.2.3".
    const bool digits = std::all_of(whole.begin(), whole.end(), IsDigitChar)
        && std::all_of(fraction.begin(), fraction.end(), IsDigitChar);
    // The order counts: the fraction's length is tested before the padding, where 3 minus a larger
    // size would wrap round to a huge count. Both ".5" and "5." are refused; "3600.0" passes and
    // "3600.001" does not.
    if (whole.empty() || !digits || fraction.size() > 3 || (point != std::string::npos && fraction.empty())
        || !TryParseInt64(whole, seconds) || seconds > 3600
        || (!fraction.empty() && !TryParseInt64(fraction + std::string(3 - fraction.size(), '0'), millis))
        || (seconds == 3600 && millis > 0))
        throw ENyFtpUsageError(Format(NyFtpMessages::BadRetryDelay, { text }));
    // At most 3600 * 1000 = 3600000, well within 32 bits.
    return static_cast<int32_t>(seconds * 1000 + millis);
}

using O = TNyFtpOptions;
using V = const std::string&;

// Parse and --help read this one table; --help shows the rows in this order.
// A plain array: a new row needs no count changed.
constexpr TNyFtpOptionRow OptionRows[] = {
    { "--active", "", "active mode (PORT, EPRT over IPv6); passive (EPSV, else PASV) is the default",
        [](O& o, V) { o.Active = true; } },
    { "--ascii", "", "ASCII transfer type; binary is the default", [](O& o, V) { o.Ascii = true; } },
    { "--tls", "",
        "TLS on the control and data connections (AUTH TLS); a server without it ends the run before the login",
        [](O& o, V) { SetExplicitTLS(o, tmExplicit); } },
    { "--tls-if-available", "", "TLS where the server offers it, else plain text (with a warning on standard error)",
        [](O& o, V) { SetExplicitTLS(o, tmExplicitIfAvailable); } },
    { "--cacert", "FILE", "trust the CA certificates of the PEM FILE too", [](O& o, V v) { o.CACertFile = v; } },
    { "--pin-sha256", "HEX",
        "trust the server certificate of that SHA-256 fingerprint (64 hex digits, colons between pairs or not); "
        "repeatable",
        [](O& o, V v) { o.PinnedFingerprints.push_back(ParsePinnedFingerprint(v)); } },
    { "--trust-store", "FILE",
        "read the certificates trusted always from FILE instead of the window's FtpCertificates.ini",
        [](O& o, V v) { o.TrustStoreFile = v; } },
    { "--insecure", "", "check neither the server's certificate nor its name", [](O& o, V) { o.Insecure = true; } },
    { "--tls-min", "1.2|1.3", "the lowest TLS version (default 1.2)",
        [](O& o, V v) { o.TLSMinVersion = ParseTLSVersion(v); } },
    { "--tls-clear-data", "", "TLS for the login and commands only, files in clear (PROT C)",
        [](O& o, V) { o.TLSClearData = true; } },
    { "--socks4", "HOST:PORT", "connect through a SOCKS 4 proxy", [](O& o, V v) { SetProxy(o, svSocks4, v); } },
    { "--socks4a", "HOST:PORT", "connect through a SOCKS 4A proxy", [](O& o, V v) { SetProxy(o, svSocks4A, v); } },
    { "--socks5", "HOST:PORT", "connect through a SOCKS 5 proxy", [](O& o, V v) { SetProxy(o, svSocks5, v); } },
    { "--proxy", "URL",
        "connect through a SOCKS proxy given as socks4|socks4a|socks5|socks5h://[user[:password]@]host:port",
        [](O& o, V v) { SetProxyUrl(o, v); } },
    { "--socks-user", "USER", "user name for the proxy", [](O& o, V v) { o.SocksUser = v; } },
    { "--password-file", "FILE", "the FTP password is the first line of FILE (for a site: URL too, over the keyring)",
        [](O& o, V v) { o.PasswordFile = v; } },
    { "--sites", "FILE", "read the sites of site: URLs from FILE instead of the window's NySites.json",
        [](O& o, V v) { o.SitesFile = v; } },
    { "--socks-password-file", "FILE", "the proxy password is the first line of FILE",
        [](O& o, V v) { o.SocksPasswordFile = v; } },
    { "--overwrite", "", "replace an existing local file (only by a whole download)",
        [](O& o, V) { o.Overwrite = true; } },
    { "--continue", "",
        "get: go on from LOCAL.part (else LOCAL) with REST; put: send what the remote file lacks with APPE",
        [](O& o, V) { o.Continue = true; } },
    { "--parents", "", "mkdir: make every missing directory of the path; an existing one is no failure",
        [](O& o, V) { o.Parents = true; } },
    { "--create-dirs", "", "put: make the missing directories of the path first",
        [](O& o, V) { o.CreateDirs = true; } },
    { "--timeout", "SECONDS", "fail when nothing moved for SECONDS (default 60)",
        [](O& o, V v) { o.TimeoutSeconds = ParseWholeNumber(v, 1, MaxSeconds, NyFtpMessages::BadTimeout); } },
    { "--max-time", "SECONDS", "fail when the whole run takes longer than SECONDS",
        [](O& o, V v) { o.MaxTimeSeconds = ParseWholeNumber(v, 1, MaxSeconds, NyFtpMessages::BadMaxTime); } },
    { "--parallel", "N",
        "get, put and mirror: N sessions (1 to 16, default 1) move the files side by side, one login each",
        [](O& o, V v) {
            // The help text above spells out the range, so a change of MaxParallel needs that text
            // changed too.
            o.Parallel = ParseWholeNumber(v, 1, TNyFtpOptions::MaxParallel, NyFtpMessages::BadParallel);
        } },
    { "--retries", "N",
        "get, put and mirror: try a file again up to N times (default 3, 0: never) after a dropped connection or "
        "a 4xx reply, going on from where it stopped",
        [](O& o, V v) { o.Retries = ParseWholeNumber(v, 0, TNyFtpOptions::MaxRetries, NyFtpMessages::BadRetries); } },
    { "--retry-delay", "SECONDS", "the wait before the first retry (default 1), doubled for each further one",
        [](O& o, V v) { o.RetryDelayMs = ParseRetryDelay(v); } },
    { "--trace", "", "show the control connection, status and the TLS protocol and cipher on standard error",
        [](O& o, V) { o.Trace = true; } },
    { "--quiet", "", "no progress line", [](O& o, V) { o.Quiet = true; } },
    { "--progress", "", "progress lines also when standard error is no terminal", [](O& o, V) { o.Progress = true; } },
    { "--output-dir", "DIR", "get: write the files into DIR", [](O& o, V v) { o.OutputDir = v; } },
    { "--json", "",
        "ls: one JSON object per entry and line (name, type, size, modified, target); a name not in UTF-8 adds "
        "name_hex",
        [](O& o, V) { o.Json = true; } },
    { "--reverse", "", "mirror: upload LOCALDIR's tree to the URL's folder", [](O& o, V) { o.Reverse = true; } },
    { "--all", "", "mirror: send every file, also those the target has the same", [](O& o, V) { o.All = true; } },
    { "--delete", "", "mirror: remove from the target what the source lacks", [](O& o, V) { o.Delete = true; } },
    { "--dry-run", "", "mirror: print what would be done, one line each, and change nothing",
        [](O& o, V) { o.DryRun = true; } },
    { "--follow-links", "", "mirror --reverse: send what a local symbolic link points to",
        [](O& o, V) { o.FollowLinks = true; } },
    { "--help", "", "show this text", [](O& o, V) { o.Help = true; } },
};

// The width of a --help line; a longer help text goes on under its start.
constexpr size_t HelpWidth = 100;
}

// Gives "--quiet" for a flag and "--timeout SECONDS" for an option with a value. HelpText both
// measures and prints this string, so the column always fits.
std::string TNyFtpOptionRow::Usage() const
{
    return Value.empty() ? std::string(Name) : std::string(Name) + " " + std::string(Value);
}

// The span looks at a constant array that lives as long as the program, so callers may keep it.
std::span<const TNyFtpOptionRow> TNyFtpOptions::Table()
{
    return OptionRows;
}

std::string TNyFtpOptions::HelpText()
{
    // Two passes over the table: the first finds the widest option, so that all help texts start
    // in the same column, and the second writes the rows and wraps their words.
    size_t column = 0;
    for (const TNyFtpOptionRow& row : OptionRows)
        column = std::max(column, row.Usage().size());
    // Two blanks before the option, two between it and its help text.
    column += 4;
    std::string text = NyFtpMessages::UsageHead;
    for (const TNyFtpOptionRow& row : OptionRows) {
        std::string line = "  " + row.Usage();
        // Only ever pads: `column` is at least four more than any option's length, and the line so
        // far is two more than this one's.
        line.resize(column, ' ');
        // Tells whether the line holds a help word yet. The padding alone makes it non-empty, so
        // its size cannot tell.
        bool lineEmpty = true;
        std::string_view help = row.Help;
        while (!help.empty()) {
            const size_t end = help.find(' ');
            const std::string_view word = help.substr(0, end);
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
            // The 1 is the blank before the word. A line of 95 characters still takes a word of
            // four (95 + 1 + 4 = 100), while one of five starts the next line. A word too long for
            // any line is put on an empty one as it is, so the loop always moves on.
            if (!lineEmpty && line.size() + 1 + word.size() > HelpWidth) {
                text += line + '\n';
                line.assign(column, ' ');
                lineEmpty = true;
            }
            if (!lineEmpty)
                line += ' ';
            line += word;
            lineEmpty = false;
        }
        // The loop writes a line only when the next word does not fit, so the last one is still to
        // be written here.
        text += line + '\n';
    }
    return text + NyFtpMessages::UsageTail;
}

// The URL's own type wins: 'a' means ASCII without --ascii, and 'i' means binary in spite of it.
// Only a URL with neither leaves it to the option.
bool TNyFtpOptions::AsciiFor(const TNyFtpUrl& url) const
{
    return url.Type == 'a' || (url.Type != 'i' && Ascii);
}

// --continue comes before --overwrite in choosing the rule, but Overwrite is also handed on by
// itself, so with both given the policy still learns of it.
TNyTargetPolicy TNyFtpOptions::DownloadTargetPolicy() const
{
    const TNyTargetRule rule = Continue ? TNyTargetRule::Resume
        : Overwrite                     ? TNyTargetRule::Replace
                                        : TNyTargetRule::Refuse;
    return TNyTargetPolicy(rule, nullptr, Overwrite);
}

// The URL's setting comes before the option. Parse has refused the pairs in which the two would
// disagree, so no choice of the user's is overruled here.
TNyFTPTLSMode TNyFtpOptions::TLSModeFor(const TNyFtpUrl& url) const
{
    return url.ImplicitTLS ? tmImplicit : url.ExplicitTLS ? tmExplicit : TLSMode;
}

// Either one is enough. Parse has refused active mode from both sources when a SOCKS proxy is set.
bool TNyFtpOptions::ActiveFor(const TNyFtpUrl& url) const
{
    return Active || url.Active;
}

// Parse fills Urls for a get only; the other commands have their one URL in Url. The span looks
// into this object, so it must not outlive it or be used after Urls has changed.
std::span<const TNyFtpUrl> TNyFtpOptions::AllUrls() const
{
    return Urls.empty() ? std::span<const TNyFtpUrl>(&Url, 1) : std::span<const TNyFtpUrl>(Urls);
}

// Answers for the final command: a get that Parse turned into a name listing because of ";type=d"
// counts as one. A mirror writes there only in a dry run, where its plan is the output.
bool TNyFtpOptions::WritesStandardOutput() const
{
    return Command == TNyFtpCommandKind::List || Command == TNyFtpCommandKind::NameList
        || Command == TNyFtpCommandKind::Size || (Command == TNyFtpCommandKind::Get && Local == "-")
        || (Command == TNyFtpCommandKind::Mirror && DryRun);
}

// "-" can only be the sole source, as Parse refuses it beside others.
bool TNyFtpOptions::ReadsStandardInput() const
{
    return Command == TNyFtpCommandKind::Put && std::find(Sources.begin(), Sources.end(), "-") != Sources.end();
}

// Options may stand before, between or after the other arguments. They are therefore only stored
// in the loop, and what depends on the command or on a second option is checked once all have been
// read.
TNyFtpOptions TNyFtpOptions::Parse(const std::vector<std::string>& arguments)
{
    TNyFtpOptions options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is too short to be an option and stays an argument, since get and put use it
        // for the standard streams.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        // Lets a file name such as "-x" be given after it. A second "--" is an ordinary argument,
        // as the test above comes first.
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument;
        // Tells "--cacert=", an empty value, from "--cacert", whose value is the next argument.
        std::optional<std::string> inlineValue;
        // Splits at the first "=", so the value may hold more of them: "--output-dir=a=b" sets
        // "a=b".
        if (size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        // The name must match in full and in the same letter case; shortened options are unknown.
        const auto row = std::find_if(
            std::begin(OptionRows), std::end(OptionRows), [&](const TNyFtpOptionRow& r) { return r.Name == name; });
        if (row == std::end(OptionRows))
            throw ENyFtpUsageError(Format(NyFtpMessages::UnknownOption, { name }));
        if (row->Value.empty()) {
            // A flag takes no "=value": the whole argument is then no option this tool knows.
            if (inlineValue)
                throw ENyFtpUsageError(Format(NyFtpMessages::UnknownOption, { argument }));
            row->Set(options, {});
        } else if (inlineValue) {
            row->Set(options, *inlineValue);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like: in "--timeout --quiet" the text
            // "--quiet" is the bad number. Moving `i` on keeps it from being read again as an
            // option.
            row->Set(options, arguments[++i]);
        } else {
            throw ENyFtpUsageError(Format(NyFtpMessages::OptionNeedsValue, { name }));
        }
    }
    // Returns before a command is asked for, so --help works alone. A wrong option anywhere on the
    // line still fails, as the loop has read them all by now.
    if (options.Help)
        return options;

    if (positional.empty())
        throw ENyFtpUsageError(NyFtpMessages::NoCommand);
    options.CommandName = positional[0];
    const TCommandName* command = nullptr;
    for (const TCommandName& candidate : CommandNames)
        if (candidate.Name == options.CommandName)
            command = &candidate;
    if (!command)
        throw ENyFtpUsageError(Format(NyFtpMessages::UnknownCommand, { options.CommandName }));
    options.Command = command->Kind;

    // Leaves out the command word itself. The branches below index `positional` without looking at
    // its size, so they depend on this count check.
    const size_t count = positional.size() - 1;
    const bool pair = options.Command == TNyFtpCommandKind::Rename || options.Command == TNyFtpCommandKind::Mirror;
    const bool countOk = options.Command == TNyFtpCommandKind::Get ? count >= 1
        : options.Command == TNyFtpCommandKind::Put                ? count >= 2
        : pair                                                     ? count == 2
                                                                   : count == 1;
    if (!countOk)
        throw ENyFtpUsageError(Format(NyFtpMessages::WrongArgumentCount, { options.CommandName }));
    // From here to the parsing of the URLs, options that the command would not use are refused
    // rather than ignored, so that a user does not take them to have had an effect.
    if (options.Json && options.Command != TNyFtpCommandKind::List)
        throw ENyFtpUsageError(NyFtpMessages::JsonOnlyForList);
    // The server's connection to an active-mode port would go past the proxy, straight to this host.
    if (options.Active && options.SocksVersion != svNoSocks)
        throw ENyFtpUsageError(NyFtpMessages::ActiveThroughProxy);
    const bool transfer = options.Command == TNyFtpCommandKind::Get || options.Command == TNyFtpCommandKind::Put;
    if (options.Continue && !transfer)
        throw ENyFtpUsageError(NyFtpMessages::ContinueOnlyForTransfers);
    if (options.Parents && options.Command != TNyFtpCommandKind::MakeDir)
        throw ENyFtpUsageError(NyFtpMessages::ParentsOnlyForMkdir);
    if (options.CreateDirs && options.Command != TNyFtpCommandKind::Put)
        throw ENyFtpUsageError(NyFtpMessages::CreateDirsOnlyForPut);
    if (!options.OutputDir.empty() && options.Command != TNyFtpCommandKind::Get)
        throw ENyFtpUsageError(NyFtpMessages::OutputDirOnlyForGet);
    const bool mirror = options.Command == TNyFtpCommandKind::Mirror;
    if ((options.Reverse || options.All || options.Delete || options.DryRun || options.FollowLinks) && !mirror)
        throw ENyFtpUsageError(NyFtpMessages::MirrorOptionsOnlyForMirror);
    // Comes after the mirror check, so with another command --follow-links gets the message about
    // mirror options.
    if (options.FollowLinks && !options.Reverse)
        throw ENyFtpUsageError(NyFtpMessages::FollowLinksOnlyForReverse);
    // A mirror's files go by several sessions as a get's or put's do.
    if (options.Parallel > 1 && !transfer && !mirror)
        throw ENyFtpUsageError(NyFtpMessages::ParallelOnlyForTransfers);

    if (options.Command == TNyFtpCommandKind::Get) {
        // "get URL LOCAL" names the file; any other list of arguments is URLs, each to its base name.
        const bool named = count == 2 && !TNyFtpUrl::StartsAsUrl(positional[2]);
        // When the last argument is a local name the loop stops before it: for "get URL a.txt"
        // there are three arguments and only index 1 is parsed. With three or more URLs a local
        // name is not looked for, so each argument is parsed as a URL.
        for (size_t i = 1; i < positional.size() - (named ? 1 : 0); ++i)
            options.Urls.push_back(TNyFtpUrl::Parse(positional[i]));
        if (named)
            options.Local = positional[2];
        if (named && !options.OutputDir.empty())
            throw ENyFtpUsageError(NyFtpMessages::OutputDirOrLocal);
        // Code that needs only one URL reads Url; the count check has made sure that there is a
        // first one.
        options.Url = options.Urls.front();
    } else if (options.Command == TNyFtpCommandKind::Put) {
        // Everything between the command and the last argument. At least two arguments were
        // required, so there is a source to take as Local.
        options.Sources.assign(positional.begin() + 1, positional.end() - 1);
        options.Local = options.Sources.front();
        options.Url = TNyFtpUrl::Parse(positional.back());
        // A URL with a file name fits a single source only; several would all be stored under that
        // one name.
        if (options.Sources.size() > 1 && !options.Url.Name.empty())
            throw ENyFtpUsageError(NyFtpMessages::SeveralSourcesNeedFolder);
        // Standard input has no file name of its own to be stored under in the folder.
        if (options.Sources.size() > 1
            && std::find(options.Sources.begin(), options.Sources.end(), "-") != options.Sources.end())
            throw ENyFtpUsageError(NyFtpMessages::InputOnlyAlone);
    } else if (options.Command == TNyFtpCommandKind::Rename) {
        options.Url = TNyFtpUrl::Parse(positional[1]);
        options.NewName = positional[2];
        // The name becomes part of an FTP command, which a line break would end early. The length
        // 3 is needed because a plain literal would stop at its NUL character.
        if (options.NewName.empty()
            || options.NewName.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw ENyFtpUsageError(NyFtpMessages::BadNewName);
    } else if (mirror) {
        // The source first: mirror URL LOCALDIR, mirror --reverse LOCALDIR URL.
        options.Url = TNyFtpUrl::Parse(positional[options.Reverse ? 2 : 1]);
        options.Local = positional[options.Reverse ? 1 : 2];
        // A mirror works on a folder tree, so a standard stream, which "-" means for get and put,
        // cannot take its place.
        if (options.Local.empty() || options.Local == "-")
            throw ENyFtpUsageError(NyFtpMessages::MirrorNeedsLocalFolder);
    } else {
        options.Url = TNyFtpUrl::Parse(positional[1]);
    }
    // A site: URL's server is the saved site's, which the checks below take as the URL's own.
    TNyFtpSites::Resolve(options);
    // Each URL's type and scheme are its own file's, whatever the first URL says.
    const std::span<const TNyFtpUrl> urls = options.AllUrls();
    // `urls` looks into `options`, so nothing below may add to or replace Urls while these checks
    // go on.
    const auto anyUrl = [&urls](auto test) { return std::any_of(urls.begin(), urls.end(), test); };
    // The check of --active above could not know this: a site's active mode shows only once the
    // site has been resolved.
    if (options.SocksVersion != svNoSocks && anyUrl([](const TNyFtpUrl& url) { return url.Active; }))
        throw ENyFtpUsageError(NyFtpMessages::SiteActiveThroughProxy);
    // ";type=d" says what the command could: a name listing of the path.
    if (anyUrl([](const TNyFtpUrl& url) { return url.Type == 'd'; })) {
        const bool listing = options.Command == TNyFtpCommandKind::List
            || options.Command == TNyFtpCommandKind::NameList
            || (options.Command == TNyFtpCommandKind::Get && options.Local.empty() && options.Urls.size() == 1
                && options.OutputDir.empty());
        if (!listing || options.Json)
            throw ENyFtpUsageError(NyFtpMessages::NameListingOnlyForListings);
        options.Command = TNyFtpCommandKind::NameList;
    }
    // Here the connection starts with TLS, so asking for it later with AUTH TLS, as both --tls
    // options do, has no place.
    const bool implicitTLS = anyUrl([](const TNyFtpUrl& url) { return url.ImplicitTLS; });
    if (implicitTLS && options.TLSMode != tmNone)
        throw ENyFtpUsageError(NyFtpMessages::ImplicitTLSAlready);
    // A site saved with TLS is never left without it for its server.
    const bool siteTLS = anyUrl([](const TNyFtpUrl& url) { return url.ExplicitTLS; });
    // --tls-if-available may go on in plain text, which would weaken the site's setting; --tls
    // asks for the same as the site and is accepted.
    if (siteTLS && options.TLSMode == tmExplicitIfAvailable)
        throw ENyFtpUsageError(NyFtpMessages::SiteTLSAlready);
    const bool certificateSetting
        = !options.CACertFile.empty() || !options.PinnedFingerprints.empty() || !options.TrustStoreFile.empty();
    // There is no separate mark that --tls-min was given, so 1.2, the default, counts as not set.
    const bool tlsSetting = certificateSetting || options.Insecure || options.TLSClearData
        || options.TLSMinVersion != TNyTLSVersion::tls12;
    // One URL with TLS among several is enough for these options to have a use.
    if (tlsSetting && options.TLSMode == tmNone && !implicitTLS && !siteTLS)
        throw ENyFtpUsageError(NyFtpMessages::TLSOptionWithoutTLS);
    // With --insecure no certificate is checked, so a CA file, a pin or a trust store beside it
    // would have nothing to decide. --tls-min and --tls-clear-data do not depend on that check and
    // may be combined with it.
    if (options.Insecure && certificateSetting)
        throw ENyFtpUsageError(NyFtpMessages::InsecureWithCACert);
    // Asks for the type that really applies to each URL: --ascii with nothing but ";type=i" URLs
    // gives false, while a single ";type=a" among binary ones gives true and rules out --continue
    // for the whole run.
    const bool ascii = anyUrl([&options](const TNyFtpUrl& url) { return options.AsciiFor(url); });
    // In ASCII type the bytes on the wire are not the file's: no offset would name the same place on both sides.
    if (options.Continue && ascii)
        throw ENyFtpUsageError(NyFtpMessages::ContinueNotInAscii);
    // The sizes of the two sides would differ on every run, and every file be sent again.
    if (mirror && ascii)
        throw ENyFtpUsageError(NyFtpMessages::MirrorNotInAscii);
    // A resume needs a file to measure and seek in; a stream has neither.
    if (options.Continue && options.Local == "-")
        throw ENyFtpUsageError(NyFtpMessages::ContinueNeedsFile);
    return options;
}
