// A .tun file is named by a stored bank and may hold anything. Every line
// must parse without fault, and a line taken as a note must give a note of
// the table and a frequency someone can hear.

#include "framework/NoteFreqTable.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char line[NoteFreqTable_c::MaxTunLineChars + 1];
    const size_t length = size < sizeof line - 1 ? size : sizeof line - 1;
    std::memcpy(line, data, length);
    line[length] = 0;
    int note = -1;
    float hz = 0.0f;
    if (NoteFreqTable_c::parseTunLine(line, &note, &hz) == NoteFreqTable_c::TunLine_t::Note) {
        if (note < 0 || note > 127 || !std::isfinite(hz) || hz < NoteFreqTable_c::MinHz
            || hz > NoteFreqTable_c::MaxHz)
            std::abort();
    }
    return 0;
}
