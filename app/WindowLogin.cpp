#include "WindowLogin.h"

#include "NyFormat.h"
#include "NyTLSContext.h"

void TWindowLogin::ApplyTo(TNyFTP& ftp) const
{
    // The mode first: implicit TLS moves the port to its own default.
    ftp.SetTLSMode(TLSMode);
    ftp.Host = Host;
    ftp.Port = Port;
    ftp.User = User;
    ftp.Password = Password;
    ftp.Passive = Passive;
    if (!Fingerprint.empty())
        ftp.TLSContext().TrustFingerprint(Fingerprint);
}

std::string TimedOutReason(std::chrono::seconds timeout)
{
    return Format("Timed out: no answer from the server for %d s.", { timeout.count() });
}
