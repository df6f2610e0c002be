#pragma once
// A stream of a transfer seen through on its way to the session: each block
// read from it or written to it is noted to the queue as the job's progress,
// counted from where the try began. Everything else goes to the stream
// beneath unchanged.

#include <cstdint>

#include "NyRunningTransfer.h"
#include "Stream.h"

class TNyProgressStream : public TStream {
public:
    // `base`, `running` and `moved` must outlive the view. `done`: the bytes of the file there
    // before this try (a resume's offset); `total`: the file's length, -1 when not known.
    // `moved` is set once a byte went through.
    TNyProgressStream(TStream& base, TNyRunningTransfer& running, int64_t done, int64_t total, bool& moved);

    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    int64_t Size() const override { return FBase.Size(); }
    void SetSize(int64_t size) override { FBase.SetSize(size); }
    int64_t Position() const override { return FBase.Position(); }
    void SetPosition(int64_t position) override { FBase.SetPosition(position); }

private:
    void Note(int64_t count);

    TStream& FBase;
    TNyRunningTransfer& FRunning;
    int64_t FDone;
    int64_t FTotal;
    bool& FMoved;
};
