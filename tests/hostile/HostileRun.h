#pragma once
// One row of a hostile-peer table: what a scripted server or proxy does, and
// how the FTP component and the built nyftp must end against it. Each row runs
// twice, against a fresh server each time: once through TNyFTP, driven with
// the commands nyftp sends (its anonymous login, then SIZE before a get, a
// bare list for ls) under the inactivity pump nyftp uses, and once through the
// nyftp executable with --timeout 1 (and --retries 0: one try each). So a server that falls silent ends both
// runs through the anti-freeze hook, and every run has a bound.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>

#include "FtpScript.h"
#include "NySocks.h"
#include "ScriptedPeer.h"

enum class THostileCommand : uint8_t { Get, Put, Size, List, Remove };

// What is left of the control connection when the command has ended.
enum class TControlAfter : uint8_t {
    // Open and in step: the component's next command (NOOP) meets its own
    // reply, and nyftp ends with Quit. The runner scripts that exchange.
    Usable,
    // Closed, by the client on purpose or by the server; the row scripts its own end.
    Closed,
};

// The step an error line of nyftp names.
enum class TToolStep : uint8_t { Connect, Login, Command };

struct THostileRow {
    std::string Name {};
    THostileCommand Command = THostileCommand::Get;
    bool Passive = true;
    // The server's (or proxy's) script; it ends on the control connection.
    std::function<void(TScriptedPeer&)> Server {};
    TControlAfter Control = TControlAfter::Usable;
    // The component's outcome: "ok", "ok: <size or listing lines joined by |>",
    // or "<exception class>: <message>".
    std::string Component {};
    // nyftp's reason on its one error line ("nyftp: <step>: <reason>"), with
    // control characters escaped; empty: exit status 0 and nothing on standard error.
    std::string ToolError {};
    // nyftp's exit status with ToolError: a hostile peer mostly breaks the
    // network or the protocol (4); a 4xx or 5xx refusal is 1, of the login 5.
    int ToolStatus = 4;
    TToolStep Step = TToolStep::Command;
    // The failure is the proxy's: nyftp's reason reads "SOCKS proxy HOST:PORT: " and ToolError.
    bool ByProxy = false;
    // nyftp's standard output, when checked.
    std::optional<std::string> ToolOutput {};
    // A second reason nyftp may give instead, when two bounds of the same length race.
    std::string ToolErrorOr {};
    // The local file a get leaves behind (both runs; when nyftp fails, as
    // f.part, and none without a byte); nullopt: none. After an abort only
    // its length is unknown: it is a start of the byte pattern.
    std::optional<std::string> LocalFile {};
    // A proxy between client and server: the scripted peer is the proxy.
    TSocksVersion Socks = svNoSocks;
    std::string SocksUser {};
    std::string SocksPassword {};
    // The server's name as the client is given it; empty: the scripted peer's address.
    std::string Host {};
    // The component aborts the transfer at its first work event with bytes,
    // as the window's Abort button does. nyftp has no abort: such rows run
    // against the component only.
    bool Abort = false;
    // The row of another table that runs this case against the component;
    // the row then runs against nyftp only.
    std::string ComponentCoveredBy {};
    // The client must not send a byte on the control connection.
    bool NothingSent = false;
};

// Runs the row against the component and against nyftp, with gtest checks.
void CheckHostileRow(const THostileRow& row);
// For gtest: a row prints as its name.
void PrintTo(const THostileRow& row, std::ostream* os);

// The file a put sends: the byte pattern, large enough that the server can
// cut the data connection while the client is still sending.
constexpr size_t UploadSize = 16 * 1024 * 1024;

// --- scripting helpers --------------------------------------------------------
// The remote name every row works on (nyftp's URL path is "/" and the name), and
// nyftp's login as the server sees it. The data connections are TFtpScript's.
inline const std::string RemotePath = "f";
TScriptedPeer& Login(TScriptedPeer& peer, const std::string& greeting = "220 hostile\r\n");
// The bytes of a string of small integers.
std::string Bytes(std::initializer_list<int> values);
