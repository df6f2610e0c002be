#pragma once
// The saved sites, shared by the window (which edits them) and nyftp (which
// reads them): NySites.json beside FtpHost.ini. Every call reads or replaces
// the whole file; nothing is cached. No password is ever written to it.
//
// Every field of every site is refused, on Save as on Load, when it holds a
// control character (C0, DEL or C1): a hand-edited file must not slip a line
// break into a command line or a path.

#include <optional>
#include <string>
#include <vector>

#include "NySite.h"
#include "NySiteStoreError.h"

class TNySiteStore {
public:
    explicit TNySiteStore(std::string fileName);

    // NySites.json in the folder of FtpHost.ini (the SettingsFolder rule of installedFolder).
    static std::string DefaultFileName(const std::string& installedFolder);
    const std::string& FileName() const { return FFileName; }

    // The sites in the file's order; none when there is no file. Raises ENySiteStoreError for a
    // damaged file (not JSON, a field of the wrong kind, a port past 65535, an unknown TLS mode, a
    // name missing, repeated or holding "/", a control character).
    std::vector<TNySite> Load() const;
    // Replaces the file whole (FILE.new, synced, renamed), so a write cut short keeps the old
    // one; makes the folder when missing. Raises ENySiteStoreError when a name is empty, repeated
    // or holds "/" (site:NAME/path ends the name at the first "/"), a field holds a control
    // character or is not UTF-8, or the file cannot be written; the old file is then kept.
    void Save(const std::vector<TNySite>& sites) const;
    // The site named exactly `name`; nullopt when none. Raises as Load.
    std::optional<TNySite> Find(const std::string& name) const;
    // Sets the LastRemoteFolder of the site named `name` and saves; nothing when no site has
    // that name (it was removed meanwhile). Raises as Load and Save.
    void RememberLastRemoteFolder(const std::string& name, const std::string& folder) const;

private:
    std::string FFileName;
};
