// nyftp's site:NAME/path URLs: what a saved site gives the URL (host, port,
// TLS, user, passive or active, the folder a relative path starts in), the
// commands run against real servers with the site file a test writes, and
// the line and exit status of each failure a site brings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FtpServerFixture.h"
#include "NyFtpErrors.h"
#include "NyFtpOptions.h"
#include "NyFtpRunner.h"
#include "NyFtpSites.h"
#include "NySiteStore.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "VsftpdFixture.h"

namespace {
namespace fs = std::filesystem;

// Fields not set here keep the defaults of TNySite, and the cases below count on them: passive
// mode, no TLS, no user and no start folder. Port 0 means that the site names no port: the URL
// then gets 21, or 990 when the site's TLS is implicit.
TNySite SiteOf(std::string name, std::string host, uint16_t port)
{
    TNySite site;
    site.Name = std::move(name);
    site.Host = std::move(host);
    site.Port = port;
    return site;
}

// No keyring answers for the test's nyftp, whatever the machine's session has.
class TNoKeyring {
public:
    TNoKeyring()
    {
        // The value is copied into a string before setenv runs, because setenv may invalidate the
        // pointer that getenv returned.
        if (const char* value = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            FSaved = value;
        // The path does not exist, so a connection to the session bus fails at once. The variable
        // belongs to the whole process, which is why the object has to outlive the runs it is
        // meant for.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/nyftp-test-bus", 1);
    }
    ~TNoKeyring()
    {
        // An empty FSaved stands for a variable that was not set, so it is removed rather than
        // left behind as an empty one.
        if (FSaved.empty())
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            setenv("DBUS_SESSION_BUS_ADDRESS", FSaved.c_str(), 1);
    }

private:
    std::string FSaved;
};

// What Parse makes of a site: URL, without a server.
class NyFtpSiteUrlParseTest : public ::testing::Test {
protected:
    TNyFtpOptions Parse(std::vector<std::string> arguments)
    {
        // --sites goes in front of everything, ahead of the command, so a test can pass its own
        // options and command unchanged.
        arguments.insert(arguments.begin(), { "--sites", FFile.string() });
        return TNyFtpOptions::Parse(arguments);
    }

    TTempDir FDir { "nysites" };
    // FFile is built from FDir, so it must stay declared after it: members are initialised in the
    // order of their declaration. The file itself appears only when a test saves its sites.
    fs::path FFile = FDir / "sites.json";
};

TEST_F(NyFtpSiteUrlParseTest, TheSiteGivesTheServerAndTheStartFolder)
{
    TNySite plain = SiteOf("plain", "ftp.example.org", 0);
    // The IPv6 address is saved without brackets, with its port in a field of its own, and has to
    // reach url.Host in the same form.
    TNySite rooted = SiteOf("rooted", "::1", 2121);
    // The doubled and the trailing slash must leave no empty folder names: the path becomes "pub"
    // and "files", and the leading slash makes the URL absolute.
    rooted.RemoteFolder = "/pub//files/";
    rooted.User = "anna";
    rooted.Passive = false;
    TNySite relative = SiteOf("relative", "192.0.2.1", 0);
    relative.RemoteFolder = "in/here";
    relative.Tls = TNySiteTls::Explicit;
    TNySite implicit = SiteOf("implicit", "h.example", 0);
    implicit.Tls = TNySiteTls::Implicit;
    TNySite implicitPort = SiteOf("implicit port", "h.example", 2990);
    implicitPort.Tls = TNySiteTls::Implicit;
    TNySiteStore(FFile.string()).Save({ plain, rooted, relative, implicit, implicitPort });

    struct TCase {
        const char* Url;
        const char* Host;
        uint16_t Port;
        TNyFTPTLSMode Tls;
        const char* User; // nullptr: anonymous
        bool Active;
        bool Absolute;
        std::vector<std::string> Folders;
        const char* Name;
    };
    // The site's folder comes first and the URL's path is added to it: "/pub//files/" with "sub/f"
    // gives the folders pub, files, sub and the name f. A path that starts with %2F begins at the
    // server's root instead and drops the saved folder, so "site:rooted/%2Ff" has no folders but
    // is still absolute. The "SITE:" row shows that the case of the prefix does not matter.
    const TCase cases[] = {
        { "site:plain", "ftp.example.org", 21, tmNone, nullptr, false, false, {}, "" },
        { "site:plain/", "ftp.example.org", 21, tmNone, nullptr, false, false, {}, "" },
        { "site:plain/a/b.txt", "ftp.example.org", 21, tmNone, nullptr, false, false, { "a" }, "b.txt" },
        { "SITE:plain/%2Fetc/x", "ftp.example.org", 21, tmNone, nullptr, false, true, { "etc" }, "x" },
        { "site:rooted/sub/f", "::1", 2121, tmNone, "anna", true, true, { "pub", "files", "sub" }, "f" },
        { "site:rooted/%2Ff", "::1", 2121, tmNone, "anna", true, true, {}, "f" },
        { "site:relative/f", "192.0.2.1", 21, tmExplicit, nullptr, false, false, { "in", "here" }, "f" },
        { "site:implicit/f", "h.example", 990, tmImplicit, nullptr, false, false, {}, "f" },
        { "site:implicit port/f", "h.example", 2990, tmImplicit, nullptr, false, false, {}, "f" },
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Url);
        const TNyFtpOptions options = Parse({ "ls", each.Url });
        const TNyFtpUrl& url = options.Url;
        EXPECT_EQ(url.Host, each.Host);
        EXPECT_EQ(url.Port, each.Port);
        // No row passes --tls or --active, so the TLS mode here and the active flag below can come
        // only from the saved site.
        EXPECT_EQ(options.TLSModeFor(url), each.Tls);
        EXPECT_EQ(url.HasUser, each.User != nullptr);
        EXPECT_EQ(url.User, each.User ? each.User : "");
        EXPECT_FALSE(url.HasPassword);
        EXPECT_EQ(options.ActiveFor(url), each.Active);
        EXPECT_EQ(url.Absolute, each.Absolute);
        EXPECT_EQ(url.Folders, each.Folders);
        EXPECT_EQ(url.Name, each.Name);
    }
}

TEST_F(NyFtpSiteUrlParseTest, EveryUrlOfAGetTakesItsOwnSite)
{
    TNySite first = SiteOf("first", "one.example", 0);
    TNySite second = SiteOf("second", "two.example", 0);
    second.Tls = TNySiteTls::Explicit;
    TNySiteStore(FFile.string()).Save({ first, second });

    const TNyFtpOptions several = Parse({ "get", "site:first/a", "site:second/b", "ftp://three.example/c" });
    ASSERT_EQ(several.Urls.size(), 3u);
    // Url is the first of Urls, so both must show the first site's server.
    EXPECT_EQ(several.Url.Host, "one.example");
    EXPECT_EQ(several.Urls[0].Host, "one.example");
    EXPECT_EQ(several.TLSModeFor(several.Urls[0]), tmNone);
    EXPECT_EQ(several.Urls[1].Host, "two.example");
    EXPECT_EQ(several.TLSModeFor(several.Urls[1]), tmExplicit);
    EXPECT_EQ(several.Urls[2].Host, "three.example");
    EXPECT_EQ(several.TLSModeFor(several.Urls[2]), tmNone);
    // A second site: argument is a URL, not the local name.
    EXPECT_TRUE(several.Local.empty());
    // A last argument that is no URL is taken as the local name. With two site: URLs, as in the
    // check after this one, both are counted as downloads.
    const TNyFtpOptions named = Parse({ "get", "site:first/a", "local.txt" });
    EXPECT_EQ(named.Local, "local.txt");
    EXPECT_EQ(Parse({ "get", "site:first/a", "site:second/b" }).Urls.size(), 2u);
    // A site's TLS counts as --tls for the options that need one.
    EXPECT_NO_THROW(Parse({ "--cacert", "ca.pem", "ls", "site:second/" }));
}

TEST_F(NyFtpSiteUrlParseTest, ASiteThatCannotBeUsedIsAUsageError)
{
    TNySite tls = SiteOf("tls", "h", 0);
    tls.Tls = TNySiteTls::Explicit;
    TNySite active = SiteOf("active", "h", 0);
    active.Passive = false;
    TNySite hostless = SiteOf("hostless", "", 0);
    TNySiteStore(FFile.string()).Save({ tls, active, hostless });
    struct TCase {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    // Site names are compared with their case, so "TLS" does not find "tls", although the site:
    // prefix itself may be written in capitals. The last row uses a site that exists, so the bad
    // escape is the only thing left to refuse.
    const TCase cases[] = {
        { { "ls", "site:nope/" }, "no site named \"nope\" in " + FFile.string() },
        { { "ls", "site:TLS/" }, "no site named \"TLS\" in " + FFile.string() },
        { { "ls", "site:" }, "no site name after site:" },
        { { "ls", "site:/x" }, "no site name after site:" },
        { { "ls", "site:hostless/" }, "the site \"hostless\" has no host" },
        { { "--tls-if-available", "ls", "site:tls/" },
            "a site saved with TLS always uses it: --tls-if-available cannot go with it" },
        { { "--socks5", "127.0.0.1:1080", "ls", "site:active/" },
            "a site saved in active mode cannot go through a proxy: the server would connect to this host past "
            "it" },
        { { "ls", "site:tls/a%zz" }, "bad percent escape in the URL" },
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Message);
        try {
            // Reaching the line after this call means the arguments were accepted, which is the
            // failure. An exception of another type is not caught here, and GoogleTest then
            // reports it as a failure of the test.
            Parse(each.Arguments);
            ADD_FAILURE() << "accepted";
        } catch (const ENyFtpUsageError& error) {
            EXPECT_EQ(error.Message(), each.Message);
        }
    }
}

// A keyring that answers from a table, and counts the questions.
class TTableSecretStore : public TNySecretStore {
public:
    std::map<std::string, std::string> Passwords;
    bool Unavailable = false;
    std::vector<std::string> Asked;

    std::optional<std::string> ReadPassword(const std::string& site) override
    {
        // The question is recorded before the store can throw, so Asked also counts the attempts
        // that fail.
        Asked.push_back(site);
        if (Unavailable)
            throw ENySecretStoreUnavailable("The desktop keyring cannot be reached: no bus");
        const auto found = Passwords.find(site);
        return found == Passwords.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // Reading passwords must leave the keyring as it was, so a call to either of these two fails
    // the running test.
    void WritePassword(const std::string&, const std::string&) override { ADD_FAILURE() << "nyftp writes"; }
    void RemovePassword(const std::string&) override { ADD_FAILURE() << "nyftp removes"; }
};

TEST_F(NyFtpSiteUrlParseTest, ASitesPasswordIsAskedOnceAndOnlyWhenNeeded)
{
    TNySite first = SiteOf("first", "one.example", 0);
    first.User = "anna";
    TNySite second = SiteOf("second", "two.example", 0);
    second.User = "bert";
    TNySite anonymous = SiteOf("anonymous", "three.example", 0);
    TNySiteStore(FFile.string()).Save({ first, second, anonymous });

    TTableSecretStore keyring;
    keyring.Passwords = { { "first", "p1" }, { "second", "p2" } };
    // The options are not const because ReadPasswords writes the passwords it finds into their
    // URLs.
    TNyFtpOptions options
        = Parse({ "get", "site:first/a", "site:second/b", "site:first/c", "site:anonymous/d", "ftp://u@h/e" });
    ASSERT_TRUE(TNyFtpSites::NeedsKeyring(options));
    TNyFtpSites::ReadPasswords(options, keyring);
    EXPECT_EQ(keyring.Asked, (std::vector<std::string> { "first", "second" }));
    const std::vector<std::pair<bool, std::string>> expected { { true, "p1" }, { true, "p2" }, { true, "p1" },
        { false, "" }, { false, "" } };
    ASSERT_EQ(options.Urls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(options.Urls[i].HasPassword, expected[i].first);
        EXPECT_EQ(options.Urls[i].Password, expected[i].second);
    }
    // Url carries the password as well, not only its counterpart Urls[0].
    EXPECT_EQ(options.Url.Password, "p1");

    // --password-file, or no site with a user: the keyring is not asked.
    for (const std::vector<std::string>& arguments :
        { std::vector<std::string> { "--password-file", "pw", "ls", "site:first/" },
            std::vector<std::string> { "ls", "site:anonymous/" }, std::vector<std::string> { "ls", "ftp://u@h/" } }) {
        TTableSecretStore untouched;
        TNyFtpOptions other = Parse(arguments);
        EXPECT_FALSE(TNyFtpSites::NeedsKeyring(other));
        // ReadPasswords is called even though NeedsKeyring said no, to show that it asks nothing
        // by itself either.
        TNyFtpSites::ReadPasswords(other, untouched);
        EXPECT_TRUE(untouched.Asked.empty());
    }

    struct TCase {
        bool Unavailable;
        const char* Message;
    };
    // In the first case the table is empty and ReadPassword returns nullopt; in the second it
    // throws, and the text of the exception stands between the site's name and the advice to use
    // --password-file.
    const TCase failures[] = {
        { false, "no password of the site \"third\" is saved in the desktop keyring; give it with --password-file" },
        { true,
            "the password of the site \"third\": The desktop keyring cannot be reached: no bus; give it with "
            "--password-file" },
    };
    TNySite third = SiteOf("third", "h", 0);
    third.User = "u";
    TNySiteStore(FFile.string()).Save({ third });
    for (const TCase& each : failures) {
        SCOPED_TRACE(each.Message);
        TTableSecretStore failing;
        failing.Unavailable = each.Unavailable;
        TNyFtpOptions other = Parse({ "ls", "site:third/" });
        try {
            TNyFtpSites::ReadPasswords(other, failing);
            ADD_FAILURE() << "no failure";
        } catch (const ENyFtpUsageError& error) {
            EXPECT_EQ(error.Message(), each.Message);
        }
    }
}

// The commands against pyftpdlib, the site's user logging in with --password-file.
class NyFtpSiteUrlServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FServer.WriteFile("top.txt", "at the root");
        FServer.WriteFile("pub/inpub.txt", "in pub");
        TNySite site = SiteOf("work", FServer.ListenAddress(), FServer.Port());
        site.User = TFtpServerFixture::User();
        // top.txt lies outside this folder, so a command sees it only if it leaves the site's
        // folder with %2F or ignores the folder by mistake.
        site.RemoteFolder = "/pub";
        TNySite active = site;
        active.Name = "work active";
        active.Passive = false;
        TNySiteStore(FSites.string()).Save({ site, active });
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before nyftp reads it. The logins succeed only if the line end is not taken as part of
        // the password.
        std::ofstream(FPasswordFile) << TFtpServerFixture::Password() << "\n";
    }

    TNyFtpRun Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), { "--sites", FSites.string(), "--password-file", FPasswordFile.string() });
        return RunNyFtp(arguments, FLocal.Path());
    }

    TFtpServerFixture FServer;
    TTempDir FLocal { "nyftp" };
    // The paths are built from FLocal and must stay declared after it. They lie in the folder the
    // commands run in, next to the files that are sent and fetched.
    fs::path FSites = FLocal / "sites.json";
    fs::path FPasswordFile = FLocal / "password";
    TNoKeyring FNoKeyring;
};

TEST_F(NyFtpSiteUrlServerTest, CommandsWorkInTheSitesFolder)
{
    struct TCase {
        std::vector<std::string> Arguments;
        const char* Out;
    };
    const TCase cases[] = {
        { { "get", "site:work/inpub.txt", "-" }, "in pub" },
        { { "get", "site:work/%2Ftop.txt", "-" }, "at the root" },
        { { "get", "site:work active/inpub.txt", "-" }, "in pub" },
        { { "nlst", "site:work/" }, "inpub.txt\n" },
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Arguments[1]);
        const TNyFtpRun run = Run(each.Arguments);
        EXPECT_EQ(run.ExitStatus, 0) << run.Err << FServer.LogText();
        EXPECT_EQ(run.Out, each.Out);
    }
    // The log is read before the put, mkdir and mirror runs below, so the count of PORT and EPRT
    // covers just the four commands of the table. One of them uses the active site and opens one
    // data connection; either command will do, since the choice depends on the kind of address.
    const std::string log = FServer.LogText();
    EXPECT_NE(log.find("<- user tester"), std::string::npos) << log;
    // The active site's data connections were the server's to make.
    EXPECT_EQ(CountOf(log, "<- PORT ") + CountOf(log, "<- EPRT "), 1u) << log;

    std::ofstream(FLocal / "up.txt") << "sent up";
    // The URL ends in a slash and names no file, so the upload keeps its local name and lands in
    // the site's folder as pub/up.txt.
    const TNyFtpRun put = Run({ "put", "up.txt", "site:work/" });
    ASSERT_EQ(put.ExitStatus, 0) << put.Err;
    EXPECT_EQ(FServer.ReadFile("pub/up.txt"), "sent up");
    const TNyFtpRun mkdir = Run({ "mkdir", "site:work/made/" });
    ASSERT_EQ(mkdir.ExitStatus, 0) << mkdir.Err;
    EXPECT_TRUE(fs::is_directory(FServer.PathOf("pub/made")));

    fs::create_directories(FLocal / "tree");
    const TNyFtpRun mirror = Run({ "--quiet", "mirror", "site:work/", "tree" });
    ASSERT_EQ(mirror.ExitStatus, 0) << mirror.Err;
    std::ifstream mirrored(FLocal / "tree" / "inpub.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mirrored), {}), "in pub");
    // A mirror that began at the server's root would have brought top.txt along.
    EXPECT_FALSE(fs::exists(FLocal / "tree" / "top.txt"));
}

TEST_F(NyFtpSiteUrlServerTest, EachFailureOfASiteHasItsLineAndStatus)
{
    const std::string file = FSites.string();
    const fs::path damaged = FLocal / "damaged.json";
    // The doubled backslashes put the JSON escapes \r\n into the file, and decoding them gives a
    // Host with real control characters. Such a host could otherwise break a line of output or of
    // the protocol in two.
    std::ofstream(damaged) << "{\"Sites\": [{\"Name\": \"work\", \"Host\": \"h\\r\\nx\"}]}";
    struct TCase {
        std::vector<std::string> Arguments;
        int Status;
        std::string Line;
    };
    // A damaged site file is a local file error, while a file that does not exist counts as one
    // without sites: the name is then not found, which is a usage error.
    const TCase cases[] = {
        { { "--sites", file, "ls", "site:other/" }, NyFtpExit::Usage,
            "nyftp: usage: no site named \"other\" in " + file + "\n" },
        { { "--sites", damaged.string(), "ls", "site:work/" }, NyFtpExit::LocalFile,
            "nyftp: sites: The site file \"" + damaged.string()
                + "\": site \"work\" has a control character in its Host\n" },
        { { "--sites", (FLocal / "none.json").string(), "ls", "site:work/" }, NyFtpExit::Usage,
            "nyftp: usage: no site named \"work\" in " + (FLocal / "none.json").string() + "\n" },
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Line);
        // RunNyFtp is called directly because Run would add its own --sites and the password file
        // to the arguments of the case.
        const TNyFtpRun run = RunNyFtp(each.Arguments, FLocal.Path());
        EXPECT_EQ(run.ExitStatus, each.Status);
        EXPECT_EQ(run.Err, each.Line);
        EXPECT_EQ(run.Out, "");
    }
    // Without --password-file the password is the keyring's, and no keyring answers here.
    const TNyFtpRun noKeyring = RunNyFtp({ "--sites", file, "ls", "site:work/" }, FLocal.Path());
    EXPECT_EQ(noKeyring.ExitStatus, NyFtpExit::Usage);
    // Only the start and the end of the line are compared, since the reason between them comes
    // from the keyring's side. A result of 0 from rfind with position 0 means that the text starts
    // with the prefix.
    EXPECT_EQ(noKeyring.Err.rfind("nyftp: usage: the password of the site \"work\": ", 0), 0u) << noKeyring.Err;
    EXPECT_NE(noKeyring.Err.find("; give it with --password-file\n"), std::string::npos) << noKeyring.Err;
    // The server was never asked.
    EXPECT_EQ(FServer.LogText().find("<- user"), std::string::npos);
}

// An anonymous site needs no password, and its TLS is the site's: explicit as --tls, implicit as ftps://.
TEST(NyFtpSiteUrlTlsTest, TheSitesTlsModeIsUsed)
{
    for (const TVsftpdTLS mode : { TVsftpdTLS::Explicit, TVsftpdTLS::Implicit }) {
        const bool implicit = mode == TVsftpdTLS::Implicit;
        SCOPED_TRACE(implicit ? "implicit" : "explicit");
        TVsftpdFixture server(mode);
        server.WriteFile("pub/f.txt", "over TLS");
        TTempDir local("nyftp");
        TNySite site = SiteOf("secure", server.ListenAddress(), server.Port());
        site.Tls = implicit ? TNySiteTls::Implicit : TNySiteTls::Explicit;
        site.RemoteFolder = "pub";
        TNySiteStore((local / "sites.json").string()).Save({ site });
        const std::string sites = (local / "sites.json").string();

        // --trace puts the commands sent and the negotiated TLS version on standard error, where
        // the checks below look for them.
        const TNyFtpRun get = RunNyFtp({ "--sites", sites, "--cacert", TTestCertificates::Shared().CACert(), "--trace",
                                           "get", "site:secure/f.txt", "-" },
            local.Path());
        EXPECT_EQ(get.ExitStatus, 0) << get.Err;
        EXPECT_EQ(get.Out, "over TLS");
        // The comparison works both ways: explicit TLS must send AUTH TLS, and implicit TLS must
        // not, because its handshake comes before any FTP command.
        EXPECT_EQ(get.Err.find("Sent: AUTH TLS") != std::string::npos, !implicit) << get.Err;
        EXPECT_NE(get.Err.find("TLS: TLSv1."), std::string::npos) << get.Err;
        // The test CA is no system authority: without --cacert the TLS of the site is not dropped.
        const TNyFtpRun untrusted = RunNyFtp({ "--sites", sites, "get", "site:secure/f.txt", "-" }, local.Path());
        // The run has to end with the TLS status and no output; a fallback to plain text would
        // have printed the file.
        EXPECT_EQ(untrusted.ExitStatus, NyFtpExit::TLS) << untrusted.Err;
        EXPECT_EQ(untrusted.Out, "");
    }
}
}
