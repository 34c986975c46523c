#pragma once

#include "framework/ChunkId.h"

#include <cstdint>

class ParaSet_c;
class Part_c;

// Which rows a registered module's parameter set has.
enum t_RMG : int32_t {
    RMG_Instrument = 0, // one row per instrument memory
    RMG_Fx = 1, // one row per FX memory
    RMG_Global = 2, // one row
};

// Whether a registered module goes into the program memories.
enum tSaveMode : int32_t {
    SaveMode_Always = 0,
    SaveMode_Never = 1,
    SaveMode_WhileActive = 2, // while the record's first part is active
};

// One record of the plug-in object's module registry: the modules bound to
// one parameter set, and how that set travels in programs and banks.
struct RegMod_t {
    static constexpr int32_t BlankChunkId = chunkIdOf("    ");

    Part_c** parts = nullptr; // `count` entries, owned by the record
    int32_t chunkId = BlankChunkId;
    int32_t order = -1;
    int32_t count = 0;
    t_RMG group = RMG_Instrument;
    tSaveMode saveMode = SaveMode_Always;
    ParaSet_c* paraSet = nullptr;
};
