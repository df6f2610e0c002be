/*
 * Checks the memory and file streams, the errors they raise, and the refusal of an unsuitable
 * source by Assign. A stream has one position for reading and writing, so the tests move it back
 * before they read what they wrote. The file tests work in a temporary folder that is declared
 * before the streams, so the streams are closed before the folder is removed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Exception.h"
#include "FileStream.h"
#include "MemoryStream.h"
#include "Persistent.h"

namespace {
// Rewinds the stream and leaves it at its end. The stream must have a size: a pipe reports -1,
// which would become a huge length here.
std::string ReadAll(TStream& stream)
{
    std::string bytes(static_cast<size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(bytes.data(), stream.Size()), stream.Size());
    return bytes;
}

// Makes a new folder for one test and removes it with its contents at the end of the scope.
class TTempFolder {
public:
    TTempFolder()
    {
        // mkdtemp replaces the six X in place, so it needs a writable string, and the path is
        // taken from it afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "nystreamXXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        FPath = pattern;
    }
    ~TTempFolder() { std::filesystem::remove_all(FPath); }
    std::string operator/(const std::string& name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};
}

// A copy would free the same bytes or close the same file twice.
static_assert(!std::is_copy_constructible_v<TMemoryStream> && !std::is_copy_assignable_v<TMemoryStream>);
static_assert(!std::is_copy_constructible_v<TFileStream> && !std::is_copy_assignable_v<TFileStream>);

TEST(StreamTest, MemoryStreamWritesReadsAndKeepsThePosition)
{
    TMemoryStream stream;
    EXPECT_EQ(stream.Size(), 0);
    stream.Write("hello world", 11);
    EXPECT_EQ(stream.Position(), 11);
    stream.SetPosition(6);
    // Overwrites "world" at 6 to 10, so the size stays at 11.
    stream.Write("there", 5);
    EXPECT_EQ(stream.View(), "hello there");
    stream.SetPosition(6);
    char buffer[16];
    // Asks for 16 bytes with 5 left: a short read returns what there is.
    EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "there");
    EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 0) << "at the end";
}

TEST(StreamTest, MemoryStreamSizeAndClear)
{
    TMemoryStream stream;
    const std::string block(100000, 'b');
    for (int i = 0; i < 10; ++i)
        stream.Write(block.data(), static_cast<int64_t>(block.size()));
    EXPECT_EQ(stream.Size(), 1000000);
    stream.SetSize(5);
    EXPECT_EQ(stream.Position(), 5) << "a position past the new end moves to it";
    EXPECT_EQ(stream.View(), "bbbbb");
    // A negative size counts as 0.
    stream.SetSize(-3);
    EXPECT_EQ(stream.Size(), 0);
    stream.Write("x", 1);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
    // Clear lets go of the buffer itself, not just of its contents.
    EXPECT_EQ(stream.Memory(), nullptr);
}

TEST(StreamTest, FileStreamCreatesWritesAndReopens)
{
    TTempFolder folder;
    const std::string name = folder / "data.bin";
    {
        // The blocks close the file before the next one opens it again.
        TFileStream stream(name, TFileStream::TMode::fmCreate);
        stream.Write("0123456789", 10);
        EXPECT_EQ(stream.Size(), 10);
        // Cuts the file from 10 bytes to 4 and pulls the position back from 10 to the new end.
        stream.SetSize(4);
        EXPECT_EQ(stream.Position(), 4);
        EXPECT_EQ(ReadAll(stream), "0123");
        EXPECT_EQ(stream.FileName(), name);
    }
    {
        TFileStream stream(name, TFileStream::TMode::fmOpenReadWrite);
        // This mode keeps the contents, so writing at 4 appends to "0123".
        stream.SetPosition(4);
        stream.Write("45", 2);
        EXPECT_EQ(ReadAll(stream), "012345");
        stream.SetSize(-1);
        EXPECT_EQ(stream.Size(), 0);
        EXPECT_EQ(stream.Position(), 0);
    }
    {
        TFileStream stream(name, TFileStream::TMode::fmCreate);
        EXPECT_EQ(stream.Size(), 0) << "create truncates";
    }
}

TEST(StreamTest, FileStreamOpenFailuresNameTheFile)
{
    TTempFolder folder;
    const std::string missing = folder / "missing.bin";
    try {
        TFileStream stream(missing, TFileStream::TMode::fmOpenRead);
        ADD_FAILURE() << "opened";
    } catch (const EFOpenError& e) {
        // rfind with position 0 tests whether the message starts with this text; what follows is
        // the reason and is left open.
        EXPECT_EQ(e.Message().rfind("Cannot open file \"" + missing + "\". ", 0), 0u) << e.Message();
    }
    // Creating makes the file but not the folders above it, so this has to fail.
    const std::string inMissingFolder = folder / "no/such/folder.bin";
    try {
        TFileStream stream(inMissingFolder, TFileStream::TMode::fmCreate);
        ADD_FAILURE() << "created";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message().rfind("Cannot create file \"" + inMissingFolder + "\". ", 0), 0u) << e.Message();
    }
}

TEST(StreamTest, FileStreamWriteOnAReadOnlyFileRaises)
{
    TTempFolder folder;
    const std::string name = folder / "data.bin";
    {
        // The temporary stream closes the file at the end of the statement, before it is opened
        // for reading.
        TFileStream(name, TFileStream::TMode::fmCreate).Write("abc", 3);
    }
    TFileStream stream(name, TFileStream::TMode::fmOpenRead);
    EXPECT_THROW(stream.Write("x", 1), EWriteError);
}

// A FIFO or a pipe has no size: it reads on from where the last read ended.
TEST(StreamTest, FileStreamOverAFifoHasNoSizeAndReadsInOrder)
{
    TTempFolder folder;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The data is written and the write end closed before the reads, so the last read returns 0
    // instead of waiting.
    ASSERT_EQ(::write(ends[1], "abcdef", 6), 6);
    ::close(ends[1]);
    TFileStream pipe(ends[0], "pipe");
    EXPECT_FALSE(pipe.Seekable());
    EXPECT_EQ(pipe.Size(), -1);
    char buffer[4] = {};
    EXPECT_EQ(pipe.Read(buffer, 3), 3);
    // Has no effect on a pipe. The first read puts "abc" in the buffer and the next puts "def"
    // from index 1 on, which gives "adef"; a real rewind would give "aabc".
    pipe.SetPosition(0);
    EXPECT_EQ(pipe.Read(buffer + 1, 3), 3);
    EXPECT_EQ(std::string(buffer, 4), "adef");
    EXPECT_EQ(pipe.Read(buffer, 3), 0);

    // Opened for reading, a FIFO waits for a writer; O_RDWR of the writer side opens at once.
    const int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    TFileStream named(fifo, TFileStream::TMode::fmOpenRead);
    EXPECT_EQ(named.Size(), -1);
    ASSERT_EQ(::write(writer, "xy", 2), 2);
    EXPECT_EQ(named.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "xy");
    ::close(writer);
}

TEST(StreamTest, PersistentRejectsAnUnknownSource)
{
    // Two unrelated classes that override nothing but ClassName, so Assign ends in the refusal of
    // the base class.
    class TOne : public TPersistent {
    public:
        std::string ClassName() const override { return "TOne"; }
    };
    class TTwo : public TPersistent {
    public:
        std::string ClassName() const override { return "TTwo"; }
    };
    TOne one;
    try {
        one.Assign(TTwo());
        ADD_FAILURE() << "assigned";
    } catch (const EConvertError& e) {
        // The message names the source first, then the target.
        EXPECT_EQ(e.Message(), "Cannot assign a TTwo to a TOne");
    }
}
