#pragma once

#include "effect/VUHost.h"

#include <vector>

// Stands in for the plug-in object under a meter: a fixed sample rate and a
// record of the commands queued for the idle side.
class FakeVUHost : public VUHost_i {
public:
    struct Cmd {
        int command;
        int a;
        int b;
        void* p;
        tHD_RemoveDouble mode;
        double valueAtSend;
    };

    explicit FakeVUHost(float rate = 44100.0f)
        : rate(rate)
    {
    }

    float getVUSampleRate() override { return rate; }
    bool holdVUCmdtoGUI(int command, int a, int b, void* p, float value, tHD_RemoveDouble mode) override
    {
        cmds.push_back({ command, a, b, p, mode, value });
        return true;
    }

    float rate;
    std::vector<Cmd> cmds;
};
