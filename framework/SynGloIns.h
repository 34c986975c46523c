#pragma once

#include "framework/ChunkId.h"
#include "framework/Part.h"

// The per-instrument settings: one set per instrument, in the bank chunk.
class SynGloIns_c : public Part_c {
public:
    static constexpr int ChunkId = chunkIdOf("SYG1");
    static constexpr int Columns = 39;

    static constexpr int Program = 1;
    static constexpr int Mute = 4;
    static constexpr int Solo = 5;
    static constexpr int NotesOn = 6;
    static constexpr int Choke = 7;
    static constexpr int InsChIdx = 8;
    static constexpr int PresetLoadPath = 14;
    static constexpr int PresetSavePath = 15;
    static constexpr int GlobalDisplay = 16;
    static constexpr int Bank = 18;
    static constexpr int NoteLo = 19;
    static constexpr int NoteHi = 20;
    static constexpr int VeloLo = 21;
    static constexpr int VeloHi = 22;
    static constexpr int PitchBendDown = 25;
    static constexpr int MasterVol = 30;
    static constexpr int OutputSelection = 31;
    static constexpr int AnyMidiReceived = 37;
    static constexpr int GloDisplayActive = 38;

    SynGloIns_c(int stereoOuts, int monoOuts, int programCount);
    ~SynGloIns_c() override;
    SynGloIns_c(const SynGloIns_c&) = delete;
    SynGloIns_c& operator=(const SynGloIns_c&) = delete;

    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    int getChunkId() override { return ChunkId; }

    // Builds and returns the packed items of "Output Selection": 'S' and two
    // digits per stereo output, then 'M' and two digits per mono output,
    // numbered from 1 in each kind.
    virtual const char* getOutSelStr();

    int getOutCount() const { return outCount; }
    int getStereoOuts() const { return stereoOuts; }
    int getMonoOuts() const { return monoOuts; }
    int getProgramCount() const { return programCount; }

protected:
    int32_t outCount = 1;
    int32_t stereoOuts = 1;
    int32_t monoOuts = 0;
    int32_t programCount = 128;
    char* outSelItems = nullptr;
};
