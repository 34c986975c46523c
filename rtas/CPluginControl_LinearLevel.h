#pragma once

#include "platform/rtas/CPluginControl.h"

// A level in decibels on evenly spaced steps: shown as a level control
// (its orientation), stepped and converted as a linear control.
class CPluginControl_LinearLevel : public CPluginControl_Level, public CPluginControl_Linear {
public:
    CPluginControl_LinearLevel(OSType id, const char* name, double minimum, double maximum, double step,
        double defaultValue, bool automatable, const SPrefixEntry* firstPrefix,
        const SPrefixEntry* lastPrefix)
        : CPluginControl_Continuous(
            id, name, minimum, maximum, defaultValue, automatable, firstPrefix, lastPrefix)
        , CPluginControl_Level()
        , CPluginControl_Linear(step)
    {
    }

    int GetOrientation() const override { return CPluginControl_Level::GetOrientation(); }
    long GetNumSteps() const override { return CPluginControl_Linear::GetNumSteps(); }
    long ConvertContinuousToControl(double continuous) const override
    {
        return CPluginControl_Linear::ConvertContinuousToControl(continuous);
    }
    double ConvertControlToContinuous(long controlValue) const override
    {
        return CPluginControl_Linear::ConvertControlToContinuous(controlValue);
    }
};
