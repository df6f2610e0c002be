#include <gtest/gtest.h>

#include "NyFtpErrors.h"
#include "NyFtpUrl.h"

namespace {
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
        // Refused before a connect, not by the login's command after it.
        { "ftp://bob%0D%0APASS%20x:secret@host/f",
            "the URL's user or password holds CR, LF or NUL, which cannot go into an FTP command" },
        { "ftp://bob:sec%0Aret@host/f",
            "the URL's user or password holds CR, LF or NUL, which cannot go into an FTP command" },
        { "ftp://bob:sec%00@host/f",
            "the URL's user or password holds CR, LF or NUL, which cannot go into an FTP command" },
        // A "/" in a password ends the host part early: what stands before it is no port to quote.
        { "ftp://bob:sec/ret@host/f", "bad host or port in the URL (a / in a user or password is written %2F)" },
        { "ftp://bob:sec]/ret@host/f", "bad host or port in the URL (a / in a user or password is written %2F)" },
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
