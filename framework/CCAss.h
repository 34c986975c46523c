#pragma once

#include <cstdint>

// One controller assignment as the learn table hands it around by value.
// `maxCC` is the highest controller value itself; the table keeps 127 minus
// it, so that a zeroed record means the full range.
class CCAss_c {
public:
    // The free record: full ranges, no instrument (kept as 0 in the table).
    static CCAss_c empty();

    int32_t key = 0; // controller number 0..127, or NRPN key MSB x 128 + LSB
    int32_t editIdx = 0; // local index of the host parameter table entry; the sign is ignored
    float minPar = 0.0f; // normalised parameter value at the lowest controller value
    float maxPar = 1.0f; // ... and at the highest
    int32_t minCC = 0;
    int32_t maxCC = 127;
    int32_t insIdx = -1;
    int32_t midiCh = 0;
    int32_t curve = 0;
    int32_t mode = 0; // 0 free, every other value works as "Normal"
    int32_t group = 0; // 0 always active, else only while the table's active group has this value

    bool operator==(const CCAss_c&) const = default;
};

// What a matched controller does.
enum class ECSCtrlUse_t : int32_t {
    None = 0,
    Normal = 1,
    Increment = 2, // controller 96
    Decrement = 3, // controller 97
};
