// The connection's line and reply reader against bytes a server sends.
// Choice bytes: the first picks what is read (0 numeric replies with
// ReadReply, 1 lines at LF, 2 lines at a terminator of the table, picked by a
// third choice byte, 3 non-empty lines); the second sets the limits (0 the
// defaults, n a line of n bytes, replies of n % 8 + 1 lines and 4 n bytes),
// so that small inputs reach them. Reads go on until the peer's close or a
// limit ends them.

#include <array>
#include <string>

#include "FuzzOutcome.h"
#include "FuzzPeer.h"
#include "NyComponent.h"
#include "NyTCPConnection.h"
#include "NyUtils.h"

namespace {
const std::array<std::string, 4> Terminators = { "\r\n", ".", "\r\n.\r\n", std::string(1, '\0') };

void SetLimits(TNyTCPConnection& connection, uint8_t limits)
{
    if (limits == 0)
        return;
    connection.MaxLineLength = limits;
    connection.MaxReplyLines = limits % 8 + 1;
    connection.MaxReplySize = 4 * limits;
}

void CheckReply(const TNyTCPConnection& connection, int16_t code)
{
    Require(code == connection.LastReplyCode(), "ReadReply returns LastReplyCode");
    const std::vector<std::string>& lines = connection.ReplyLines();
    Require(!lines.empty(), "a reply has a line");
    Require(lines.size() <= static_cast<size_t>(connection.MaxReplyLines), "a reply keeps to MaxReplyLines");
    int64_t size = 0;
    for (const std::string& line : lines) {
        Require(!line.empty() && line == TrimText(line), "reply lines come trimmed and non-empty");
        Require(line.find('\n') == std::string::npos, "a reply line holds no LF");
        size += static_cast<int64_t>(line.size());
    }
    Require(size <= connection.MaxReplySize, "a reply keeps to MaxReplySize");
}

[[noreturn]] void ReadReplies(TNyTCPConnection& connection)
{
    for (;;) {
        int16_t code = 0;
        try {
            code = connection.ReadReply({});
        } catch (const ENyLineTooLong&) {
            Require(!connection.Binding().HandleAllocated(), "a reply cut off at a limit closes the connection");
            throw;
        } catch (const ENyReplyTooLong&) {
            Require(!connection.Binding().HandleAllocated(), "a reply cut off at a limit closes the connection");
            throw;
        }
        CheckReply(connection, code);
    }
}

[[noreturn]] void ReadLines(TNyTCPConnection& connection, const std::string& terminator)
{
    const std::string search = terminator.empty() ? "\n" : terminator;
    for (;;) {
        const std::string line = connection.ReadLine(terminator);
        Require(line.find(search) == std::string::npos, "a line holds no terminator");
        Require(static_cast<int64_t>(line.size()) <= connection.MaxLineLength, "a line keeps to MaxLineLength");
    }
}

[[noreturn]] void ReadNonEmptyLines(TNyTCPConnection& connection)
{
    for (;;) {
        const std::string line = connection.ReadNonEmptyLine();
        Require(!line.empty() && line == TrimText(line), "a non-empty line comes trimmed");
        Require(static_cast<int64_t>(line.size()) <= connection.MaxLineLength, "a line keeps to MaxLineLength");
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TNyComponent stackOwner(nullptr);
    TFuzzPeer peer(data, size);
    const uint8_t mode = peer.TakeChoice() % 4;
    TNyTCPConnection connection(nullptr);
    SetLimits(connection, peer.TakeChoice());
    ExpectFailures([&] {
        connection.Binding().OpenSocket(SocketTypeStream, 0);
        connection.Binding().AssignPeer("127.0.0.1", 21);
        GlobalStack->CheckSocketResult(connection.Binding().ConnectPeer());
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
