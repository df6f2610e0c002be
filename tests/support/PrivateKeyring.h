#pragma once
// A desktop keyring of the test's own: the variables that lead a program to a
// session bus, a keyring or a home point into a fresh folder, and a session
// bus listens there. With a keyring, the bus starts gnome-keyring's Secret
// Service when it is first asked for, its login keyring unlocked (first
// created) with an empty password; without, nothing on the bus provides one.
// The user's own bus and keyring are never touched. Child processes started
// meanwhile (nyftp) inherit the variables.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "SavedEnvironment.h"

// The variables alone: no bus at all, the machine's session forgotten.
class TIsolatedSession {
public:
    // Raises std::runtime_error when the folders cannot be made.
    explicit TIsolatedSession(const std::filesystem::path& root);

private:
    // The variables set and cleared, put back when the session goes.
    TSavedEnvironment FSaved;
};

class TPrivateKeyring {
public:
    // The bus's programs; a test skips when one is missing.
    static const char* DbusDaemon() { return "/usr/bin/dbus-daemon"; }
    static const char* DbusSend() { return "/usr/bin/dbus-send"; }
    static const char* KeyringDaemon() { return "/usr/bin/gnome-keyring-daemon"; }

    // Starts the bus in `dir` (inside the isolated session's root) and sets
    // DBUS_SESSION_BUS_ADDRESS to it; with `withKeyring`, starts the Secret Service on it too.
    TPrivateKeyring(const std::filesystem::path& dir, bool withKeyring);
    // Why the bus or the keyring did not start; empty when both did (or the bus, without keyring).
    const std::string& Failure() const { return FFailure; }

private:
    std::unique_ptr<TChildProcess> FDaemon;
    std::string FFailure;
};
