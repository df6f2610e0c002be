// The remote session's operations, called through the interface, against
// real servers (pyftpdlib and vsftpd) in passive and active mode: a round
// trip of every operation checked on the server's disk, the capabilities each
// server reports, refusals raising the reply error with the session still in
// step, and an abort.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "MemoryStream.h"
#include "NyFTPRemoteSession.h"
#include "TempDir.h"
#include "VsftpdFixture.h"

namespace {

using namespace std::chrono;

// A running server: where the session logs in, and its files on disk.
class TServer {
public:
    virtual ~TServer() = default;
    virtual void Address(TNyFTP& ftp) const = 0;
    virtual std::filesystem::path PathOf(const std::string& relative) const = 0;
    virtual void WriteFile(const std::string& relative, const std::string& bytes) const = 0;
};

template <class TFixture> class TServerOf final : public TServer {
public:
    void Address(TNyFTP& ftp) const override
    {
        ftp.Host = FFixture.ListenAddress();
        ftp.Port = FFixture.Port();
        ftp.User = TFixture::User();
        ftp.Password = TFixture::Password();
    }
    std::filesystem::path PathOf(const std::string& relative) const override { return FFixture.PathOf(relative); }
    void WriteFile(const std::string& relative, const std::string& bytes) const override
    {
        FFixture.WriteFile(relative, bytes);
    }

private:
    TFixture FFixture;
};

struct TServerCase {
    const char* Name;
    std::unique_ptr<TServer> (*Start)();
    TNyRemoteCapabilities Capabilities;
};

const TServerCase ServerCases[] = {
    { "Pyftpdlib", []() -> std::unique_ptr<TServer> { return std::make_unique<TServerOf<TFtpServerFixture>>(); },
        { .Sizes = true,
            .ModifiedTimes = true,
            .SetModifiedTimes = true,
            .ResumeDownload = true,
            .ResumeUpload = true,
            .MachineListing = true } },
    // No MFMT and no MLSD.
    { "Vsftpd", []() -> std::unique_ptr<TServer> { return std::make_unique<TServerOf<TVsftpdFixture>>(); },
        { .Sizes = true,
            .ModifiedTimes = true,
            .SetModifiedTimes = false,
            .ResumeDownload = true,
            .ResumeUpload = true,
            .MachineListing = false } },
};

// Names the case in the test's description rather than its bytes.
void PrintTo(const TServerCase& server, std::ostream* out)
{
    *out << server.Name;
}

// Leaves the stream at its end.
void Fill(TMemoryStream& stream, const std::string& bytes)
{
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// Sizes and the first differing offset, rather than the bytes, when they differ.
::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                         << " were expected, differing from offset " << at;
}

sys_seconds FileTime(const std::filesystem::path& path)
{
    return floor<seconds>(file_clock::to_sys(std::filesystem::last_write_time(path)));
}

// The server and the passive mode.
class RemoteSessionTest : public ::testing::TestWithParam<std::tuple<TServerCase, bool>> {
protected:
    void SetUp() override
    {
        // The login may change only what lies in a folder the fixture made (vsftpd's root is read-only).
        Server->WriteFile("work/seed.txt", "seed bytes");
        Server->Address(Session.Ftp());
        Session.Ftp().Passive = std::get<1>(GetParam());
        Remote.Open();
        Remote.ChangeFolder("work");
    }
    void TearDown() override { Remote.Close(); }

    std::vector<TNyListingEntry> List(const std::string& folder)
    {
        std::vector<TNyListingEntry> entries;
        Remote.List(folder, [&entries](TNyListingEntry&& entry) { entries.push_back(std::move(entry)); });
        return entries;
    }
    const TNyListingEntry* Find(const std::vector<TNyListingEntry>& entries, const std::string& name)
    {
        for (const TNyListingEntry& entry : entries)
            if (entry.Name == name)
                return &entry;
        return nullptr;
    }

    std::unique_ptr<TServer> Server = std::get<0>(GetParam()).Start();
    TNyFTPRemoteSession Session;
    TNyRemoteSession& Remote = Session;
};

TEST_P(RemoteSessionTest, EveryOperationRoundTrips)
{
    EXPECT_TRUE(Remote.IsConnected());
    EXPECT_EQ(Remote.CurrentFolder(), "/work");
    Remote.MakeFolder("box");
    Remote.ChangeFolder("box");
    EXPECT_EQ(Remote.CurrentFolder(), "/work/box");

    // Each source is left at its end by the writes: the upload still sends it whole.
    const std::string bytes = TBytePattern::Bytes(0, 300000);
    TMemoryStream head;
    Fill(head, bytes.substr(0, 100000));
    Remote.Upload(head, "a.bin");
    EXPECT_TRUE(SameBytes(ReadWholeFile(Server->PathOf("work/box/a.bin")), bytes.substr(0, 100000)));
    TMemoryStream middle;
    Fill(middle, bytes.substr(100000, 50000));
    Remote.Append(middle, "a.bin");
    EXPECT_TRUE(SameBytes(ReadWholeFile(Server->PathOf("work/box/a.bin")), bytes.substr(0, 150000)));
    TMemoryStream whole;
    Fill(whole, bytes);
    Remote.ResumeUpload(whole, "a.bin", 150000);
    EXPECT_TRUE(SameBytes(ReadWholeFile(Server->PathOf("work/box/a.bin")), bytes));

    const std::vector<TNyListingEntry> entries = List("");
    const TNyListingEntry* listed = Find(entries, "a.bin");
    ASSERT_NE(listed, nullptr) << entries.size() << " entries";
    EXPECT_EQ(listed->Kind, TNyListingKind::File);
    EXPECT_EQ(listed->Size, 300000);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(Remote.FileSize("a.bin"), 300000);

    const TNyRemoteCapabilities capabilities = Remote.Capabilities();
    ASSERT_TRUE(capabilities.ModifiedTimes);
    EXPECT_EQ(Remote.ModifiedTime("a.bin"), FileTime(Server->PathOf("work/box/a.bin")));
    const sys_seconds time = sys_days(2001y / 2 / 3) + 4h + 5min + 6s;
    if (capabilities.SetModifiedTimes) {
        Remote.SetModifiedTime("a.bin", time);
        EXPECT_EQ(Remote.ModifiedTime("a.bin"), time);
        EXPECT_EQ(FileTime(Server->PathOf("work/box/a.bin")), time);
    } else {
        EXPECT_THROW(Remote.SetModifiedTime("a.bin", time), ENyProtocolReplyError);
    }

    // A partial local copy, at its end, completed from where it stops.
    const int64_t offset = 123457;
    TMemoryStream copy;
    Fill(copy, bytes.substr(0, offset));
    Remote.Download("a.bin", copy, offset);
    EXPECT_TRUE(SameBytes(copy.View(), bytes));
    TMemoryStream seed;
    Remote.Download("../seed.txt", seed, 0);
    EXPECT_EQ(seed.View(), "seed bytes");

    Remote.Rename("a.bin", "b.bin");
    EXPECT_FALSE(std::filesystem::exists(Server->PathOf("work/box/a.bin")));
    EXPECT_TRUE(SameBytes(ReadWholeFile(Server->PathOf("work/box/b.bin")), bytes));
    Remote.DeleteFile("b.bin");
    EXPECT_FALSE(std::filesystem::exists(Server->PathOf("work/box/b.bin")));
    Remote.ChangeFolder("/work");
    Remote.RemoveFolder("box");
    EXPECT_FALSE(std::filesystem::exists(Server->PathOf("work/box")));

    Remote.Close();
    EXPECT_FALSE(Remote.IsConnected());
}

TEST_P(RemoteSessionTest, CapabilitiesAreTheServersWhileConnected)
{
    const TNyRemoteCapabilities& expected = std::get<0>(GetParam()).Capabilities;
    EXPECT_EQ(Remote.Capabilities(), expected);
    // The listing takes the form the capability names.
    const std::vector<TNyListingEntry> entries = List("");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "seed.txt");
    EXPECT_EQ(Session.Ftp().LastListingWasMachine(), expected.MachineListing);
    Remote.Close();
    EXPECT_EQ(Remote.Capabilities(), TNyRemoteCapabilities {});
}

TEST_P(RemoteSessionTest, RefusalsRaiseTheReplyErrorAndKeepTheSessionInStep)
{
    struct TRefusal {
        const char* Operation;
        std::function<void(TNyRemoteSession&)> Run;
    };
    const TRefusal refusals[] = {
        { "Download",
            [](TNyRemoteSession& remote) {
                TMemoryStream destination;
                remote.Download("missing.bin", destination, 0);
            } },
        { "DeleteFile", [](TNyRemoteSession& remote) { remote.DeleteFile("missing.bin"); } },
        { "Rename", [](TNyRemoteSession& remote) { remote.Rename("missing.bin", "other.bin"); } },
        { "ChangeFolder", [](TNyRemoteSession& remote) { remote.ChangeFolder("missing"); } },
        { "RemoveFolder", [](TNyRemoteSession& remote) { remote.RemoveFolder("missing"); } },
        { "MakeFolder", [](TNyRemoteSession& remote) { remote.MakeFolder("missing/inner"); } },
    };
    for (const TRefusal& refusal : refusals) {
        try {
            refusal.Run(Remote);
            ADD_FAILURE() << refusal.Operation << " was not refused";
        } catch (const ENyProtocolReplyError& error) {
            EXPECT_EQ(error.ReplyCode, 550) << refusal.Operation << ": " << error.what();
        }
        EXPECT_EQ(Remote.CurrentFolder(), "/work") << refusal.Operation;
    }
    EXPECT_EQ(Remote.FileSize("missing.bin"), std::nullopt);
    EXPECT_EQ(Remote.ModifiedTime("missing.bin"), std::nullopt);

    // An empty name would have the server choose one: nothing is sent.
    TMemoryStream source;
    Fill(source, "x");
    EXPECT_THROW(Remote.Upload(source, ""), ENyFTPInvalidArgument);
    EXPECT_THROW(Remote.Append(source, ""), ENyFTPInvalidArgument);
    EXPECT_EQ(List("").size(), 1u);
}

TEST_P(RemoteSessionTest, AbortEndsTheRunningDownloadOnly)
{
    // Nothing runs: nothing is sent, and the next command reads its own answer.
    Remote.AbortTransfer();
    EXPECT_EQ(Remote.CurrentFolder(), "/work");

    // Far more than the socket buffers hold, so the server is still sending.
    const int64_t size = int64_t(256) << 20;
    Server->WriteFile("work/big.bin", "");
    std::filesystem::resize_file(Server->PathOf("work/big.bin"), static_cast<uintmax_t>(size));
    int aborts = 0;
    Session.Ftp().OnWork = [&](TComponent*, TWorkMode, int64_t count) {
        if (count >= 65536 && aborts++ == 0)
            Remote.AbortTransfer();
    };
    TMemoryStream destination;
    Remote.Download("big.bin", destination, 0);
    Session.Ftp().OnWork = nullptr;
    EXPECT_EQ(aborts, 1);
    EXPECT_LT(destination.Size(), size);
    EXPECT_EQ(Remote.CurrentFolder(), "/work");
    TMemoryStream seed;
    Remote.Download("seed.txt", seed, 0);
    EXPECT_EQ(seed.View(), "seed bytes");
}

INSTANTIATE_TEST_SUITE_P(Servers, RemoteSessionTest,
    ::testing::Combine(::testing::ValuesIn(ServerCases), ::testing::Bool()), [](const auto& info) {
        return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) ? "Passive" : "Active");
    });

}
