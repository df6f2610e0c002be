// nyftp's site: URLs with the password the window saved in the desktop
// keyring (a keyring of the test's own), against pyftpdlib; and what nyftp
// says when the keyring holds none for the site or does not answer.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "NyKeychainSecretStore.h"
#include "NySiteStore.h"
#include "PrivateKeyring.h"
#include "TempDir.h"

namespace {
namespace fs = std::filesystem;

// Fetches one file through site: URLs and compares nyftp's exit status and output with and without
// a saved password. SetUp saves two sites for the same server, one with a user and one without;
// each test then starts its own bus, with or without a keyring, in the session folder and calls
// Get.
class NyFtpKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FServer.WriteFile("pub/f.txt", "from the keyring's login");
        TNySite site;
        site.Name = "work";
        site.Host = FServer.ListenAddress();
        site.Port = FServer.Port();
        site.User = TFtpServerFixture::User();
        site.RemoteFolder = "/pub";
        TNySite anonymous = site;
        anonymous.Name = "public";
        anonymous.User.clear();
        TNySiteStore(FSites.string()).Save({ site, anonymous });
    }

    // The target "-" sends the file to standard output, so its content can be checked in Out.
    TNyFtpRun Get(const std::string& url)
    {
        return RunNyFtp({ "--sites", FSites.string(), "get", url, "-" }, FLocal.Path());
    }

    TFtpServerFixture FServer;
    TTempDir FLocal { "nyftp" };
    fs::path FSites = FLocal / "sites.json";
    // Declared after FLocal, as FSites is, because its path is built from it.
    TIsolatedSession FSession { FLocal / "session" };
};

TEST_F(NyFtpKeyringTest, ASitesPasswordComesFromTheKeyring)
{
    const TPrivateKeyring keyring(FLocal / "session", true);
    if (!keyring.Failure().empty())
        GTEST_SKIP() << keyring.Failure();

    // Asked before anything is saved, to see the message for a keyring that answers but has no
    // entry.
    const TNyFtpRun unsaved = Get("site:work/f.txt");
    EXPECT_EQ(unsaved.ExitStatus, 2);
    EXPECT_EQ(unsaved.Err,
        "nyftp: usage: no password of the site \"work\" is saved in the desktop keyring; give it with "
        "--password-file\n");

    {
        // The store needs a Qt application, which lives only for this block. The key "work" must
        // be the site's name in SetUp.
        int argc = 1;
        char name[] = "test";
        char* argv[] = { name, nullptr };
        QCoreApplication application(argc, argv);
        TNyKeychainSecretStore().WritePassword("work", TFtpServerFixture::Password());
    }
    const TNyFtpRun saved = Get("site:work/f.txt");
    EXPECT_EQ(saved.ExitStatus, 0) << saved.Err;
    EXPECT_EQ(saved.Out, "from the keyring's login");

    // --password-file wins over the keyring.
    WriteWholeFile(FLocal / "wrong", "not the password\n");
    // The keyring still holds the right password, so a failed login shows that the file's password
    // was used.
    const TNyFtpRun wrong = RunNyFtp(
        { "--sites", FSites.string(), "--password-file", (FLocal / "wrong").string(), "get", "site:work/f.txt", "-" },
        FLocal.Path());
    EXPECT_EQ(wrong.ExitStatus, 5) << wrong.Err;
}

TEST_F(NyFtpKeyringTest, WithoutAKeyringOnlyAnAnonymousSiteLogsIn)
{
    const TPrivateKeyring bus(FLocal / "session", false);
    if (!bus.Failure().empty())
        GTEST_SKIP() << bus.Failure();

    const TNyFtpRun withUser = Get("site:work/f.txt");
    EXPECT_EQ(withUser.ExitStatus, 2);
    // rfind from position 0 matches only at the start, which leaves the reason after the colon
    // open.
    EXPECT_EQ(withUser.Err.rfind(
                  "nyftp: usage: the password of the site \"work\": The desktop keyring cannot be reached: ", 0),
        0u)
        << withUser.Err;
    // A site without a user needs no password, so the missing keyring does not matter.
    const TNyFtpRun anonymous = Get("site:public/f.txt");
    EXPECT_EQ(anonymous.ExitStatus, 0) << anonymous.Err;
    EXPECT_EQ(anonymous.Out, "from the keyring's login");
}
}
