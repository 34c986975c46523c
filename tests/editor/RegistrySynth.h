#pragma once

// A plug-in object with a few real parameters behind the first entries of
// its host parameter table, for the editor's registry and value flow. It
// logs the group edits and automation gestures the editor asks for.
#include "editor/GroupDeltaValue.h"
#include "framework/ChunkId.h"
#include "framework/EPAS.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/Part.h"
#include "tests/editor/PartTableSynth.h"

#include <string>
#include <vector>

namespace registry_test {

constexpr int NumberEntry = 0; // 0..100
constexpr int ChoiceEntry = 1; // three values
constexpr int SwitchEntry = 2; // on/off
constexpr int TextEntry = 3; // a text
constexpr int SecondNumberEntry = 4; // 0..100 too

class Knobs : public Part_c {
public:
    void getParaSetPtr(ParaSet_c** slot, int sets) override
    {
        createParaSet(slot, sets, 5);
        Parameter_c* row = rowToDefine();
        if (row == nullptr)
            return;
        row[0].createNum("Amount", "%", 0.0f, 0, 100, 0, 25, 0);
        row[1].createEnu("Mode", "", 0, 2, 8, 1, "Locked  Filled  Blended ", nullptr);
        row[2].createOnOff("Power", 1);
        row[3].createString("Name", false, false);
        row[4].createNum("Depth", "%", 0.0f, 0, 100, 0, 50, 0);
        paraSet->spreadPara();
    }
    int getChunkId() override { return chunkIdOf("RGKN"); }
};

class RegistrySynth : public PartTableSynth {
public:
    RegistrySynth()
        : PartTableSynth(nullptr, "mirandel registry", knobs, 5)
    {
    }
    ~RegistrySynth() override { stopIdle(); }
    void ProductSpecificUpdate(int local, PSUData_i* data) override
    {
        auto* delta = dynamic_cast<GroupDeltaValue_c*>(data);
        log.push_back("group " + std::to_string(local) + (delta != nullptr ? " delta" : " reset"));
        lastDelta = delta != nullptr ? delta->getDelta() : 0.0f;
    }
    void touchedControl(int local, bool right) override
    {
        log.push_back("touched " + std::to_string(local) + (right ? " right" : ""));
        Synth::touchedControl(local, right);
    }
    void untouchedControl(int local) override
    {
        log.push_back("untouched " + std::to_string(local));
        Synth::untouchedControl(local);
    }

    Knobs knobs;
    std::vector<std::string> log;
    float lastDelta = 0.0f;
};

} // namespace registry_test
