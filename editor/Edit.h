#pragma once

#include "editor/CControlListenerQx.h"

class CControlQx;
class ParameterAccess_i;

// A binding of one control, and optionally a display, to one edit index:
// the control's changes are written to the parameter, and update shows the
// parameter's value (and text) on both. Created unbound; a bound Edit is
// the control's listener.
class Edit : public CControlListenerQx {
public:
    Edit() = default;
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    // The control takes the edit index as its tag and this binding as its
    // listener. A null access or control leaves the binding unbound.
    void bind(
        ParameterAccess_i* access, int editIdx, CControlQx* control, VSTGUI::CControl* display = nullptr);
    // The control keeps no listener.
    void unbind();
    bool isBound() const { return access != nullptr && control != nullptr; }
    CControlQx* getControl() const { return control; }
    VSTGUI::CControl* getDisplay() const { return display; }
    int getEditIdx() const { return editIdx; }

    // Both controls show the parameter's current value, clamped into 0..1.
    void update();

    void valueChanged(VSTGUI::CControl* changed) override;
    void touched(VSTGUI::CControl* changed, bool rightButton) override;
    void untouched(VSTGUI::CControl* changed) override;

private:
    void groupUpdate(float oldValue);

    ParameterAccess_i* access = nullptr;
    CControlQx* control = nullptr;
    VSTGUI::CControl* display = nullptr;
    int editIdx = -1;
};
