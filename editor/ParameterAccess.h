#pragma once

#include "foundation/String.h"

class PSUData_i;

// The plug-in object's parameter access as the editor's bindings use it,
// by entry of the host parameter table (the editor's edit index). Values
// are 0..1.
class ParameterAccess_i {
public:
    virtual ~ParameterAccess_i() = default;
    virtual float getParameterQx(int local) = 0;
    // The user's write, reported to the host as automation.
    virtual void setParameterAutomated(int local, float value) = 0;
    virtual void stepParameterAutomated(int local, int steps) = 0;
    virtual void getParaDispStr(int local, Qua::String_c& text) = 0;
    // The automation gesture around a user's edit.
    virtual void touchedControl(int local, bool rightButton) = 0;
    virtual void untouchedControl(int local) = 0;
    // The group edit of a right-button change; data is null after a
    // control-click (restore the default).
    virtual void productSpecificUpdate(int local, PSUData_i* data) = 0;
};
