// nyftp over TLS: get, put and ls against vsftpd with explicit and implicit
// TLS in both modes; the TLS options' failures (exit status 6 with the
// verification's reason) against the python TLS server and vsftpd; the
// refused or missing AUTH TLS of --tls and --tls-if-available.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "BytePattern.h"
#include "NyFtpRunner.h"
#include "ScriptedPeer.h"
#include "SocksProxyFixture.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "TlsServerFixture.h"
#include "UnansweredPort.h"
#include "VsftpdFixture.h"

namespace {
const std::string InsecureWarning = "nyftp: warning: --insecure: the server's certificate and name are not checked\n";

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::string UrlOf(const std::string& scheme, const std::string& host, uint16_t port, const std::string& path)
{
    return scheme + "://" + host + ":" + std::to_string(port) + path;
}

struct TTransferCase {
    const char* Name;
    TVsftpdTLS Server;
    // "--tls" for explicit; empty with an ftps:// URL.
    const char* Option;
    bool Active;
};

void PrintTo(const TTransferCase& c, std::ostream* os)
{
    *os << c.Name;
}

class NyFtpTLSTransferTest : public ::testing::TestWithParam<TTransferCase> {
protected:
    TVsftpdFixture FServer { GetParam().Server };
    TTempDir FLocal { "nyftp" };

    // nyftp with the case's TLS and mode, trusting the test CA, on `path` of the server.
    TNyFtpRun Run(std::vector<std::string> arguments, const std::string& path)
    {
        const TTransferCase& c = GetParam();
        std::vector<std::string> all { "--cacert", TTestCertificates::Shared().CACert() };
        if (*c.Option)
            all.push_back(c.Option);
        if (c.Active)
            all.push_back("--active");
        const std::string url = UrlOf(*c.Option ? "ftp" : "ftps", FServer.ListenAddress(), FServer.Port(), path);
        for (std::string& argument : arguments)
            if (argument == "URL")
                argument = url;
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RunNyFtp(all, FLocal.Path());
    }
};
}

TEST_P(NyFtpTLSTransferTest, GetPutAndLsAreByteExact)
{
    const std::string down = TBytePattern::Bytes(0, 300007);
    const std::string up = TBytePattern::Bytes(11, 200003);
    FServer.WriteFile("pub/down.bin", down);
    FServer.WriteFile("pub/small.txt", "twelve bytes");
    std::ofstream(FLocal.Path() / "up.bin", std::ios::binary) << up;

    const TNyFtpRun get = Run({ "--trace", "get", "URL", "got.bin" }, "/pub/down.bin");
    ASSERT_EQ(get.ExitStatus, 0) << get.Err;
    EXPECT_TRUE(ReadFile(FLocal.Path() / "got.bin") == down);
    // The negotiated protocol and cipher, once.
    ASSERT_EQ(CountOf(get.Err, "\nTLS: TLSv1."), 1u) << get.Err;
    const size_t tlsLine = get.Err.find("\nTLS: TLSv1.");
    EXPECT_NE(get.Err.find(", TLS_", tlsLine), std::string::npos) << get.Err;

    const TNyFtpRun put = Run({ "put", "up.bin", "URL" }, "/pub/");
    ASSERT_EQ(put.ExitStatus, 0) << put.Err;
    EXPECT_EQ(put.Err, "");
    EXPECT_TRUE(ReadFile(FServer.PathOf("pub/up.bin")) == up);

    const TNyFtpRun nlst = Run({ "nlst", "URL" }, "/pub/");
    ASSERT_EQ(nlst.ExitStatus, 0) << nlst.Err;
    std::vector<std::string> names = Lines(nlst.Out);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "down.bin", "small.txt", "up.bin" }));

    const TNyFtpRun ls = Run({ "ls", "URL" }, "/pub/");
    ASSERT_EQ(ls.ExitStatus, 0) << ls.Err;
    std::vector<std::string> lines = Lines(ls.Out);
    ASSERT_EQ(lines.size(), 3u) << ls.Out;
    std::sort(lines.begin(), lines.end(),
        [](const std::string& a, const std::string& b) { return a.substr(a.rfind(' ')) < b.substr(b.rfind(' ')); });
    const std::vector<std::pair<std::string, size_t>> expected { { "down.bin", down.size() }, { "small.txt", 12 },
        { "up.bin", up.size() } };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_TRUE(lines[i].starts_with("-rw"));
        EXPECT_NE(lines[i].find(" " + std::to_string(expected[i].second) + " "), std::string::npos);
        EXPECT_TRUE(lines[i].ends_with(" " + expected[i].first));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, NyFtpTLSTransferTest,
    testing::Values(TTransferCase { "ExplicitPassive", TVsftpdTLS::Explicit, "--tls", false },
        TTransferCase { "ExplicitActive", TVsftpdTLS::Explicit, "--tls", true },
        TTransferCase { "ImplicitPassive", TVsftpdTLS::Implicit, "", false },
        TTransferCase { "ImplicitActive", TVsftpdTLS::Implicit, "", true }),
    [](const testing::TestParamInfo<TTransferCase>& info) { return std::string(info.param.Name); });

namespace {
// A handshake the python TLS server ends with the reason the error line must name.
struct TFailureCase {
    const char* Name;
    std::string Cert;
    std::string Key;
    // The server's highest version; empty: any.
    const char* MaxVersion;
    std::vector<std::string> Options;
    const char* Reason;
};
}

TEST(NyFtpTLSFailureTest, AFailedHandshakeExitsWithStatus6AndItsReason)
{
    const TTestCertificates& certificates = TTestCertificates::Shared();
    const std::string trustCA = certificates.CACert();
    const std::vector<TFailureCase> cases {
        { "expired", certificates.ExpiredCert(), certificates.ServerKey(), "", { "--cacert", trustCA },
            "certificate has expired" },
        { "self-signed", certificates.SelfSignedCert(), certificates.SelfSignedKey(), "", { "--cacert", trustCA },
            "self-signed certificate" },
        { "unknown CA", certificates.ServerCert(), certificates.ServerKey(), "", {},
            "unable to get local issuer certificate" },
        { "below --tls-min", certificates.ServerCert(), certificates.ServerKey(), "1.2",
            { "--cacert", trustCA, "--tls-min", "1.3" }, "protocol version" },
    };
    TTempDir local("nyftp");
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTlsServerFixture server({ .Cert = c.Cert, .Key = c.Key, .MaxVersion = c.MaxVersion, .StartTLS = true });
        std::vector<std::string> arguments { "--tls" };
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        arguments.insert(arguments.end(), { "get", UrlOf("ftp", TTlsServerFixture::Host(), server.Port(), "/f"), "-" });
        const TNyFtpRun run = RunNyFtp(arguments, local.Path());
        EXPECT_EQ(run.ExitStatus, 6) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(CountOf(run.Err, "\n"), 1u) << run.Err;
        EXPECT_TRUE(run.Err.starts_with("nyftp: login anonymous@127.0.0.1:")) << run.Err;
        EXPECT_NE(run.Err.find(c.Reason), std::string::npos) << run.Err;
    }
}

// The server's certificate names 127.0.0.1 and localhost, not ::1.
TEST(NyFtpTLSFailureTest, AServerReachedByAnotherAddressIsNotTrusted)
{
    TVsftpdFixture server("::1", TVsftpdTLS::Explicit);
    TTempDir local("nyftp");
    const TNyFtpRun run = RunNyFtp(
        { "--tls", "--cacert", TTestCertificates::Shared().CACert(), "ls", UrlOf("ftp", "[::1]", server.Port(), "/") },
        local.Path());
    EXPECT_EQ(run.ExitStatus, 6) << run.Err;
    EXPECT_EQ(CountOf(run.Err, "\n"), 1u) << run.Err;
    EXPECT_EQ(run.Err,
        "nyftp: login anonymous@[::1]:" + std::to_string(server.Port())
            + ": The server's certificate is not trusted: IP address mismatch.\n");
}

// --insecure: the handshake with an untrusted certificate goes through, and standard error says so once.
TEST(NyFtpTLSFailureTest, InsecureTakesAnUntrustedServerAndWarnsOnce)
{
    TTempDir local("nyftp");
    {
        const TTestCertificates& certificates = TTestCertificates::Shared();
        TTlsServerFixture server({ .Cert = certificates.SelfSignedCert(),
            .Key = certificates.SelfSignedKey(),
            .MaxVersion = "",
            .StartTLS = true });
        // The python server answers no FTP after the handshake: the run ends at the bound, not in TLS.
        const TNyFtpRun run = RunNyFtp({ "--tls", "--insecure", "--timeout", "1", "ls",
                                           UrlOf("ftp", TTlsServerFixture::Host(), server.Port(), "/") },
            local.Path());
        EXPECT_EQ(run.ExitStatus, 4) << run.Err;
        EXPECT_TRUE(server.WaitForLogLine("0 handshake TLSv1.3 resumed=0")) << server.LogText();
        EXPECT_TRUE(run.Err.starts_with(InsecureWarning)) << run.Err;
        EXPECT_EQ(CountOf(run.Err, InsecureWarning), 1u) << run.Err;
    }
    // vsftpd's certificate comes from the test CA, which only --cacert makes trusted.
    TVsftpdFixture server(TVsftpdTLS::Explicit);
    server.WriteFile("f.txt", "over TLS");
    const std::string url = UrlOf("ftp", TVsftpdFixture::Host(), server.Port(), "/f.txt");
    const TNyFtpRun insecure = RunNyFtp({ "--tls", "--insecure", "get", url, "-" }, local.Path());
    EXPECT_EQ(insecure.ExitStatus, 0) << insecure.Err;
    EXPECT_EQ(insecure.Out, "over TLS");
    EXPECT_EQ(insecure.Err, InsecureWarning);
    const TNyFtpRun untrusted = RunNyFtp({ "--tls", "get", url, "-" }, local.Path());
    EXPECT_EQ(untrusted.ExitStatus, 6) << untrusted.Err;
    EXPECT_NE(untrusted.Err.find("unable to get local issuer certificate"), std::string::npos) << untrusted.Err;
    const TNyFtpRun trusted
        = RunNyFtp({ "--tls", "--cacert", TTestCertificates::Shared().CACert(), "get", url, "-" }, local.Path());
    EXPECT_EQ(trusted.ExitStatus, 0) << trusted.Err;
    EXPECT_EQ(trusted.Out, "over TLS");
    EXPECT_EQ(trusted.Err, "");
}

// --tls: a server that refuses AUTH TLS gets nothing more, the login least of all.
TEST(NyFtpTLSFailureTest, TLSAgainstAPlainServerEndsBeforeUser)
{
    TScriptedPeer peer;
    peer.Send("220 plain only\r\n").ExpectLine("AUTH TLS").Send("502 Command not implemented.\r\n").ReadUntilClose();
    peer.Start();
    TTempDir local("nyftp");
    const TNyFtpRun run
        = RunNyFtp({ "--tls", "ls", UrlOf("ftp", TScriptedPeer::Address(), peer.Port(), "/") }, local.Path());
    EXPECT_EQ(run.ExitStatus, 5);
    EXPECT_EQ(run.Err,
        "nyftp: login anonymous@127.0.0.1:" + std::to_string(peer.Port()) + ": 502 Command not implemented.\n");
    EXPECT_TRUE(peer.Finished()) << peer.Error();
    EXPECT_EQ(peer.Received(), "");
}

// --tls-if-available: a server without TLS serves the whole session in plain text, with one warning.
TEST(NyFtpTLSFailureTest, TLSIfAvailableAgainstAPlainServerWorksAndWarns)
{
    TVsftpdFixture server;
    server.WriteFile("f.txt", "in plain text");
    TTempDir local("nyftp");
    const TNyFtpRun run
        = RunNyFtp({ "--tls-if-available", "get", UrlOf("ftp", TVsftpdFixture::Host(), server.Port(), "/f.txt"), "-" },
            local.Path());
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "in plain text");
    EXPECT_EQ(run.Err, "nyftp: warning: the server refused AUTH TLS: the session is not encrypted\n");
}

// --tls-clear-data: PROT C, which vsftpd takes where it lets the client choose.
TEST(NyFtpTLSFailureTest, ClearDataAsksForProtC)
{
    TVsftpdFixture server(TVsftpdTLS::ExplicitAnyData);
    server.WriteFile("f.txt", "clear data");
    TTempDir local("nyftp");
    const TNyFtpRun run
        = RunNyFtp({ "--tls", "--tls-clear-data", "--trace", "--cacert", TTestCertificates::Shared().CACert(), "get",
                       UrlOf("ftp", TVsftpdFixture::Host(), server.Port(), "/f.txt"), "-" },
            local.Path());
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out, "clear data");
    EXPECT_NE(run.Err.find("Sent: PROT C"), std::string::npos) << run.Err;
}

// Through a SOCKS proxy the TLS runs over the proxied connection; a handshake
// that fails there is the server's, not the proxy's, even where it comes
// before the connection to the server stands (implicit TLS).
TEST(NyFtpTLSFailureTest, TLSGoesThroughTheProxy)
{
    TDanteProxyFixture dante;
    const std::string proxy = "socks5://127.0.0.1:" + std::to_string(dante.Port());
    TTempDir local("nyftp");
    const std::string ca = TTestCertificates::Shared().CACert();
    for (const TVsftpdTLS kind : { TVsftpdTLS::Explicit, TVsftpdTLS::Implicit }) {
        const bool implicit = kind == TVsftpdTLS::Implicit;
        SCOPED_TRACE(implicit ? "implicit" : "explicit");
        TVsftpdFixture server(kind);
        server.WriteFile("f.bin", TBytePattern::Bytes(3, 70001));
        const std::string url = UrlOf(implicit ? "ftps" : "ftp", TVsftpdFixture::Host(), server.Port(), "/f.bin");
        std::vector<std::string> tls;
        if (!implicit)
            tls.push_back("--tls");
        std::vector<std::string> arguments = tls;
        arguments.insert(arguments.end(), { "--proxy", proxy, "--cacert", ca, "get", url, "-" });
        const TNyFtpRun run = RunNyFtp(arguments, local.Path());
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_TRUE(run.Out == TBytePattern::Bytes(3, 70001));

        arguments = tls;
        arguments.insert(arguments.end(), { "--proxy", proxy, "get", url, "-" });
        const TNyFtpRun untrusted = RunNyFtp(arguments, local.Path());
        EXPECT_EQ(untrusted.ExitStatus, 6) << untrusted.Err;
        EXPECT_EQ(untrusted.Err.find("SOCKS"), std::string::npos) << untrusted.Err;
        EXPECT_NE(untrusted.Err.find("unable to get local issuer certificate"), std::string::npos) << untrusted.Err;
    }
}

namespace {
// Twenty files in one call against vsftpd, which lets a data connection
// through only when it resumes the control connection's session: with TLS 1.3
// each connection must offer the ticket the one before it received.
TEST(NyFtpTLSManyFiles, TwentyDownloadsInOneCallAllResume)
{
    TVsftpdFixture server(TVsftpdTLS::Explicit);
    TTempDir local;
    std::vector<std::string> arguments { "--tls", "--tls-min", "1.3", "--cacert", TTestCertificates::Shared().CACert(),
        "--output-dir", local.Path().string(), "get" };
    for (int n = 0; n < 20; ++n) {
        const std::string name = "f" + std::to_string(n) + ".bin";
        server.WriteFile("up/" + name, TBytePattern::Bytes(static_cast<uint64_t>(n), 10000 + static_cast<size_t>(n)));
        arguments.push_back(UrlOf("ftp", TVsftpdFixture::Host(), server.Port(), "/up/" + name));
    }
    const TNyFtpRun run = RunNyFtp(arguments, local.Path());
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(ReadWholeFile(local.Path() / ("f" + std::to_string(n) + ".bin")),
            TBytePattern::Bytes(static_cast<uint64_t>(n), 10000 + static_cast<size_t>(n)));
}
}

namespace {
// Two servers of the same kind or not, the TLS options, and the first URL's suffix.
struct TTwoServersCase {
    const char* Name;
    TVsftpdTLS FirstServer;
    const char* FirstScheme;
    TVsftpdTLS SecondServer;
    const char* SecondScheme;
    std::vector<std::string> Options;
    const char* FirstSuffix;
};

// Each URL of a get keeps its own server, whatever the first URL says: its
// port, its TLS (ftps:// or not) and its transfer type. The first server also
// holds a b.txt of its own, so a file taken from the wrong server shows; a
// URL whose server does not answer fails with its own line.
TEST(NyFtpTLSManyServersTest, EachUrlOfAGetComesFromItsOwnServer)
{
    const std::string ca = TTestCertificates::Shared().CACert();
    const TTwoServersCase cases[] = {
        { "Plain", TVsftpdTLS::None, "ftp", TVsftpdTLS::None, "ftp", {}, "" },
        { "TLSIfAvailable", TVsftpdTLS::None, "ftp", TVsftpdTLS::None, "ftp", { "--tls-if-available" }, "" },
        { "TLS", TVsftpdTLS::Explicit, "ftp", TVsftpdTLS::Explicit, "ftp", { "--tls", "--cacert", ca }, "" },
        { "Implicit", TVsftpdTLS::Implicit, "ftps", TVsftpdTLS::Implicit, "ftps", { "--cacert", ca }, "" },
        { "ImplicitThenPlain", TVsftpdTLS::Implicit, "ftps", TVsftpdTLS::None, "ftp", { "--cacert", ca }, "" },
        { "PlainThenImplicit", TVsftpdTLS::None, "ftp", TVsftpdTLS::Implicit, "ftps", { "--cacert", ca }, "" },
        { "TypeOfTheFirstUrlOnly", TVsftpdTLS::None, "ftp", TVsftpdTLS::None, "ftp", {}, ";type=a" },
    };
    for (const TTwoServersCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TVsftpdFixture first(c.FirstServer);
        TVsftpdFixture second(c.SecondServer);
        const TUnansweredPort missing;
        first.WriteFile("a.txt", "A\r\n");
        first.WriteFile("b.txt", "wrong server\r\n");
        first.WriteFile("c.txt", "C\r\n");
        second.WriteFile("b.txt", "B\r\n");
        TTempDir local("nyftp");
        std::vector<std::string> arguments = c.Options;
        arguments.insert(arguments.end(),
            { "--timeout", "1", "get",
                UrlOf(c.FirstScheme, TVsftpdFixture::Host(), first.Port(), "/a.txt") + c.FirstSuffix,
                UrlOf(c.SecondScheme, TVsftpdFixture::Host(), second.Port(), "/b.txt"),
                UrlOf(c.FirstScheme, TVsftpdFixture::Host(), first.Port(), "/c.txt"),
                UrlOf(c.SecondScheme, TVsftpdFixture::Host(), missing.Port(), "/d.txt") });

        const TNyFtpRun run = RunNyFtp(arguments, local.Path());

        EXPECT_EQ(run.ExitStatus, 4) << run.Err;
        // ;type=a is its URL's: the other files, c.txt of the same session too, come in binary.
        EXPECT_EQ(ReadFile(local / "a.txt"), *c.FirstSuffix ? "A\n" : "A\r\n");
        EXPECT_EQ(ReadFile(local / "b.txt"), "B\r\n");
        EXPECT_EQ(ReadFile(local / "c.txt"), "C\r\n");
        EXPECT_FALSE(std::filesystem::exists(local / "d.txt"));
        EXPECT_NE(run.Err.find("nyftp: connect 127.0.0.1:" + std::to_string(missing.Port()) + ": "), std::string::npos)
            << run.Err;
        EXPECT_NE(run.Err.find("\nnyftp: 3 of 4 files, "), std::string::npos) << run.Err;
    }
}
}
