// The connection's line and reply reader against bytes a server sends.
// First choice byte: 0 numeric replies (ReadReply), 1 lines at LF,
// 2 lines at a terminator of the table (second choice byte), 3 non-empty
// lines. Reads go on until the peer's close ends them.

#include <array>
#include <string>

#include "FuzzOutcome.h"
#include "FuzzPeer.h"
#include "NyComponent.h"
#include "NyTCPConnection.h"
#include "NyUtils.h"

namespace {
const std::array<std::string, 4> Terminators = { "\r\n", ".", "\r\n.\r\n", std::string(1, '\0') };

[[noreturn]] void ReadReplies(TNyTCPConnection& connection)
{
    for (;;) {
        const int16_t code = connection.ReadReply({});
        Require(code == connection.LastReplyCode(), "ReadReply returns LastReplyCode");
        Require(!connection.ReplyLines().empty(), "a reply has a line");
        for (const std::string& line : connection.ReplyLines()) {
            Require(!line.empty() && line == TrimText(line), "reply lines come trimmed and non-empty");
            Require(line.find('\n') == std::string::npos, "a reply line holds no LF");
        }
    }
}

[[noreturn]] void ReadLines(TNyTCPConnection& connection, const std::string& terminator)
{
    const std::string search = terminator.empty() ? "\n" : terminator;
    for (;;) {
        const std::string line = connection.ReadLine(terminator);
        Require(line.find(search) == std::string::npos, "a line holds no terminator");
    }
}

[[noreturn]] void ReadNonEmptyLines(TNyTCPConnection& connection)
{
    for (;;) {
        const std::string line = connection.ReadNonEmptyLine();
        Require(!line.empty() && line == TrimText(line), "a non-empty line comes trimmed");
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TNyComponent stackOwner(nullptr);
    TFuzzPeer peer(data, size);
    const uint8_t mode = peer.TakeChoice() % 4;
    TNyTCPConnection connection(nullptr);
    ExpectFailures([&] {
        connection.Binding().OpenSocket(SocketTypeStream, 0);
        connection.Binding().AssignPeer("127.0.0.1", 21);
        GlobalStack->CheckSocketResult(connection.Binding().ConnectPeer(AddressFamilyInet));
        switch (mode) {
        case 0:
            ReadReplies(connection);
        case 1:
            ReadLines(connection, std::string());
        case 2:
            ReadLines(connection, Terminators[peer.TakeChoice() % Terminators.size()]);
        default:
            ReadNonEmptyLines(connection);
        }
    });
    return 0;
}
