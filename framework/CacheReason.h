#pragma once

#include <cstdint>

// Why a part is asked to recompute its cached values. Modules may pass
// further reasons of their own.
enum class CacheReason_t : int32_t {
    ParaChanged = 1, // a parameter changed
    SwitchedOn = 3, // the part was switched on or its buffers were rebuilt
    Tempo = 5, // the tempo changed
    SampleRate = 6, // the sample rate changed
};
