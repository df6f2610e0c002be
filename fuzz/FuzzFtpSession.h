#pragma once
// The FTP client of the FTP fuzz targets: connected (through the memory peer)
// to 127.0.0.1:21 without a greeting, so that the input holds only the
// replies to the commands the target sends. The passive requests are opened
// up for the PASV and EPSV targets.

#include <cstddef>
#include <cstdint>

#include "FuzzOutcome.h"
#include "FuzzPeer.h"
#include "NyComponent.h"
#include "NyFTP.h"

class TFuzzFtpSession : public TNyFTP {
public:
    TFuzzFtpSession()
        : TNyFTP(nullptr)
    {
        Host = "127.0.0.1";
    }
    using TNyFTP::RequestExtendedPassivePort;
    using TNyFTP::RequestPassiveEndpoint;
};

// Connects a session to the memory peer holding `data` and asks `ask(session)`
// again and again, one reply of the input each time, until a reply is refused
// or the peer closes.
template <class TAsk> void AskEveryReply(const uint8_t* data, size_t size, TAsk ask)
{
    static TNyComponent stackOwner(nullptr);
    TFuzzPeer peer(data, size);
    TFuzzFtpSession ftp;
    ExpectFailures([&] {
        ftp.OpenConnection();
        for (;;)
            ask(ftp);
    });
}
