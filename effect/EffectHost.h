#pragma once

#include "effect/VUHost.h"

// What the splitter and the output filter need of the effect object beyond
// the meter: the modulation value arrays, one value per 8-frame step the
// current sub-block touches (framework/ModGrid.h). The effect object implements it over the plug-in
// object's arrays and its instrument's modulation delay.
class EffectHost_i : public VUHost_i {
public:
    // The arrays of destination `source` for the current sub-block, or null.
    virtual float* getModValues(int source) = 0;
    // The same as they were the modulation delay's length ago, or null while
    // the delay has no length.
    virtual float* getModSamplesDelayed(int source) = 0;
    // How many frames into the step of value 0 the sub-block starts.
    virtual int getModPhase() { return 0; }
};
