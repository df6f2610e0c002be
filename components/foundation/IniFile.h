#pragma once
// A small INI file of sections ("[Name]") and "key=value" lines. Every call
// opens and closes the file; nothing is cached. Section and key names are
// compared without letter case; lines it does not touch are kept as they are.

#include <string>

class TIniFile {
public:
    explicit TIniFile(std::string fileName)
        : FFileName(std::move(fileName))
    {
    }

    // The value of `key` in `section`, trimmed; `defaultValue` when the file,
    // the section or the key is missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
    // Writes "key=value" in `section`, creating the file, the section or the
    // key when missing. The file is replaced whole (FILE.new, renamed), so a
    // write cut short keeps the old one. Raises EFCreateError when the file
    // cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value) const;

    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};
