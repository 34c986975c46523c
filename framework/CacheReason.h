#pragma once

#include <cstdint>

// Why a part is asked to recompute its cached values.
enum class CacheReason_t : int32_t {
    EffectAmount = 0, // the plug-in's effect amount changed; every value is recomputed
    ParaChanged = 1, // a parameter changed
    ProgramChanged = 2, // the part's program changed
    SwitchedOn = 3, // the part was switched on or its buffers were rebuilt
    NoteStarted = 4, // the cycle shaper started a note and takes its set's values
    Tempo = 5, // the tempo changed
    SampleRate = 6, // the sample rate changed
};
