#include <gtest/gtest.h>

#include "NyFtpErrors.h"
#include "NyFtpUrl.h"

namespace {
struct TUrlCase {
    const char* Text;
    bool HasUser;
    const char* User;
    bool HasPassword;
    const char* Password;
    const char* Host;
    int32_t Port;
    const char* Path;
    const char* Name;
};

const TUrlCase UrlCases[] = {
    { "ftp://example.org", false, "", false, "", "example.org", 21, "", "" },
    { "ftp://example.org/", false, "", false, "", "example.org", 21, "/", "" },
    { "FTP://10.0.0.7:2121/pub/file.tar", false, "", false, "", "10.0.0.7", 2121, "/pub/file.tar", "file.tar" },
    { "ftp://bob@host/a", true, "bob", false, "", "host", 21, "/a", "a" },
    { "ftp://bob:@host/a", true, "bob", true, "", "host", 21, "/a", "a" },
    { "ftp://bob:s3cret@host:21/dir/", true, "bob", true, "s3cret", "host", 21, "/dir/", "" },
    { "ftp://b%40x:p%3Aw%25d@host/x", true, "b@x", true, "p:w%d", "host", 21, "/x", "x" },
    // The last "@" ends the user part, so a password may hold an unescaped "@".
    { "ftp://bob:p@ss@host/x", true, "bob", true, "p@ss", "host", 21, "/x", "x" },
    { "ftp://host/with%20blank/na%2fme", false, "", false, "", "host", 21, "/with blank/na/me", "na/me" },
    { "ftp://host/../../etc/passwd", false, "", false, "", "host", 21, "/../../etc/passwd", "passwd" },
    { "ftp://host:65535/%2E%2E", false, "", false, "", "host", 65535, "/..", ".." },
    { "ftp://[::1]:2121/x", false, "", false, "", "::1", 2121, "/x", "x" },
    { "ftp://bob:pw@[fe80::1%25eth0]/", true, "bob", true, "pw", "fe80::1%25eth0", 21, "/", "" },
    { "ftp://[2001:db8::7]", false, "", false, "", "2001:db8::7", 21, "", "" },
    // Implicit TLS: port 990 unless the URL names one.
    { "ftps://bob@host/a", true, "bob", false, "", "host", 990, "/a", "a" },
    { "FTPS://[::1]:21/", false, "", false, "", "::1", 21, "/", "" },
};

// The walk a path asks for: "CWD /" when it starts with "/%2F", one CWD per
// folder, and the name the command takes; "|" joins the folders.
struct TWalkCase {
    const char* Text;
    bool Absolute;
    const char* Folders;
    const char* Name;
};

const TWalkCase WalkCases[] = {
    { "ftp://host", false, "", "" },
    { "ftp://host/", false, "", "" },
    { "ftp://host/f", false, "", "f" },
    { "ftp://host/a/b/f", false, "a|b", "f" },
    { "ftp://host/a/b/", false, "a|b", "" },
    { "ftp://host/a//b/f", false, "a|b", "f" },
    { "ftp://host/%2F", true, "", "" },
    { "ftp://host/%2fetc/passwd", true, "etc", "passwd" },
    { "ftp://host/%2F/f", true, "", "f" },
    { "ftp://host/a%2Fb/c%2Fd", false, "a/b", "c/d" },
    { "ftp://host/%2F%2Fa/b", true, "/a", "b" },
    { "ftp://host/x/%2F", false, "x", "/" },
    { "ftp://host/d%20e/..;type=d", false, "d e", ".." },
    { "ftp://host/a%3Bb/f%3Btype=i", false, "a;b", "f;type=i" },
};

// ";type=" at the path's end is the URL's own, in any case; escaped, it is part of the name.
struct TTypeCase {
    const char* Text;
    const char* Path;
    char Type;
};

const TTypeCase TypeCases[] = {
    { "ftp://host/f", "/f", 0 },
    { "ftp://host/dir/f.txt;type=a", "/dir/f.txt", 'a' },
    { "ftp://host/f;TYPE=I", "/f", 'i' },
    { "ftp://host/dir;type=D", "/dir", 'd' },
    { "ftp://host/dir/;type=d", "/dir/", 'd' },
    { "ftp://host/x%3Btype=a", "/x;type=a", 0 },
    { "ftp://host/a;b%20c;type=i", "/a;b c", 'i' },
};

const char* const BadUrls[] = {
    "ftp://host/a%0D%0ADELE%20x/f",
    "ftp://host/a/f%0A",
    "ftp://host/f%00",
    "ftp://host/%0d;type=d",
    "ftp://[::1/x",
    "ftp://[::1]x/",
    "ftp://[::1]:/x",
    "ftp://[]/x",
    "ftp://a]b/x",
    "ftp://host/f;type=x",
    "ftp://host/f;type=",
    "ftp://host/f;type=aa",
    "http://host/x",
    "ftp:/host/x",
    "ftp://",
    "ftp:///path",
    "ftp://user@/path",
    "ftp://host:/x",
    "ftp://host:0/x",
    "ftp://host:65536/x",
    "ftp://host:+21/x",
    "ftp://host:21a/x",
    "ftp://host/bad%2",
    "ftp://host/bad%zz",
    "ftp://us%4@host/",
    "ftp://bob:secret@host/bad%zz",
};
}

TEST(NyFtpUrlTest, ParsesTheTableOfUrls)
{
    for (const TUrlCase& row : UrlCases) {
        SCOPED_TRACE(row.Text);
        const TNyFtpUrl url = TNyFtpUrl::Parse(row.Text);
        EXPECT_EQ(url.HasUser, row.HasUser);
        EXPECT_EQ(url.User, row.User);
        EXPECT_EQ(url.HasPassword, row.HasPassword);
        EXPECT_EQ(url.Password, row.Password);
        EXPECT_EQ(url.Host, row.Host);
        EXPECT_EQ(url.Port, row.Port);
        EXPECT_EQ(url.Path, row.Path);
        EXPECT_EQ(url.Name, row.Name);
    }
}

TEST(NyFtpUrlTest, OnlyTheFtpsSchemeAsksForImplicitTLS)
{
    EXPECT_TRUE(TNyFtpUrl::Parse("ftps://host/x").ImplicitTLS);
    EXPECT_TRUE(TNyFtpUrl::Parse("FtPs://host:2121").ImplicitTLS);
    EXPECT_FALSE(TNyFtpUrl::Parse("ftp://host/x").ImplicitTLS);
    EXPECT_THROW(TNyFtpUrl::Parse("ftpss://host/x"), ENyFtpUsageError);
}

TEST(NyFtpUrlTest, TakesTheTypeFromThePathsEnd)
{
    for (const TTypeCase& row : TypeCases) {
        SCOPED_TRACE(row.Text);
        const TNyFtpUrl url = TNyFtpUrl::Parse(row.Text);
        EXPECT_EQ(url.Path, row.Path);
        EXPECT_EQ(url.Type, row.Type);
    }
}

TEST(NyFtpUrlTest, SplitsThePathIntoTheWalkAndTheName)
{
    for (const TWalkCase& row : WalkCases) {
        SCOPED_TRACE(row.Text);
        const TNyFtpUrl url = TNyFtpUrl::Parse(row.Text);
        std::string folders;
        for (const std::string& folder : url.Folders)
            folders += (folders.empty() ? "" : "|") + folder;
        EXPECT_EQ(url.Absolute, row.Absolute);
        EXPECT_EQ(folders, row.Folders);
        EXPECT_EQ(url.Name, row.Name);
    }
}

TEST(NyFtpUrlTest, BracketsAnIpv6HostWhereItIsShownWithItsPort)
{
    EXPECT_EQ(TNyFtpUrl::HostAndPort("::1", 2121), "[::1]:2121");
    EXPECT_EQ(TNyFtpUrl::HostAndPort("127.0.0.1", 21), "127.0.0.1:21");
    EXPECT_EQ(TNyFtpUrl::HostAndPort("ftp.example.org", 990), "ftp.example.org:990");
}

// The message never repeats the URL, which may hold a password.
TEST(NyFtpUrlTest, RefusesMalformedUrlsWithoutEchoingThem)
{
    for (const char* text : BadUrls) {
        SCOPED_TRACE(text);
        try {
            TNyFtpUrl::Parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const ENyFtpUsageError& error) {
            EXPECT_EQ(error.Message().find("secret"), std::string::npos) << error.Message();
        }
    }
}

// Each way a URL can be wrong has its own usage line, which names only the bad part.
TEST(NyFtpUrlTest, EachFaultHasItsOwnUsageLine)
{
    struct TCase {
        const char* Text;
        const char* Message;
    };
    const TCase cases[] = {
        { "http://host/x", "not an ftp:// or ftps:// URL" },
        { "ftp:/host/x", "not an ftp:// or ftps:// URL" },
        { "ftp://bob:secret@host/bad%zz", "bad percent escape in the URL" },
        { "ftp://us%4@host/", "bad percent escape in the URL" },
        { "ftp://bob:secret@/path", "no host in the URL" },
        { "ftp://[]/x", "no host in the URL" },
        { "ftp://::1/x", "no host in the URL" },
        { "ftp://bob:secret@[::1/x", "bad host in the URL (an IPv6 address goes in brackets: [::1])" },
        { "ftp://[::1]x/", "bad host in the URL (an IPv6 address goes in brackets: [::1])" },
        { "ftp://a]b/x", "bad host in the URL (an IPv6 address goes in brackets: [::1])" },
        { "ftp://bob:secret@host:0/x", "bad port: 0" },
        { "ftp://host:/x", "bad port: " },
        { "ftp://host:21:22/x", "bad port: 21:22" },
        { "ftp://[::1]:x", "bad port: x" },
        { "ftp://host/f;type=x", "bad ;type= in the URL (a, i or d expected): x" },
        { "ftp://host/f;type=", "bad ;type= in the URL (a, i or d expected): " },
        { "ftp://host/a%0D%0ADELE%20x/f", "the URL's path holds CR, LF or NUL, which cannot go into an FTP command" },
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Text);
        try {
            TNyFtpUrl::Parse(row.Text);
            ADD_FAILURE() << "accepted";
        } catch (const ENyFtpUsageError& error) {
            EXPECT_EQ(error.Message(), row.Message);
        }
    }
}
