#pragma once
// Where the window and nyftp keep their files (FtpHost.ini, FtpCertificates.ini):
// beside the executable while its folder can be written, as in a folder the
// user unpacked; else, as for a system-wide install, in the user's
// configuration folder.

#include <string>

// The folder of the running executable (/proc/self/exe); empty when it cannot be told.
std::string ExecutableFolder();
// $XDG_CONFIG_HOME/nyftp-client, or ~/.config/nyftp-client without an absolute XDG_CONFIG_HOME.
std::string UserSettingsFolder();
// `installedFolder` while it is a folder that can be written, else UserSettingsFolder().
std::string SettingsFolder(const std::string& installedFolder);
