// nyftp: one FTP command from the command line, over the component library.

#include <array>
#include <string>
#include <unistd.h>
#include <vector>

#include "NyFormat.h"
#include "NyFtpCommand.h"
#include "NyFtpErrors.h"
#include "NyFtpMessages.h"
#include "NyFtpMirror.h"
#include "NyFtpOptions.h"
#include "NyFtpOutputStream.h"
#include "NyFtpSites.h"
#include "NyFtpText.h"
#include "NySiteStoreError.h"
#include "NyUtils.h"

int main(int argc, char** argv)
{
    // Before anything opens a descriptor: a socket must never become standard
    // output or error and receive what is meant for the user.
    const std::array<bool, 3> closed = OpenNullOnClosedStandardDescriptors();
    TNyFtpOptions options;
    try {
        options = TNyFtpOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
        if (options.Help) {
            TNyFtpOutputStream::WriteAll(STDOUT_FILENO, TNyFtpOptions::HelpText());
            return NyFtpExit::Success;
        }
        TNyFtpSites::ReadPasswordsFromKeyring(options);
    } catch (const ENySiteStoreError& error) {
        try {
            TNyFtpOutputStream::WriteAll(STDERR_FILENO,
                Format(NyFtpMessages::ErrorLine, { NyFtpMessages::StepSites, OneLineText(error.Message()) }));
        } catch (const EWriteError&) {
        }
        return NyFtpExit::LocalFile;
    } catch (const Exception& error) {
        try {
            TNyFtpOutputStream::WriteAll(STDERR_FILENO,
                Format(NyFtpMessages::ErrorLine, { NyFtpMessages::StepUsage, OneLineText(error.Message()) }));
        } catch (const EWriteError&) {
        }
        return NyFtpExit::Usage;
    }
    // The stream stands in for the one the caller closed: what went there would be lost unseen.
    const char* unusable = closed[STDOUT_FILENO] && options.WritesStandardOutput() ? NyFtpMessages::OutputClosed
        : closed[STDIN_FILENO] && options.ReadsStandardInput()                     ? NyFtpMessages::InputClosed
                                                                                   : nullptr;
    if (unusable) {
        try {
            TNyFtpOutputStream::WriteAll(
                STDERR_FILENO, Format(NyFtpMessages::ErrorLine, { options.CommandName, unusable }));
        } catch (const EWriteError&) {
        }
        return NyFtpExit::LocalFile;
    }
    if (options.Command == TNyFtpCommandKind::Mirror) {
        TNyFtpMirror mirror(options);
        return mirror.Run();
    }
    TNyFtpCommand command(options);
    return command.Run();
}
