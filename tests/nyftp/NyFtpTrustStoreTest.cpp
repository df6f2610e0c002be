// nyftp and the certificates trusted by their fingerprint: those the window
// remembered for a server (its FtpCertificates.ini, beside the executable or
// named by --trust-store) and those given with --pin-sha256, against vsftpd
// over TLS with a certificate of the test CA, which the system does not trust.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NyCertificateTrustStore.h"
#include "NyFtpRunner.h"
#include "TempDir.h"
#include "TestCertificates.h"
#include "VsftpdFixture.h"

namespace {
namespace fs = std::filesystem;

const char* const Content = "pinned over TLS";

// vsftpd's certificate as the window's dialog shows and stores it.
std::string ServerFingerprint()
{
    const TTestCertificates& certificates = TTestCertificates::Shared();
    return certificates.Field(certificates.ServerCert(), { "-fingerprint", "-sha256" });
}

// Another certificate's: the self-signed one of the same names.
std::string OtherFingerprint()
{
    const TTestCertificates& certificates = TTestCertificates::Shared();
    return certificates.Field(certificates.SelfSignedCert(), { "-fingerprint", "-sha256" });
}

std::string Bare(std::string fingerprint, bool lower)
{
    std::string bare;
    for (char c : fingerprint)
        if (c != ':')
            bare += lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
    return bare;
}

// What takes the server's certificate, if anything; --trace names the store and the pin only.
enum class TTaken { No, BySystem, ByStore, ByPin };

struct TTrustCase {
    const char* Name;
    // host:port=fingerprint lines the window remembered; "PORT" is the server's port, "OTHER" one more.
    std::vector<std::pair<std::string, std::string>> Remembered;
    std::vector<std::string> Options;
    TTaken Taken;
};

class NyFtpTrustStoreTest : public ::testing::TestWithParam<TVsftpdTLS> {
protected:
    void SetUp() override { FServer.WriteFile("f.txt", Content); }

    bool Implicit() const { return GetParam() == TVsftpdTLS::Implicit; }
    std::string Server(int port) const { return TVsftpdFixture::Host() + std::string(":") + std::to_string(port); }
    std::string Url() const
    {
        return std::string(Implicit() ? "ftps" : "ftp") + "://" + Server(FServer.Port()) + "/f.txt";
    }

    // get of the file with the TLS of the case and `options`.
    TNyFtpRun Get(std::vector<std::string> options, const TNyFtpRunSetup& setup = {})
    {
        std::vector<std::string> arguments;
        if (!Implicit())
            arguments.push_back("--tls");
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), { "get", Url(), "-" });
        return RunNyFtp(arguments, FLocal.Path(), setup);
    }

    TVsftpdFixture FServer { GetParam() };
    TTempDir FLocal { "nyftp" };
};

TEST_P(NyFtpTrustStoreTest, TheWindowsRememberedAndPinnedCertificatesAreTakenForTheirServerOnly)
{
    const std::string right = ServerFingerprint();
    const std::string wrong = OtherFingerprint();
    ASSERT_EQ(right.size(), 95u) << right;
    ASSERT_NE(right, wrong);
    const std::string port = std::to_string(FServer.Port());
    const std::string ca = TTestCertificates::Shared().CACert();
    const TTrustCase cases[] = {
        { "NoStore", {}, {}, TTaken::No },
        { "Remembered", { { "PORT", right } }, {}, TTaken::ByStore },
        { "RememberedAmongOthers", { { "OTHER", wrong }, { "PORT", right }, { "[::1]:PORT", wrong } }, {},
            TTaken::ByStore },
        { "RememberedForAnotherPort", { { "OTHER", right } }, {}, TTaken::No },
        { "RememberedForAnotherHost", { { "localhost:PORT", right } }, {}, TTaken::No },
        { "AnotherCertificateRemembered", { { "PORT", wrong } }, {}, TTaken::No },
        // The system's check passes on its own: the store decided nothing.
        { "RememberedAndTrustedByCA", { { "PORT", right } }, { "--cacert", ca }, TTaken::BySystem },
        { "Pinned", {}, { "--pin-sha256", right }, TTaken::ByPin },
        { "PinnedBareLowerCase", {}, { "--pin-sha256", Bare(right, true) }, TTaken::ByPin },
        { "PinnedBareUpperCase", {}, { "--pin-sha256", Bare(right, false) }, TTaken::ByPin },
        { "PinnedWrong", {}, { "--pin-sha256", wrong }, TTaken::No },
        { "PinnedWrongThenRight", {}, { "--pin-sha256", wrong, "--pin-sha256", right }, TTaken::ByPin },
        { "PinnedBesideAnotherRemembered", { { "PORT", wrong } }, { "--pin-sha256", right }, TTaken::ByPin },
    };
    for (const TTrustCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTempDir config("nyftp-store");
        const fs::path file = config / "FtpCertificates.ini";
        // Written as the window writes it.
        const TNyCertificateTrustStore store(file.string());
        for (auto [server, fingerprint] : c.Remembered) {
            if (server == "PORT" || server == "OTHER")
                server = Server(FServer.Port() + (server == "OTHER" ? 1 : 0));
            else if (const size_t at = server.find("PORT"); at != std::string::npos)
                server.replace(at, 4, port);
            store.Remember(server, fingerprint);
        }
        const bool stored = !c.Remembered.empty();
        const std::string before = stored ? ReadWholeFile(file) : "";
        std::vector<std::string> options { "--trace", "--trust-store", file.string() };
        options.insert(options.end(), c.Options.begin(), c.Options.end());

        const TNyFtpRun run = Get(options);

        // The reason is OpenSSL's last for the chain, which varies with its version.
        const std::string reason = "; the system's check: unable to ";
        const std::string byStore = "TLS: the server's certificate is trusted as the one remembered for "
            + Server(FServer.Port()) + " in " + file.string() + reason;
        const std::string byPin
            = "TLS: the server's certificate is trusted as pinned by --pin-sha256 " + right + reason;
        EXPECT_EQ(CountOf(run.Err, "TLS: the server's certificate is trusted"), c.Taken >= TTaken::ByStore ? 1u : 0u)
            << run.Err;
        if (c.Taken == TTaken::ByStore)
            EXPECT_EQ(CountOf(run.Err, byStore), 1u) << run.Err;
        if (c.Taken == TTaken::ByPin)
            EXPECT_EQ(CountOf(run.Err, byPin), 1u) << run.Err;
        if (c.Taken != TTaken::No) {
            EXPECT_EQ(run.ExitStatus, 0) << run.Err;
            EXPECT_EQ(run.Out, Content);
        } else {
            EXPECT_EQ(run.ExitStatus, 6) << run.Err;
            EXPECT_EQ(run.Out, "");
            // Implicit TLS fails in the connect, explicit in the login's AUTH TLS.
            EXPECT_NE(run.Err.find(std::string("nyftp: ") + (Implicit() ? "connect " : "login anonymous@")
                          + Server(FServer.Port())
                          + ": The server's certificate is not trusted: unable to get local issuer certificate."),
                std::string::npos)
                << run.Err;
        }
        // nyftp only reads the window's file.
        if (stored)
            EXPECT_EQ(ReadWholeFile(file), before);
        else
            EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fs::exists(file.string() + ".new"));
    }
}

// Without --trust-store, nyftp reads the file beside itself, where the window keeps it when both
// live in one folder that can be written.
TEST_P(NyFtpTrustStoreTest, TheStoreBesideTheExecutableIsReadByDefault)
{
    const TTempDir installed("nyftp-bin");
    const fs::path program = installed / "nyftp";
    fs::copy_file(BuiltNyFtp(), program);
    const TNyFtpRun before = Get({}, { .Program = program });
    EXPECT_EQ(before.ExitStatus, 6) << before.Err;

    const TNyCertificateTrustStore store(TNyCertificateTrustStore::DefaultFileName(installed.Path().string()));
    ASSERT_EQ(fs::path(store.FileName()), installed / "FtpCertificates.ini");
    store.Remember(Server(FServer.Port()), ServerFingerprint());
    const TNyFtpRun after = Get({}, { .Program = program });
    EXPECT_EQ(after.ExitStatus, 0) << after.Err;
    EXPECT_EQ(after.Out, Content);
    EXPECT_EQ(after.Err, "");
    // A file named with --trust-store takes the place of the one beside the executable.
    const TTempDir elsewhere("nyftp-store");
    const TNyFtpRun named = Get({ "--trust-store", (elsewhere / "none.ini").string() }, { .Program = program });
    EXPECT_EQ(named.ExitStatus, 6) << named.Err;
}

INSTANTIATE_TEST_SUITE_P(Modes, NyFtpTrustStoreTest, ::testing::Values(TVsftpdTLS::Explicit, TVsftpdTLS::Implicit),
    [](const ::testing::TestParamInfo<TVsftpdTLS>& info) {
        return info.param == TVsftpdTLS::Explicit ? "Explicit" : "Implicit";
    });
}
