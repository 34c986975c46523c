#pragma once

// A plug-in object with the effect's 111 host parameter entries, each on a
// parameter of its own and of the kind the effect's editor shows there:
// enumerations behind the menus (three values behind "Pitch Mode"), texts
// behind the step grids and paths, numbers elsewhere. It keeps a wave table
// for the wave display.
#include "editor/WaveDisplayOwner.h"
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

constexpr int Entries = 111;

inline bool isMenu(int e)
{
    static const std::set<int> menus { 4, 5, 20, 38, 40, 51, 103, 105, 107, 109 };
    return menus.count(e) != 0 || (e >= 71 && e <= 84);
}
inline bool isText(int e)
{
    return e == 85 || e == 86 || e == 99 || e == 101 || e == 102 || e == 104 || e == 108;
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
            if (e == 12)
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
