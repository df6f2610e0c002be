// The saved sites in NySites.json: a round trip of every field, what a
// damaged or hostile file does, the names a list may hold, that no password
// reaches the file, the last remote folder, a write cut short, and where the
// file is by default.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "NySiteStore.h"
#include "SavedEnvironment.h"
#include "TempDir.h"

namespace {
namespace fs = std::filesystem;

std::vector<TNySite> SampleSites()
{
    TNySite plain;
    plain.Name = "Home server";
    plain.Host = "ftp.example.org";
    TNySite full;
    full.Name = "Büro"; // UTF-8 names are names like any other
    full.Host = "fe80::1%lo";
    full.Port = 2121;
    full.Tls = TNySiteTls::Explicit;
    full.User = "anna";
    full.Passive = false;
    full.RemoteFolder = "/pub/with space";
    full.LocalFolder = "/home/anna/Downloads";
    full.LastRemoteFolder = "/pub/with space/sub";
    TNySite implicit;
    implicit.Name = "secure";
    implicit.Host = "192.0.2.7";
    implicit.Tls = TNySiteTls::Implicit;
    return { plain, full, implicit };
}

// Runs `call`, which must raise ENySiteStoreError; returns its message.
template <typename TCall> std::string StoreError(TCall call)
{
    try {
        call();
    } catch (const ENySiteStoreError& error) {
        return error.Message();
    }
    ADD_FAILURE() << "no ENySiteStoreError";
    return "";
}

class NySiteStoreTest : public ::testing::Test {
protected:
    TTempDir FDir;
    fs::path FFile = FDir / "NySites.json";
    TNySiteStore FStore { FFile.string() };
};

TEST_F(NySiteStoreTest, NoFileHoldsNoSites)
{
    EXPECT_TRUE(FStore.Load().empty());
    EXPECT_FALSE(FStore.Find("anything").has_value());
    EXPECT_EQ(FStore.FileName(), FFile.string());
}

TEST_F(NySiteStoreTest, EveryFieldComesBackInOrder)
{
    const std::vector<TNySite> sites = SampleSites();
    FStore.Save(sites);
    EXPECT_EQ(FStore.Load(), sites);
    EXPECT_FALSE(fs::exists(FFile.string() + ".new"));
    // A second store over the same file (nyftp beside the window) reads the same.
    EXPECT_EQ(TNySiteStore(FFile.string()).Load(), sites);
    // Saving fewer sites drops the others.
    FStore.Save({ sites[2] });
    EXPECT_EQ(FStore.Load(), std::vector<TNySite> { sites[2] });
    FStore.Save({});
    EXPECT_TRUE(FStore.Load().empty());
}

TEST_F(NySiteStoreTest, FindTakesTheExactName)
{
    FStore.Save(SampleSites());
    const auto found = FStore.Find("Büro");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Host, "fe80::1%lo");
    EXPECT_EQ(found->Port, 2121);
    EXPECT_FALSE(FStore.Find("büro").has_value());
    EXPECT_FALSE(FStore.Find("Home").has_value());
    EXPECT_FALSE(FStore.Find("").has_value());
}

TEST_F(NySiteStoreTest, AFieldLeftOutTakesItsDefault)
{
    WriteWholeFile(FFile, R"({"Sites": [{"Name": "bare", "Host": "h"}]})");
    const auto sites = FStore.Load();
    ASSERT_EQ(sites.size(), 1u);
    TNySite expected;
    expected.Name = "bare";
    expected.Host = "h";
    EXPECT_EQ(sites[0], expected);
    EXPECT_TRUE(sites[0].Passive);
    EXPECT_EQ(sites[0].Tls, TNySiteTls::None);
}

// A password a person wrote into the file by hand is neither read nor written back.
TEST_F(NySiteStoreTest, NoPasswordEverReachesTheFile)
{
    WriteWholeFile(FFile,
        R"({"Sites": [{"Name": "edited", "Host": "h", "User": "u", "Password": "hunter2", "Pass": "hunter2"}]})");
    FStore.RememberLastRemoteFolder("edited", "/there");
    const std::string bytes = ReadWholeFile(FFile);
    EXPECT_EQ(bytes.find("hunter2"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("Password"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("\"Pass\""), std::string::npos) << bytes;
    EXPECT_EQ(FStore.Find("edited")->LastRemoteFolder, "/there");

    FStore.Save(SampleSites());
    EXPECT_EQ(ReadWholeFile(FFile).find("Password"), std::string::npos);
}

TEST_F(NySiteStoreTest, ADamagedFileIsRefusedWithItsReason)
{
    struct TCase {
        const char* Content;
        const char* Reason;
    };
    const TCase cases[] = {
        { "", "damaged" },
        { "{\"Sites\": [", "damaged" },
        { "not json", "damaged" },
        { "[]", "no list of sites" },
        { "{}", "no list of sites" },
        { R"({"Sites": {}})", "no list of sites" },
        { R"({"Sites": ["x"]})", "no list of sites" },
        { R"({"Sites": [{"Name": 7}]})", "Name that is not text" },
        { R"({"Sites": [{"Name": "a", "Host": null}]})", "Host that is not text" },
        { R"({"Sites": [{"Name": "a", "User": ["u"]}]})", "User that is not text" },
        { R"({"Sites": [{"Name": "a", "Port": -1}]})", "number from 0 to 65535" },
        { R"({"Sites": [{"Name": "a", "Port": 65536}]})", "number from 0 to 65535" },
        { R"({"Sites": [{"Name": "a", "Port": 21.5}]})", "number from 0 to 65535" },
        { R"({"Sites": [{"Name": "a", "Port": "21"}]})", "number from 0 to 65535" },
        { R"({"Sites": [{"Name": "a", "Tls": "ssl"}]})", "Tls other than" },
        { R"({"Sites": [{"Name": "a", "Tls": "explicit"}]})", "Tls other than" },
        { R"({"Sites": [{"Name": "a", "Tls": 1}]})", "Tls other than" },
        { R"({"Sites": [{"Name": "a", "Passive": "yes"}]})", "Passive that is not true or false" },
        { R"({"Sites": [{"Host": "h"}]})", "has no name" },
        { R"({"Sites": [{"Name": ""}]})", "has no name" },
        { R"({"Sites": [{"Name": "a/b"}]})", "holds a \"/\"" },
        { R"({"Sites": [{"Name": "a"}, {"Name": "b"}, {"Name": "a"}]})", "\"a\" is used twice" },
        { "{\"Sites\": [{\"Name\": \"bad\xff\"}]}", "damaged" },
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Content);
        WriteWholeFile(FFile, each.Content);
        const std::string message = StoreError([&] { FStore.Load(); });
        EXPECT_NE(message.find(FFile.string()), std::string::npos) << message;
        EXPECT_NE(message.find(each.Reason), std::string::npos) << message;
        StoreError([&] { FStore.Find("a"); });
    }
}

// What would end a command line or a path early, or move a terminal's cursor, in each field.
const char* const ControlEscapes[] = { "\\r", "\\n", "\\u0000", "\\t", "\\u001b", "\\u007f", "\\u0085", "\\u009f" };
const char* const TextFields[] = { "Name", "Host", "User", "RemoteFolder", "LocalFolder", "LastRemoteFolder" };

std::string& FieldOf(TNySite& site, const std::string& field)
{
    if (field == "Name")
        return site.Name;
    if (field == "Host")
        return site.Host;
    if (field == "User")
        return site.User;
    if (field == "RemoteFolder")
        return site.RemoteFolder;
    if (field == "LocalFolder")
        return site.LocalFolder;
    return site.LastRemoteFolder;
}

TEST_F(NySiteStoreTest, AHostileFileWithAControlCharacterIsRefused)
{
    for (const char* field : TextFields) {
        for (const char* escape : ControlEscapes) {
            SCOPED_TRACE(std::string(field) + " " + escape);
            const std::string content
                = R"({"Sites": [{"Name": "ok", "Host": "h", ")" + std::string(field) + R"(": "x)" + escape + R"(y"}]})";
            WriteWholeFile(FFile, content);
            const std::string message = StoreError([&] { FStore.Load(); });
            EXPECT_NE(message.find("control character in its " + std::string(field)), std::string::npos) << message;
        }
    }
}

TEST_F(NySiteStoreTest, SavingAControlCharacterIsRefusedAndKeepsTheFile)
{
    FStore.Save(SampleSites());
    const std::string before = ReadWholeFile(FFile);
    std::vector<std::string> bytes { "\r", "\n", std::string(1, '\0'), "\t", "\x1b", "\x7f", "\xc2\x85", "\xc2\x9f" };
    for (const char* field : TextFields) {
        for (const std::string& control : bytes) {
            SCOPED_TRACE(std::string(field) + " " + std::to_string(static_cast<unsigned char>(control.back())));
            std::vector<TNySite> sites = SampleSites();
            FieldOf(sites[1], field) += control + "rm -rf";
            const std::string message = StoreError([&] { FStore.Save(sites); });
            EXPECT_NE(message.find("control character in its " + std::string(field)), std::string::npos) << message;
            EXPECT_EQ(ReadWholeFile(FFile), before);
        }
    }
    // Non-ASCII text that is no control character is kept.
    std::vector<TNySite> sites = SampleSites();
    sites[0].RemoteFolder = "/ü/\xc2\xa0/日本";
    FStore.Save(sites);
    EXPECT_EQ(FStore.Load(), sites);
}

TEST_F(NySiteStoreTest, SavingNamesThatCannotBeToldApartIsRefused)
{
    FStore.Save(SampleSites());
    const std::string before = ReadWholeFile(FFile);
    struct TCase {
        std::vector<std::string> Names;
        const char* Reason;
    };
    const TCase cases[] = {
        { { "a", "" }, "has no name" },
        { { "a", "b", "a" }, "\"a\" is used twice" },
        { { "x/y" }, "holds a \"/\"" },
        { { "/" }, "holds a \"/\"" },
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Reason);
        std::vector<TNySite> sites;
        for (const std::string& name : each.Names) {
            TNySite site;
            site.Name = name;
            site.Host = "h";
            sites.push_back(site);
        }
        const std::string message = StoreError([&] { FStore.Save(sites); });
        EXPECT_NE(message.find(each.Reason), std::string::npos) << message;
        EXPECT_EQ(ReadWholeFile(FFile), before);
    }
    // Names that differ only in letter case are two names.
    TNySite upper;
    upper.Name = "Work";
    TNySite lower;
    lower.Name = "work";
    FStore.Save({ upper, lower });
    EXPECT_EQ(FStore.Load().size(), 2u);
}

TEST_F(NySiteStoreTest, SavingTextThatIsNotUtf8IsRefused)
{
    for (const char* field : TextFields) {
        SCOPED_TRACE(field);
        std::vector<TNySite> sites = SampleSites();
        FieldOf(sites[0], field) += "\xff\xfe";
        const std::string message = StoreError([&] { FStore.Save(sites); });
        EXPECT_NE(message.find(std::string(field) + " that is not UTF-8"), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(FFile));
    }
}

TEST_F(NySiteStoreTest, TheLastRemoteFolderIsRememberedForThatSiteAlone)
{
    const std::vector<TNySite> sites = SampleSites();
    FStore.Save(sites);
    FStore.RememberLastRemoteFolder("secure", "/in/here");
    std::vector<TNySite> expected = sites;
    expected[2].LastRemoteFolder = "/in/here";
    EXPECT_EQ(FStore.Load(), expected);

    // A site removed meanwhile: the file stays as it was.
    const std::string before = ReadWholeFile(FFile);
    FStore.RememberLastRemoteFolder("gone", "/x");
    EXPECT_EQ(ReadWholeFile(FFile), before);
    // With no file there is nothing to remember it for, and no file is made.
    fs::remove(FFile);
    FStore.RememberLastRemoteFolder("secure", "/x");
    EXPECT_FALSE(fs::exists(FFile));

    FStore.Save(sites);
    const std::string saved = ReadWholeFile(FFile);
    StoreError([&] { FStore.RememberLastRemoteFolder("secure", "/x\r\nDELE y"); });
    EXPECT_EQ(ReadWholeFile(FFile), saved);
}

TEST_F(NySiteStoreTest, SaveMakesTheFolder)
{
    const fs::path nested = FDir / "a" / "b" / "NySites.json";
    const TNySiteStore store(nested.string());
    store.Save(SampleSites());
    EXPECT_EQ(store.Load(), SampleSites());
}

TEST_F(NySiteStoreTest, AWriteCutShortKeepsTheOldFile)
{
    FStore.Save(SampleSites());
    const std::string before = ReadWholeFile(FFile);
    std::vector<TNySite> more = SampleSites();
    for (int i = 0; i < 50; ++i) {
        TNySite site;
        site.Name = "extra " + std::to_string(i);
        site.Host = "host" + std::to_string(i) + ".example.org";
        more.push_back(site);
    }

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = StoreError([&] { FStore.Save(more); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_NE(message.find("cannot be written"), std::string::npos) << message;
    EXPECT_EQ(ReadWholeFile(FFile), before);
    EXPECT_FALSE(fs::exists(FFile.string() + ".new"));
}

TEST_F(NySiteStoreTest, AFileThatCannotBeReadIsRefused)
{
    fs::create_directories(FFile);
    const std::string message = StoreError([&] { FStore.Load(); });
    EXPECT_NE(message.find(FFile.string()), std::string::npos) << message;
}

// Beside FtpHost.ini: beside the executable while that folder can be written, else in the
// user's configuration folder.
class NySiteStoreFolderTest : public ::testing::Test {
protected:
    TSavedEnvironment FSaved { "XDG_CONFIG_HOME", "HOME" };
};

TEST_F(NySiteStoreFolderTest, DefaultFileFollowsTheFolderRule)
{
    TTempDir dir;
    const fs::path installed = dir / "bin";
    fs::create_directories(installed);
    WriteWholeFile(dir / "file", "x");
    // A folder below a regular file can be written by nobody, not even by root.
    const std::string blocked = (dir / "file" / "bin").string();
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    EXPECT_EQ(TNySiteStore::DefaultFileName(installed.string()), (installed / "NySites.json").string());
    EXPECT_EQ(TNySiteStore::DefaultFileName(blocked), (dir / "config" / "nyftp-client" / "NySites.json").string());
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(
        TNySiteStore::DefaultFileName(blocked), (dir / "home" / ".config" / "nyftp-client" / "NySites.json").string());
}
}
