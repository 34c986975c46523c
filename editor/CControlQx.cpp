/*
 * A VSTGUI control base that keeps a list of edit slots, each holding an edit index, user, old
 * user, display, default and last drawn values. The host pushes values in through setValue, which
 * clamps them, inverts them when required and marks the control dirty. Presses, drags, wheel turns
 * and timer ticks write user values and call tellValueChanged; the listener then drains the
 * changes through getValue. Each press is bracketed by the listener's touched/untouched and, for
 * non-command controls, the frame's beginEdit/endEdit. A double-click timer holds back a single
 * click, and a repeat timer steps the value while Alt is held.
 */
#include "editor/CControlQx.h"

#include "foundation/OsLib.h"
#include "platform/vstgui/CFrame.h"

#include <algorithm>

using namespace VSTGUI;

namespace {
float clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

bool has(long buttons, long button)
{
    return (buttons & button) != 0;
}
} // namespace

CControlQx::CControlQx(const CRect& size, CControlListenerQx* listener, int tag)
    : CControl(size, listener, tag)
    , listenerQx(listener)
{
    init(tag, 1);
}

// Two or more slots mark the control as multi-value. A count of zero or less leaves no slots, and
// then every getter returns 0.
CControlQx::CControlQx(const CRect& size, CControlListenerQx* listener, int tag, int slotCount)
    : CControl(size, listener, tag)
    , listenerQx(listener)
{
    init(tag, slotCount);
    if (slotCount >= 2)
        type = kMultiValueType;
}

CControlQx::CControlQx(const CControlQx& other)
    : CControl(other)
    , text(other.text)
    , stepDown(other.stepDown)
    , stepUp(other.stepUp)
    , commandControl(other.commandControl)
    , acceptsText(other.acceptsText)
    , drawEnabled(other.drawEnabled)
    , drawTransparent(other.drawTransparent)
    , inverted(other.inverted)
    , rightButton(other.rightButton)
    , ctrlClick(other.ctrlClick)
    , doubleClickEnabled(other.doubleClickEnabled)
    , startValue(other.startValue)
    , shownText(other.shownText)
    , drawColor(other.drawColor)
    , font(other.font)
    , horiAlign(other.horiAlign)
    , listenerQx(other.listenerQx)
    , traceMouseOverOn(other.traceMouseOverOn)
    , valueDialogEnabled(other.valueDialogEnabled)
    , lastMousePoint(other.lastMousePoint)
    , dragPoint(other.dragPoint)
    , slots(other.slots)
    , type(other.type)
{
    // A copy starts idle: no press, no timers, no mouse over it.
    if (font != nullptr)
        font->remember();
}

CControlQx::~CControlQx()
{
    // Timers are stopped and released before the control goes away, so none can notify a dead
    // control.
    dropTimer(repeatTimer);
    dropTimer(doubleClickTimer);
    if (font != nullptr)
        font->forget();
}

void CControlQx::init(int tag, int slotCount)
{
    font = kNormalFontSmall;
    // This reference is balanced by the forget in the destructor.
    font->remember();
    slots.assign(size_t(std::max(slotCount, 0)), EditSlot {});
    if (!slots.empty())
        slots[0].editIdx = tag;
    setWheelInc(0.1f);
    setDirty();
}

// ---- Edit slots ----

CControlQx::EditSlot* CControlQx::slot(int index)
{
    if (slots.empty())
        return nullptr;
    // Out-of-range indexes clamp: with 3 slots, index 7 reaches slot 2 and index -1 reaches slot
    // 0. Null is returned only when there are no slots.
    return &slots[size_t(std::clamp(index, 0, int(slots.size()) - 1))];
}

const CControlQx::EditSlot* CControlQx::slot(int index) const
{
    if (slots.empty())
        return nullptr;
    return &slots[size_t(std::clamp(index, 0, int(slots.size()) - 1))];
}

CControlQx::EditSlot* CControlQx::firstSlotOf(int editIdx)
{
    auto found = std::find_if(
        slots.begin(), slots.end(), [editIdx](const EditSlot& s) { return s.editIdx == editIdx; });
    // Returns only the first match, whereas setUserValue writes to every slot with that edit
    // index.
    return found != slots.end() ? &*found : nullptr;
}

void CControlQx::showValue(EditSlot& target, float value)
{
    value = clamp01(value);
    // Example: when inverted, 1.3 clamps to 1 and is shown as 0. A redraw is requested only when
    // the value differs from what draw last recorded.
    target.displayValue = inverted ? 1.0f - value : value;
    if (target.displayValue != target.lastDrawnValue)
        setDirty();
}

void CControlQx::setUserValue(int editIdx, float value)
{
    for (EditSlot& s : slots)
        if (s.editIdx == editIdx)
            s.userValue = value;
}

void CControlQx::setDefault(int editIdx, float value)
{
    if (EditSlot* s = firstSlotOf(editIdx))
        s->defaultValue = clamp01(value);
}

void CControlQx::setEditIdx(int editIdx, int index)
{
    if (EditSlot* s = slot(index))
        s->editIdx = editIdx;
}

int CControlQx::getEditIdx(int index)
{
    const EditSlot* s = slot(index);
    // With no slots this returns 0, the same as a real edit index of 0.
    return s != nullptr ? s->editIdx : 0;
}

void CControlQx::setDefaultValue(float value, int index)
{
    if (EditSlot* s = slot(index))
        s->defaultValue = clamp01(value);
}

float CControlQx::getUserValue(int index)
{
    const EditSlot* s = slot(index);
    return s != nullptr ? s->userValue : 0.0f;
}

float CControlQx::getDefaultValue(int index) const
{
    const EditSlot* s = slot(index);
    return s != nullptr ? s->defaultValue : 0.0f;
}

float CControlQx::getDisplayValue(int index) const
{
    const EditSlot* s = slot(index);
    return s != nullptr ? s->displayValue : 0.0f;
}

void CControlQx::setValue(int editIdx, float value)
{
    if (EditSlot* s = firstSlotOf(editIdx))
        showValue(*s, value);
}

bool CControlQx::getValue(int* editIdx, float* value)
{
    for (EditSlot& s : slots) {
        if (s.userValue == s.oldUserValue)
            continue;
        if (editIdx != nullptr)
            *editIdx = s.editIdx;
        if (value != nullptr)
            *value = s.userValue;
        s.oldUserValue = s.userValue;
        return true;
    }
    return false;
}

void CControlQx::setValue(float value)
{
    if (EditSlot* s = slot(0))
        showValue(*s, value);
}

float CControlQx::getValue()
{
    EditSlot* s = slot(0);
    if (s == nullptr)
        return 0.0f;
    // Reading slot 0 this way also marks its change as consumed.
    s->oldUserValue = s->userValue;
    return s->userValue;
}

void CControlQx::setTag(int newTag)
{
    CControl::setTag(newTag);
    // Keeps slot 0's edit index in step with the base tag, since getTag reads the slot rather than
    // the base.
    setEditIdx(newTag, 0);
}

long CControlQx::getTag() const
{
    const EditSlot* s = slot(0);
    return s != nullptr ? s->editIdx : 0;
}

// ---- Looks and texts ----

void CControlQx::setFont(CFontDesc* newFont)
{
    setDirty();
    exchangeReference(font, newFont);
}

void CControlQx::setHoriAlign(CHoriTxtAlign align)
{
    horiAlign = align;
}

void CControlQx::setDoubleClickEnable(bool enable)
{
    doubleClickEnabled = enable;
}

void CControlQx::setDrawColor(CColor color)
{
    // A redraw is requested only when the color actually changes.
    if (color != drawColor)
        setDirty();
    drawColor = color;
}

void CControlQx::setText(int editIdx, const Qua::String_c& newText)
{
    // Only command controls and text-accepting controls take text, only for slot 0's edit index,
    // and identical text causes no redraw.
    if (!commandControl && !acceptsText)
        return;
    if (slots.empty() || slots[0].editIdx != editIdx || newText == shownText)
        return;
    shownText = newText;
    setDirty();
}

float CControlQx::valueFromPoint(CPoint&)
{
    // The base maps every point to 0.
    return 0.0f;
}

float CControlQx::valueFromPoint(CPoint& where, bool)
{
    // The fine flag is ignored here.
    return valueFromPoint(where);
}

bool CControlQx::TextFromPoint(CPoint&, const long&)
{
    // Returning false means a base command control never reports a click.
    return false;
}

void CControlQx::setMouseEnabled(bool enable)
{
    CControl::setMouseEnabled(enable);
    setDirty();
}

bool CControlQx::isTypeOf(const char* typeName) const
{
    return std::strcmp(typeName, "CControlQx") == 0 || CControl::isTypeOf(typeName);
}

CView* CControlQx::newCopy() const
{
    return new CControlQx(*this);
}

void CControlQx::draw(CDrawContext*)
{
    // Records what was drawn so that showValue can skip redraws for unchanged values, then clears
    // dirty.
    for (EditSlot& s : slots)
        s.lastDrawnValue = s.displayValue;
    setDirty(false);
}

// ---- Listener ----

void CControlQx::tellValueChanged()
{
    // The listener answers by reading the pending slots through getValue.
    if (listenerQx != nullptr)
        listenerQx->valueChanged(this);
}

void CControlQx::traceMouseOver(CPoint& where)
{
    if (listenerQx != nullptr)
        listenerQx->tracedMouseOver(this, where);
}

void CControlQx::handleCtrlClick(const long& buttons, float value)
{
    // onMouseDown passes the slot's default value here. The flags are set before the listener is
    // told, so it can read them.
    if (EditSlot* s = slot(0))
        s->userValue = value;
    ctrlClick = true;
    rightButton = has(buttons, kRButton);
    tellValueChanged();
}

void CControlQx::setOldUserValue(int index, float value)
{
    if (EditSlot* s = slot(index))
        s->oldUserValue = value;
}

void CControlQx::newUserVal01(int index, float value)
{
    if (EditSlot* s = slot(index))
        s->userValue = value;
    tellValueChanged();
}

float CControlQx::shownUserValue()
{
    const float value = getUserValue(0);
    // Turns slot 0's user value back into the orientation that is drawn.
    return inverted ? 1.0f - value : value;
}

void CControlQx::invalidIfDirty()
{
    if (isDirty())
        invalid();
}

void CControlQx::dropTimer(CVSTGUITimer*& timer)
{
    if (timer == nullptr)
        return;
    // The member is cleared before the timer is stopped and released, so it never names a released
    // timer; a null timer does nothing.
    CVSTGUITimer* gone = timer;
    timer = nullptr;
    gone->stop();
    gone->forget();
}

// ---- Mouse ----

CMouseEventResult CControlQx::finishPress()
{
    invalidIfDirty();
    // Command controls never began an edit, so they end none here. The result tells VSTGUI that
    // the press is over.
    if (!commandControl && getFrame() != nullptr)
        getFrame()->endEdit(getTag());
    busy = false;
    if (listenerQx != nullptr)
        listenerQx->untouched(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult CControlQx::onMouseDown(CPoint& where, const long& buttons)
{
    if (listenerQx == nullptr)
        return kMouseEventNotHandled;
    // An unfinished earlier press is closed first, so begin and end edits stay paired.
    if (busy)
        onMouseUp(where, buttons);
    if (traceMouseOverOn) {
        mouseOver = true;
        traceMouseOver(where);
    }
    busy = true;
    listenerQx->touched(this, has(buttons, kRButton));
    // Every slot starts the press with nothing pending: a slot that the
    // press does not touch must not hand a stale user value to the listener.
    for (EditSlot& s : slots) {
        // User values live in the unflipped orientation: a display value of 0.2 on an inverted
        // control becomes 0.8.
        s.oldUserValue = inverted ? 1.0f - s.displayValue : s.displayValue;
        s.userValue = s.oldUserValue;
    }
    bool isDouble = doubleClickEnabled && has(buttons, kDoubleClick);
    lastMousePoint = where;
    dragPoint = where;
    startValue = slots.empty() ? 0.0f : slots[0].displayValue;
    if (inverted)
        startValue = 1.0f - startValue;
    if (!slots.empty()) {
        slots[0].oldUserValue = startValue;
        slots[0].userValue = startValue;
    }
    stepUp = false;
    stepDown = false;
    ctrlClick = false;
    rightButton = false;
    if (!commandControl && getFrame() != nullptr) {
        getFrame()->setFocusView(this);
        getFrame()->beginEdit(getTag());
    }

    // Only plain left clicks wait. A second click that arrives while the timer runs drops the
    // timer and counts as a double-click.
    if (doubleClickEnabled && !has(buttons, kControl) && !has(buttons, kAlt) && has(buttons, kLButton)) {
        if (!isDouble && doubleClickTimer == nullptr) {
            // The value waits until the click is known not to be the first
            // half of a double-click.
            pendingPoint = where;
            pendingButtons = buttons;
            doubleClickTimer = new CVSTGUITimer(this, OsLib_c::getDoubleClickTreshold());
            doubleClickTimer->start();
            // busy stays true, so the moves and release that follow still arrive.
            return kMouseEventHandled;
        }
        dropTimer(doubleClickTimer);
        isDouble = true;
    }

    if (commandControl) {
        if (TextFromPoint(where, buttons)) {
            rightButton = has(buttons, kRButton);
            tellValueChanged();
        }
        return finishPress();
    }
    if (has(buttons, kControl)) {
        // A Ctrl-click resets to the default value.
        handleCtrlClick(buttons, getDefaultValue(0));
        return finishPress();
    }
    if (has(buttons, kAlt)) {
        if (!has(buttons, kLButton) && !has(buttons, kRButton))
            return finishPress();
        // Example: top 0 and bottom 40 give a middle of 20, so a click at y 25 steps down. The
        // repeat timer then repeats the step on each tick until release.
        const CCoord middle = (size.top + size.bottom) / 2;
        stepDown = where.y >= middle;
        stepUp = !stepDown;
        rightButton = has(buttons, kRButton);
        tellValueChanged();
        dropTimer(repeatTimer);
        repeatTimer = new CVSTGUITimer(this, RepeatMilliseconds);
        repeatTimer->start();
        invalidIfDirty();
        return kMouseEventHandled;
    }
    if (isDouble) {
        handleDoubleClick();
        tellValueChanged();
        return finishPress();
    }
    if (has(buttons, kRButton) && valueDialogEnabled) {
        handleAltClick();
        tellValueChanged();
        return finishPress();
    }
    // A left press counts as the first move, so the value jumps to the click point.
    if (has(buttons, kLButton))
        return onMouseMoved(where, buttons);
    return finishPress();
}

CMouseEventResult CControlQx::onMouseMoved(CPoint& where, const long& buttons)
{
    // Without a press, a move only traces hover.
    if (!busy) {
        if (mouseOver)
            traceMouseOver(where);
        return kMouseEventNotHandled;
    }
    if (doubleClickTimer != nullptr) {
        // The waiting single click takes effect before the move.
        dropTimer(doubleClickTimer);
        CPoint point = pendingPoint;
        const long pending = pendingButtons;
        onMouseMoved(point, pending);
    }
    if (!commandControl) {
        const bool button = has(buttons, kLButton) || has(buttons, kRButton);
        if (repeatTimer == nullptr && button) {
            float value = clamp01(valueFromPoint(where, has(buttons, kShift)));
            if (inverted)
                value = 1.0f - value;
            rightButton = has(buttons, kRButton);
            bool changed = stepUp || stepDown;
            if (!slots.empty()) {
                slots[0].userValue = value;
                // oldUserValue moves only when the listener reads through getValue, so a change
                // that has not been read is reported again on each move.
                changed = changed || slots[0].userValue != slots[0].oldUserValue;
            }
            if (changed)
                tellValueChanged();
            dragPoint = where;
        } else if (repeatTimer != nullptr && button) {
            // While Alt stepping repeats, moves leave the value alone.
            if (mouseOver)
                traceMouseOver(where);
            return kMouseEventHandled;
        }
    }
    invalidIfDirty();
    if (mouseOver)
        traceMouseOver(where);
    return kMouseEventHandled;
}

CMouseEventResult CControlQx::onMouseUp(CPoint&, const long&)
{
    mouseOver = false;
    if (!busy)
        return kMouseEventNotHandled;
    if (doubleClickTimer != nullptr) {
        // A single click let go early: it takes effect when the timer fires,
        // as an edit of its own, so the host's edit of this press ends here.
        busy = false;
        if (!commandControl && getFrame() != nullptr)
            getFrame()->endEdit(getTag());
        if (listenerQx != nullptr)
            listenerQx->untouched(this);
        return kMouseEventHandled;
    }
    // Stopping the repeat timer ends any Alt stepping.
    dropTimer(repeatTimer);
    if (!commandControl && getFrame() != nullptr)
        getFrame()->endEdit(getTag());
    if (listenerQx != nullptr)
        listenerQx->untouched(this);
    busy = false;
    return kMouseEventHandled;
}

void CControlQx::forceMouseUp()
{
    CPoint origin(0, 0);
    const long none = 0;
    // onMouseUp ignores the point and the buttons.
    onMouseUp(origin, none);
}

CMessageResult CControlQx::notify(CBaseObject* sender, const char* message)
{
    // The message is matched by its address, not by its text.
    if (message != CVSTGUITimer::kMsgTimer)
        return CControl::notify(sender, message);
    if (sender != nullptr && sender == doubleClickTimer) {
        // The click was a single one: its value takes effect now.
        dropTimer(doubleClickTimer);
        CPoint point = pendingPoint;
        const long pending = pendingButtons;
        if (busy) {
            // Still held: the press goes on as a drag.
            onMouseMoved(point, pending);
            return kMessageNotified;
        }
        // Let go already: one whole edit, touched to untouched.
        busy = true;
        if (listenerQx != nullptr)
            listenerQx->touched(this, has(pending, kRButton));
        if (!commandControl && getFrame() != nullptr)
            getFrame()->beginEdit(getTag());
        onMouseMoved(point, pending);
        finishPress();
        return kMessageNotified;
    }
    if (sender != nullptr && sender == repeatTimer) {
        // Each tick is one more step, reported with the step flags set at the press.
        tellValueChanged();
        invalidIfDirty();
        return kMessageNotified;
    }
    return CControl::notify(sender, message);
}

CMouseEventResult CControlQx::onMouseEntered(CPoint& where, const long&)
{
    if (!traceMouseOverOn)
        return kMouseEventNotHandled;
    mouseOver = true;
    traceMouseOver(where);
    return kMouseEventHandled;
}

CMouseEventResult CControlQx::onMouseExited(CPoint&, const long&)
{
    mouseOver = false;
    return traceMouseOverOn ? kMouseEventHandled : kMouseEventNotHandled;
}

bool CControlQx::onWheel(const CPoint&, const float& distance, const long&)
{
    // Controls without a wheel swallow the event and change nothing. A disabled mouse returns
    // false, so the event passes on.
    if (type == kNoControlType || type == kNoWheelType)
        return true;
    if (!getMouseEnabled())
        return false;
    // A positive distance steps up and a negative one steps down; zero sets neither. The flags
    // stay set after the call.
    stepUp = distance > 0.0f;
    stepDown = distance < 0.0f;
    if (inverted)
        std::swap(stepUp, stepDown);
    CFrame* frame = getFrame();
    // The whole wheel step is one edit, begun and ended within this call.
    if (frame != nullptr) {
        frame->setFocusView(this);
        frame->beginEdit(getTag());
    }
    tellValueChanged();
    invalidIfDirty();
    if (frame != nullptr)
        frame->endEdit(getTag());
    return true;
}
