#pragma once

#include <cstdint>

// Keeps denormal numbers out of the audio block: while it lives, the
// processor flushes results below the normal range to zero and reads such
// inputs as zero (on x86: MXCSR flush-to-zero, underflow mask and
// denormals-are-zero, 0x8840). The control register is put back as it was
// when the guard goes, so the host's thread keeps its own settings.
// Elsewhere it does nothing.
class DenormalsOff_c {
public:
    static constexpr uint32_t Bits = 0x8840;

    DenormalsOff_c();
    ~DenormalsOff_c();

    DenormalsOff_c(const DenormalsOff_c&) = delete;
    DenormalsOff_c& operator=(const DenormalsOff_c&) = delete;

    // The floating-point control register as it stands (0 where there is none).
    static uint32_t readControl();

private:
    static void writeControl(uint32_t bits);

    uint32_t saved;
};
