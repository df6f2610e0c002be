#pragma once
// The end of a seekable stream from an offset on, seen as a whole stream:
// position 0 is the offset. A resumed upload sends it, as a session may
// send a whole stream from its start. It can only be read.

#include <cstdint>

#include "Stream.h"

class TNyTailStream : public TStream {
public:
    // `base` must outlive the view.
    TNyTailStream(TStream& base, int64_t offset);

    int64_t Read(void* buffer, int64_t count) override;
    // Raises EWriteError: the file to send is never changed.
    void Write(const void* buffer, int64_t count) override;
    int64_t Size() const override;
    // Raises EWriteError, as Write does.
    void SetSize(int64_t size) override;
    int64_t Position() const override;
    void SetPosition(int64_t position) override;

private:
    TStream& FBase;
    int64_t FOffset;
};
