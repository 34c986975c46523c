#pragma once

#include "framework/ChunkId.h"
#include "framework/Part.h"

// The plug-in object's global settings: one set that travels with the host
// project in the bank chunk.
class SynGlo_c : public Part_c {
public:
    static constexpr int ChunkId = chunkIdOf("SYG0");
    static constexpr int Columns = 35;

    // Columns other parts address by number.
    static constexpr int EditIns = 1;
    static constexpr int GloTune = 3;
    static constexpr int SavedOrLoaded = 5;
    static constexpr int MasterVol = 28;
    static constexpr int PitchBendUp = 31;
    static constexpr int PitchBendDown = 32;
    static constexpr int MidiCCMode = 33;
    static constexpr int LockArp = 34;

    // outCount: stereo plus mono outputs, the range of columns 11 and 12.
    explicit SynGlo_c(int outCount);

    void getParaSetPtr(ParaSet_c** slot) override;
    // The count is ignored: there is one set.
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    int getChunkId() override { return ChunkId; }

    // The packed items of the pitch-bend-down columns: "link", then "  0 " to " 24 ".
    static const char* pitchBendDownItems();

protected:
    int32_t outCount = 1;
};
