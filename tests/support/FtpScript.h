#pragma once
// The exchanges that tests of an FTP client script again and again on a TScriptedPeer: the login
// up to the answer to FEAT, and the setting up of a data connection, as the clients here send them
// (commands in the case they use).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ScriptedPeer.h"

// Answers to FEAT: LIST only, or MLSD as well.
inline const std::string FtpFeaturesWithoutMlst = "211-Features:\r\n SIZE\r\n211 End\r\n";
inline const std::string FtpFeaturesWithMlst = "211-Features:\r\n MLST type*;size*;modify*;\r\n SIZE\r\n211 End\r\n";

// What the server of TFtpScript::Login expects and answers.
struct TFtpLogin {
    std::string Greeting = "220 scripted\r\n";
    std::string User = "anonymous";
    // The argument the PASS line must carry (maybe empty); nullopt: any.
    std::optional<std::string> Password {};
    // The server logs the user in after USER, asking for no password.
    bool NoPassword = false;
    // The argument of the TYPE after the login: "I", or "A" for an ASCII transfer.
    std::string Type = "I";
    std::string Features = FtpFeaturesWithoutMlst;
};

class TFtpScript {
public:
    // USER, PASS (unless NoPassword), TYPE, SYST (answered "215 UNIX Type: L8") and FEAT.
    static TScriptedPeer& Login(TScriptedPeer& peer, const TFtpLogin& login = {});
    // The exchange before a transfer command: EPSV answered with the peer's own port (passive), or
    // a PORT for 127.0.0.1 accepted (active).
    static TScriptedPeer& DataPort(TScriptedPeer& peer, bool passive);
    // The data connection the client was told of: accepted (passive) or made to the announced
    // address (active); it is the current connection afterwards.
    static TScriptedPeer& DataConnection(TScriptedPeer& peer, bool passive);
    // DataPort, `command` answered with `preliminary`, then DataConnection.
    static TScriptedPeer& OpenData(TScriptedPeer& peer, bool passive, const std::string& command,
        const std::string& preliminary = "150 Opening data connection.\r\n");
    // SIZE answered with `size`, then a passive RETR whose data connection is the current one.
    static TScriptedPeer& Retrieve(TScriptedPeer& peer, const std::string& name, int64_t size);
    // SIZE, then REST `offset` and a passive RETR of the rest (TBytePattern from `offset` on), sent
    // and closed on the data connection numbered `data`, with `control` the current connection after it.
    static TScriptedPeer& RetrieveRest(
        TScriptedPeer& peer, const std::string& name, int64_t offset, int64_t size, size_t data, size_t control = 0);
    // For a Call step: blocks the peer's thread until a file of `folder` holds `size` bytes, so
    // that a reset after it cannot swallow any of them (gives up after about 10 s).
    static std::function<void()> AwaitLocalBytes(const std::filesystem::path& folder, uintmax_t size);
};
