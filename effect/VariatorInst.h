#pragma once

#include "effect/VUDriver.h"
#include "effect/VariatorBase.h"

#include <memory>

// The direct base of the effect's modules: a routed part that may own a
// meter driver, with dry/wet output writers and four external modulation
// inputs.
class VariatorInst_c : public VariatorBase_c {
public:
    static constexpr int MaxExtMod = 4;

    VariatorInst_c();
    ~VariatorInst_c() override;

    using VariatorBase_c::render;

    // The meter's idle step, for sub-blocks the module did not render.
    virtual void idleVU(int n);
    // Adds dry + wet at p and advances p.
    virtual void writeOutDW(float*& p, float dry, float wet) { writeOut(p, dry + wet); }
    // Stores dry + wet at p and advances p.
    virtual void writeOutDWR(float*& p, float dry, float wet) { writeOutR(p, dry + wet); }
    // Source i (0..3) of external modulation; a null source or another
    // index changes nothing.
    virtual void setExtModSampleAdr(int i, float* samples);
    // Takes the sources for the coming sub-block.
    virtual void prepExtMod();

    VUDriver_c* getVUDriver() const { return vuDriver.get(); }
    bool hasExtMod() const { return extMod; }
    int getExtModCount() const { return extModCount; }
    int getExtModPos() const { return extModPos; }
    float* getExtModSource(int i) const { return i >= 0 && i < MaxExtMod ? extModSource[i] : nullptr; }
    float* getExtModWork(int i) const { return i >= 0 && i < MaxExtMod ? extModWork[i] : nullptr; }

protected:
    // A switch-on clears the meter too.
    void restart() override;

    std::unique_ptr<VUDriver_c> vuDriver;
    bool extMod = false;
    int extModCount = 0;
    int extModPos = 0;
    float* extModSource[MaxExtMod] = {};
    float* extModWork[MaxExtMod] = {};
};
