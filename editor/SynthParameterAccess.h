/*
 * Declares the adapter that serves both controller interfaces, ParameterAccess_i and
 * ControlHost_i, from a single Synth reference, so editor controls can read, change and describe
 * parameters without knowing the Synth type.
 */
#pragma once

#include "editor/ControlHost.h"
#include "editor/ParameterAccess.h"

class Synth;

// The parameter access of the plug-in object itself, and what its
// controls read from it.
class SynthParameterAccess_c : public ParameterAccess_i, public ControlHost_i {
public:
    // explicit stops a Synth from turning silently into this adapter wherever one of its
    // interfaces is expected.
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

    int getParaLowValue(int local) override;
    int getParaHighValue(int local) override;
    int getParaPrecision(int local) override;
    ParaType_t getParaType(int local) override;
    const char* getParaEnuValPtr(int local) override;
    int getParaVal(int local) override;
    bool processGUICmd(int command, int a, int b, void* p) override;
    bool holdCmdtoGUI(int command, int a, int b) override;
    FileDialogOwner_i* getFileDialogOwner() override;

private:
    // Held by reference and not owned: the Synth must outlive this object, since every call goes
    // through it without any check.
    Synth& synth;
};
