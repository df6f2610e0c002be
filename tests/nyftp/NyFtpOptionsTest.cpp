#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "NyFtpErrors.h"
#include "NyFtpOptions.h"

namespace {
struct TOptionsCase {
    std::vector<std::string> Arguments;
    std::function<void(const TNyFtpOptions&)> Check;
};

const std::vector<TOptionsCase>& OptionsCases()
{
    static const std::vector<TOptionsCase> cases {
        { { "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Command, TNyFtpCommandKind::List);
                EXPECT_EQ(o.Url.Path, "/");
                EXPECT_FALSE(o.Active);
                EXPECT_FALSE(o.Ascii);
                EXPECT_FALSE(o.Overwrite);
                EXPECT_FALSE(o.Trace);
                EXPECT_FALSE(o.Quiet);
                EXPECT_FALSE(o.Json);
                EXPECT_FALSE(o.Continue);
                EXPECT_EQ(o.TimeoutSeconds, 60);
                EXPECT_EQ(o.MaxTimeSeconds, 0);
                EXPECT_EQ(o.Retries, 3);
                EXPECT_EQ(o.RetryDelayMs, 1000);
                EXPECT_EQ(o.SocksVersion, svNoSocks);
            } },
        { { "ls", "--json", "ftp://h/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Command, TNyFtpCommandKind::List);
                EXPECT_TRUE(o.Json);
            } },
        { { "nlst", "ftp://h/d" }, [](const TNyFtpOptions& o) { EXPECT_EQ(o.Command, TNyFtpCommandKind::NameList); } },
        { { "get", "ftp://h/f" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Command, TNyFtpCommandKind::Get);
                EXPECT_EQ(o.Local, "");
            } },
        { { "get", "ftp://h/f", "-" }, [](const TNyFtpOptions& o) { EXPECT_EQ(o.Local, "-"); } },
        { { "put", "local.bin", "ftp://h/up/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Command, TNyFtpCommandKind::Put);
                EXPECT_EQ(o.Local, "local.bin");
                EXPECT_EQ(o.Url.Path, "/up/");
            } },
        { { "rm", "ftp://h/f" }, [](const TNyFtpOptions& o) { EXPECT_EQ(o.Command, TNyFtpCommandKind::Remove); } },
        { { "rmdir", "ftp://h/d" },
            [](const TNyFtpOptions& o) { EXPECT_EQ(o.Command, TNyFtpCommandKind::RemoveDir); } },
        { { "size", "ftp://h/f" }, [](const TNyFtpOptions& o) { EXPECT_EQ(o.Command, TNyFtpCommandKind::Size); } },
        { { "mkdir", "--parents", "ftp://h/a/b/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Command, TNyFtpCommandKind::MakeDir);
                EXPECT_TRUE(o.Parents);
            } },
        { { "rename", "ftp://h/a/f", "new name" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Command, TNyFtpCommandKind::Rename);
                EXPECT_EQ(o.NewName, "new name");
                EXPECT_EQ(o.Url.Name, "f");
            } },
        { { "put", "--create-dirs", "x", "ftp://h/a/" }, [](const TNyFtpOptions& o) { EXPECT_TRUE(o.CreateDirs); } },
        { { "mirror", "ftp://h/pub/", "here" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Command, TNyFtpCommandKind::Mirror);
                EXPECT_EQ(o.Url.Path, "/pub/");
                EXPECT_EQ(o.Local, "here");
                EXPECT_FALSE(o.Reverse || o.All || o.Delete || o.DryRun || o.FollowLinks);
            } },
        { { "mirror", "--reverse", "--all", "--delete", "--dry-run", "--follow-links", "here", "ftp://h/pub/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Url.Path, "/pub/");
                EXPECT_EQ(o.Local, "here");
                EXPECT_TRUE(o.Reverse && o.All && o.Delete && o.DryRun && o.FollowLinks);
            } },
        // Options stand anywhere; values come as the next argument or after "=".
        { { "--active", "get", "--ascii", "ftp://h/f", "out", "--overwrite", "--trace", "--quiet", "--timeout", "5" },
            [](const TNyFtpOptions& o) {
                EXPECT_TRUE(o.Active);
                EXPECT_TRUE(o.Ascii);
                EXPECT_TRUE(o.Overwrite);
                EXPECT_TRUE(o.Trace);
                EXPECT_TRUE(o.Quiet);
                EXPECT_EQ(o.TimeoutSeconds, 5);
                EXPECT_EQ(o.Local, "out");
            } },
        { { "--timeout=1", "ls", "ftp://h/" }, [](const TNyFtpOptions& o) { EXPECT_EQ(o.TimeoutSeconds, 1); } },
        { { "--max-time", "90", "put", "-", "ftp://h/f" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.MaxTimeSeconds, 90);
                EXPECT_EQ(o.TimeoutSeconds, 60);
                EXPECT_EQ(o.Local, "-");
            } },
        { { "--max-time=2000000", "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) { EXPECT_EQ(o.MaxTimeSeconds, 2000000); } },
        { { "--retries", "0", "--retry-delay", "0", "get", "ftp://h/f" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Retries, 0);
                EXPECT_EQ(o.RetryDelayMs, 0);
            } },
        { { "--retries=100", "--retry-delay=2.5", "get", "ftp://h/f" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Retries, 100);
                EXPECT_EQ(o.RetryDelayMs, 2500);
            } },
        { { "--retry-delay", "0.025", "put", "f", "ftp://h/f" },
            [](const TNyFtpOptions& o) { EXPECT_EQ(o.RetryDelayMs, 25); } },
        { { "--retry-delay", "3600", "get", "ftp://h/f" },
            [](const TNyFtpOptions& o) { EXPECT_EQ(o.RetryDelayMs, 3600000); } },
        { { "--socks4", "proxy:1080", "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.SocksVersion, svSocks4);
                EXPECT_EQ(o.SocksHost, "proxy");
                EXPECT_EQ(o.SocksPort, 1080);
            } },
        { { "--socks4a=p:1", "ls", "ftp://h/" }, [](const TNyFtpOptions& o) { EXPECT_EQ(o.SocksVersion, svSocks4A); } },
        { { "--socks5", "127.0.0.1:9050", "--socks-user", "u", "--socks-password-file", "/s", "--password-file", "/p",
              "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.SocksVersion, svSocks5);
                EXPECT_EQ(o.SocksHost, "127.0.0.1");
                EXPECT_EQ(o.SocksPort, 9050);
                EXPECT_EQ(o.SocksUser, "u");
                EXPECT_EQ(o.SocksPasswordFile, "/s");
                EXPECT_EQ(o.PasswordFile, "/p");
            } },
        { { "get", "--continue", "ftp://h/f" }, [](const TNyFtpOptions& o) { EXPECT_TRUE(o.Continue); } },
        { { "--continue", "put", "f", "ftp://h/" }, [](const TNyFtpOptions& o) { EXPECT_TRUE(o.Continue); } },
        // User and password of --proxy are percent-decoded; socks5h is SOCKS 5, which leaves names to the proxy.
        { { "--proxy", "socks5://us%40er:p%3Ass:w@proxy:1080", "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.SocksVersion, svSocks5);
                EXPECT_EQ(o.SocksHost, "proxy");
                EXPECT_EQ(o.SocksPort, 1080);
                EXPECT_EQ(o.SocksUser, "us@er");
                EXPECT_TRUE(o.HasSocksPassword);
                EXPECT_EQ(o.SocksPassword, "p:ss:w");
            } },
        { { "--proxy=socks5h://u@127.0.0.1:9050/", "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.SocksVersion, svSocks5);
                EXPECT_EQ(o.SocksHost, "127.0.0.1");
                EXPECT_EQ(o.SocksUser, "u");
                EXPECT_FALSE(o.HasSocksPassword);
            } },
        { { "--proxy", "SOCKS4://p:1", "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) { EXPECT_EQ(o.SocksVersion, svSocks4); } },
        { { "--proxy", "socks4a://p:1", "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) { EXPECT_EQ(o.SocksVersion, svSocks4A); } },
        // An IPv6 proxy address goes in brackets, as in a URL.
        { { "--proxy", "socks5://u:p@[::1]:1080", "get", "ftp://[::1]:2121/f" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.SocksHost, "::1");
                EXPECT_EQ(o.SocksPort, 1080);
                EXPECT_EQ(o.SocksUser, "u");
                EXPECT_EQ(o.Url.Host, "::1");
                EXPECT_EQ(o.Url.Port, 2121);
            } },
        { { "--socks4a", "[fe80::2]:9", "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.SocksHost, "fe80::2");
                EXPECT_EQ(o.SocksPort, 9);
            } },
        // The URL's type says what the options could; it wins over them.
        { { "get", "ftp://h/f;type=a" }, [](const TNyFtpOptions& o) { EXPECT_TRUE(o.AsciiFor(o.Url)); } },
        { { "--ascii", "get", "ftp://h/f;type=i" }, [](const TNyFtpOptions& o) { EXPECT_FALSE(o.AsciiFor(o.Url)); } },
        // Each URL's type and scheme are its own, the first URL's no one else's.
        { { "--ascii", "get", "ftp://h/f;type=i", "ftps://h/g", "ftp://h/e;type=a" },
            [](const TNyFtpOptions& o) {
                ASSERT_EQ(o.Urls.size(), 3u);
                EXPECT_FALSE(o.AsciiFor(o.Urls[0]));
                EXPECT_TRUE(o.AsciiFor(o.Urls[1]));
                EXPECT_EQ(o.TLSModeFor(o.Urls[0]), tmNone);
                EXPECT_EQ(o.TLSModeFor(o.Urls[1]), tmImplicit);
                EXPECT_EQ(o.Urls[1].Port, 990);
            } },
        { { "get", "ftp://h/f", "ftp://h/e;type=a" },
            [](const TNyFtpOptions& o) {
                EXPECT_FALSE(o.AsciiFor(o.Urls[0]));
                EXPECT_TRUE(o.AsciiFor(o.Urls[1]));
            } },
        { { "--cacert", "ca.pem", "get", "ftp://h/f", "ftps://k/g" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.TLSModeFor(o.Urls[0]), tmNone);
                EXPECT_EQ(o.TLSModeFor(o.Urls[1]), tmImplicit);
            } },
        { { "get", "ftp://h/dir;type=d" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Command, TNyFtpCommandKind::NameList);
                EXPECT_EQ(o.Url.Path, "/dir");
            } },
        { { "ls", "ftp://h/dir/;type=d" },
            [](const TNyFtpOptions& o) { EXPECT_EQ(o.Command, TNyFtpCommandKind::NameList); } },
        // After "--" a name that looks like an option is a local file.
        { { "put", "--", "--odd", "ftp://h/" }, [](const TNyFtpOptions& o) { EXPECT_EQ(o.Local, "--odd"); } },
        { { "--help" }, [](const TNyFtpOptions& o) { EXPECT_TRUE(o.Help); } },
        { { "ls", "ftp://h/" }, [](const TNyFtpOptions& o) { EXPECT_EQ(o.TLSMode, tmNone); } },
        { { "--tls", "--cacert", "/ca.pem", "--tls-min", "1.3", "--tls-clear-data", "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.TLSMode, tmExplicit);
                EXPECT_EQ(o.CACertFile, "/ca.pem");
                EXPECT_EQ(o.TLSMinVersion, TNyTLSVersion::tls13);
                EXPECT_TRUE(o.TLSClearData);
                EXPECT_FALSE(o.Insecure);
            } },
        { { "--tls-if-available", "--tls-min=1.2", "--insecure", "get", "ftp://h/f" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.TLSMode, tmExplicitIfAvailable);
                EXPECT_EQ(o.TLSMinVersion, TNyTLSVersion::tls12);
                EXPECT_TRUE(o.Insecure);
            } },
        { { "--tls", "--tls", "ls", "ftp://h/" }, [](const TNyFtpOptions& o) { EXPECT_EQ(o.TLSMode, tmExplicit); } },
        // A pinned fingerprint is kept as the window stores it, whatever its case and colons.
        { { "--tls", "--pin-sha256", "0a1B2c3D4e5F60718293A4b5C6d7E8f90A1b2C3d4E5f60718293a4B5c6D7e8F9", "--pin-sha256",
              "FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00:ff:ee:dd:cc:bb:aa:99:88:77:66:55:44:33:22:11:00",
              "--trust-store", "/elsewhere.ini", "ls", "ftp://h/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.PinnedFingerprints,
                    (std::vector<std::string> { "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:0A:1B:2C:3D:4E:5F:60:"
                                                "71:82:93:A4:B5:C6:D7:E8:F9",
                        "FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00:FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:"
                        "00" }));
                EXPECT_EQ(o.TrustStoreFile, "/elsewhere.ini");
            } },
        { { "ls", "ftps://h/" },
            [](const TNyFtpOptions& o) {
                EXPECT_TRUE(o.PinnedFingerprints.empty());
                EXPECT_EQ(o.TrustStoreFile, "");
            } },
        { { "--cacert", "ca.pem", "get", "ftps://h/f" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.TLSModeFor(o.Url), tmImplicit);
                EXPECT_EQ(o.Url.Port, 990);
            } },
        // A second argument that is no URL names the local file; URLs are files of their own.
        { { "get", "ftp://h/f", "FTP://h/g", "ftp://k/h", "--output-dir", "out", "--progress" },
            [](const TNyFtpOptions& o) {
                ASSERT_EQ(o.Urls.size(), 3u);
                EXPECT_EQ(o.Urls[1].Name, "g");
                EXPECT_EQ(o.Urls[2].Host, "k");
                EXPECT_EQ(o.Url.Name, "f");
                EXPECT_EQ(o.Local, "");
                EXPECT_EQ(o.OutputDir, "out");
                EXPECT_TRUE(o.Progress);
            } },
        { { "get", "ftp://h/f", "ftp.txt" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Urls.size(), 1u);
                EXPECT_EQ(o.Local, "ftp.txt");
            } },
        { { "put", "a", "b", "c", "ftp://h/up/" },
            [](const TNyFtpOptions& o) {
                EXPECT_EQ(o.Sources, (std::vector<std::string> { "a", "b", "c" }));
                EXPECT_EQ(o.Local, "a");
                EXPECT_EQ(o.Url.Path, "/up/");
            } },
        { { "get", "ftp://h/f" }, [](const TNyFtpOptions& o) { EXPECT_EQ(o.Parallel, 1); } },
        { { "--parallel", "16", "get", "ftp://h/f", "ftp://h/g" },
            [](const TNyFtpOptions& o) { EXPECT_EQ(o.Parallel, 16); } },
        { { "put", "--parallel=1", "a", "b", "ftp://h/up/" },
            [](const TNyFtpOptions& o) { EXPECT_EQ(o.Parallel, 1); } },
    };
    return cases;
}

// An option line of --help: what stands before the help text, and the text with its wrapped lines joined.
struct THelpLine {
    std::string Usage;
    std::string Help;
};

// The lines between "Options:" and the next empty line; a line that starts with a blank continues the one before.
std::vector<THelpLine> HelpOptionLines(const std::string& help)
{
    std::vector<THelpLine> lines;
    std::istringstream input(help);
    std::string line;
    while (std::getline(input, line) && line != "Options:") { }
    while (std::getline(input, line) && !line.empty()) {
        if (line.rfind("  --", 0) == 0) {
            const size_t gap = line.find("  ", 2);
            lines.push_back({ line.substr(2, gap - 2), line.substr(line.find_first_not_of(' ', gap)) });
        } else if (!lines.empty()) {
            lines.back().Help += " " + line.substr(line.find_first_not_of(' '));
        } else {
            ADD_FAILURE() << "no option before " << line;
        }
    }
    return lines;
}

// The usage error that Parse raises; empty when it raises none.
std::string UsageError(const std::vector<std::string>& arguments)
{
    try {
        TNyFtpOptions::Parse(arguments);
    } catch (const ENyFtpUsageError& error) {
        return error.Message();
    }
    return {};
}

const std::vector<std::vector<std::string>> BadCommandLines {
    {},
    { "--trace" },
    { "frob", "ftp://h/" },
    { "ls" },
    { "ls", "ftp://h/", "extra" },
    { "get", "ftp://h/f", "a", "b" },
    { "get", "ftp://h/f", "local", "--output-dir", "out" },
    { "put", "--output-dir", "out", "a", "ftp://h/" },
    { "put", "a", "b", "ftp://h/name" },
    { "put", "a", "-", "ftp://h/up/" },
    { "get", "ftp://h/dir;type=d", "ftp://h/f" },
    { "get", "ftp://h/f", "ftp://h/dir;type=d" },
    { "put", "ftp://h/" },
    { "rm", "http://h/f" },
    { "mkdir", "ftp://h/d", "extra" },
    { "rename", "ftp://h/f" },
    { "rename", "ftp://h/f", "" },
    { "rename", "ftp://h/f", "a\r\nDELE b" },
    { "rename", "ftp://h/f", std::string("a\0b", 3) },
    { "--parents", "rmdir", "ftp://h/d" },
    { "--create-dirs", "get", "ftp://h/f" },
    { "--parents=yes", "mkdir", "ftp://h/d" },
    { "--verbose", "ls", "ftp://h/" },
    { "--trace=yes", "ls", "ftp://h/" },
    { "ls", "ftp://h/", "--timeout" },
    { "--timeout", "0", "ls", "ftp://h/" },
    { "--timeout", "-5", "ls", "ftp://h/" },
    { "--timeout", "1.5", "ls", "ftp://h/" },
    { "--timeout", "99999999999", "ls", "ftp://h/" },
    { "--max-time", "0", "ls", "ftp://h/" },
    { "--retries", "-1", "get", "ftp://h/f" },
    { "--retries", "101", "get", "ftp://h/f" },
    { "--retries", "2x", "get", "ftp://h/f" },
    { "--retries=", "get", "ftp://h/f" },
    { "--retry-delay", "-1", "get", "ftp://h/f" },
    { "--retry-delay", "1.", "get", "ftp://h/f" },
    { "--retry-delay", ".5", "get", "ftp://h/f" },
    { "--retry-delay", "0.0001", "get", "ftp://h/f" },
    { "--retry-delay", "3600.001", "get", "ftp://h/f" },
    { "--retry-delay", "1e3", "get", "ftp://h/f" },
    { "get", "ftp://h/f", "--retry-delay" },
    { "--max-time", "2000001", "ls", "ftp://h/" },
    { "--max-time=", "ls", "ftp://h/" },
    { "ls", "ftp://h/", "--max-time" },
    { "--parallel", "0", "get", "ftp://h/f" },
    { "--parallel", "17", "get", "ftp://h/f" },
    { "--parallel", "x", "get", "ftp://h/f" },
    { "--parallel", "+2", "get", "ftp://h/f" },
    { "--parallel=", "get", "ftp://h/f" },
    { "get", "ftp://h/f", "--parallel" },
    { "--parallel", "2", "ls", "ftp://h/" },
    { "--parallel", "2", "rm", "ftp://h/f" },
    { "--socks5", "proxy", "ls", "ftp://h/" },
    { "--socks5", ":1080", "ls", "ftp://h/" },
    { "--socks5", "::1:1080", "ls", "ftp://h/" },
    { "--socks5", "[::1]", "ls", "ftp://h/" },
    { "--proxy", "socks5://[::1:1080", "ls", "ftp://h/" },
    { "--socks5", "proxy:0", "ls", "ftp://h/" },
    { "--socks4", "proxy:70000", "ls", "ftp://h/" },
    // JSON is a form of the detailed listing only.
    { "--json", "nlst", "ftp://h/" },
    { "get", "--json", "ftp://h/f" },
    { "--json=yes", "ls", "ftp://h/" },
    { "--proxy", "http://proxy:8080", "ls", "ftp://h/" },
    { "--proxy", "socks5://", "ls", "ftp://h/" },
    { "--proxy", "socks5://proxy", "ls", "ftp://h/" },
    { "--proxy", "socks5://proxy:1080/path", "ls", "ftp://h/" },
    { "--proxy", "socks5://u%4:p@proxy:1080", "ls", "ftp://h/" },
    { "--proxy", "socks5://proxy:1080", "--socks4", "other:1080", "ls", "ftp://h/" },
    // The server would connect to an active-mode port past the proxy.
    { "--proxy", "socks5://proxy:1080", "--active", "get", "ftp://h/f" },
    { "--active", "--socks5", "proxy:1080", "ls", "ftp://h/" },
    // A name listing is no file to store, delete or write locally.
    { "put", "f", "ftp://h/dir;type=d" },
    { "rm", "ftp://h/dir;type=d" },
    { "get", "ftp://h/dir;type=d", "local" },
    { "ls", "--json", "ftp://h/dir;type=d" },
    { "--continue", "get", "ftp://h/f;type=a" },
    { "--continue", "get", "ftp://h/f", "ftp://h/g;type=a" },
    // A resume goes with a transfer of a local file in binary type.
    { "--continue", "ls", "ftp://h/" },
    { "--continue", "size", "ftp://h/f" },
    { "--continue", "get", "ftp://h/f", "-" },
    { "--continue", "put", "-", "ftp://h/f" },
    { "--continue", "--ascii", "get", "ftp://h/f" },
    { "--continue=yes", "get", "ftp://h/f" },
    // The TLS settings need a TLS session, and one way to it.
    { "--tls", "--tls-if-available", "ls", "ftp://h/" },
    { "--tls", "ls", "ftps://h/" },
    { "--tls-if-available", "ls", "ftps://h/" },
    { "--tls", "get", "ftp://h/f", "ftps://h/g" },
    { "--cacert", "ca.pem", "ls", "ftp://h/" },
    { "--insecure", "ls", "ftp://h/" },
    { "--tls-clear-data", "ls", "ftp://h/" },
    { "--tls-min", "1.3", "ls", "ftp://h/" },
    { "--tls", "--tls-min", "1.1", "ls", "ftp://h/" },
    { "--tls", "--tls-min", "", "ls", "ftp://h/" },
    { "--tls", "--insecure", "--cacert", "ca.pem", "ls", "ftp://h/" },
    { "--pin-sha256", std::string(64, 'a'), "ls", "ftp://h/" },
    { "--trust-store", "t.ini", "ls", "ftp://h/" },
    { "--tls", "--insecure", "--pin-sha256", std::string(64, 'a'), "ls", "ftp://h/" },
    { "--tls", "--insecure", "--trust-store", "t.ini", "ls", "ftp://h/" },
    { "--tls", "--pin-sha256", std::string(63, 'a'), "ls", "ftp://h/" },
    { "--tls", "--pin-sha256", std::string(62, 'a') + "ag", "ls", "ftp://h/" },
    { "--tls", "--pin-sha256", "", "ls", "ftp://h/" },
    { "--tls", "ls", "ftp://h/", "--pin-sha256" },
    { "--tls=yes", "ls", "ftp://h/" },
    { "--tls", "ls", "ftp://h/", "--cacert" },
    // mirror: the source, then the target; its options go with it only.
    { "mirror", "ftp://h/" },
    { "mirror", "ftp://h/", "here", "there" },
    { "mirror", "--reverse", "ftp://h/", "here" },
    { "mirror", "ftp://h/", "-" },
    { "--delete", "get", "ftp://h/f" },
    { "--dry-run", "put", "f", "ftp://h/" },
    { "mirror", "--follow-links", "ftp://h/", "here" },
    { "mirror", "--continue", "ftp://h/", "here" },
    { "mirror", "--output-dir", "d", "ftp://h/", "here" },
    { "mirror", "ftp://h/;type=d", "here" },
    // In ASCII type the sizes never match: every run would send every file again.
    { "mirror", "--ascii", "ftp://h/", "here" },
    { "mirror", "--reverse", "here", "ftp://h/pub;type=a" },
};
}

TEST(NyFtpOptionsTest, ParsesTheTableOfCommandLines)
{
    for (const TOptionsCase& row : OptionsCases()) {
        std::string text;
        for (const std::string& argument : row.Arguments)
            text += argument + " ";
        SCOPED_TRACE(text);
        row.Check(TNyFtpOptions::Parse(row.Arguments));
    }
}

TEST(NyFtpOptionsTest, RefusesBadCommandLines)
{
    for (const std::vector<std::string>& arguments : BadCommandLines) {
        std::string text;
        for (const std::string& argument : arguments)
            text += argument + " ";
        SCOPED_TRACE(text);
        EXPECT_THROW(TNyFtpOptions::Parse(arguments), ENyFtpUsageError);
    }
}

// A proxy address that cannot be used is quoted, without the proxy URL's user part.
TEST(NyFtpOptionsTest, ABadProxyAddressIsQuoted)
{
    struct TCase {
        std::vector<std::string> Arguments;
        const char* Message;
    };
    const TCase cases[] = {
        { { "--socks5", "proxy", "ls", "ftp://h/" }, "bad proxy address (HOST:PORT expected): proxy" },
        { { "--socks5", "::1:1080", "ls", "ftp://h/" }, "bad proxy address (HOST:PORT expected): ::1:1080" },
        { { "--socks4", "proxy:70000", "ls", "ftp://h/" }, "bad proxy address (HOST:PORT expected): proxy:70000" },
        { { "--socks4a", "[::1]", "ls", "ftp://h/" }, "bad proxy address (HOST:PORT expected): [::1]" },
        { { "--socks5", "ftp://proxy:1080", "ls", "ftp://h/" },
            "bad proxy address (HOST:PORT expected): ftp://proxy:1080" },
        { { "--proxy", "socks5://u:secret@[::1:1080", "ls", "ftp://h/" },
            "bad proxy address (HOST:PORT expected): [::1:1080" },
        { { "--proxy", "socks5://u:secret@proxy:x", "ls", "ftp://h/" },
            "bad proxy address (HOST:PORT expected): proxy:x" },
        { { "--proxy", "socks5://u%4:p@proxy:1080", "ls", "ftp://h/" }, "bad percent escape in the URL" },
        // A proxy URL refused as a whole is quoted from its last "@" on, wherever that stands.
        { { "--proxy", "socks9://u:secret@proxy:1080", "ls", "ftp://h/" },
            "bad proxy URL (socks4://, socks4a://, socks5:// or socks5h:// [user[:password]@]host:port expected): "
            "socks9://proxy:1080" },
        { { "--proxy", "socks5://u:secret@proxy:1080/x", "ls", "ftp://h/" },
            "bad proxy URL (socks4://, socks4a://, socks5:// or socks5h:// [user[:password]@]host:port expected): "
            "socks5://proxy:1080/x" },
        { { "--proxy", "socks5://u:sec/ret@proxy:1080", "ls", "ftp://h/" },
            "bad proxy URL (socks4://, socks4a://, socks5:// or socks5h:// [user[:password]@]host:port expected): "
            "socks5://proxy:1080" },
        { { "--proxy", "u:secret@proxy:1080", "ls", "ftp://h/" },
            "bad proxy URL (socks4://, socks4a://, socks5:// or socks5h:// [user[:password]@]host:port expected): "
            "proxy:1080" },
        { { "--proxy", "socks5://proxy:1080/x", "ls", "ftp://h/" },
            "bad proxy URL (socks4://, socks4a://, socks5:// or socks5h:// [user[:password]@]host:port expected): "
            "socks5://proxy:1080/x" },
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Arguments[1]);
        try {
            TNyFtpOptions::Parse(row.Arguments);
            ADD_FAILURE() << "accepted";
        } catch (const ENyFtpUsageError& error) {
            EXPECT_EQ(error.Message(), row.Message);
        }
    }
}

// --help shows each row of the table, in its order, and each option it shows is one that Parse takes as shown:
// a placeholder means the option asks for a value, none means a flag that refuses one.
TEST(NyFtpOptionsTest, HelpShowsTheOptionTable)
{
    const std::vector<THelpLine> lines = HelpOptionLines(TNyFtpOptions::HelpText());
    const std::span<const TNyFtpOptionRow> table = TNyFtpOptions::Table();
    ASSERT_EQ(lines.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const TNyFtpOptionRow& row = table[i];
        SCOPED_TRACE(lines[i].Usage);
        EXPECT_EQ(lines[i].Usage, row.Usage());
        EXPECT_EQ(lines[i].Help, row.Help);
        const size_t blank = lines[i].Usage.find(' ');
        const std::string name = lines[i].Usage.substr(0, blank);
        if (blank == std::string::npos) {
            EXPECT_EQ(UsageError({ name + "=x", "ls", "ftp://h/" }), "unknown option: " + name + "=x");
            EXPECT_NE(UsageError({ name }).rfind("unknown option", 0), 0u);
        } else {
            EXPECT_EQ(UsageError({ "ls", "ftp://h/", name }), "option " + name + " needs a value");
        }
    }
}

// The README's table of options holds one row per row of the parser's table, in its order.
TEST(NyFtpOptionsTest, ReadmeListsTheOptionTable)
{
    // A "|" in a cell of a Markdown table is escaped.
    auto cell = [](std::string_view text) {
        std::string escaped;
        for (char c : text)
            escaped += c == '|' ? std::string("\\|") : std::string(1, c);
        return escaped;
    };
    std::vector<std::string> expected;
    for (const TNyFtpOptionRow& row : TNyFtpOptions::Table()) {
        expected.push_back("| `" + cell(row.Usage()) + "` | " + cell(row.Help) + " |");
    }
    std::ifstream readme(NY_README_PATH);
    ASSERT_TRUE(readme) << NY_README_PATH;
    std::vector<std::string> found;
    std::string line;
    while (std::getline(readme, line) && line != "| Option | What it does |") { }
    ASSERT_TRUE(std::getline(readme, line));
    EXPECT_EQ(line, "|---|---|");
    while (std::getline(readme, line) && line.rfind("|", 0) == 0)
        found.push_back(line);
    EXPECT_EQ(found, expected);
}
