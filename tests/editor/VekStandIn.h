#pragma once

// A plug-in object with the effect's 111 host parameter entries, each on a
// parameter of its own and of the kind the effect's editor shows there:
// enumerations behind the menus (three values behind "Pitch Mode"), texts
// behind the step grids and paths, numbers elsewhere. It keeps a wave table
// for the wave display.
#include "editor/WaveDisplayOwner.h"
#include "effect/VekEntries.h"
#include "framework/ChunkId.h"
#include "framework/EPAS.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/Part.h"
#include "tests/editor/PartTableSynth.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace vek_test {

constexpr int Entries = VekEntry::Count;

inline bool isMenu(int e)
{
    namespace E = VekEntry;
    static const std::set<int> menus { E::DelayLeft, E::DelayRight, E::WaveWaveform, E::Lfo1Sync, E::Lfo2Sync,
        E::LearnMenu, E::StepMod1File, E::StepMod1Resolution, E::StepMod2File, E::StepMod2Resolution };
    return menus.count(e) != 0 || (e >= E::ModSource1 && e < E::ModDestination1 + E::ModRows);
}
inline bool isText(int e)
{
    namespace E = VekEntry;
    static const std::set<int> texts { E::ImportProgram, E::ExportProgram, E::VersionText,
        E::StartupPresetPath, E::SetStartupPreset, E::StepMod1Steps, E::StepMod2Steps };
    return texts.count(e) != 0;
}

class AllEntries : public Part_c {
public:
    void getParaSetPtr(ParaSet_c** slot, int sets) override
    {
        createParaSet(slot, sets, Entries);
        Parameter_c* row = rowToDefine();
        if (row == nullptr)
            return;
        for (int e = 0; e < Entries; ++e) {
            names[size_t(e)] = "Entry " + std::to_string(e);
            const char* name = names[size_t(e)].c_str();
            if (e == VekEntry::PitchMode)
                row[e].createEnu(name, "", 0, 2, 8, 0, "Locked  Filled  Blended ", nullptr);
            else if (isMenu(e))
                row[e].createEnu(name, "", 0, 3, 6, 0, "Sine  Saw   Pulse Noise ", nullptr);
            else if (isText(e))
                row[e].createString(name, false, false);
            else
                row[e].createNum(name, "", 0.0f, 0, 100, 0, 0, 0);
        }
        paraSet->spreadPara();
    }
    int getChunkId() override { return chunkIdOf("VKSI"); }

private:
    std::string names[Entries];
};

class VekStandIn : public PartTableSynth, public WaveDisplayOwner_i {
public:
    explicit VekStandIn(audioMasterCallback host = nullptr)
        : PartTableSynth(host, "mirandel layout", entries, Entries)
    {
        for (int i = 0; i < 1024; ++i)
            wave.push_back(std::sin(6.2831853f * float(i) / 1024.0f));
        table = wave.data();
    }
    ~VekStandIn() override { stopIdle(); }
    const float* const* getWaveDisplayTable() override { return &table; }
    int getWaveDisplayLength() override { return int(wave.size()); }

    AllEntries entries;
    std::vector<float> wave;
    const float* table = nullptr;
};

} // namespace vek_test
