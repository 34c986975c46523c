#include "editor/SynthParameterAccess.h"

#include "framework/Synth.h"

float SynthParameterAccess_c::getParameterQx(int local)
{
    return synth.getParameterQx(local);
}

void SynthParameterAccess_c::setParameterAutomated(int local, float value)
{
    synth.setParameterAutomated(local, value);
}

void SynthParameterAccess_c::stepParameterAutomated(int local, int steps)
{
    synth.stepParameterAutomated(local, steps);
}

void SynthParameterAccess_c::getParaDispStr(int local, Qua::String_c& text)
{
    synth.getParaDispStr(local, text);
}

void SynthParameterAccess_c::touchedControl(int local, bool rightButton)
{
    synth.touchedControl(local, rightButton);
}

void SynthParameterAccess_c::untouchedControl(int local)
{
    synth.untouchedControl(local);
}

void SynthParameterAccess_c::productSpecificUpdate(int, PSUData_i*)
{
    // The framework has no group edits of its own; a product that has them
    // will take this over.
}
