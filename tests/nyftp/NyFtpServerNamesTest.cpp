// nyftp ls --json and get against both real servers the tests run, vsftpd
// (LIST, numeric owners) and pyftpdlib (MLSD), on a folder of names that are
// hard to list: blanks at the start and inside, symbolic links to a file and
// to a folder, a name of 255 bytes and one in Latin-1.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "BytePattern.h"
#include "FtpServerFixture.h"
#include "NyFtpRunner.h"
#include "NyFtpServerCase.h"
#include "TempDir.h"
#include "VsftpdFixture.h"

namespace {
const std::string Folder = "tree";
const std::string Latin1Name = "caf\xe9.txt";

struct TTreeFile {
    std::string Name;
    std::string Bytes;
};

std::vector<TTreeFile> TreeFiles(bool latin1)
{
    std::vector<TTreeFile> files {
        { "  lead.txt", "two blanks lead" },
        { "in  ner.txt", "two blanks inside" },
        { std::string(251, 'n') + ".bin", TBytePattern::Bytes(0, 70001) },
        { "sub/inside.txt", "in the folder" },
    };
    // pyftpdlib decodes names as UTF-8 and lists a '?' for each other byte.
    if (latin1)
        files.push_back({ Latin1Name, "latin one" });
    return files;
}

// Every byte but the unreserved ones and "/" as %XX.
std::string PercentEncoded(const std::string& path)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::string_view("-._~/").find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Digits[byte >> 4];
            encoded += Digits[byte & 0x0f];
        }
    }
    return encoded;
}

std::string BytesOfHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

int64_t SizeOf(const std::filesystem::path& path, bool followLinks)
{
    struct stat status { };
    const int result = followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    return result == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

// What nyftp must list for an entry.
struct TExpected {
    std::string Type;
    int64_t Size = 0;
    // Only regular files get a time of their own; null: the entry's time is not checked.
    nlohmann::json Modified;
    nlohmann::json Target;
};

// What the server's listings hold besides the names.
struct TServerListing {
    // MLSD follows links: a link lists as what it points to.
    bool Machine;
    bool Latin1;
};

// Regular files get this time; a LIST of an old file shows only its date.
const auto FileTime = std::chrono::sys_days(std::chrono::year(2025) / 3 / 4) + std::chrono::hours(5)
    + std::chrono::minutes(6) + std::chrono::seconds(7);

void CheckServer(const TNyFtpServerCase& server, const TServerListing& listing)
{
    SCOPED_TRACE(server.Name);
    const std::filesystem::path folder = server.Root / Folder;
    std::map<std::string, TExpected> expected;
    const nlohmann::json fileTime = listing.Machine ? "2025-03-04T05:06:07Z" : "2025-03-04T00:00:00Z";
    for (const TTreeFile& file : TreeFiles(listing.Latin1)) {
        server.WriteFile(Folder + "/" + file.Name, file.Bytes);
        std::filesystem::last_write_time(folder / file.Name, std::chrono::file_clock::from_sys(FileTime));
        if (file.Name.find('/') == std::string::npos)
            expected[file.Name] = { "file", static_cast<int64_t>(file.Bytes.size()), fileTime, nullptr };
    }
    std::filesystem::create_symlink("in  ner.txt", folder / "to-file");
    std::filesystem::create_directory_symlink("sub", folder / "to-dir");
    expected["sub"] = { "dir", SizeOf(folder / "sub", false), nullptr, nullptr };
    if (listing.Machine) {
        expected["to-file"] = { "file", SizeOf(folder / "to-file", true), fileTime, nullptr };
        expected["to-dir"] = { "dir", SizeOf(folder / "to-dir", true), nullptr, nullptr };
    } else {
        expected["to-file"] = { "link", SizeOf(folder / "to-file", false), nullptr, "in  ner.txt" };
        expected["to-dir"] = { "link", SizeOf(folder / "to-dir", false), nullptr, "sub" };
    }

    TTempDir local("nyftp");
    const TNyFtpRun list = RunNyFtp({ "ls", "--json", server.UrlBase + "/" + Folder + "/" }, local.Path());
    ASSERT_EQ(list.ExitStatus, 0) << list.Err;
    EXPECT_EQ(list.Err, "");
    std::map<std::string, nlohmann::json> listed;
    for (size_t at = 0; at < list.Out.size();) {
        const size_t end = list.Out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the last line has no line break: " << list.Out.substr(at);
        const nlohmann::json entry = nlohmann::json::parse(list.Out.substr(at, end - at));
        at = end + 1;
        ASSERT_TRUE(entry.is_object()) << entry.dump();
        const std::string name = entry.contains("name_hex") ? BytesOfHex(entry["name_hex"].get<std::string>())
                                                            : entry["name"].get<std::string>();
        EXPECT_EQ(listed.count(name), 0u) << "listed twice: " << entry.dump();
        listed[name] = entry;
    }
    EXPECT_EQ(listed.size(), expected.size()) << list.Out;
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(PercentEncoded(name));
        ASSERT_EQ(listed.count(name), 1u) << list.Out;
        const nlohmann::json& entry = listed[name];
        EXPECT_EQ(entry["type"], want.Type);
        EXPECT_EQ(entry["size"], want.Size);
        EXPECT_EQ(entry["target"], want.Target);
        if (!want.Modified.is_null()) {
            EXPECT_EQ(entry["modified"], want.Modified);
        }
        EXPECT_EQ(entry.contains("name_hex"), name == Latin1Name) << entry.dump();
        if (name == Latin1Name) {
            EXPECT_EQ(entry["name"], "caf\xef\xbf\xbd.txt");
        } else {
            EXPECT_EQ(entry["name"], name);
        }
    }

    std::vector<TTreeFile> downloads = TreeFiles(listing.Latin1);
    downloads.push_back({ "to-file", "two blanks inside" });
    for (const TTreeFile& file : downloads) {
        SCOPED_TRACE("get " + PercentEncoded(file.Name));
        const TNyFtpRun get
            = RunNyFtp({ "get", server.UrlBase + PercentEncoded("/" + Folder + "/" + file.Name), "-" }, local.Path());
        EXPECT_EQ(get.ExitStatus, 0) << get.Err;
        EXPECT_EQ(get.Out.size(), file.Bytes.size());
        EXPECT_TRUE(get.Out == file.Bytes);
    }
    // And each can be deleted by the same name.
    for (const TTreeFile& file : downloads) {
        SCOPED_TRACE("rm " + PercentEncoded(file.Name));
        const TNyFtpRun rm
            = RunNyFtp({ "rm", server.UrlBase + PercentEncoded("/" + Folder + "/" + file.Name) }, local.Path());
        EXPECT_EQ(rm.ExitStatus, 0) << rm.Err;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(server.Root / Folder / file.Name)));
    }
}
}

TEST(NyFtpServerNamesTest, LsJsonAndGetTakeEveryNameOfVsftpdAsItsBytes)
{
    TVsftpdFixture vsftpd;
    CheckServer(TNyFtpServerCase::Of(vsftpd), { .Machine = false, .Latin1 = true });
}

TEST(NyFtpServerNamesTest, LsJsonAndGetTakeEveryNameOfPyftpdlibAsItsBytes)
{
    TFtpServerFixture pyftpdlib;
    CheckServer(TNyFtpServerCase::Of(pyftpdlib), { .Machine = true, .Latin1 = false });
}
