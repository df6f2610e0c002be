// Entries of a tree with awkward names, listed by real servers: pyftpdlib
// (MLSD) and vsftpd (LIST with numeric owners), each file then downloaded
// byte-exact by the name the listing gave.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AwkwardTree.h"
#include "FtpServerFixture.h"
#include "MemoryStream.h"
#include "NyFTP.h"
#include "VsftpdFixture.h"

namespace {
// Lists "tree" once, indexes the entries by name, then checks each expected file for kind and size
// and downloads it under that same name. It needs a logged-in component and leaves it inside
// "tree" or, at the end, "to-dir". A failed ASSERT returns from this helper alone, so the caller
// still closes the connection.
void CheckTree(TNyFTP& ftp, bool expectMachine, bool rawNames)
{
    ftp.ChangeRemoteDir("tree");
    // The contents are compared byte for byte, and ASCII type would turn CR LF into LF.
    ftp.SetTransferType(ftBinary);
    std::vector<TNyListingEntry> entries;
    ftp.ListEntries(entries, "");
    EXPECT_EQ(ftp.LastListingWasMachine(), expectMachine);
    std::map<std::string, TNyListingEntry> byName;
    std::string listed;
    for (const TNyListingEntry& entry : entries) {
        listed += "[" + entry.RawLine + "]\n";
        // Lines that name nothing, such as a "total" line, have an empty name and show up in the
        // trace alone.
        if (!entry.Name.empty())
            byName[entry.Name] = entry;
    }
    SCOPED_TRACE(listed);
    for (const TAwkwardFile& file : AwkwardFiles(rawNames, false)) {
        SCOPED_TRACE(file.Name);
        // Checked before the lookups below, as operator[] would quietly add an empty entry for a
        // missing name.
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

// The port comes from the running instance, while host, user and password are static members of
// the server type.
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
    MakeAwkwardTree([&server](const std::string& name, const std::string& bytes) { server.WriteFile(name, bytes); },
        server.PathOf("tree"), false);
    TNyFTP ftp(nullptr);
    Login(ftp, server, GetParam());
    // The last argument has the same value as the last one given to MakeAwkwardTree; change both
    // together.
    CheckTree(ftp, true, false);
    ftp.CloseConnection();
}

TEST_P(ListingServerTest, VsftpdListsWithNumericOwners)
{
    TVsftpdFixture server;
    MakeAwkwardTree([&server](const std::string& name, const std::string& bytes) { server.WriteFile(name, bytes); },
        server.PathOf("tree"), true);
    TNyFTP ftp(nullptr);
    Login(ftp, server, GetParam());
    CheckTree(ftp, false, true);
    ftp.CloseConnection();
}

INSTANTIATE_TEST_SUITE_P(Modes, ListingServerTest, ::testing::Bool(),
    [](const auto& info) { return std::string(info.param ? "Passive" : "Active"); });
}
