#pragma once

#include <cstdint>

// A sub-frame selection: the parameter of the selector's edit index picks
// which of the sub-frames the container shows. Every entry is -1 while
// undefined; the sub-frame list ends at its first negative entry.
class DepMod_c {
public:
    static constexpr int MaxSubFrames = 22;

    DepMod_c() { undefine(); }
    void undefine()
    {
        selector = -1;
        frameIdx = -1;
        for (int32_t& s : subFrames)
            s = -1;
    }
    bool isDefined() const { return selector >= 0 || frameIdx >= 0; }
    int getSelector() const { return selector; }
    int getFrameIdx() const { return frameIdx; }
    int* getSubFrames() { return subFrames; }

    int32_t selector;
    int32_t frameIdx;
    int32_t subFrames[MaxSubFrames];
};
