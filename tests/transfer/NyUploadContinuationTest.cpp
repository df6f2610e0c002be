// The step that goes on with an upload cut short, against a scripted peer in both modes: SIZE says
// where the server's file ends, and only the rest of the local file goes after it.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "BytePattern.h"
#include "FtpScript.h"
#include "MemoryStream.h"
#include "NyFTP.h"
#include "NyFTPRemoteSession.h"
#include "NyFailure.h"
#include "NyUploadContinuation.h"
#include "ScriptedPeer.h"

namespace {

constexpr int64_t LocalSize = 1000;

struct TContinuationCase {
    const char* Name;
    const char* SizeReply;
    // The reply to APPE ("150": taken, a 500 or 502: REST and STOR follow); empty: no APPE goes.
    const char* AppendReply;
    // Where in the local file the bytes the peer stores begin; -1: none are sent.
    int64_t Offset;
    bool Overlong;
};

struct TContinuationRow {
    bool Passive;
    TContinuationCase Case;
};

void PrintTo(const TContinuationRow& row, std::ostream* out)
{
    *out << row.Case.Name << (row.Passive ? " passive" : " active");
}

class NyUploadContinuationTest : public ::testing::TestWithParam<TContinuationRow> { };

TEST_P(NyUploadContinuationTest, SendsWhatTheServersFileLacks)
{
    const bool passive = GetParam().Passive;
    const TContinuationCase& row = GetParam().Case;
    const std::string append = row.AppendReply;
    TScriptedPeer peer;
    peer.Send("220 ready\r\n").ExpectLine("SIZE f").Send(std::string(row.SizeReply) + "\r\n");
    if (row.Offset >= 0) {
        if (row.Offset == 0) {
            TFtpScript::OpenData(peer, passive, "STOR f");
        } else if (append == "150") {
            TFtpScript::OpenData(peer, passive, "APPE f");
        } else {
            TFtpScript::DataPort(peer, passive).ExpectLine("APPE f").Send(append + "\r\n");
            // A passive client made its data connection before the refused command.
            if (passive)
                peer.Accept().Use(0);
            TFtpScript::DataPort(peer, passive)
                .ExpectLine("REST " + std::to_string(row.Offset))
                .Send("350 restarting\r\n")
                .ExpectLine("STOR f")
                .Send("150 go\r\n");
            TFtpScript::DataConnection(peer, passive);
        }
        peer.ReadUntilClose().Use(0).Send("226 stored\r\n");
    }
    TNyFTP ftp(nullptr);
    ftp.Host = TScriptedPeer::Address();
    ftp.Port = peer.Port();
    ftp.Passive = passive;
    peer.Start();
    ftp.OpenSession(false);
    TMemoryStream source;
    const std::string local = TBytePattern::Bytes(0, LocalSize);
    source.Write(local.data(), LocalSize);
    source.SetPosition(0);

    TNyFTPRemoteSession session(ftp);
    TNyUploadContinuation continuation(session, "f", LocalSize);
    EXPECT_EQ(continuation.Overlong(), row.Overlong);
    EXPECT_EQ(continuation.Whole(), row.Offset < 0 && !row.Overlong);
    if (row.Overlong)
        EXPECT_THROW(continuation.Send(source), ENyTransferLocalError);
    else
        continuation.Send(source);

    EXPECT_TRUE(peer.Finished()) << peer.Error();
    if (row.Offset >= 0) {
        EXPECT_EQ(continuation.Offset(), row.Offset);
        EXPECT_TRUE(peer.Received() == local.substr(static_cast<size_t>(row.Offset)));
    }
    EXPECT_EQ(peer.ConnectionCount(), row.Offset < 0 ? 1u : passive && append != "150" && row.Offset > 0 ? 3u : 2u);
}

const TContinuationCase ContinuationCases[] = {
    { "Appends", "213 400", "150", 400, false },
    { "RestAndStoreAfter502", "213 400", "502 APPE not implemented.", 400, false },
    { "RestAndStoreAfter500", "213 400", "500 Unknown command.", 400, false },
    // The server holds nothing of it, or cannot say: the whole file goes.
    { "NoServersFile", "550 No such file.", "", 0, false },
    { "EmptyServersFile", "213 0", "", 0, false },
    { "Whole", "213 1000", "", -1, false },
    // No earlier part of this file: the caller refuses it.
    { "ServersFileLonger", "213 1001", "", -1, true },
};

std::vector<TContinuationRow> ContinuationRows()
{
    std::vector<TContinuationRow> rows;
    for (const bool passive : { true, false })
        for (const TContinuationCase& row : ContinuationCases)
            rows.push_back({ passive, row });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Servers, NyUploadContinuationTest, ::testing::ValuesIn(ContinuationRows()),
    [](const ::testing::TestParamInfo<TContinuationRow>& info) {
        return std::string(info.param.Case.Name) + (info.param.Passive ? "Passive" : "Active");
    });

}
