/*
 * Works out folder paths from the environment, the user database and /proc, without creating any
 * folder.
 */
#include "NySettingsFolder.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace {
const char* const ProgramFolderName = "nyftp-client";

std::string HomeFolder()
{
    // An empty HOME counts as unset, and the user database is asked instead.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : "";
}
}

std::string ExecutableFolder()
{
    std::error_code error;
    // With the error_code overload a failed read gives an empty result instead of an exception.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

std::string UserSettingsFolder()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative path would depend on the current directory, so it is ignored like an unset
    // variable.
    const std::filesystem::path base = configHome && std::filesystem::path(configHome).is_absolute()
        ? std::filesystem::path(configHome)
        : std::filesystem::path(HomeFolder()) / ".config";
    return (base / ProgramFolderName).string();
}

std::string SettingsFolder(const std::string& installedFolder)
{
    std::error_code error;
    // A folder that is missing or cannot be examined counts as not writable; the error itself is
    // dropped.
    if (!installedFolder.empty() && std::filesystem::is_directory(installedFolder, error)
        && ::access(installedFolder.c_str(), W_OK) == 0)
        return installedFolder;
    return UserSettingsFolder();
}
