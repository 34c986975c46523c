/*
 * Forwards each parameter and control call from the editor's controls unchanged to the Synth this
 * object was built with, so controls reach the plug-in only through the ParameterAccess_i and
 * ControlHost_i interfaces. Every method passes its arguments straight through and returns the
 * Synth's answer, except three: productSpecificUpdate does nothing, holdCmdtoGUI fixes two of the
 * Synth's arguments, and getFileDialogOwner hands out the Synth itself. No state is kept here
 * beyond the Synth reference.
 */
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

int SynthParameterAccess_c::getParaLowValue(int local)
{
    return synth.getParaLowValue(local);
}

int SynthParameterAccess_c::getParaHighValue(int local)
{
    return synth.getParaHighValue(local);
}

int SynthParameterAccess_c::getParaPrecision(int local)
{
    return synth.getParaPrecision(local);
}

ParaType_t SynthParameterAccess_c::getParaType(int local)
{
    return synth.getParaType(local);
}

const char* SynthParameterAccess_c::getParaEnuValPtr(int local)
{
    return synth.getParaEnuValPtr(local);
}

int SynthParameterAccess_c::getParaVal(int local)
{
    return synth.getParaVal(local);
}

bool SynthParameterAccess_c::processGUICmd(int command, int a, int b, void* p)
{
    return synth.processGUICmd(command, a, b, p);
}

bool SynthParameterAccess_c::holdCmdtoGUI(int command, int a, int b)
{
    // Both pointer arguments the Synth accepts are passed as nullptr and the hold mode is fixed to
    // HD_Append, so this interface carries only the command and its two integers.
    return synth.holdCmdtoGUI(command, a, b, nullptr, nullptr, HD_Append);
}

FileDialogOwner_i* SynthParameterAccess_c::getFileDialogOwner()
{
    // Returning &synth needs Synth to derive from FileDialogOwner_i; the pointer stays valid only
    // as long as the Synth does.
    return &synth;
}
