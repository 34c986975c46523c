#pragma once

// A parameter access that keeps values in a map and writes one log of
// every call the bindings make.
#include "ControlRig.h"

#include "editor/GroupDeltaValue.h"
#include "editor/ParameterAccess.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace rig {

class FakeParameters : public ParameterAccess_i {
public:
    std::map<int, float> values;
    Log calls;
    // Without display texts the controls format the value themselves.
    bool displayTexts = true;
    // Each step moves a parameter by a quarter.
    static constexpr float Step = 0.25f;

    float getParameterQx(int local) override { return values[local]; }
    void setParameterAutomated(int local, float value) override
    {
        values[local] = value;
        calls.push_back("set " + std::to_string(local) + "=" + text(value));
    }
    void stepParameterAutomated(int local, int steps) override
    {
        values[local] = std::clamp(values[local] + float(steps) * Step, 0.0f, 1.0f);
        calls.push_back("step " + std::to_string(local) + " " + std::to_string(steps));
    }
    void getParaDispStr(int local, Qua::String_c& out) override
    {
        out = displayTexts ? text(values[local]) + " dB" : "";
    }
    void touchedControl(int local, bool rightButton) override
    {
        calls.push_back(std::string(rightButton ? "touched right " : "touched ") + std::to_string(local));
    }
    void untouchedControl(int local) override { calls.push_back("untouched " + std::to_string(local)); }
    void productSpecificUpdate(int local, PSUData_i* data) override
    {
        auto* delta = dynamic_cast<GroupDeltaValue_c*>(data);
        calls.push_back(
            "group " + std::to_string(local) + (delta != nullptr ? " " + text(delta->getDelta()) : ""));
    }

    static std::string text(float value)
    {
        char out[32];
        std::snprintf(out, sizeof out, "%.2f", double(value));
        return out;
    }
};

} // namespace rig
