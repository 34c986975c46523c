#pragma once

#include "framework/SynGloIns.h"
#include "framework/SysGlo.h"
#include "framework/ToneHost.h"
#include "framework/ToneSource.h"

#include <map>
#include <utility>

// Stands in for the instrument a voice plays on: fixed controller cells the
// test sets, and a count of the controller updates the voice asked for.
class FakeToneInstrument : public ToneSource_i {
public:
    static constexpr int Controllers = 6;

    float getToneAftertouch() override { return aftertouch; }
    float getToneAlternate() override { return alternate; }
    float* getToneControllerPtr(ToneController_t c, bool minusOne) override
    {
        const int i = static_cast<int>(c);
        return minusOne ? &controllerSub[i] : &controller[i];
    }
    void updateMIDICCValues() override { ++ccUpdates; }

    float aftertouch = 0.0f;
    float alternate = -1.0f;
    float controller[Controllers] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f };
    float controllerSub[Controllers] = { -0.9f, -0.8f, -0.7f, -0.6f, -0.5f, -0.4f };
    int ccUpdates = 0;
};

// Stands in for the plug-in object: one instrument, settings as the test
// sets them (the defaults of the real tables otherwise).
class FakeToneHost : public ToneHost_i {
public:
    ToneSource_i* getToneInstrument(int idx) override { return idx == 0 ? instrument : nullptr; }
    int getSysGloVal(int set, int column) override
    {
        auto it = sysGlo.find(column);
        if (set != 0)
            return 0;
        if (it != sysGlo.end())
            return it->second;
        return column == SysGlo_c::VelCurve ? 9 : (column == SysGlo_c::ATSource ? 1 : 0);
    }
    int getSynGloInsVal(int set, int column) override
    {
        auto it = synGloIns.find({ set, column });
        if (it != synGloIns.end())
            return it->second;
        return column == 12 ? 2 : (column == SynGloIns_c::PitchBendDown ? -1 : 0);
    }
    float getPitchBendFactor() override { return bendFactor; }

    ToneSource_i* instrument = nullptr;
    std::map<int, int> sysGlo;
    std::map<std::pair<int, int>, int> synGloIns;
    float bendFactor = 1.0f;
};
