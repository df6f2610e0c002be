#include "AwkwardTree.h"

std::vector<TAwkwardFile> AwkwardFiles(bool rawNames, bool withLink)
{
    std::vector<TAwkwardFile> files = {
        { "  two leading", "leading blanks" },
        { "inner  double", "inner blanks" },
        { std::string(255, 'n'), "longest name" },
    };
    if (rawNames)
        files.push_back({ "caf\xe9.txt", "latin-1 name" });
    if (withLink)
        files.push_back({ "to-file", "plain" });
    files.push_back({ "plain.txt", "plain" });
    return files;
}

void MakeAwkwardTree(const std::function<void(const std::string&, const std::string&)>& write,
    const std::filesystem::path& treePath, bool rawNames)
{
    for (const TAwkwardFile& file : AwkwardFiles(rawNames, false))
        write("tree/" + file.Name, file.Content);
    write("tree/dir/inside.txt", "inside");
    std::filesystem::create_symlink("plain.txt", treePath / "to-file");
    std::filesystem::create_directory_symlink("dir", treePath / "to-dir");
}
