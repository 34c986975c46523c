/*
 * Extends the base module so that a switch-on restart also clears the meter, unrendered sub-blocks
 * step the meter idle, and external modulation sources registered by index are copied into working
 * pointers by prepExtMod.
 */
#include "effect/VariatorInst.h"

VariatorInst_c::VariatorInst_c()
{
    // The output buffers come from the audio patch bay at every note start.
    setRouted(true);
}

VariatorInst_c::~VariatorInst_c() = default;

void VariatorInst_c::restart()
{
    VariatorBase_c::restart();
    if (vuDriver != nullptr)
        vuDriver->clear();
}

void VariatorInst_c::idleVU(int n)
{
    if (vuDriver != nullptr)
        vuDriver->idleVU(n);
}

void VariatorInst_c::setExtModSampleAdr(int i, float* samples)
{
    if (samples == nullptr || i < 0 || i >= MaxExtMod)
        return;
    extMod = true;
    extModSource[i] = samples;
    // The count covers the highest index set: setting only source 2 makes it 3, so prepExtMod
    // copies slots 0 to 2, nulls included.
    if (extModCount < i + 1)
        extModCount = i + 1;
}

void VariatorInst_c::prepExtMod()
{
    if (!extMod)
        return;
    for (int i = 0; i < extModCount; ++i)
        extModWork[i] = extModSource[i];
    extModPos = 0;
}
