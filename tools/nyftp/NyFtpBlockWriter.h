#pragma once
// Gathers output bound for a descriptor and writes it in large blocks, so
// that a listing of many short lines costs few writes while never more than
// about a block is held.

#include <string>
#include <string_view>

class TNyFtpBlockWriter {
public:
    explicit TNyFtpBlockWriter(int handle);

    // Adds the bytes and writes out what gathered once it makes a block.
    void Append(std::string_view bytes);
    void Append(char c);
    // Writes out what is held; raises EWriteError as TNyFtpOutputStream::WriteAll does.
    void Flush();

private:
    void FlushWhenFull();

    int FHandle;
    std::string FPending;
};
