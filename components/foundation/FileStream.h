#pragma once
// A stream over a file: RAII owner of the descriptor.

#include <string>

#include "Stream.h"

class TFileStream : public TStream {
public:
    enum class TMode {
        fmOpenRead,      // existing file, reading only
        fmOpenReadWrite, // existing file, reading and writing
        fmCreate,        // created or truncated, reading and writing
    };
    // Raises EFOpenError (EFCreateError for fmCreate) when the file cannot be opened.
    TFileStream(const std::string& fileName, TMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    int64_t Size() const override;
    void SetSize(int64_t size) override;
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t position) override;

    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    int FHandle = -1;
    int64_t FPosition = 0;
};
