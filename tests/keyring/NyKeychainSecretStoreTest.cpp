// The sites' passwords in a real desktop keyring: a session bus of the
// test's own, with gnome-keyring's Secret Service started on it and its login
// keyring unlocked with an empty password, in a home of the test's own, so
// that the user's own keyring is never touched. Also what a caller sees when
// no keyring answers.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <qt6keychain/keychain.h>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "NyKeychainSecretStore.h"
#include "TempDir.h"

namespace {
namespace fs = std::filesystem;

const char* const DbusDaemon = "/usr/bin/dbus-daemon";
const char* const DbusSend = "/usr/bin/dbus-send";
const char* const KeyringDaemon = "/usr/bin/gnome-keyring-daemon";

// The variables that lead a program to a bus, a keyring or a home, set for the test alone.
class TIsolatedEnvironment {
public:
    explicit TIsolatedEnvironment(const fs::path& root)
    {
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                 "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL" }) {
            if (const char* value = std::getenv(name))
                FSaved.emplace_back(name, value);
            unsetenv(name);
        }
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
            const fs::path folder = root / name;
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
            setenv(name, folder.c_str(), 1);
        }
    }
    ~TIsolatedEnvironment()
    {
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                 "DBUS_SESSION_BUS_ADDRESS" })
            unsetenv(name);
        for (const auto& [name, value] : FSaved)
            setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> FSaved;
};

// Waits, within a generous bound, for `ready`; false when it never came.
template <typename TReady> bool WaitFor(TReady ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A session bus of the test's own, at DIR/bus; with `withKeyring`, the bus starts gnome-keyring's
// Secret Service when it is first asked for, else nothing provides one.
class TPrivateBus {
public:
    TPrivateBus(const fs::path& dir, bool withKeyring)
    {
        const fs::path socket = dir / "bus";
        std::string services;
        if (withKeyring) {
            fs::create_directories(dir / "services");
            // An empty line on standard input unlocks (or first creates) the login keyring, which
            // then holds what is saved; an empty input unlocks nothing.
            WriteWholeFile(dir / "services" / "org.freedesktop.secrets.service",
                std::string("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh -c 'echo | exec ")
                    + KeyringDaemon + " --foreground --unlock --components=secrets'\n");
            services = "<servicedir>" + (dir / "services").string() + "</servicedir>";
        }
        WriteWholeFile(dir / "bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path="
                + socket.string() + "</listen>" + services
                + "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        FDaemon = std::make_unique<TChildProcess>(
            std::vector<std::string> { DbusDaemon, "--nofork", "--config-file=" + (dir / "bus.conf").string() },
            (dir / "bus.log").string());
        FReady = WaitFor([&] { return fs::exists(socket) || !FDaemon->Running(); }) && FDaemon->Running();
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
    }

    bool Ready() const { return FReady; }

private:
    std::unique_ptr<TChildProcess> FDaemon;
    bool FReady = false;
};

// Asks the bus, with the bus's own tool, to start the Secret Service; what went wrong, or "".
std::string StartSecretService(const fs::path& dir)
{
    const fs::path log = dir / "start.log";
    TChildProcess send({ DbusSend, "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.StartServiceByName", "string:org.freedesktop.secrets", "uint32:0" },
        log.string());
    if (!WaitFor([&] { return !send.Running(); }))
        return "dbus-send did not end";
    if (send.ExitText() != "exited with status 0")
        return "dbus-send " + send.ExitText() + ": " + ReadIfThere(log);
    return "";
}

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
    TIsolatedEnvironment FEnvironment { FDir.Path() };
    int FArgc = 1;
    char FName[16] = "keyringtest";
    char* FArgv[2] = { FName, nullptr };
    std::unique_ptr<QCoreApplication> FApplication;
};

TEST_F(NyKeychainSecretStoreTest, APasswordIsWrittenReadBackAndRemoved)
{
    for (const char* program : { DbusDaemon, DbusSend, KeyringDaemon })
        if (!fs::exists(program))
            GTEST_SKIP() << program << " is not installed";
    TPrivateBus bus(FDir.Path(), true);
    if (!bus.Ready())
        GTEST_SKIP() << "dbus-daemon did not start: " << ReadIfThere(FDir / "bus.log");
    if (const std::string failure = StartSecretService(FDir.Path()); !failure.empty())
        GTEST_SKIP() << "gnome-keyring-daemon did not start: " << failure;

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
    if (!fs::exists(DbusDaemon))
        GTEST_SKIP() << DbusDaemon << " is not installed";
    TPrivateBus bus(FDir.Path(), false);
    if (!bus.Ready())
        GTEST_SKIP() << "dbus-daemon did not start: " << ReadIfThere(FDir / "bus.log");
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
