#pragma once

#include "framework/ChunkId.h"
#include "framework/CodedEnuData.h"
#include "framework/Part.h"

#include <atomic>

// The effect's global settings, one set per instrument: the volumes, the
// modulation matrix (24 slots of source, amount and destination, of which
// the voice evaluates the first seven), the two arpeggiator note lengths,
// the effect amount and three indicators.
class VekGlo_c : public Part_c {
public:
    static constexpr int ChunkId = chunkIdOf("SYG2");
    static constexpr int Columns = 83;
    static constexpr int Slots = 24;
    static constexpr int UsedSlots = 7;
    static constexpr int Sources = 13;
    static constexpr int Destinations = 26;

    // Column 0 is left undefined. Slot s (1..24) is ModSource + s - 1,
    // ModAmount + s - 1 and ModDest + s - 1.
    enum Column_t {
        Unused = 1,
        InputVol = 2,
        OutputVol = 3,
        ModSource = 4,
        ModAmount = ModSource + Slots,
        ModDest = ModAmount + Slots,
        ArpNoteLength1 = ModDest + Slots,
        ArpNoteLength2,
        Osc1Sym,
        FxAmount,
        CutterOnIndicator,
        OutHPOnIndicator,
        OutLPOnIndicator,
    };
    static_assert(OutLPOnIndicator == Columns - 1);

    // The matrix sources, raw values of "Mod.Source" (-1 is none).
    enum Source_t {
        NoSource = -1,
        PitchFollow,
        VolumeFollow,
        NoteNumber,
        PitchWheel,
        ModWheel,
        Breath,
        Foot,
        Expression,
        Lfo1,
        Lfo2,
        StepMod1,
        StepMod2,
        Constant,
    };

    VekGlo_c() = default;
    ~VekGlo_c() override = default;

    using Part_c::getParaSetPtr;
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    int getChunkId() override { return ChunkId; }
    // A program was loaded (any thread): the modulation voice takes it once
    // (audio thread).
    void handlePrgChanged() override { programChanged.store(true); }
    bool takeProgramChanged() { return programChanged.exchange(false); }

    const CodedEnuData_c& getSourceList() const { return sourceList; }
    const CodedEnuData_c& getDestList() const { return destList; }

private:
    CodedEnuData_c sourceList;
    CodedEnuData_c destList;
    std::atomic<bool> programChanged { false };
};
