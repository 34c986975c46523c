#pragma once

#include "platform/vstgui/CView.h"

namespace VSTGUI {

class CBitmap;
class CControl;

// Told when the user changed a control's value.
class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
};

// A view with a value in a range, a tag that names what it edits, a
// listener, an optional background bitmap and a step for the mouse wheel.
class CControl : public CView {
public:
    CControl(
        const CRect& size, CControlListener* listener = nullptr, long tag = 0, CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float newValue) { value = newValue; }
    virtual float getValue() { return value; }
    virtual void setMin(float newMin) { vmin = newMin; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float newMax) { vmax = newMax; }
    virtual float getMax() const { return vmax; }
    virtual void setOldValue(float newOld) { oldValue = newOld; }
    virtual float getOldValue() const { return oldValue; }
    virtual void setDefaultValue(float newDefault) { defaultValue = newDefault; }
    virtual float getDefaultValue() const { return defaultValue; }
    // Keeps the value inside min..max.
    void bounceValue();

    virtual void setTag(long newTag) { tag = newTag; }
    virtual long getTag() const { return tag; }
    void setListener(CControlListener* newListener) { listener = newListener; }
    CControlListener* getListener() const { return listener; }

    // The control remembers its background and forgets the one it had.
    virtual void setBackground(CBitmap* bitmap);
    virtual CBitmap* getBackground() const { return background; }

    void setWheelInc(float increment) { wheelInc = increment; }
    float getWheelInc() const { return wheelInc; }

    bool isTypeOf(const char* type) const override
    {
        return std::strcmp(type, "CControl") == 0 || CView::isTypeOf(type);
    }

protected:
    CControl(const CControl& other);

    CControlListener* listener;
    long tag;
    float value = 0.0f;
    float vmin = 0.0f;
    float vmax = 1.0f;
    float oldValue = 1.0f;
    float defaultValue = 0.5f;
    float wheelInc = 0.1f;

private:
    CBitmap* background = nullptr;
};

} // namespace VSTGUI
