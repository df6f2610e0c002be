#pragma once
// A tree of names that splitting or trimming would mangle, for the tests that list, download and
// delete through real servers: two leading blanks, inner double blanks, a name at the file system's
// limit of 255 bytes, a Latin-1 name, links to a file and to a folder.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct TAwkwardFile {
    std::string Name;
    std::string Content;
};

// The tree's files. `rawNames`: the Latin-1 name too (pyftpdlib, being Python, sends a name that is
// not UTF-8 with "?" in place of its bytes). `withLink`: the link to-file as a file with the content
// it points to, before plain.txt, which it points to (a server may leave out a link that points
// nowhere, so a test that deletes them in order deletes the link first).
std::vector<TAwkwardFile> AwkwardFiles(bool rawNames, bool withLink);

// Writes the files of AwkwardFiles(rawNames, false) into the folder "tree" through `write` (a path relative to the
// server's root, the bytes), and a folder "tree/dir" with a file; then makes the links to-file
// (to plain.txt) and to-dir (to dir) in `treePath`, the folder's place on disk.
void MakeAwkwardTree(const std::function<void(const std::string&, const std::string&)>& write,
    const std::filesystem::path& treePath, bool rawNames);
