// Entries of a tree with awkward names, listed by real servers: pyftpdlib
// (MLSD) and vsftpd (LIST with numeric owners), each file then downloaded
// byte-exact by the name the listing gave.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FtpServerFixture.h"
#include "MemoryStream.h"
#include "NyFTP.h"
#include "VsftpdFixture.h"

namespace {
struct TTreeFile {
    std::string Name;
    std::string Content;
    // pyftpdlib, being Python, sends a name that is not UTF-8 with "?" in place of its bytes.
    bool OnlyWithRawNames = false;
};

// Names that split or trim would mangle, one at the length limit, one in Latin-1.
const std::vector<TTreeFile> TreeFiles = {
    { "  two leading", "leading blanks" },
    { "inner  double", "inner blanks" },
    { std::string(255, 'n'), "longest name" },
    { "caf\xe9.txt", "latin-1 name", true },
    { "plain.txt", "plain" },
};

void CheckTree(TNyFTP& ftp, const std::filesystem::path& root, bool expectMachine, bool rawNames)
{
    ftp.ChangeRemoteDir("tree");
    std::filesystem::create_symlink("plain.txt", root / "to-file");
    std::filesystem::create_directory(root / "dir");
    std::filesystem::create_directory_symlink("dir", root / "to-dir");
    ftp.SetTransferType(ftBinary);
    std::vector<TNyListingEntry> entries;
    ftp.ListEntries(entries, "");
    EXPECT_EQ(ftp.LastListingWasMachine(), expectMachine);
    std::map<std::string, TNyListingEntry> byName;
    std::string listed;
    for (const TNyListingEntry& entry : entries) {
        listed += "[" + entry.RawLine + "]\n";
        if (!entry.Name.empty())
            byName[entry.Name] = entry;
    }
    SCOPED_TRACE(listed);
    for (const TTreeFile& file : TreeFiles) {
        if (file.OnlyWithRawNames && !rawNames)
            continue;
        SCOPED_TRACE(file.Name);
        ASSERT_EQ(byName.count(file.Name), 1u);
        EXPECT_EQ(byName[file.Name].Kind, TNyListingKind::File);
        EXPECT_EQ(byName[file.Name].Size, static_cast<int64_t>(file.Content.size()));
        TMemoryStream data;
        ftp.DownloadToStream(file.Name, data);
        EXPECT_EQ(std::string(data.View()), file.Content);
    }
    ASSERT_EQ(byName.count("dir"), 1u);
    EXPECT_EQ(byName["dir"].Kind, TNyListingKind::Directory);
    // A server may list a link as a link or as what it points to.
    ASSERT_EQ(byName.count("to-file"), 1u);
    ASSERT_EQ(byName.count("to-dir"), 1u);
    if (byName["to-file"].Kind == TNyListingKind::Link)
        EXPECT_EQ(byName["to-file"].LinkTarget, "plain.txt");
    else
        EXPECT_EQ(byName["to-file"].Kind, TNyListingKind::File);
    EXPECT_NE(byName["to-dir"].Kind, TNyListingKind::File);
    ftp.ChangeRemoteDir(byName["to-dir"].Name);
}

template <typename TServer> void Login(TNyFTP& ftp, const TServer& server, bool passive)
{
    ftp.Host = TServer::Host();
    ftp.Port = server.Port();
    ftp.User = TServer::User();
    ftp.Password = TServer::Password();
    ftp.Passive = passive;
    ftp.OpenSession(true);
}

class ListingServerTest : public ::testing::TestWithParam<bool> { };

TEST_P(ListingServerTest, PyftpdlibListsWithMlsd)
{
    TFtpServerFixture server;
    for (const TTreeFile& file : TreeFiles)
        server.WriteFile("tree/" + file.Name, file.Content);
    TNyFTP ftp(nullptr);
    Login(ftp, server, GetParam());
    CheckTree(ftp, server.PathOf("tree"), true, false);
    ftp.CloseConnection();
}

TEST_P(ListingServerTest, VsftpdListsWithNumericOwners)
{
    TVsftpdFixture server;
    for (const TTreeFile& file : TreeFiles)
        server.WriteFile("tree/" + file.Name, file.Content);
    TNyFTP ftp(nullptr);
    Login(ftp, server, GetParam());
    CheckTree(ftp, server.PathOf("tree"), false, true);
    ftp.CloseConnection();
}

INSTANTIATE_TEST_SUITE_P(Modes, ListingServerTest, ::testing::Bool(),
    [](const auto& info) { return std::string(info.param ? "Passive" : "Active"); });
}
