// The sites' passwords in a real desktop keyring: a session bus of the
// test's own, with gnome-keyring's Secret Service started on it and its login
// keyring unlocked with an empty password, in a home of the test's own, so
// that the user's own keyring is never touched. Also what a caller sees when
// no keyring answers.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <qt6keychain/keychain.h>
#include <string>
#include <vector>

#include "NyKeychainSecretStore.h"
#include "PrivateKeyring.h"
#include "TempDir.h"

namespace {
namespace fs = std::filesystem;

class NyKeychainSecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override { FApplication = std::make_unique<QCoreApplication>(FArgc, FArgv); }
    void TearDown() override { FApplication.reset(); }

    // Every call of the store raises ENySecretStoreUnavailable with a reason after the colon.
    void ExpectUnavailable(TNySecretStore& store)
    {
        const std::vector<std::pair<const char*, std::function<void()>>> calls {
            { "read", [&] { store.ReadPassword("any site"); } },
            { "write", [&] { store.WritePassword("any site", "secret"); } },
            { "remove", [&] { store.RemovePassword("any site"); } },
        };
        for (const auto& [what, call] : calls) {
            SCOPED_TRACE(what);
            try {
                call();
                ADD_FAILURE() << "no ENySecretStoreUnavailable";
            } catch (const ENySecretStoreUnavailable& error) {
                const std::string message = error.Message();
                const std::string head = "The desktop keyring cannot be reached: ";
                EXPECT_EQ(message.rfind(head, 0), 0u) << message;
                EXPECT_GT(message.size(), head.size()) << message;
            }
        }
    }

    TTempDir FDir { "nykeyring" };
    TIsolatedSession FSession { FDir.Path() };
    int FArgc = 1;
    char FName[16] = "keyringtest";
    char* FArgv[2] = { FName, nullptr };
    std::unique_ptr<QCoreApplication> FApplication;
};

TEST_F(NyKeychainSecretStoreTest, APasswordIsWrittenReadBackAndRemoved)
{
    const TPrivateKeyring keyring(FDir.Path(), true);
    if (!keyring.Failure().empty())
        GTEST_SKIP() << keyring.Failure();

    TNyKeychainSecretStore store;
    const std::string first = "pässwörd with spaces;\"quotes\"";
    const std::string second = "another one";
    EXPECT_EQ(store.ReadPassword("Büro"), std::nullopt);
    store.WritePassword("Büro", first);
    store.WritePassword("Home server", second);
    EXPECT_EQ(store.ReadPassword("Büro"), first);
    EXPECT_EQ(store.ReadPassword("Home server"), second);
    // The site's name is the key, exactly.
    EXPECT_EQ(store.ReadPassword("büro"), std::nullopt);

    // Another program of ours finds the entry under the service's name and the site's name.
    QKeychain::ReadPasswordJob direct(TNyKeychainSecretStore::ServiceName);
    direct.setAutoDelete(false);
    direct.setKey("Büro");
    QEventLoop loop;
    QObject::connect(&direct, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    direct.start();
    loop.exec();
    EXPECT_EQ(direct.error(), QKeychain::NoError) << direct.errorString().toStdString();
    EXPECT_EQ(direct.binaryData().toStdString(), first);

    store.WritePassword("Büro", "changed");
    EXPECT_EQ(store.ReadPassword("Büro"), "changed");
    store.RemovePassword("Büro");
    EXPECT_EQ(store.ReadPassword("Büro"), std::nullopt);
    EXPECT_EQ(store.ReadPassword("Home server"), second);
    // Removing what is not there is no failure.
    store.RemovePassword("Büro");
    store.RemovePassword("Home server");
    EXPECT_EQ(store.ReadPassword("Home server"), std::nullopt);

    // No password went to a settings file of ours, beside the keyring's own files.
    for (const auto& entry : fs::recursive_directory_iterator(FDir.Path())) {
        if (!entry.is_regular_file() || entry.path().string().find("/keyrings/") != std::string::npos)
            continue;
        const std::string bytes = ReadWholeFile(entry.path());
        EXPECT_EQ(bytes.find("another one"), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find("changed"), std::string::npos) << entry.path();
    }
}

TEST_F(NyKeychainSecretStoreTest, NoKeyringAnswersWithAReason)
{
    TNyKeychainSecretStore store;
    {
        SCOPED_TRACE("no session bus");
        ExpectUnavailable(store);
    }
    {
        SCOPED_TRACE("a bus address where nothing listens");
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (FDir / "nothing").string()).c_str(), 1);
        ExpectUnavailable(store);
    }
    const TPrivateKeyring bus(FDir.Path(), false);
    if (!bus.Failure().empty())
        GTEST_SKIP() << bus.Failure();
    SCOPED_TRACE("a session bus without a keyring");
    ExpectUnavailable(store);
}

TEST_F(NyKeychainSecretStoreTest, WithoutAnApplicationNoKeyringIsAsked)
{
    FApplication.reset();
    TNyKeychainSecretStore store;
    try {
        store.ReadPassword("any site");
        ADD_FAILURE() << "no ENySecretStoreUnavailable";
    } catch (const ENySecretStoreUnavailable& error) {
        EXPECT_NE(error.Message().find("without a running Qt application"), std::string::npos) << error.Message();
    }
}
}
