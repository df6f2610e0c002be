#include "NyFtpOptions.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "NyFormat.h"
#include "NyFtpErrors.h"
#include "NyFtpMessages.h"
#include "NyUtils.h"

namespace {
struct TCommandName {
    std::string_view Name;
    TNyFtpCommandKind Kind;
};

constexpr std::array<TCommandName, 9> CommandNames { {
    { "ls", TNyFtpCommandKind::List },
    { "nlst", TNyFtpCommandKind::NameList },
    { "get", TNyFtpCommandKind::Get },
    { "put", TNyFtpCommandKind::Put },
    { "rm", TNyFtpCommandKind::Remove },
    { "rmdir", TNyFtpCommandKind::RemoveDir },
    { "mkdir", TNyFtpCommandKind::MakeDir },
    { "rename", TNyFtpCommandKind::Rename },
    { "size", TNyFtpCommandKind::Size },
} };

int32_t ParsePort(std::string_view text, std::string_view whole)
{
    int64_t port = 0;
    if (text.empty() || !IsDigitChar(text[0]) || !TryParseInt64(text, port) || port < 1 || port > 65535)
        throw ENyFtpUsageError(Format(NyFtpMessages::BadProxyAddress, { whole }));
    return static_cast<int32_t>(port);
}

void SetProxy(TNyFtpOptions& options, TSocksVersion version, const std::string& address)
{
    if (options.SocksVersion != svNoSocks)
        throw ENyFtpUsageError(NyFtpMessages::OneProxyOnly);
    std::string host;
    std::optional<std::string_view> port;
    if (!TNyFtpUrl::SplitHostPort(address, host, port) || host.empty() || !port)
        throw ENyFtpUsageError(Format(NyFtpMessages::BadProxyAddress, { address }));
    options.SocksVersion = version;
    options.SocksHost = host;
    options.SocksPort = ParsePort(*port, address);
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

// SCHEME://[user[:password]@]host:port[/], user and password percent-decoded.
void SetProxyUrl(TNyFtpOptions& options, const std::string& url)
{
    const TProxyScheme* scheme = nullptr;
    for (const TProxyScheme& candidate : ProxySchemes)
        if (url.size() > candidate.Prefix.size()
            && SameTextNoCase(url.substr(0, candidate.Prefix.size()), candidate.Prefix))
            scheme = &candidate;
    if (!scheme)
        throw ENyFtpUsageError(Format(NyFtpMessages::BadProxyUrl, { url }));
    std::string rest = url.substr(scheme->Prefix.size());
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.find('/') != std::string::npos)
        throw ENyFtpUsageError(Format(NyFtpMessages::BadProxyUrl, { url }));
    // The last "@" ends the user part, so an unescaped "@" in a password still works.
    if (size_t at = rest.rfind('@'); at != std::string::npos) {
        const std::string_view userInfo = std::string_view(rest).substr(0, at);
        const size_t colon = userInfo.find(':');
        options.SocksUser = TNyFtpUrl::PercentDecode(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            options.HasSocksPassword = true;
            options.SocksPassword = TNyFtpUrl::PercentDecode(userInfo.substr(colon + 1));
        }
        rest = rest.substr(at + 1);
    }
    SetProxy(options, scheme->Version, rest);
}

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

// Whole seconds from 1 to 2000000; `message` names the option.
int32_t ParseSeconds(const std::string& text, const char* message)
{
    int64_t seconds = 0;
    if (text.empty() || !IsDigitChar(text[0]) || !TryParseInt64(text, seconds) || seconds < 1 || seconds > 2000000)
        throw ENyFtpUsageError(Format(message, { text }));
    return static_cast<int32_t>(seconds);
}
}

TNyFtpOptions TNyFtpOptions::Parse(const std::vector<std::string>& arguments)
{
    TNyFtpOptions options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = argument;
        std::optional<std::string> inlineValue;
        if (size_t equals = argument.find('='); equals != std::string::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= arguments.size())
                throw ENyFtpUsageError(Format(NyFtpMessages::OptionNeedsValue, { name }));
            return arguments[++i];
        };
        auto flag = [&](bool& target) {
            if (inlineValue)
                throw ENyFtpUsageError(Format(NyFtpMessages::UnknownOption, { argument }));
            target = true;
        };

        if (name == "--help")
            flag(options.Help);
        else if (name == "--active")
            flag(options.Active);
        else if (name == "--ascii")
            flag(options.Ascii);
        else if (name == "--overwrite")
            flag(options.Overwrite);
        else if (name == "--continue")
            flag(options.Continue);
        else if (name == "--parents")
            flag(options.Parents);
        else if (name == "--create-dirs")
            flag(options.CreateDirs);
        else if (name == "--trace")
            flag(options.Trace);
        else if (name == "--quiet")
            flag(options.Quiet);
        else if (name == "--json")
            flag(options.Json);
        else if (name == "--tls" || name == "--tls-if-available") {
            bool given = false;
            flag(given);
            SetExplicitTLS(options, name == "--tls" ? tmExplicit : tmExplicitIfAvailable);
        } else if (name == "--cacert")
            options.CACertFile = value();
        else if (name == "--insecure")
            flag(options.Insecure);
        else if (name == "--tls-min")
            options.TLSMinVersion = ParseTLSVersion(value());
        else if (name == "--tls-clear-data")
            flag(options.TLSClearData);
        else if (name == "--progress")
            flag(options.Progress);
        else if (name == "--output-dir")
            options.OutputDir = value();
        else if (name == "--timeout")
            options.TimeoutSeconds = ParseSeconds(value(), NyFtpMessages::BadTimeout);
        else if (name == "--max-time")
            options.MaxTimeSeconds = ParseSeconds(value(), NyFtpMessages::BadMaxTime);
        else if (name == "--socks4")
            SetProxy(options, svSocks4, value());
        else if (name == "--socks4a")
            SetProxy(options, svSocks4A, value());
        else if (name == "--socks5")
            SetProxy(options, svSocks5, value());
        else if (name == "--proxy")
            SetProxyUrl(options, value());
        else if (name == "--socks-user")
            options.SocksUser = value();
        else if (name == "--password-file")
            options.PasswordFile = value();
        else if (name == "--socks-password-file")
            options.SocksPasswordFile = value();
        else
            throw ENyFtpUsageError(Format(NyFtpMessages::UnknownOption, { name }));
    }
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

    const size_t count = positional.size() - 1;
    const bool countOk = options.Command == TNyFtpCommandKind::Get ? count >= 1
        : options.Command == TNyFtpCommandKind::Put                ? count >= 2
        : options.Command == TNyFtpCommandKind::Rename             ? count == 2
                                                                   : count == 1;
    if (!countOk)
        throw ENyFtpUsageError(Format(NyFtpMessages::WrongArgumentCount, { options.CommandName }));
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

    if (options.Command == TNyFtpCommandKind::Get) {
        // "get URL LOCAL" names the file; any other list of arguments is URLs, each to its base name.
        const bool named = count == 2 && !TNyFtpUrl::LooksLikeUrl(positional[2]);
        for (size_t i = 1; i < positional.size() - (named ? 1 : 0); ++i)
            options.Urls.push_back(TNyFtpUrl::Parse(positional[i]));
        if (named)
            options.Local = positional[2];
        if (named && !options.OutputDir.empty())
            throw ENyFtpUsageError(NyFtpMessages::OutputDirOrLocal);
        options.Url = options.Urls.front();
    } else if (options.Command == TNyFtpCommandKind::Put) {
        options.Sources.assign(positional.begin() + 1, positional.end() - 1);
        options.Local = options.Sources.front();
        options.Url = TNyFtpUrl::Parse(positional.back());
        if (options.Sources.size() > 1 && !options.Url.Name.empty())
            throw ENyFtpUsageError(NyFtpMessages::SeveralSourcesNeedFolder);
        if (options.Sources.size() > 1
            && std::find(options.Sources.begin(), options.Sources.end(), "-") != options.Sources.end())
            throw ENyFtpUsageError(NyFtpMessages::InputOnlyAlone);
    } else if (options.Command == TNyFtpCommandKind::Rename) {
        options.Url = TNyFtpUrl::Parse(positional[1]);
        options.NewName = positional[2];
        if (options.NewName.empty()
            || options.NewName.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw ENyFtpUsageError(NyFtpMessages::BadNewName);
    } else {
        options.Url = TNyFtpUrl::Parse(positional[1]);
    }
    // The URL's type says what the options could: the transfer type, or a name listing of the path.
    if (options.Url.Type == 'a') {
        options.Ascii = true;
    } else if (options.Url.Type == 'i') {
        options.Ascii = false;
    } else if (options.Url.Type == 'd') {
        const bool listing = options.Command == TNyFtpCommandKind::List
            || options.Command == TNyFtpCommandKind::NameList
            || (options.Command == TNyFtpCommandKind::Get && options.Local.empty() && options.Urls.size() == 1
                && options.OutputDir.empty());
        if (!listing || options.Json)
            throw ENyFtpUsageError(NyFtpMessages::NameListingOnlyForListings);
        options.Command = TNyFtpCommandKind::NameList;
    }
    if (options.Url.ImplicitTLS) {
        if (options.TLSMode != tmNone)
            throw ENyFtpUsageError(NyFtpMessages::ImplicitTLSAlready);
        options.TLSMode = tmImplicit;
    }
    const bool tlsSetting = !options.CACertFile.empty() || options.Insecure || options.TLSClearData
        || options.TLSMinVersion != TNyTLSVersion::tls12;
    if (tlsSetting && options.TLSMode == tmNone)
        throw ENyFtpUsageError(NyFtpMessages::TLSOptionWithoutTLS);
    if (options.Insecure && !options.CACertFile.empty())
        throw ENyFtpUsageError(NyFtpMessages::InsecureWithCACert);
    // In ASCII type the bytes on the wire are not the file's: no offset would name the same place on both sides.
    if (options.Continue && options.Ascii)
        throw ENyFtpUsageError(NyFtpMessages::ContinueNotInAscii);
    // A resume needs a file to measure and seek in; a stream has neither.
    if (options.Continue && options.Local == "-")
        throw ENyFtpUsageError(NyFtpMessages::ContinueNeedsFile);
    return options;
}
