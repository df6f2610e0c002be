/*
 * Reads and writes the list of saved sites as one JSON document. Load goes from file text to JSON
 * to TNySite values and then through CheckSites; Save runs the same check first, converts, and
 * hands the finished text to ReplaceFile. Find and RememberLastRemoteFolder are built on these
 * two, so they read the file afresh at each call. Failures of the stream, the parser and the
 * checks come out as ENySiteStoreError naming the file.
 */
#include "NySiteStore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "FileStream.h"
#include "NyFormat.h"
#include "NySettingsFolder.h"
#include "NySiteMessages.h"

namespace {
using nlohmann::json;

const char* const FileBaseName = "NySites.json";
const char* const SitesKey = "Sites";

struct TTlsName {
    TNySiteTls Tls;
    const char* Name;
};
// SiteToJson uses the enum's value as an index into this table, so the rows must stay in the order
// of TNySiteTls. Reading searches by name and does not depend on the order.
const TTlsName TlsNames[] = {
    { TNySiteTls::None, "None" },
    { TNySiteTls::Explicit, "Explicit" },
    { TNySiteTls::Implicit, "Implicit" },
};

// C0 controls, DEL, and C1 controls as UTF-8 writes them (C2 80 to C2 9F).
bool HasControlChar(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, a byte above 7F would be negative and count as less than 0x20, so
        // accented text would be refused without this cast.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // C2 85 is refused, while C2 A0, the no-break space, passes. A C2 at the very end has no
        // second byte to judge and is left to the UTF-8 check made on saving.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

// How a message names a site: by its name while that can be shown, else by its place in the list.
std::string SiteLabel(size_t index, const std::string& name)
{
    if (!name.empty() && !HasControlChar(name))
        return "\"" + name + "\"";
    // The index counts from 0 and the message from 1: index 2 reads as number 3.
    return "number " + std::to_string(index + 1);
}

// The text fields of a site with the names the file gives them.
struct TTextField {
    const char* Key;
    std::string TNySite::*Member;
};
// One table drives reading, checking and writing, so a new text field of TNySite joins all three
// through a row here.
const TTextField TextFields[] = {
    { "Name", &TNySite::Name },
    { "Host", &TNySite::Host },
    { "User", &TNySite::User },
    { "RemoteFolder", &TNySite::RemoteFolder },
    { "LocalFolder", &TNySite::LocalFolder },
    { "LastRemoteFolder", &TNySite::LastRemoteFolder },
};

// The rules a list of sites keeps whichever way it goes, into the file or out of it.
void CheckSites(const std::string& fileName, const std::vector<TNySite>& sites)
{
    std::set<std::string> names;
    for (size_t i = 0; i < sites.size(); ++i) {
        const TNySite& site = sites[i];
        // The control characters are checked before the name's other rules, so the messages below
        // can quote the name as it is.
        for (const TTextField& field : TextFields) {
            const std::string& text = site.*field.Member;
            if (HasControlChar(text))
                throw ENySiteStoreError(
                    Format(NySiteMessages::ControlChar, { fileName, SiteLabel(i, site.Name), field.Key }));
        }
        if (site.Name.empty())
            throw ENySiteStoreError(Format(NySiteMessages::NoName, { fileName, SiteLabel(i, site.Name) }));
        if (site.Name.find('/') != std::string::npos)
            throw ENySiteStoreError(Format(NySiteMessages::SlashInName, { fileName, site.Name }));
        // The insert reports false when the name is already in the set. Names compare byte by
        // byte, so Home and home are two sites.
        if (!names.insert(site.Name).second)
            throw ENySiteStoreError(Format(NySiteMessages::RepeatedName, { fileName, site.Name }));
    }
}

TNySite SiteFromJson(const std::string& fileName, size_t index, const json& item)
{
    if (!item.is_object())
        throw ENySiteStoreError(Format(NySiteMessages::NotASiteList, { fileName }));
    TNySite site;
    // The name is read ahead of the other fields so that their messages can use it. A Name of the
    // wrong kind is passed over here, giving a label by number, and the loop below then refuses
    // it.
    if (const auto name = item.find("Name"); name != item.end() && name->is_string())
        site.Name = name->get<std::string>();
    const std::string label = SiteLabel(index, site.Name);
    for (const TTextField& field : TextFields) {
        const auto value = item.find(field.Key);
        // A missing key keeps the default from TNySite; a missing Name stays empty and is refused
        // later by CheckSites.
        if (value == item.end())
            continue;
        if (!value->is_string())
            throw ENySiteStoreError(Format(NySiteMessages::BadField, { fileName, label, field.Key, "text" }));
        site.*field.Member = value->get<std::string>();
    }
    if (const auto port = item.find("Port"); port != item.end()) {
        // The range is checked on the wide value, before the narrowing: 65557 cast straight to 16
        // bits would become port 21. A quoted "21" or a 21.0 is no integer to the library and is
        // refused too.
        if (!port->is_number_integer() || port->get<int64_t>() < 0 || port->get<int64_t>() > 65535)
            throw ENySiteStoreError(Format(NySiteMessages::BadPort, { fileName, label }));
        site.Port = static_cast<uint16_t>(port->get<int64_t>());
    }
    if (const auto tls = item.find("Tls"); tls != item.end()) {
        const auto known = std::find_if(std::begin(TlsNames), std::end(TlsNames),
            [&](const TTlsName& name) { return tls->is_string() && tls->get<std::string>() == name.Name; });
        if (known == std::end(TlsNames))
            throw ENySiteStoreError(Format(NySiteMessages::BadTls, { fileName, label }));
        site.Tls = known->Tls;
    }
    if (const auto passive = item.find("Passive"); passive != item.end()) {
        if (!passive->is_boolean())
            throw ENySiteStoreError(Format(NySiteMessages::BadField, { fileName, label, "Passive", "true or false" }));
        site.Passive = passive->get<bool>();
    }
    return site;
}

json SiteToJson(const std::string& fileName, size_t index, const TNySite& site)
{
    json item = json::object();
    for (const TTextField& field : TextFields) {
        json text = site.*field.Member;
        // The library checks UTF-8 only when it writes; checked here, the message can name the field.
        try {
            (void)text.dump();
        } catch (const json::type_error&) {
            throw ENySiteStoreError(
                Format(NySiteMessages::NotUtf8, { fileName, SiteLabel(index, site.Name), field.Key }));
        }
        item[field.Key] = std::move(text);
    }
    item["Port"] = site.Port;
    // Relies on the rows of TlsNames standing in enum order.
    item["Tls"] = TlsNames[static_cast<size_t>(site.Tls)].Name;
    item["Passive"] = site.Passive;
    return item;
}

std::string ReadFileText(const std::string& fileName)
{
    TFileStream file(fileName, TFileStream::TMode::fmOpenRead);
    std::string text;
    char block[16384];
    for (int64_t got; (got = file.Read(block, sizeof block)) > 0;)
        text.append(block, static_cast<size_t>(got));
    return text;
}

// The whole new file first, then a rename: a write cut short leaves the old file as it was.
void ReplaceFile(const std::string& fileName, const std::string& content)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
    // A failure to make the folder is not reported here; it shows when the temporary file cannot
    // be created.
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    // A rename onto a symbolic link would replace the link itself with a plain file. Resolving it
    // first updates the file it points to and keeps the link.
    const std::string target = std::filesystem::is_symlink(fileName, error)
        ? std::filesystem::canonical(fileName, error).string()
        : fileName;
    // Beside the target, so the rename stays within one folder and need not cross file systems.
    const std::string temporary = target + ".new";
    try {
        TFileStream file(temporary, TFileStream::TMode::fmCreate);
        file.Write(content.data(), static_cast<int64_t>(content.size()));
        // The content must reach the disk before the rename, or a crash could leave the real name
        // on a file with missing data.
        file.Sync();
        if (std::rename(temporary.c_str(), target.c_str()) != 0)
            throw EFCreateError(std::strerror(errno));
    } catch (const EStreamError& failure) {
        // Taking an error code, the removal cannot throw and hide the failure being reported.
        std::filesystem::remove(temporary, error);
        throw ENySiteStoreError(Format(NySiteMessages::CannotWrite, { fileName, failure.Message() }));
    }
}
}

TNySiteStore::TNySiteStore(std::string fileName)
    : FFileName(std::move(fileName))
{
}

std::string TNySiteStore::DefaultFileName(const std::string& installedFolder)
{
    return (std::filesystem::path(SettingsFolder(installedFolder)) / FileBaseName).string();
}

std::vector<TNySite> TNySiteStore::Load() const
{
    std::error_code error;
    // Only a file known to be missing counts as an empty list. When the check itself fails, the
    // read below goes ahead and reports the reason.
    if (!std::filesystem::exists(FFileName, error) && !error)
        return {};
    std::string text;
    try {
        text = ReadFileText(FFileName);
    } catch (const EStreamError& failure) {
        throw ENySiteStoreError(Format(NySiteMessages::CannotRead, { FFileName, failure.Message() }));
    }
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& failure) {
        throw ENySiteStoreError(Format(NySiteMessages::NotJson, { FFileName, failure.what() }));
    }
    // A document that is no object, such as a bare array, gets the same message as one whose Sites
    // is missing or not an array.
    const auto list = document.is_object() ? document.find(SitesKey) : document.end();
    if (list == document.end() || !list->is_array())
        throw ENySiteStoreError(Format(NySiteMessages::NotASiteList, { FFileName }));
    std::vector<TNySite> sites;
    sites.reserve(list->size());
    for (const json& item : *list)
        sites.push_back(SiteFromJson(FFileName, sites.size(), item));
    // Runs on the whole list, since a repeated name shows only when the sites are compared.
    CheckSites(FFileName, sites);
    return sites;
}

void TNySiteStore::Save(const std::vector<TNySite>& sites) const
{
    // The checks and the conversion finish before the disk is touched, so a refused list leaves
    // the file unchanged.
    CheckSites(FFileName, sites);
    json list = json::array();
    for (size_t i = 0; i < sites.size(); ++i)
        list.push_back(SiteToJson(FFileName, i, sites[i]));
    json document = json::object();
    document[SitesKey] = std::move(list);
    ReplaceFile(FFileName, document.dump(4) + "\n");
}

std::optional<TNySite> TNySiteStore::Find(const std::string& name) const
{
    // The loaded list belongs to this loop alone, so the match can be moved out of it.
    for (TNySite& site : Load())
        if (site.Name == name)
            return std::move(site);
    return std::nullopt;
}

void TNySiteStore::RememberLastRemoteFolder(const std::string& name, const std::string& folder) const
{
    std::vector<TNySite> sites = Load();
    const auto site = std::find_if(sites.begin(), sites.end(), [&](const TNySite& each) { return each.Name == name; });
    // Returns before Save, so an unknown name does not rewrite the file.
    if (site == sites.end())
        return;
    site->LastRemoteFolder = folder;
    Save(sites);
}
