#pragma once
// A stream over a file: RAII owner of the descriptor. Over anything but a
// regular file (a FIFO, a pipe, a device) the size is unknown (-1)
// and reads go on from where the last one ended, whatever the position says.

#include <string>

#include "Stream.h"

class TFileStream : public TStream {
public:
    enum class TMode {
        fmOpenRead, // existing file, reading only
        fmOpenReadWrite, // existing file, reading and writing
        fmCreate, // created or truncated, reading and writing
    };
    // Raises EFOpenError (EFCreateError for fmCreate) when the file cannot be opened.
    TFileStream(const std::string& fileName, TMode mode);
    // Takes over an open descriptor (standard input, say); `name` names it in messages.
    TFileStream(int handle, std::string name);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    int64_t Size() const override;
    void SetSize(int64_t size) override;
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t position) override;
    // What was written is on the disk when this returns (fsync). Raises EWriteError.
    void Sync();

    const std::string& FileName() const { return FFileName; }
    // A regular file, whose size is known.
    bool Seekable() const { return FSeekable; }

private:
    void ReadKind();

    std::string FFileName;
    int FHandle = -1;
    bool FSeekable = true;
    int64_t FPosition = 0;
};
