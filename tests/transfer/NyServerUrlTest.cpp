#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "NyServerUrl.h"

namespace {
constexpr TNyAddressForm Url = TNyAddressForm::Url;
constexpr TNyAddressForm Typed = TNyAddressForm::SchemeOptional;
using F = TNyAddressFault;

struct TAddressCase {
    const char* Text;
    TNyAddressForm Form = Url;
    // Refused: the fault, and the part of the text its message quotes.
    std::optional<TNyAddressFault> Fault = std::nullopt;
    const char* Part = "";
    // Taken: what the text gives. Scheme is read for typed text only; a URL always has one.
    bool Scheme = false;
    bool Tls = false;
    // nullptr: none given.
    const char* User = nullptr;
    const char* Password = nullptr;
    const char* Host = "";
    // 0: none named, so the scheme's.
    uint16_t Port = 0;
    const char* Path = "";
    bool Absolute = false;
    // "|" between the segments; nullptr: none at all.
    const char* Segments = nullptr;
    char Type = 0;
};

const TAddressCase Cases[] = {
    // --- typed text, as the window's host field and a proxy option give it
    { .Text = "ftp.example.com", .Form = Typed, .Host = "ftp.example.com" },
    { .Text = "ftp.example.com:2121", .Form = Typed, .Host = "ftp.example.com", .Port = 2121 },
    { .Text = "127.0.0.1:1", .Form = Typed, .Host = "127.0.0.1", .Port = 1 },
    { .Text = "127.0.0.1:65535", .Form = Typed, .Host = "127.0.0.1", .Port = 65535 },
    { .Text = "host:00021", .Form = Typed, .Host = "host", .Port = 21 },
    { .Text = "host:000021", .Form = Typed, .Host = "host", .Port = 21 },
    { .Text = "  host:990 ", .Form = Typed, .Host = "host", .Port = 990 },
    { .Text = "[::1]", .Form = Typed, .Host = "::1" },
    { .Text = "[::1]:2121", .Form = Typed, .Host = "::1", .Port = 2121 },
    { .Text = "[fe80::1%lo]:21000", .Form = Typed, .Host = "fe80::1%lo", .Port = 21000 },
    { .Text = "[127.0.0.1]:50", .Form = Typed, .Host = "127.0.0.1", .Port = 50 },
    // Without brackets, more than one colon is an IPv6 literal and names no port.
    { .Text = "::1", .Form = Typed, .Host = "::1" },
    { .Text = "2001:db8::21", .Form = Typed, .Host = "2001:db8::21" },
    { .Text = "host:21:22", .Form = Typed, .Host = "host:21:22" },
    // No host: the caller decides what that means.
    { .Text = "", .Form = Typed },
    { .Text = "[]", .Form = Typed },
    { .Text = "ftp://", .Form = Typed, .Scheme = true },
    { .Text = "ftp://host", .Form = Typed, .Scheme = true, .Host = "host" },
    { .Text = "FTP://host:2121", .Form = Typed, .Scheme = true, .Host = "host", .Port = 2121 },
    { .Text = "ftps://host", .Form = Typed, .Scheme = true, .Tls = true, .Host = "host" },
    { .Text = "FTPS://host:2990", .Form = Typed, .Scheme = true, .Tls = true, .Host = "host", .Port = 2990 },
    { .Text = " ftps://[::1] ", .Form = Typed, .Scheme = true, .Tls = true, .Host = "::1" },
    { .Text = "ftps://[::1]:21", .Form = Typed, .Scheme = true, .Tls = true, .Host = "::1", .Port = 21 },
    { .Text = "ftps://::1", .Form = Typed, .Scheme = true, .Tls = true, .Host = "::1" },
    // The other parts of a URL are read as in one, for the caller to take or refuse.
    { .Text = "ftp://bob:pw@host/pub/",
        .Form = Typed,
        .Scheme = true,
        .User = "bob",
        .Password = "pw",
        .Host = "host",
        .Path = "/pub/",
        .Segments = "pub|" },
    { .Text = "bob@[::1]:2121", .Form = Typed, .User = "bob", .Host = "::1", .Port = 2121 },
    { .Text = "host/", .Form = Typed, .Host = "host", .Path = "/", .Segments = "" },

    { .Text = "host:0", .Form = Typed, .Fault = F::BadPort, .Part = "0" },
    { .Text = "host:65536", .Form = Typed, .Fault = F::BadPort, .Part = "65536" },
    { .Text = "host:99999999999999999999", .Form = Typed, .Fault = F::BadPort, .Part = "99999999999999999999" },
    { .Text = "host:", .Form = Typed, .Fault = F::BadPort, .Part = "" },
    { .Text = "host:ftp", .Form = Typed, .Fault = F::BadPort, .Part = "ftp" },
    { .Text = "host:+21", .Form = Typed, .Fault = F::BadPort, .Part = "+21" },
    { .Text = "host:-1", .Form = Typed, .Fault = F::BadPort, .Part = "-1" },
    { .Text = "host: 21", .Form = Typed, .Fault = F::BadPort, .Part = " 21" },
    { .Text = "[::1]:0", .Form = Typed, .Fault = F::BadPort, .Part = "0" },
    { .Text = "[::1]:", .Form = Typed, .Fault = F::BadPort, .Part = "" },
    { .Text = "[::1]:x", .Form = Typed, .Fault = F::BadPort, .Part = "x" },
    { .Text = "ftps://host:0", .Form = Typed, .Fault = F::BadPort, .Part = "0" },
    { .Text = "ftp://host:x", .Form = Typed, .Fault = F::BadPort, .Part = "x" },
    // A scheme only counts whole: this is host "ftps" with an empty port.
    { .Text = "ftps:/host", .Form = Typed, .Fault = F::BadPort, .Part = "" },
    { .Text = "[::1", .Form = Typed, .Fault = F::BadHost, .Part = "[::1" },
    { .Text = "[::1]21", .Form = Typed, .Fault = F::BadHost, .Part = "[::1]21" },
    { .Text = "[::1]x:21", .Form = Typed, .Fault = F::BadHost, .Part = "[::1]x:21" },
    { .Text = "a]b", .Form = Typed, .Fault = F::BadHost, .Part = "a]b" },
    { .Text = "fe80::[1]", .Form = Typed, .Fault = F::BadHost, .Part = "fe80::[1]" },
    { .Text = "[[x]:21", .Form = Typed, .Fault = F::BadHost, .Part = "[[x]:21" },
    // No name or address holds a blank or a control character; at an end, shown as host:port and
    // read again, it would be trimmed away.
    { .Text = "ftp:// host", .Form = Typed, .Fault = F::BadHost, .Part = " host" },
    { .Text = "bob@\thost:21", .Form = Typed, .Fault = F::BadHost, .Part = "\thost:21" },
    { .Text = "my host", .Form = Typed, .Fault = F::BadHost, .Part = "my host" },
    { .Text = "[::1 ]", .Form = Typed, .Fault = F::BadHost, .Part = "[::1 ]" },
    // The message quotes the host part only, never the user part before it.
    { .Text = "ftp://bob:secret@[::1", .Form = Typed, .Fault = F::BadHost, .Part = "[::1" },
    { .Text = "ftp://host/%zz", .Form = Typed, .Fault = F::BadEscape },

    // --- URLs, as nyftp's arguments give them
    { .Text = "ftp://example.org", .Host = "example.org" },
    { .Text = "ftp://example.org/", .Host = "example.org", .Path = "/", .Segments = "" },
    { .Text = "FTP://10.0.0.7:2121/pub/file.tar",
        .Host = "10.0.0.7",
        .Port = 2121,
        .Path = "/pub/file.tar",
        .Segments = "pub|file.tar" },
    { .Text = "ftp://bob@host/a", .User = "bob", .Host = "host", .Path = "/a", .Segments = "a" },
    { .Text = "ftp://bob:@host/a", .User = "bob", .Password = "", .Host = "host", .Path = "/a", .Segments = "a" },
    { .Text = "ftp://bob:s3cret@host:21/dir/",
        .User = "bob",
        .Password = "s3cret",
        .Host = "host",
        .Port = 21,
        .Path = "/dir/",
        .Segments = "dir|" },
    { .Text = "ftp://b%40x:p%3Aw%25d@host/x",
        .User = "b@x",
        .Password = "p:w%d",
        .Host = "host",
        .Path = "/x",
        .Segments = "x" },
    // The last "@" ends the user part, so a password may hold an unescaped "@".
    { .Text = "ftp://bob:p@ss@host/x",
        .User = "bob",
        .Password = "p@ss",
        .Host = "host",
        .Path = "/x",
        .Segments = "x" },
    { .Text = "ftp://host/with%20blank/na%2fme",
        .Host = "host",
        .Path = "/with blank/na/me",
        .Segments = "with blank|na/me" },
    { .Text = "ftp://host/../../etc/passwd",
        .Host = "host",
        .Path = "/../../etc/passwd",
        .Segments = "..|..|etc|passwd" },
    { .Text = "ftp://host:65535/%2E%2E", .Host = "host", .Port = 65535, .Path = "/..", .Segments = ".." },
    { .Text = "ftp://host:000021/", .Host = "host", .Port = 21, .Path = "/", .Segments = "" },
    { .Text = "ftp://[::1]:2121/x", .Host = "::1", .Port = 2121, .Path = "/x", .Segments = "x" },
    // The host is taken as written: a zone's "%25" stays.
    { .Text = "ftp://bob:pw@[fe80::1%25eth0]/",
        .User = "bob",
        .Password = "pw",
        .Host = "fe80::1%25eth0",
        .Path = "/",
        .Segments = "" },
    { .Text = "ftp://[2001:db8::7]", .Host = "2001:db8::7" },
    // Implicit TLS: port 990 unless the URL names one.
    { .Text = "ftps://bob@host/a", .Tls = true, .User = "bob", .Host = "host", .Path = "/a", .Segments = "a" },
    { .Text = "FTPS://[::1]:21/", .Tls = true, .Host = "::1", .Port = 21, .Path = "/", .Segments = "" },
    { .Text = "FtPs://host:2121", .Tls = true, .Host = "host", .Port = 2121 },
    // Each segment is decoded by itself; "/%2F" first starts at the root.
    { .Text = "ftp://host/a//b/f", .Host = "host", .Path = "/a//b/f", .Segments = "a||b|f" },
    { .Text = "ftp://host/%2F", .Host = "host", .Path = "//", .Absolute = true, .Segments = "" },
    { .Text = "ftp://host/%2fetc/passwd",
        .Host = "host",
        .Path = "//etc/passwd",
        .Absolute = true,
        .Segments = "etc|passwd" },
    { .Text = "ftp://host/%2F/f", .Host = "host", .Path = "///f", .Absolute = true, .Segments = "|f" },
    { .Text = "ftp://host/a%2Fb/c%2Fd", .Host = "host", .Path = "/a/b/c/d", .Segments = "a/b|c/d" },
    { .Text = "ftp://host/%2F%2Fa/b", .Host = "host", .Path = "///a/b", .Absolute = true, .Segments = "/a|b" },
    { .Text = "ftp://host/x/%2F", .Host = "host", .Path = "/x//", .Segments = "x|/" },
    { .Text = "ftp://host/d%20e/..;type=d", .Host = "host", .Path = "/d e/..", .Segments = "d e|..", .Type = 'd' },
    { .Text = "ftp://host/a%3Bb/f%3Btype=i", .Host = "host", .Path = "/a;b/f;type=i", .Segments = "a;b|f;type=i" },
    // ";type=" at the path's end is the URL's own, in any case; escaped, it is part of the name.
    { .Text = "ftp://host/dir/f.txt;type=a",
        .Host = "host",
        .Path = "/dir/f.txt",
        .Segments = "dir|f.txt",
        .Type = 'a' },
    { .Text = "ftp://host/f;TYPE=I", .Host = "host", .Path = "/f", .Segments = "f", .Type = 'i' },
    { .Text = "ftp://host/dir;type=D", .Host = "host", .Path = "/dir", .Segments = "dir", .Type = 'd' },
    { .Text = "ftp://host/dir/;type=d", .Host = "host", .Path = "/dir/", .Segments = "dir|", .Type = 'd' },
    { .Text = "ftp://host/x%3Btype=a", .Host = "host", .Path = "/x;type=a", .Segments = "x;type=a" },
    { .Text = "ftp://host/a;b%20c;type=i", .Host = "host", .Path = "/a;b c", .Segments = "a;b c", .Type = 'i' },

    { .Text = "ftp://host/a%0D%0ADELE%20x/f", .Fault = F::ControlChar },
    { .Text = "ftp://host/a/f%0A", .Fault = F::ControlChar },
    { .Text = "ftp://host/f%00", .Fault = F::ControlChar },
    { .Text = "ftp://host/%0d;type=d", .Fault = F::ControlChar },
    { .Text = "ftp://[::1/x", .Fault = F::BadHost, .Part = "[::1" },
    { .Text = "ftp://[::1]x/", .Fault = F::BadHost, .Part = "[::1]x" },
    { .Text = "ftp://a]b/x", .Fault = F::BadHost, .Part = "a]b" },
    { .Text = "ftp://[a[b]/x", .Fault = F::BadHost, .Part = "[a[b]" },
    { .Text = "ftp://bob:secret@host\x7f/x", .Fault = F::BadHost, .Part = "host\x7f" },
    { .Text = "ftp://\x01host/x", .Fault = F::BadHost, .Part = "\x01host" },
    { .Text = "ftp://[::1]:/x", .Fault = F::BadPort, .Part = "" },
    { .Text = "ftp://[]/x", .Fault = F::NoHost },
    // Unbracketed, the first colon starts the port: no host before it.
    { .Text = "ftp://::1/x", .Fault = F::NoHost },
    { .Text = "ftp://host:21:22/x", .Fault = F::BadPort, .Part = "21:22" },
    { .Text = "ftp://host/f;type=x", .Fault = F::BadType, .Part = "x" },
    { .Text = "ftp://host/f;type=", .Fault = F::BadType, .Part = "" },
    { .Text = "ftp://host/f;type=aa", .Fault = F::BadType, .Part = "aa" },
    { .Text = "http://host/x", .Fault = F::NotAUrl },
    { .Text = "ftp:/host/x", .Fault = F::NotAUrl },
    { .Text = "ftpss://host/x", .Fault = F::NotAUrl },
    { .Text = "host:21", .Fault = F::NotAUrl },
    // Blanks are part of a URL.
    { .Text = " ftp://host/x", .Fault = F::NotAUrl },
    { .Text = "ftp://", .Fault = F::NoHost },
    { .Text = "ftp:///path", .Fault = F::NoHost },
    { .Text = "ftp://user@/path", .Fault = F::NoHost },
    { .Text = "ftp://host:/x", .Fault = F::BadPort, .Part = "" },
    { .Text = "ftp://host:0/x", .Fault = F::BadPort, .Part = "0" },
    { .Text = "ftp://host:65536/x", .Fault = F::BadPort, .Part = "65536" },
    { .Text = "ftp://host:+21/x", .Fault = F::BadPort, .Part = "+21" },
    { .Text = "ftp://host:21a/x", .Fault = F::BadPort, .Part = "21a" },
    { .Text = "ftp://host/bad%2", .Fault = F::BadEscape },
    { .Text = "ftp://host/bad%zz", .Fault = F::BadEscape },
    { .Text = "ftp://us%4@host/", .Fault = F::BadEscape },
    { .Text = "ftp://bob:secret@host/bad%zz", .Fault = F::BadEscape },
    { .Text = "ftp://bob:secret@host:0/x", .Fault = F::BadPort, .Part = "0" },
    { .Text = "ftp://bob:secret@/x", .Fault = F::NoHost },
    // An "@" past the first "/" of a host part without one: the host part is the head of a user
    // part that held an unescaped "/", so its faults quote nothing of it.
    { .Text = "ftp://bob:secret/x@host/f", .Fault = F::SlashInUserPart },
    { .Text = "ftp://bob:secret]/x@host/f", .Fault = F::SlashInUserPart },
    { .Text = "bob:secret/x@host", .Form = Typed, .Fault = F::SlashInUserPart },
    { .Text = "ftp://host:x/a@b", .Fault = F::SlashInUserPart },
    // A host part that is right stays one, whatever the path holds.
    { .Text = "ftp://host:2121/a@b/f", .Host = "host", .Port = 2121, .Path = "/a@b/f", .Segments = "a@b|f" },
};

std::string Joined(const std::vector<std::string>& segments)
{
    std::string joined;
    for (size_t i = 0; i < segments.size(); ++i)
        joined += (i ? "|" : "") + segments[i];
    return joined;
}
}

TEST(NyServerUrlTest, ParsesTheTableOfAddresses)
{
    for (const TAddressCase& row : Cases) {
        SCOPED_TRACE(testing::Message() << (row.Form == Url ? "URL" : "typed") << " \"" << row.Text << '"');
        if (row.Fault) {
            try {
                TNyServerUrl::Parse(row.Text, row.Form);
                ADD_FAILURE() << "accepted";
            } catch (const ENyAddressError& error) {
                const std::string message = error.what();
                EXPECT_EQ(error.Fault, *row.Fault) << message;
                EXPECT_EQ(error.Part, row.Part) << message;
                if (*row.Part) {
                    EXPECT_NE(message.find('"' + error.Part + '"'), std::string::npos) << message;
                }
                EXPECT_EQ(message.find("secret"), std::string::npos) << message;
                EXPECT_EQ(message.find("sec"), std::string::npos) << message;
            }
            continue;
        }
        const TNyServerUrl url = TNyServerUrl::Parse(row.Text, row.Form);
        EXPECT_EQ(url.HasScheme, row.Form == Url || row.Scheme);
        EXPECT_EQ(url.ImplicitTLS, row.Tls);
        EXPECT_EQ(url.HasUser, row.User != nullptr);
        EXPECT_EQ(url.User, row.User ? row.User : "");
        EXPECT_EQ(url.HasPassword, row.Password != nullptr);
        EXPECT_EQ(url.Password, row.Password ? row.Password : "");
        EXPECT_EQ(url.Host, row.Host);
        EXPECT_EQ(url.HasPort, row.Port != 0);
        EXPECT_EQ(url.Port, row.Port ? row.Port : row.Tls ? 990 : 21);
        EXPECT_EQ(url.Path, row.Path);
        EXPECT_EQ(url.Absolute, row.Absolute);
        if (row.Segments) {
            EXPECT_FALSE(url.Segments.empty());
            EXPECT_EQ(Joined(url.Segments), row.Segments);
        } else {
            EXPECT_TRUE(url.Segments.empty()) << Joined(url.Segments);
        }
        EXPECT_EQ(url.Type, row.Type);
    }
}

// The texts the window shows as they are; nyftp puts its own lines in their place.
TEST(NyServerUrlTest, EachFaultSaysWhatIsWrong)
{
    struct TCase {
        const char* Text;
        TNyAddressForm Form;
        const char* Message;
    };
    const TCase cases[] = {
        { "host:65536", Typed, "Invalid port \"65536\": a port is a number from 1 to 65535" },
        { "[::1", Typed, "Invalid host \"[::1\": the \"]\" is missing" },
        { "[::1]21", Typed, "Invalid host \"[::1]21\": only \":port\" may follow \"]\"" },
        { "a[b:21", Typed, "Invalid host \"a[b:21\": brackets go only around an IPv6 address" },
        { "http://host/", Url, "Invalid URL: it must start with ftp:// or ftps://" },
        { "ftp://host/%4", Url, "Invalid URL: a \"%\" must be followed by two hexadecimal digits" },
        { "ftp://:21/", Url, "Invalid URL: it names no host" },
        { "ftp://host/f;type=b", Url, "Invalid type \"b\" after \";type=\": a, i or d expected" },
        { "ftp://host/a%0a", Url, "Invalid path: a name holds CR, LF or NUL, which cannot go into a command" },
        { "ftp://u:p/w@host/", Url, "Invalid host or port: a \"/\" in a user name or password must be written %2F" },
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Text);
        try {
            TNyServerUrl::Parse(row.Text, row.Form);
            ADD_FAILURE() << "accepted";
        } catch (const ENyAddressError& error) {
            EXPECT_EQ(std::string(error.what()), row.Message);
        }
    }
}

TEST(NyServerUrlTest, StartsWithSchemeTakesBothSchemesInAnyCase)
{
    EXPECT_TRUE(TNyServerUrl::StartsWithScheme("ftp://h/"));
    EXPECT_TRUE(TNyServerUrl::StartsWithScheme("FtPs://h/"));
    EXPECT_FALSE(TNyServerUrl::StartsWithScheme("ftp:/h/"));
    EXPECT_FALSE(TNyServerUrl::StartsWithScheme("local-file"));
    EXPECT_FALSE(TNyServerUrl::StartsWithScheme(" ftp://h/"));
}

TEST(NyServerUrlTest, PercentDecodeTurnsEscapesIntoBytes)
{
    EXPECT_EQ(TNyServerUrl::PercentDecode("a%20b%2fc%2Fd"), "a b/c/d");
    EXPECT_EQ(TNyServerUrl::PercentDecode("%00"), std::string(1, '\0'));
    EXPECT_EQ(TNyServerUrl::PercentDecode("plain"), "plain");
    for (const char* bad : { "%", "%4", "a%g0", "%%41" })
        EXPECT_THROW(TNyServerUrl::PercentDecode(bad), ENyAddressError) << bad;
}

TEST(NyServerUrlTest, BracketsAnIpv6HostWhereItIsShownWithItsPort)
{
    EXPECT_EQ(TNyServerUrl::HostAndPort("::1", 2121), "[::1]:2121");
    EXPECT_EQ(TNyServerUrl::HostAndPort("fe80::1%eth0", 21), "[fe80::1%eth0]:21");
    EXPECT_EQ(TNyServerUrl::HostAndPort("127.0.0.1", 21), "127.0.0.1:21");
    EXPECT_EQ(TNyServerUrl::HostAndPort("ftp.example.org", 990), "ftp.example.org:990");
}

// A path from the root as a URL: "/%2F" first, so that a client that counts the path from its
// login folder walks from the root; parsed again, the same segments from the root.
TEST(NyServerUrlTest, MakeRootedUrlStartsThePathAtTheRoot)
{
    struct TCase {
        bool ImplicitTLS;
        int32_t Port;
        const char* Path;
        const char* Url;
        std::vector<std::string> Segments;
    };
    const TCase cases[] = {
        { false, 21, "/pub/a.txt", "ftp://h/%2Fpub/a.txt", { "pub", "a.txt" } },
        { false, 2121, "/home/u/sub/", "ftp://h:2121/%2Fhome/u/sub/", { "home", "u", "sub", "" } },
        { false, 21, "/", "ftp://h/%2F", { "" } },
        { true, 990, "/a b/%2F", "ftps://h/%2Fa%20b/%252F", { "a b", "%2F" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url);
        const std::string url = TNyServerUrl::MakeRootedUrl(c.ImplicitTLS, "h", c.Port, c.Path);
        EXPECT_EQ(url, c.Url);
        const TNyServerUrl parsed = TNyServerUrl::Parse(url, TNyAddressForm::Url);
        EXPECT_TRUE(parsed.Absolute);
        EXPECT_EQ(parsed.Segments, c.Segments);
        EXPECT_EQ(parsed.ImplicitTLS, c.ImplicitTLS);
        EXPECT_EQ(parsed.Port, c.Port);
    }
}

// The address of a remote entry as a user copies it: parsed again, it names the same entry.
TEST(NyServerUrlTest, MakeUrlEncodesThePathAndNamesOnlyAPortOfItsOwn)
{
    struct TCase {
        bool ImplicitTLS;
        const char* Host;
        int32_t Port;
        std::string Path;
        const char* Url;
    };
    const TCase cases[] = {
        { false, "ftp.example.org", 21, "/pub/a.txt", "ftp://ftp.example.org/pub/a.txt" },
        { false, "127.0.0.1", 2121, "/", "ftp://127.0.0.1:2121/" },
        { true, "h", 990, "/x", "ftps://h/x" },
        { true, "h", 21, "/x", "ftps://h:21/x" },
        { false, "::1", 2121, "/a b/c%d;type=i", "ftp://[::1]:2121/a%20b/c%25d%3Btype%3Di" },
        { false, "fe80::1%eth0", 21, "/", "ftp://[fe80::1%eth0]/" },
        { false, "h", 21, "/caf\xe9 #?", "ftp://h/caf%E9%20%23%3F" },
        { false, "h", 21, std::string("/a\r\nb\0", 6), "ftp://h/a%0D%0Ab%00" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Url);
        const std::string url = TNyServerUrl::MakeUrl(c.ImplicitTLS, c.Host, c.Port, c.Path);
        EXPECT_EQ(url, c.Url);
        // A name no command can carry is written out all the same, for the user to see; Parse refuses it.
        if (c.Path.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            continue;
        const TNyServerUrl parsed = TNyServerUrl::Parse(url, TNyAddressForm::Url);
        EXPECT_EQ(parsed.ImplicitTLS, c.ImplicitTLS);
        EXPECT_EQ(parsed.Host, c.Host);
        EXPECT_EQ(parsed.Port, c.Port);
        EXPECT_EQ(parsed.Path, c.Path);
        EXPECT_EQ(parsed.Type, 0);
        EXPECT_FALSE(parsed.HasUser);
    }
}

// A bad address is a usage failure of the transfer: no second try mends it.
TEST(NyServerUrlTest, AnAddressErrorIsAUsageFailure)
{
    try {
        TNyServerUrl::Parse("ftp://host:0/", Url);
        FAIL() << "accepted";
    } catch (...) {
        EXPECT_EQ(TNyFailure::Of(std::current_exception(), false).Kind, TNyFailureKind::Usage);
    }
}
