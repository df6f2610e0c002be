#pragma once
// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction.

#include <filesystem>
#include <string>

class TTempDir {
public:
    // Raises std::runtime_error when the directory cannot be made.
    explicit TTempDir(const std::string& prefix = "nytest");
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // Path of `relative` inside the directory (nothing is created).
    std::filesystem::path operator/(const std::string& relative) const { return FPath / relative; }

private:
    std::filesystem::path FPath;
};

// Whole-file helpers for tests; both raise std::runtime_error on failure.
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadWholeFile(const std::filesystem::path& path);
// The file's bytes, or "" when there is no such file (a log a process has not written yet).
std::string ReadIfThere(const std::filesystem::path& path);
