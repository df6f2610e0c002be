// The certificate trust store the window writes and nyftp reads: its file's
// format (the one the window has always written), several servers in one
// file, a write cut short, where the file is by default, and the fingerprint
// text a user may give.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include <sys/resource.h>

#include "Exception.h"
#include "NyCertificateTrustStore.h"
#include "NyTLSCertificateInfo.h"
#include "SavedEnvironment.h"
#include "TempDir.h"

namespace {
namespace fs = std::filesystem;

const std::string FirstPrint
    = "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9";
const std::string SecondPrint
    = "FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00:FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00";

TEST(NyCertificateTrustStoreTest, AMissingFileOrServerRemembersNothing)
{
    TTempDir dir;
    const TNyCertificateTrustStore store((dir / "FtpCertificates.ini").string());
    EXPECT_EQ(store.Remembered("127.0.0.1:21"), "");
    WriteWholeFile(dir / "FtpCertificates.ini", "[Certificates]\n127.0.0.1:990=" + FirstPrint + "\n");
    EXPECT_EQ(store.Remembered("127.0.0.1:21"), "");
    EXPECT_EQ(store.Remembered("127.0.0.2:990"), "");
    EXPECT_FALSE(fs::exists(dir / "FtpCertificates.ini.new"));
}

TEST(NyCertificateTrustStoreTest, RememberWritesTheWindowsFormatAndKeepsTheOtherServers)
{
    TTempDir dir;
    // The folder need not exist yet, as for a first accept in ~/.config.
    const fs::path file = dir / "config" / "nyftp-client" / "FtpCertificates.ini";
    const TNyCertificateTrustStore store(file.string());
    store.Remember("127.0.0.1:2121", FirstPrint);
    EXPECT_EQ(ReadWholeFile(file), "[Certificates]\n127.0.0.1:2121=" + FirstPrint + "\n");
    EXPECT_EQ(store.Remembered("127.0.0.1:2121"), FirstPrint);

    store.Remember("[::1]:990", SecondPrint);
    EXPECT_EQ(store.Remembered("127.0.0.1:2121"), FirstPrint);
    EXPECT_EQ(store.Remembered("[::1]:990"), SecondPrint);
    // A new certificate of the first server takes the place of the old one.
    store.Remember("127.0.0.1:2121", SecondPrint);
    EXPECT_EQ(
        ReadWholeFile(file), "[Certificates]\n127.0.0.1:2121=" + SecondPrint + "\n[::1]:990=" + SecondPrint + "\n");
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
}

// A file the window wrote before the store existed, edited by hand since: other
// sections, comments, CRLF line ends, spaces and letter case are all read.
TEST(NyCertificateTrustStoreTest, AnExistingFileOfTheOldFormatKeepsWorking)
{
    TTempDir dir;
    const fs::path file = dir / "FtpCertificates.ini";
    WriteWholeFile(file,
        "; kept by hand\r\n[Other]\r\nftp.example.org:21=" + SecondPrint + "\r\n[certificates]\r\n"
            + "ftp.example.org:21 = " + FirstPrint + "\r\n[::1]:2121=" + SecondPrint + "\r\n");
    const TNyCertificateTrustStore store(file.string());
    EXPECT_EQ(store.Remembered("ftp.example.org:21"), FirstPrint);
    EXPECT_EQ(store.Remembered("FTP.example.org:21"), FirstPrint);
    EXPECT_EQ(store.Remembered("[::1]:2121"), SecondPrint);
    store.Remember("127.0.0.1:21", FirstPrint);
    EXPECT_EQ(ReadWholeFile(file),
        "; kept by hand\n[Other]\nftp.example.org:21=" + SecondPrint + "\n[certificates]\nftp.example.org:21 = "
            + FirstPrint + "\n[::1]:2121=" + SecondPrint + "\n127.0.0.1:21=" + FirstPrint + "\n");
}

// The new file cannot be written whole (here: the file size limit, as on a full
// disk): the servers remembered before are all still there.
TEST(NyCertificateTrustStoreTest, AWriteCutShortKeepsTheOthers)
{
    TTempDir dir;
    const fs::path file = dir / "FtpCertificates.ini";
    const TNyCertificateTrustStore store(file.string());
    store.Remember("127.0.0.1:21", FirstPrint);
    store.Remember("127.0.0.1:990", SecondPrint);
    const std::string before = ReadWholeFile(file);

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        store.Remember("127.0.0.1:2121", FirstPrint);
    } catch (const EStreamError&) {
        raised = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);

    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadWholeFile(file), before);
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
    EXPECT_EQ(store.Remembered("127.0.0.1:21"), FirstPrint);
    EXPECT_EQ(store.Remembered("127.0.0.1:990"), SecondPrint);
}

// Beside the executable while that folder can be written, else in the user's configuration folder.
class NyCertificateTrustStoreFolderTest : public ::testing::Test {
protected:
    TSavedEnvironment FSaved { "XDG_CONFIG_HOME", "HOME" };
};

TEST_F(NyCertificateTrustStoreFolderTest, DefaultFileFollowsTheFolderRule)
{
    TTempDir dir;
    const fs::path installed = dir / "bin";
    fs::create_directories(installed);
    WriteWholeFile(dir / "file", "x");
    // A folder below a regular file can be written by nobody, not even by root.
    const std::string blocked = (dir / "file" / "bin").string();
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    EXPECT_EQ(
        TNyCertificateTrustStore::DefaultFileName(installed.string()), (installed / "FtpCertificates.ini").string());
    EXPECT_EQ(TNyCertificateTrustStore::DefaultFileName(blocked),
        (dir / "config" / "nyftp-client" / "FtpCertificates.ini").string());
    // A relative XDG_CONFIG_HOME is no configuration folder: ~/.config is.
    setenv("XDG_CONFIG_HOME", "config", 1);
    EXPECT_EQ(TNyCertificateTrustStore::DefaultFileName(blocked),
        (dir / "home" / ".config" / "nyftp-client" / "FtpCertificates.ini").string());
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(TNyCertificateTrustStore::DefaultFileName(blocked),
        (dir / "home" / ".config" / "nyftp-client" / "FtpCertificates.ini").string());
}

TEST(NyTLSCertificateInfoTest, ParseSHA256TakesEitherCaseWithOrWithoutColons)
{
    struct TCase {
        std::string Text;
        std::optional<std::string> Expected;
    };
    std::string bare;
    for (char c : FirstPrint)
        if (c != ':')
            bare += c;
    std::string lower = FirstPrint;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const TCase cases[] = {
        { FirstPrint, FirstPrint },
        { lower, FirstPrint },
        { bare, FirstPrint },
        { bare.substr(0, 2) + ":" + bare.substr(3), std::nullopt }, // 64 characters, one a colon
        { bare.substr(2), std::nullopt }, // 31 bytes
        { bare + "00", std::nullopt }, // 33 bytes
        { FirstPrint.substr(0, FirstPrint.size() - 1) + "G", std::nullopt },
        { FirstPrint.substr(0, 2) + "-" + FirstPrint.substr(3), std::nullopt },
        { ":" + FirstPrint.substr(1), std::nullopt },
        { "", std::nullopt },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TNyTLSCertificateInfo::ParseSHA256(c.Text), c.Expected);
    }
}
}
