#pragma once

#include "editor/ParameterAccess.h"

class Synth;

// The parameter access of the plug-in object itself.
class SynthParameterAccess_c : public ParameterAccess_i {
public:
    explicit SynthParameterAccess_c(Synth& synth)
        : synth(synth)
    {
    }

    float getParameterQx(int local) override;
    void setParameterAutomated(int local, float value) override;
    void stepParameterAutomated(int local, int steps) override;
    void getParaDispStr(int local, Qua::String_c& text) override;
    void touchedControl(int local, bool rightButton) override;
    void untouchedControl(int local) override;
    void productSpecificUpdate(int local, PSUData_i* data) override;

private:
    Synth& synth;
};
