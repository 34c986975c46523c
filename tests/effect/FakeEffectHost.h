#pragma once

#include "effect/EffectHost.h"

#include <vector>

// Stands in for the effect object under the splitter and the output filter:
// modulation arrays the test fills (the same ones serve as current and as
// delayed values), a sample rate and a record of the meter commands.
class FakeEffectHost : public EffectHost_i {
public:
    static constexpr int Arrays = 23;
    static constexpr int Steps = 10;

    struct Cmd {
        int command;
        int b;
        double value;
    };

    FakeEffectHost()
        : mod(Arrays, std::vector<float>(Steps, 0.0f))
    {
    }

    // Every step of array i holds v.
    void setMod(int i, float v) { mod[i].assign(Steps, v); }

    float getVUSampleRate() override { return rate; }
    bool holdVUCmdtoGUI(
        int command, int /*a*/, int b, void* /*p*/, float value, tHD_RemoveDouble /*mode*/) override
    {
        cmds.push_back({ command, b, value });
        return true;
    }
    float* getModValues(int source) override
    {
        return source >= 0 && source < Arrays ? mod[source].data() : nullptr;
    }
    float* getModSamplesDelayed(int source) override { return delayed ? getModValues(source) : nullptr; }

    float rate = 44100.0f;
    bool delayed = true;
    std::vector<std::vector<float>> mod;
    std::vector<Cmd> cmds;
};
