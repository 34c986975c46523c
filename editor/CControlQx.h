#pragma once

#include "editor/CControlListenerQx.h"
#include "foundation/String.h"
#include "platform/vstgui/CFontDesc.h"
#include "platform/vstgui/CVSTGUITimer.h"

#include <vector>

class CControlQx;

// Kinds of control the editor tells apart; kinds 0 and 15 take no wheel.
enum tControlType {
    kNoControlType = 0,
    kKnobType = 2,
    kSliderType = 4,
    kOnOffType = 5,
    kValueDisplayType = 11,
    kModDepthType = 13,
    kNoWheelType = 15,
    kMultiValueType = 19,
};

// The base of every editor control that edits parameters. All values are
// 0..1. A control edits one parameter per edit slot (several for a
// multi-value control); slot 0 carries the control's tag. The control owns
// the mouse behaviour: a drag sets the value, control-click restores the
// default, alt-click steps (and repeats every 200 ms while held), the wheel
// steps, a double-click (when enabled) is told from a single click by the
// system's double-click time. It reports to its CControlListenerQx: touched,
// then valueChanged as often as the user changes something, then untouched.
// In valueChanged the listener reads the step requests and the right-button
// and control-click flags, and polls getValue (int*, float*) for the slots
// that changed, or reads getText from a command control.
//
// Subclasses draw (calling CControlQx::draw last) and turn a mouse point
// into a value (valueFromPoint). The toolkit's own value range is not used:
// min, max, old and default value read 0, and the background is kept by the
// subclasses themselves.
//
// User-interface thread only.
class CControlQx : public VSTGUI::CControl {
public:
    CControlQx(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag);
    // slotCount edit slots, slot 0 with the tag and the others with none
    // (-1); 0 or less: no slot at all (slot operations then do nothing and
    // read 0). Two slots or more make a multi-value control.
    CControlQx(const VSTGUI::CRect& size, CControlListenerQx* listener, int tag, int slotCount);
    ~CControlQx() override;

    // ---- Edit slots ----
    // Operations taking a slot number clamp it into range; those taking an
    // edit index act on the slot(s) that carry it.
    virtual void setUserValue(int editIdx, float value);
    virtual void setDefault(int editIdx, float value);
    virtual void setEditIdx(int editIdx, int slot);
    virtual int getEditIdx(int slot);
    virtual void setDefaultValue(float value, int slot);
    virtual float getUserValue(int slot);
    // The editor's refresh of one parameter: the value is shown (inverted
    // on an inverted control) by the first slot with that edit index.
    virtual void setValue(int editIdx, float value);
    // The listener's poll: the first slot with a change not yet handed out;
    // it counts as handed out from now on. False when none is left.
    virtual bool getValue(int* editIdx, float* value);
    virtual void setFont(VSTGUI::CFontDesc* font);
    virtual void setHoriAlign(VSTGUI::CHoriTxtAlign align);
    virtual void setDoubleClickEnable(bool enable);
    virtual void handleCtrlClick(const long& buttons, float value);
    virtual void handleDoubleClick() { }
    // The value-dialog hook.
    virtual void handleAltClick() { }
    // Ends a press whose mouse-up will not come.
    virtual void forceMouseUp();
    virtual void onMouseOver() { }
    virtual void onMouseOff() { }
    virtual void setFlagValueDialogEnabled(bool enable) { valueDialogEnabled = enable; }
    virtual float valueFromPoint(VSTGUI::CPoint& where);
    // fine: shift is held, for finer steps.
    virtual float valueFromPoint(VSTGUI::CPoint& where, bool fine);
    // A command control: true when the click made a text or command for
    // the listener.
    virtual bool TextFromPoint(VSTGUI::CPoint& where, const long& buttons);
    virtual const Qua::String_c& getText() { return text; }
    // The shown text; only a command control or one that accepts text takes
    // it, and only for the edit index of slot 0.
    virtual void setText(int editIdx, const Qua::String_c& newText);
    virtual void setTag(int newTag);
    virtual bool isBusy() { return busy; }
    virtual void setType(tControlType newType) { type = newType; }
    virtual void setDrawColor(VSTGUI::CColor color);
    virtual void traceMouseOver(VSTGUI::CPoint& where);

    // ---- Toolkit operations ----
    VSTGUI::CMessageResult notify(VSTGUI::CBaseObject* sender, const char* message) override;
    // Subclasses draw first and call this last.
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void setMouseEnabled(bool enable = true) override;
    bool isTypeOf(const char* typeName) const override;
    VSTGUI::CView* newCopy() const override;
    // Value of slot 0, shown (inverted on an inverted control).
    void setValue(float value) override;
    // User value of slot 0, which counts as handed out from now on.
    float getValue() override;
    void setTag(long newTag) override { setTag(int(newTag)); }
    long getTag() const override;

    float getMin() const override { return 0.0f; }
    float getMax() const override { return 0.0f; }
    float getOldValue() const override { return 0.0f; }
    float getDefaultValue() const override { return 0.0f; }
    VSTGUI::CBitmap* getBackground() const override { return nullptr; }
    void setMin(float) override { }
    void setMax(float) override { }
    void setOldValue(float) override { }
    void setDefaultValue(float) override { }
    void setBackground(VSTGUI::CBitmap*) override { }

    // ---- State the listener and the subclasses read or set ----
    int getSlotCount() const { return int(slots.size()); }
    float getDefaultValue(int slot) const;
    float getDisplayValue(int slot) const;
    bool getStepUp() const { return stepUp; }
    bool getStepDown() const { return stepDown; }
    bool isRightButton() const { return rightButton; }
    bool isCtrlClick() const { return ctrlClick; }
    bool isCommandControl() const { return commandControl; }
    void setCommandControl(bool state) { commandControl = state; }
    void setAcceptsText(bool state) { acceptsText = state; }
    bool getDrawEnabled() const { return drawEnabled; }
    void setDrawEnabled(bool state) { drawEnabled = state; }
    bool getDrawTransparent() const { return drawTransparent; }
    void setDrawTransparent(bool state) { drawTransparent = state; }
    bool isInverted() const { return inverted; }
    void setInverted(bool state) { inverted = state; }
    bool isMouseOver() const { return mouseOver; }
    void setTraceMouseOver(bool state) { traceMouseOverOn = state; }
    float getStartValue() const { return startValue; }
    const Qua::String_c& getShownText() const { return shownText; }
    const VSTGUI::CColor& getDrawColor() const { return drawColor; }
    VSTGUI::CFontDesc* getFont() const { return font; }
    VSTGUI::CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    tControlType getType() const { return type; }
    CControlListenerQx* getListenerQx() const { return listenerQx; }
    // Also the toolkit's listener of the control.
    void setListenerQx(CControlListenerQx* listener)
    {
        listenerQx = listener;
        setListener(listener);
    }
    const VSTGUI::CPoint& getLastMousePoint() const { return lastMousePoint; }
    const VSTGUI::CPoint& getDragPoint() const { return dragPoint; }
    bool isDoubleClickPending() const { return doubleClickTimer != nullptr; }
    bool isRepeating() const { return repeatTimer != nullptr; }

    // The step of alt-click and its auto-repeat.
    static constexpr int RepeatMilliseconds = 200;

protected:
    CControlQx(const CControlQx& other);

    // For subclasses that handle a press themselves.
    void tellValueChanged();
    void invalidIfDirty();
    static void dropTimer(VSTGUI::CVSTGUITimer*& timer);
    void clearStepRequests()
    {
        stepUp = false;
        stepDown = false;
    }
    void setRightButton(bool state) { rightButton = state; }
    void setCtrlClick(bool state) { ctrlClick = state; }
    // A value that the listener's next poll hands out as a change.
    void setOldUserValue(int slot, float value);
    // User value of the slot := value, and the listener hears of it.
    void newUserVal01(int slot, float value);
    // Where a relative drag starts from: the user value of slot 0 as shown
    // (1 - value on an inverted control), so that the base's inversion of
    // the dragged value gives the parameter back.
    float shownUserValue();

    // The text a command control hands to the listener.
    Qua::String_c text;

private:
    struct EditSlot {
        int editIdx = -1;
        float userValue = 0.0f;
        float oldUserValue = 0.0f;
        float displayValue = 0.0f;
        float lastDrawnValue = 0.0f;
        float defaultValue = 0.5f;
    };

    void init(int tag, int slotCount);
    EditSlot* slot(int index);
    const EditSlot* slot(int index) const;
    EditSlot* firstSlotOf(int editIdx);
    void showValue(EditSlot& target, float value);
    VSTGUI::CMouseEventResult finishPress();

    bool stepDown = false;
    bool stepUp = false;
    bool mouseOver = false;
    bool commandControl = false;
    bool acceptsText = false;
    bool drawEnabled = true;
    bool drawTransparent = false;
    bool inverted = false;
    bool rightButton = false;
    bool ctrlClick = false;
    bool doubleClickEnabled = false;
    float startValue = -9.9f;
    Qua::String_c shownText;
    VSTGUI::CColor drawColor { 255, 0, 0, 255 };
    VSTGUI::CFontDesc* font = nullptr;
    VSTGUI::CHoriTxtAlign horiAlign = VSTGUI::kCenterText;
    CControlListenerQx* listenerQx;
    bool traceMouseOverOn = true;
    bool valueDialogEnabled = false;
    VSTGUI::CPoint lastMousePoint;
    VSTGUI::CPoint dragPoint;
    VSTGUI::CVSTGUITimer* repeatTimer = nullptr;
    VSTGUI::CVSTGUITimer* doubleClickTimer = nullptr;
    VSTGUI::CPoint pendingPoint;
    long pendingButtons = 0;
    std::vector<EditSlot> slots;
    tControlType type = kNoControlType;
    bool busy = false;
};
