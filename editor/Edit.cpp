/*
 * Binds one control, and optionally a display, to a parameter edit index through
 * ParameterAccess_i. bind makes the Edit the control's listener. valueChanged writes the control's
 * step or value to the parameter and hands right-button edits to the group edit. It then calls
 * update, which reads the stored value back onto both controls.
 */
#include "editor/Edit.h"

#include "editor/CControlQx.h"
#include "editor/GroupDeltaValue.h"
#include "editor/ParameterAccess.h"

#include <algorithm>

void Edit::bind(
    ParameterAccess_i* newAccess, int newEditIdx, CControlQx* newControl, VSTGUI::CControl* newDisplay)
{
    // Unbinding first takes the listener off any control held before, so a rebind leaves the old
    // control without this Edit.
    unbind();
    if (newAccess == nullptr || newControl == nullptr)
        return;
    access = newAccess;
    editIdx = newEditIdx;
    control = newControl;
    display = newDisplay;
    control->setTag(editIdx);
    control->setListenerQx(this);
}

void Edit::unbind()
{
    // Only a control still listening to this Edit is released; one already given to another
    // listener keeps it.
    if (control != nullptr && control->getListenerQx() == this)
        control->setListenerQx(nullptr);
    access = nullptr;
    control = nullptr;
    display = nullptr;
    editIdx = -1;
}

void Edit::update()
{
    if (!isBound())
        return;
    const float value = std::clamp(access->getParameterQx(editIdx), 0.0f, 1.0f);
    Qua::String_c text;
    access->getParaDispStr(editIdx, text);
    control->setValue(editIdx, value);
    control->setText(editIdx, text);
    if (display == nullptr)
        return;
    display->setValue(value);
    // A display that is a CControlQx also gets the text, under its own first edit index rather
    // than this Edit's.
    if (display->isTypeOf("CControlQx"))
        static_cast<CControlQx*>(display)->setText(static_cast<CControlQx*>(display)->getEditIdx(0), text);
}

void Edit::groupUpdate(float oldValue)
{
    // Group edits run only for right-button changes. A control-click passes no delta; otherwise
    // the delta is new minus old, so 0.25 to 0.4 gives 0.15.
    if (!control->isRightButton())
        return;
    if (control->isCtrlClick()) {
        access->productSpecificUpdate(editIdx, nullptr);
        return;
    }
    GroupDeltaValue_c delta(access->getParameterQx(editIdx) - oldValue);
    access->productSpecificUpdate(editIdx, &delta);
}

void Edit::valueChanged(VSTGUI::CControl* changed)
{
    if (!isBound() || changed != control)
        return;
    const float oldValue = access->getParameterQx(editIdx);
    if (control->getStepUp() || control->getStepDown()) {
        access->stepParameterAutomated(editIdx, control->getStepUp() ? 1 : -1);
        groupUpdate(oldValue);
    } else {
        int slotIdx = -1;
        float value = 0.0f;
        bool written = false;
        // Every queued slot value is drained, but only the first one for this edit index is
        // written.
        while (control->getValue(&slotIdx, &value)) {
            if (slotIdx != editIdx || written)
                continue;
            access->setParameterAutomated(editIdx, std::clamp(value, 0.0f, 1.0f));
            written = true;
        }
        // With no value for this index nothing changed, so neither the group edit nor update runs.
        if (!written)
            return;
        groupUpdate(oldValue);
    }
    update();
}

void Edit::touched(VSTGUI::CControl* changed, bool rightButton)
{
    if (isBound() && changed == control)
        access->touchedControl(editIdx, rightButton);
}

void Edit::untouched(VSTGUI::CControl* changed)
{
    if (isBound() && changed == control)
        access->untouchedControl(editIdx);
}
