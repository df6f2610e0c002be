#include "IniFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Exception.h"
#include "FileStream.h"
#include "NyFormat.h"
#include "NyMessages.h"
#include "NyUtils.h"

namespace {
std::vector<std::string> ReadLines(const std::string& fileName)
{
    std::string content;
    try {
        TFileStream file(fileName, TFileStream::TMode::fmOpenRead);
        content.resize(static_cast<size_t>(file.Size()));
        content.resize(static_cast<size_t>(file.Read(content.data(), file.Size())));
    } catch (const EFOpenError&) {
        return {};
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// "[Name]" gives Name; any other line gives nothing.
bool IsSectionLine(const std::string& line, std::string& name)
{
    std::string trimmed = TrimText(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
        return false;
    name = TrimText(std::string_view(trimmed).substr(1, trimmed.size() - 2));
    return true;
}

bool IsKeyLine(const std::string& line, const std::string& key, std::string* value)
{
    size_t equals = line.find('=');
    if (equals == std::string::npos || !SameTextNoCase(TrimText(std::string_view(line).substr(0, equals)), key))
        return false;
    if (value)
        *value = TrimText(std::string_view(line).substr(equals + 1));
    return true;
}
}

std::string TIniFile::ReadString(
    const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    bool inSection = false;
    std::string name;
    std::string value;
    for (const std::string& line : ReadLines(FFileName)) {
        if (IsSectionLine(line, name))
            inSection = SameTextNoCase(name, section);
        else if (inSection && IsKeyLine(line, key, &value))
            return value;
    }
    return defaultValue;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) const
{
    std::vector<std::string> lines = ReadLines(FFileName);
    std::string entry = key + "=" + value;
    bool found = false;
    bool written = false;
    size_t sectionEnd = 0; // after the last non-empty line of the section: where a new key goes
    std::string name;
    for (size_t i = 0; i < lines.size() && !written; ++i) {
        if (IsSectionLine(lines[i], name)) {
            if (found)
                break;
            found = SameTextNoCase(name, section);
            sectionEnd = i + 1;
        } else if (found && IsKeyLine(lines[i], key, nullptr)) {
            lines[i] = entry;
            written = true;
        } else if (found && !TrimText(lines[i]).empty()) {
            sectionEnd = i + 1;
        }
    }
    if (!found) {
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
    } else if (!written) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    }
    std::string content;
    for (const std::string& line : lines)
        content += line + "\n";
    // The whole new file first, then a rename: a write cut short leaves the old file as it was.
    std::error_code error;
    const std::string target = std::filesystem::is_symlink(FFileName, error)
        ? std::filesystem::canonical(FFileName, error).string()
        : FFileName;
    const std::string temporary = target + ".new";
    TFileStream file(temporary, TFileStream::TMode::fmCreate);
    try {
        file.Write(content.data(), static_cast<int64_t>(content.size()));
        file.Sync();
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
            throw EFCreateError(Format(NyMessages::CannotCreateFile, { FFileName, std::strerror(errno) }));
    } catch (const EStreamError&) {
        std::filesystem::remove(temporary, error);
        throw;
    }
}
