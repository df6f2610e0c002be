#pragma once
// Proxy settings of a TCP client and the exceptions of the SOCKS negotiation.

#include <cstdint>
#include <string>

#include "NyException.h"
#include "Persistent.h"

enum TSocksVersion : uint8_t { svNoSocks, svSocks4, svSocks4A, svSocks5 };
enum TSocksAuthentication : uint8_t { saNoAuthentication, saUsernamePassword };

class TSocksInfo : public TPersistent {
public:
    // Copies all six settings of another TSocksInfo; any other source raises EConvertError.
    void Assign(const TPersistent& source) override;
    std::string ClassName() const override { return "TSocksInfo"; }
    // The user and password, and the authentication they call for: a SOCKS 5
    // proxy with either of them gets username/password, anything else none
    // (SOCKS 4 sends the user as its user ID). Set Version first.
    void SetCredentials(const std::string& user, const std::string& password);

    TSocksAuthentication Authentication = saNoAuthentication;
    std::string Host;
    std::string Password;
    int32_t Port = 0;
    std::string UserID;
    TSocksVersion Version = svNoSocks;
};

NY_DECLARE_EXCEPTION(ENySocksError, ENyException);
NY_DECLARE_EXCEPTION(ENySocksRequestFailed, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksRequestServerFailed, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksRequestIdentFailed, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksUnknownError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksServerRespondError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksAuthMethodError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksAuthError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksServerGeneralError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksServerPermissionError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksServerNetUnreachableError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksServerHostUnreachableError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksServerConnectionRefusedError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksServerTTLExpiredError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksServerCommandError, ENySocksError);
NY_DECLARE_EXCEPTION(ENySocksServerAddressError, ENySocksError);
// A host, user name or password too long for its one-byte length field.
NY_DECLARE_EXCEPTION(ENySocksFieldTooLong, ENySocksError);
// SOCKS 4 and 4A carry IPv4 addresses only.
NY_DECLARE_EXCEPTION(ENySocksIPv6Unsupported, ENySocksError);
// A reply whose version byte is not the protocol's (0 for SOCKS 4, 5 for SOCKS 5).
NY_DECLARE_EXCEPTION(ENySocksVersionError, ENySocksError);
