#include "NyMlsdListing.h"

#include <string>

#include "NyListingText.h"

namespace {
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}

bool TNyMlsdListing::Parse(std::string_view line, TNyListingEntry& entry)
{
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank + 1 >= line.size())
        return false;
    std::string_view facts = line.substr(0, blank);
    TNyListingEntry parsed;
    parsed.Name = std::string(line.substr(blank + 1));
    parsed.RawLine = std::string(line);
    bool typed = false;
    while (!facts.empty()) {
        const size_t end = facts.find(';');
        const std::string_view fact = facts.substr(0, end);
        facts = end == std::string_view::npos ? std::string_view() : facts.substr(end + 1);
        const size_t equals = fact.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string name = Lower(fact.substr(0, equals));
        const std::string_view value = fact.substr(equals + 1);
        if (name == "type") {
            // A fact given twice counts as given last.
            typed = true;
            parsed.LinkTarget.clear();
            const std::string type = Lower(value);
            if (type == "cdir" || type == "pdir")
                return false;
            if (type == "file") {
                parsed.Kind = TNyListingKind::File;
            } else if (type == "dir") {
                parsed.Kind = TNyListingKind::Directory;
            } else if (type.starts_with("os.unix=slink") || type.starts_with("os.unix=symlink")) {
                parsed.Kind = TNyListingKind::Link;
                const size_t colon = value.find(':');
                if (colon != std::string_view::npos)
                    parsed.LinkTarget = std::string(value.substr(colon + 1));
            } else {
                parsed.Kind = TNyListingKind::Other;
            }
        } else if (name == "size") {
            if (const auto size = TNyListingText::Number(value))
                parsed.Size = *size;
        } else if (name == "modify") {
            parsed.Modified = TNyListingText::MachineTime(value);
        } else if (name == "unix.mode") {
            parsed.Permissions = std::string(value);
        } else if (name == "perm" && parsed.Permissions.empty()) {
            parsed.Permissions = std::string(value);
        } else if (name == "unix.owner" || name == "unix.uid") {
            parsed.Owner = std::string(value);
        } else if (name == "unix.group" || name == "unix.gid") {
            parsed.Group = std::string(value);
        }
    }
    if (!typed)
        return false;
    entry = std::move(parsed);
    return true;
}
