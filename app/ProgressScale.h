#pragma once
// Maps 64-bit byte counts onto the int range of a progress bar: a maximum past
// that range is shifted down far enough to fit, and positions with it.

#include <cstdint>

class TProgressScale {
public:
    // A maximum of 0 or less means the size is not known.
    void SetMaximum(int64_t maximum);
    bool Known() const { return FMaximum > 0; }
    // The bar's maximum; 0 when the size is not known.
    int BarMaximum() const;
    // The bar's position for `count` bytes, kept within 0 .. BarMaximum().
    int BarPosition(int64_t count) const;

private:
    int64_t FMaximum = 0;
    int FShift = 0;
};
