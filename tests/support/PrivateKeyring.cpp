/*
 * Moves a test's environment into fresh folders and can run a session bus there, with a keyring
 * service on request. TIsolatedSession saves the variables before it changes them and restores
 * them at its end. TPrivateKeyring writes the bus's configuration, starts the daemon, waits for
 * its socket and then has the service started over the bus. It sets the bus address without saving
 * it, so an isolated session must outlive it for the old value to come back. Its own start-up
 * checks report through FFailure instead of throwing.
 */
#include "PrivateKeyring.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "TempDir.h"

namespace fs = std::filesystem;

namespace {
// Each of these is pointed at a folder of the same name under the root.
const char* const FolderVariables[]
    = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" };
// Left set, these could still lead a library to the user's own bus or display.
const char* const ClearedVariables[]
    = { "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL" };

// Waits, within a generous bound, for `ready`; false when it never came.
template <typename TReady> bool WaitFor(TReady ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the clock, so one that already holds costs no sleep.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
}

TIsolatedSession::TIsolatedSession(const fs::path& root)
{
    // Save reads the current value, so it must come before any change. FSaved is complete by the
    // time a folder can fail to be made, so the variables are restored even when this constructor
    // throws.
    for (const char* name : FolderVariables)
        FSaved.Save(name);
    for (const char* name : ClearedVariables)
        FSaved.Save(name);
    for (const char* name : ClearedVariables)
        unsetenv(name);
    for (const char* name : FolderVariables) {
        const fs::path folder = root / name;
        fs::create_directories(folder);
        // The runtime folder must be the user's alone, or the keyring refuses it.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        setenv(name, folder.c_str(), 1);
    }
}

TPrivateKeyring::TPrivateKeyring(const fs::path& dir, bool withKeyring)
{
    // Without a keyring, dbus-daemon alone has to be installed.
    for (const char* program : { DbusDaemon(), DbusSend(), KeyringDaemon() })
        if ((withKeyring || program == DbusDaemon()) && !fs::exists(program)) {
            FFailure = std::string(program) + " is not installed";
            return;
        }
    const fs::path socket = dir / "bus";
    std::string services;
    if (withKeyring) {
        fs::create_directories(dir / "services");
        // An empty line on standard input unlocks (or first creates) the login keyring, which then
        // holds what is saved; an empty input would unlock nothing.
        WriteWholeFile(dir / "services" / "org.freedesktop.secrets.service",
            std::string("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh -c 'echo | exec ")
                + KeyringDaemon() + " --foreground --unlock --components=secrets'\n");
        services = "<servicedir>" + (dir / "services").string() + "</servicedir>";
    }
    // The daemon reads this file as it starts, so it is written first, with the service folder it
    // names.
    WriteWholeFile(dir / "bus.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path="
            + socket.string() + "</listen>" + services
            + "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    const fs::path busLog = dir / "bus.log";
    // With --nofork the daemon stays the direct child, so Running() speaks of the daemon itself.
    FDaemon = std::make_unique<TChildProcess>(
        std::vector<std::string> { DbusDaemon(), "--nofork", "--config-file=" + (dir / "bus.conf").string() },
        busLog.string());
    // The wait ends on the socket or on the daemon's end; the second check catches a daemon that
    // made its socket and then ended.
    if (!WaitFor([&] { return fs::exists(socket) || !FDaemon->Running(); }) || !FDaemon->Running()) {
        FFailure = "dbus-daemon did not start: " + ReadIfThere(busLog);
        return;
    }
    // Must precede dbus-send below, whose --session option finds the bus by this variable.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
    if (!withKeyring)
        return;
    // Asked with the bus's own tool, so that a fault of the code under test cannot pass for a
    // keyring that did not start.
    const fs::path startLog = dir / "start.log";
    // With --print-reply dbus-send waits for the answer, so its exit status tells whether the bus
    // could start the service.
    TChildProcess send(
        { DbusSend(), "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.StartServiceByName", "string:org.freedesktop.secrets", "uint32:0" },
        startLog.string());
    if (!WaitFor([&] { return !send.Running(); }))
        FFailure = "gnome-keyring-daemon did not start: dbus-send did not end";
    else if (send.ExitText() != "exited with status 0")
        FFailure = "gnome-keyring-daemon did not start: dbus-send " + send.ExitText() + ": " + ReadIfThere(startLog);
}
