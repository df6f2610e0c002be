// Server addresses and URLs as a person types them, each read as a URL and as typed text. A
// server taken is shown and keyed by its host:port text, which must read back as the same
// server; a name of its path must fit in a command line; a refusal must not show the password.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "FuzzOutcome.h"
#include "NyServerUrl.h"
#include "NyUtils.h"

namespace {
bool HoldsCommandBreak(const std::string& name)
{
    return name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

// The password as a person wrote it, found without the parser: after the scheme, in the text
// before the first "/", between the first ":" and the last "@". Empty when there is none.
std::string_view PasswordPart(std::string_view text)
{
    if (TNyServerUrl::StartsWithScheme(text))
        text = text.substr(text.find("//") + 2);
    const std::string_view authority = text.substr(0, text.find('/'));
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return {};
    const std::string_view userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    return colon == std::string_view::npos ? std::string_view() : userInfo.substr(colon + 1);
}

void CheckTaken(const TNyServerUrl& url, TNyAddressForm form)
{
    for (const std::string& segment : url.Segments)
        Require(!HoldsCommandBreak(segment), "a name of the path holds no CR, LF or NUL");
    Require(!HoldsCommandBreak(url.Path), "the path holds no CR, LF or NUL");
    Require(url.HasPort || url.Port == (url.ImplicitTLS ? TNyServerUrl::ImplicitTLSPort : TNyServerUrl::PlainPort),
        "a port not named is the scheme's");

    const std::string shown = TNyServerUrl::HostAndPort(url.Host, url.Port);
    TNyServerUrl again;
    try {
        again = TNyServerUrl::Parse(shown, TNyAddressForm::SchemeOptional);
    } catch (const ENyAddressError&) {
        Require(false, "the host:port text of a server taken is taken again");
    }
    Require(again.Host == url.Host && again.Port == url.Port && again.HasPort,
        "the host:port text reads back as the same host and port");
    if (form == TNyAddressForm::Url) {
        const TNyServerUrl asUrl = TNyServerUrl::Parse("ftp://" + shown, TNyAddressForm::Url);
        Require(asUrl.Host == url.Host && asUrl.Port == url.Port, "ftp://host:port reads back as the same server");
    }
}

// The message of a refusal with its quoted part cut out: one fixed text per way of refusing.
std::string Skeleton(const ENyAddressError& error)
{
    std::string message = error.Message();
    const size_t quote = message.find('"');
    if (!error.Part.empty()) {
        Require(quote != std::string::npos && message.compare(quote + 1, error.Part.size(), error.Part) == 0,
            "a refusal quotes its part first");
        message.erase(quote + 1, error.Part.size());
    }
    return message;
}

void CheckRefused(const ENyAddressError& error, std::string_view text, TNyAddressForm form)
{
    // A bad host has four texts (no "]", something after it, a misplaced bracket, a blank); the others one.
    static std::map<TNyAddressFault, std::set<std::string>> skeletons;
    std::set<std::string>& seen = skeletons[error.Fault];
    seen.insert(Skeleton(error));
    Require(seen.size() <= (error.Fault == TNyAddressFault::BadHost ? 4U : 1U),
        "a refusal's message quotes nothing but its part");

    const std::string typed = form == TNyAddressForm::SchemeOptional ? TrimText(text) : std::string(text);
    const std::string_view password = PasswordPart(typed);
    // A password that also stands elsewhere in the text may be quoted from there.
    if (!password.empty() && typed.find(password) == typed.rfind(password))
        Require(error.Part.find(password) == std::string::npos, "a refusal does not quote the password");
}

void Check(std::string_view text, TNyAddressForm form)
{
    TNyServerUrl url;
    try {
        url = TNyServerUrl::Parse(text, form);
    } catch (const ENyAddressError& error) {
        CheckRefused(error, text, form);
        return;
    }
    CheckTaken(url, form);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Check(text, TNyAddressForm::Url);
    Check(text, TNyAddressForm::SchemeOptional);
    return 0;
}
