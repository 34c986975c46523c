#pragma once

#include <cstdint>

// The type of a parameter column. The numbers are stored nowhere, but the
// description of a column that was never defined reads 0.
enum class ParaType_t : int32_t {
    Undefined = 0,
    Num = 1,
    Enu = 2,
    Channel = 3,
    Note = 4,
    Volume = 5,
    OnOff = 6,
    CharPtr = 7,
    FloatArray = 8,
    Pan = 9,
    None = 10,
    String = 11,
};
