#pragma once
// The FTP client of the FTP fuzz targets: connected (through the memory peer)
// to 127.0.0.1:21 without a greeting, so that the input holds only the
// replies to the commands the target sends. RequestPassiveEndpoint is opened
// up for the PASV target.

#include "NyFTP.h"

class TFuzzFtpSession : public TNyFTP {
public:
    TFuzzFtpSession()
        : TNyFTP(nullptr)
    {
        Host = "127.0.0.1";
    }
    using TNyFTP::RequestPassiveEndpoint;
};
