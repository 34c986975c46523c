#pragma once

#include "foundation/Flags.h"
#include "framework/ParaType.h"

#include <cstdint>

// The description of one parameter column: type, texts, range, default,
// warp, precision and display flags. One is shared by every parameter of a
// column; a parameter that narrows its own range gets a private copy, which
// remembers the shared one in `source`.
class ParaSpec_c {
public:
    // Display flags.
    static constexpr int MinusInfinity = 1; // lowest value shows "-oo"; a Volume there has gain 0
    static constexpr int Infinity = 2;      // highest value shows "oo"
    static constexpr int NoteName = 4;      // Note: show the note's name
    static constexpr int LeafOnly = 8;      // CharPtr, String: show the last path element
    static constexpr int StripExtension = 16; // CharPtr, String: show the text without extension
    // A run-time value (a counter, a lamp, a display text): the chunk writer
    // stores the column's default, so that the same state always gives the
    // same chunk. Numbers and CharPtr texts only.
    static constexpr int RunTime = 32;

    ParaSpec_c() = default;
    ParaSpec_c(const ParaSpec_c&) = default;
    ParaSpec_c& operator=(const ParaSpec_c&) = default;
    // A private copy of src.
    explicit ParaSpec_c(ParaSpec_c* src);

    void def(const char* name, const char* unit, ParaType_t type, int low, int high, int def, int precision);
    // Clamps precision to 0..8 and sets divisor to 10^precision.
    void setPrecisionDivisors();

    ParaType_t type = ParaType_t::Undefined;
    const char* name = nullptr;
    const char* unit = nullptr;
    int32_t lowValue = 0;
    int32_t highValue = 0;
    int32_t defValue = 0;
    float logFactor = 0.0f;
    // Enu, OnOff: packed items of `precision` characters each; CharPtr: the reset text.
    const char* enuValues = nullptr;
    // Enu: further packed lists of the same width (older item texts), null-terminated.
    const char* const* enuAlternatives = nullptr;
    int16_t precision = 0;
    int16_t displayLength = 0;
    int32_t divisor = 1;
    Flags_c flags;
    ParaSpec_c* source = nullptr;
};
