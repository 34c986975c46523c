/*
 * Implements the editor's value controls on CControlQx: each turns the 0..1 display value into
 * what it draws (a bitmap frame, a handle position, a formatted number or a coloured label), and
 * the draggable ones turn a mouse point into a new value relative to the drag point. A mouse edit
 * goes out to the CControlListenerQx as touched, setOldUserValue and newUserVal01, then untouched.
 * Bitmaps are taken with BitmapFrames::hold in a constructor and given back with
 * BitmapFrames::release in the destructor. COnLightQx also runs a timer that writes its rest value
 * back after a delay.
 */
#include "editor/ValueControls.h"

#include "editor/BitmapFrames.h"
#include "editor/ControlHost.h"
#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/CFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace VSTGUI;

namespace {

bool has(long buttons, long button)
{
    return (buttons & button) != 0;
}

float clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// Frame := the value's share of the frames, a hair up so that exact steps
// do not fall one frame short.
int frameOf(float value, int frameCount)
{
    // With 5 frames, 0.75 gives int(3.001) = 3 and 1.0 gives 4; a rounded 0.7499999 still reaches
    // int(3.0009996) = 3.
    return int(float(frameCount - 1) * value + 0.001f);
}

} // namespace

// ---- CLabelQx ----

CLabelQx::CLabelQx(const CRect& size, CControlListenerQx* listener, int tag, int colourEditIdx,
    CFontDesc* font, const CColor* colourTable, CHoriTxtAlign align)
    : CControlQx(size, listener, tag, colourEditIdx >= 0 ? 2 : 1)
    , colourEditIdx(colourEditIdx)
{
    // With a colour parameter the base gets two edit slots, and slot 1 is bound to that edit
    // index.
    if (colourEditIdx >= 0)
        setEditIdx(colourEditIdx, 1);
    if (colourTable != nullptr) {
        // With a colour parameter all four table entries are copied; without one, entry 0 fills
        // all four, so a one-entry table is enough.
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = colourTable[colourEditIdx >= 0 ? i : 0];
    }
    if (font != nullptr)
        setFont(font);
    setHoriAlign(align);
    setMouseEnabled(false);
    setAcceptsText(true);
}

void CLabelQx::setDrawColor(CColor color)
{
    // Colour 0 is the one draw uses when there is no colour parameter, so it must follow the draw
    // colour.
    colours[0] = color;
    CControlQx::setDrawColor(color);
}

void CLabelQx::draw(CDrawContext* context)
{
    CRect textRect = size;
    textRect.offset(0, 1);
    int colour = 0;
    if (colourEditIdx >= 0)
        colour = std::clamp(int(std::floor(getDisplayValue(1) * 3.5f)), 0, 3);
    context->setFontColor(colours[size_t(colour)]);
    context->setFont(getFont());
    // A text too long keeps its end: a path keeps its file's name.
    context->drawString(
        context->fitString(getShownText(), textRect.width(), true).c_str(), textRect, true, getHoriAlign());
    CControlQx::draw(context);
}

CMouseEventResult CLabelQx::onMouseDown(CPoint&, const long& buttons)
{
    CControlListenerQx* listener = getListenerQx();
    if (getMouseEnabled() && listener != nullptr) {
        // The touched and untouched calls bracket the change, so the listener sees the toggle as
        // one edit.
        listener->touched(this, has(buttons, kRButton));
        // Toggled from what the label shows, so that a change made
        // elsewhere is not undone by a stale value of an earlier click.
        const float held = isInverted() ? 1.0f - getDisplayValue(0) : getDisplayValue(0);
        setOldUserValue(0, held);
        newUserVal01(0, 1.0f - held);
    }
    invalidIfDirty();
    if (listener != nullptr && getMouseEnabled())
        listener->untouched(this);
    // The whole toggle happens on the press, so moves and releases are not asked for.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// ---- CMIKnob ----

CMIKnob::CMIKnob(const CRect& size, CControlListenerQx* listener, int tag, CBitmap* bitmap, int frameCount,
    bool wrap, tCMIKBitmapType bitmapType)
    : CControlQx(size, listener, tag)
    , bitmapType(bitmapType)
    , bitmap(BitmapFrames::hold(bitmap))
    , wrap(wrap)
    , frameCount(frameCount)
{
    setType(kKnobType);
}

CMIKnob::~CMIKnob()
{
    // Gives back the one reference BitmapFrames::hold took in the constructor.
    BitmapFrames::release(bitmap);
}

float CMIKnob::valueFromPoint(CPoint& where, bool fine)
{
    const float k = fine ? 10.0f : 1.0f;
    // Upward movement since the drag point, divided by way and halved, is added to the shown
    // value: with way 120, 240 pixels up cross 0..1, and with fine 2400.
    float value = shownUserValue() + float(getDragPoint().y - where.y) / (k * way) * 0.5f;
    if (!wrap)
        return clamp01(value);
    if (value > 1.0f || value < 0.0f)
        value -= std::floor(value);
    return value;
}

void CMIKnob::draw(CDrawContext* context)
{
    CControlQx::draw(context);
    const bool sideBySide = bitmapType == kCMIKSideBySide;
    const int frame = frameOf(getDisplayValue(0), frameCount);
    BitmapFrames::drawFrame(bitmap, context, size, frame, frameCount, getDrawTransparent(), sideBySide);
}

// ---- CModDepthDisp ----

// The host is taken as by the other value controls; the amount needs
// nothing of it.
CModDepthDisp::CModDepthDisp(const CRect& size, CControlListenerQx* listener, int tag, ControlHost_i*)
    : CControlQx(size, listener, tag)
{
    setDrawColor(kBlackCColor);
    setDoubleClickEnable(true);
    setType(kModDepthType);
}

float CModDepthDisp::accelerate(float a)
{
    // The pieces join without jumps: 30 pixels give 30, 65 give 100, 90 give 200 and 130 give 400,
    // with slopes 1, 2, 4, 5 and then 10.
    if (a <= 30.0f)
        return a;
    if (a <= 65.0f)
        return 2.0f * a - 30.0f;
    if (a <= 90.0f)
        return (a - 65.0f) * 4.0f + 100.0f;
    if (a <= 130.0f)
        return (a - 90.0f) * 5.0f + 200.0f;
    return (a - 130.0f) * 10.0f + 400.0f;
}

float CModDepthDisp::valueFromPoint(CPoint& where, bool fine)
{
    // Any drag drops the held value, so the next control-click or double-click starts a new toggle
    // rather than going back.
    remembered = -1.0f;
    const float centre = float(size.top + size.bottom) * 0.5f;
    // Measured from the control's vertical centre, not from the drag point, with upward positive;
    // fine cuts it to a fifth before the acceleration.
    const float distance = (centre - float(where.y)) * (fine ? 0.2f : 1.0f);
    const float amount = std::copysign(accelerate(std::fabs(distance)), distance);
    // 100 pixels above the centre give accelerate 250, so 250 * 0.00025 = 0.0625 is added to the
    // 0..1 start value, or 0.125 to the shown amount.
    return getStartValue() + amount * 0.00025f;
}

void CModDepthDisp::setValue(float value)
{
    // Only a real change clears the held value, so an unchanged value coming back keeps the toggle
    // alive.
    if (value != getUserValue(0))
        remembered = -1.0f;
    CControlQx::setValue(value);
}

void CModDepthDisp::setValue(int editIdx, float value)
{
    // Only slot 0's edit index counts; other slots leave the toggle alone.
    if (editIdx == getEditIdx(0) && value != getUserValue(0))
        remembered = -1.0f;
    CControlQx::setValue(editIdx, value);
}

void CModDepthDisp::handleCtrlClick(const long& buttons, float value)
{
    // A second control-click goes back to the value held before the first one and forgets it.
    if (remembered >= 0.0f) {
        const float back = remembered;
        remembered = -1.0f;
        CControlQx::handleCtrlClick(buttons, back);
        return;
    }
    // A first control-click holds the current value, then lets the base class set the value passed
    // in.
    remembered = getUserValue(0);
    CControlQx::handleCtrlClick(buttons, value);
}

void CModDepthDisp::handleDoubleClick()
{
    if (remembered >= 0.0f) {
        setUserValue(getEditIdx(0), remembered);
        remembered = -1.0f;
        return;
    }
    remembered = getUserValue(0);
    // 0.5 is amount 0 on the shown -1..+1 scale.
    setUserValue(getEditIdx(0), 0.5f);
}

void CModDepthDisp::handleAltClick()
{
    float number = 0.0f;
    // The dialog gets the amount as shown (-1..+1); a cancel or a non-finite answer leaves the
    // value as it is.
    if (valueQuery == nullptr || !valueQuery->queryValue(getStartValue() * 2.0f - 1.0f, false, number)
        || !std::isfinite(number))
        return;
    // Too-large answers are divided by ten until they fit: 25 becomes 0.25 and -150 becomes -0.15.
    while (std::fabs(number) > 1.0f)
        number /= 10.0f;
    number = std::clamp(number, -1.0f, 1.0f);
    // Maps -1..+1 back to 0..1: -0.25 becomes 0.375.
    setUserValue(getEditIdx(0), number * 0.5f + 0.5f);
}

void CModDepthDisp::draw(CDrawContext* context)
{
    char text[32];
    // Three decimals: "-1.000" fits the matrix's amount column, which the
    // fourth decimal of a negative amount overran.
    std::snprintf(text, sizeof text, "%1.3f", double(2.0f * getDisplayValue(0) - 1.0f));
    context->setFontColor(getDrawColor());
    context->setFont(getFont());
    CRect textRect = size;
    CControlListenerQx* listener = getListenerQx();
    // The shift is the listener's scale(2) less 2, so there is no shift when that returns 2 or
    // when there is no listener.
    textRect.offset(0, listener != nullptr ? listener->scale(2) - 2 : 0);
    context->drawString(text, textRect, true, getHoriAlign());
    CControlQx::draw(context);
}

// ---- COnLightQx ----

COnLightQx::COnLightQx(const CRect& size, CControlListenerQx* listener, int tag, CBitmap* bitmap, int mode)
    : CControlQx(size, listener, tag)
    , bitmap(BitmapFrames::hold(bitmap))
    , mode(mode)
{
    // Only modes 4 and above get a timer; below that restartReset returns at once and notify
    // passes every message to the base.
    if (mode >= 4)
        resetTimer = new CVSTGUITimer(this, ResetMilliseconds);
}

COnLightQx::~COnLightQx()
{
    dropTimer(resetTimer);
    BitmapFrames::release(bitmap);
}

bool COnLightQx::isLit()
{
    const float value = getDisplayValue(0);
    // Mode 0 is lit above zero, 1 only at full, 2 whenever off the middle, and 3 never; the small
    // margins absorb float rounding.
    switch (mode % 4) {
    case 0:
        return value > 0.00001f;
    case 1:
        return value > 0.99999f;
    case 2:
        return std::fabs(value - 0.5f) > 0.00001f;
    default:
        return false;
    }
}

void COnLightQx::draw(CDrawContext* context)
{
    CControlQx::draw(context);
    // Drawn only when the bitmap splits into two frames; frame 1 is the lit one.
    if (BitmapFrames::divides(bitmap, 2))
        BitmapFrames::drawFrame(bitmap, context, size, isLit() ? 1 : 0, 2, false);
}

CMouseEventResult COnLightQx::onMouseDown(CPoint&, const long&)
{
    // The press is taken and dropped, so a mouse click cannot change the lamp.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COnLightQx::restartReset(float before)
{
    if (resetTimer == nullptr)
        return;
    // The rest value written back comes here again through the editor's
    // refresh: it must not start another round, or the lamp would write
    // its parameter every 500 ms for ever.
    const float shown = getDisplayValue(0);
    const int rest = mode % 4;
    // The rest is 0, 1 or 0.5 by mode % 4, and mode 3 counts as at rest only when the value did
    // not change; mode 5 (rest 1) receiving 0 starts the timer, receiving 1 does not.
    const bool atRest = rest == 3 ? shown == before : shown == (rest == 0 ? 0.0f : rest == 1 ? 1.0f : 0.5f);
    if (!atRest)
        resetTimer->start();
}

void COnLightQx::setValue(float value)
{
    const float before = getDisplayValue(0);
    CControlQx::setValue(value);
    restartReset(before);
}

void COnLightQx::setValue(int editIdx, float value)
{
    const float before = getDisplayValue(0);
    CControlQx::setValue(editIdx, value);
    // Only the lamp's own slot restarts the timer.
    if (editIdx == getEditIdx(0))
        restartReset(before);
}

CMessageResult COnLightQx::notify(CBaseObject* sender, const char* message)
{
    // Any other message, or a timer other than the reset one, goes to the base class.
    if (message != CVSTGUITimer::kMsgTimer || sender == nullptr || sender != resetTimer)
        return CControlQx::notify(sender, message);
    // Stopped before writing, so each round writes the rest value once.
    resetTimer->stop();
    const int rest = mode % 4;
    if (rest != 3)
        CControlQx::setValue(rest == 0 ? 0.0f : rest == 1 ? 1.0f : 0.5f);
    // A value that no user value matches, so that the listener's poll
    // hands the rest value out.
    setOldUserValue(0, 0.31415927f);
    newUserVal01(0, getDisplayValue(0));
    setDirty();
    return kMessageNotified;
}

// ---- COnOffButtonQx ----

COnOffButtonQx::COnOffButtonQx(
    const CRect& size, CControlListenerQx* listener, int tag, CBitmap* bitmap, int stateCount)
    : CControlQx(size, listener, tag)
    , bitmap(BitmapFrames::hold(bitmap))
    , stateCount(stateCount)
{
    setType(kOnOffType);
}

COnOffButtonQx::~COnOffButtonQx()
{
    BitmapFrames::release(bitmap);
}

CMouseEventResult COnOffButtonQx::onMouseDown(CPoint&, const long& buttons)
{
    CControlListenerQx* listener = getListenerQx();
    // A button that cannot change takes no press at all: a touch without
    // its untouched would leave the plug-in waiting for the end of an edit.
    if (listener == nullptr || stateCount < 2)
        return kMouseEventNotHandled;
    // The touched and untouched calls wrap the frame's beginEdit and endEdit, which bracket the
    // single value change with the control's tag.
    listener->touched(this, has(buttons, kRButton));
    const float shown = getDisplayValue(0);
    setOldUserValue(0, shown);
    clearStepRequests();
    setRightButton(has(buttons, kRButton));
    setCtrlClick(true);
    CFrame* frame = getFrame();
    if (frame != nullptr) {
        frame->setFocusView(this);
        frame->beginEdit(getTag());
    }
    // With 3 states the step is 0.5: the left button goes 0, 0.5, 1 and then from 1.5 (above 1.49)
    // back to 0; any other button goes from 0 to -0.5 (below -0.49) and so to 1.
    const float step = 1.0f / float(stateCount - 1);
    float value;
    if (has(buttons, kLButton)) {
        value = shown + step;
        if (value > step + 0.99f)
            value = 0.0f;
    } else {
        value = shown - step;
        if (value < 0.01f - step)
            value = 1.0f;
    }
    // The clamp catches a value that went past the end without wrapping, such as 0.7 + 0.5 = 1.2,
    // which becomes 1.
    newUserVal01(0, clamp01(value));
    invalidIfDirty();
    if (frame != nullptr)
        frame->endEdit(getTag());
    listener->untouched(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COnOffButtonQx::draw(CDrawContext* context)
{
    CControlQx::draw(context);
    if (stateCount < 1 || !BitmapFrames::divides(bitmap, stateCount))
        return;
    // With 3 states, 0.5 gives frame 1.
    const int frame = frameOf(getDisplayValue(0), stateCount);
    BitmapFrames::drawFrame(bitmap, context, size, frame, stateCount, getDrawTransparent());
}

// ---- CSliderQx ----

CSliderQx::CSliderQx(const CRect& size, CControlListenerQx* listener, int tag, CBitmap* handleBitmap)
    : CControlQx(size, listener, tag)
    , handle(BitmapFrames::hold(handleBitmap))
    , horizontal(size.width() > size.height())
{
    // Without a loaded handle the sizes stay 0, the slider type is not set, and draw shows only
    // the base.
    if (handle != nullptr && handle->isLoaded()) {
        handleWidth = handle->getWidth();
        handleHeight = handle->getHeight();
        setType(kSliderType);
    }
}

CSliderQx::~CSliderQx()
{
    BitmapFrames::release(handle);
}

float CSliderQx::valueFromPoint(CPoint& where, bool fine)
{
    // At 0.006 per pixel about 167 pixels cross the range, ten times that with fine; moving right
    // or up raises the value.
    const float k = fine ? 0.0006f : 0.006f;
    const CPoint& from = getDragPoint();
    const float moved = horizontal ? float(where.x - from.x) : float(from.y - where.y);
    return clamp01(shownUserValue() + moved * k);
}

void CSliderQx::draw(CDrawContext* context)
{
    if (handle != nullptr && handle->isLoaded()) {
        const float value = getDisplayValue(0);
        CRect place;
        if (horizontal) {
            // The handle travels over the width less its own: 0 puts it at the left edge, and 1
            // puts it flush with the right.
            place.left = size.left + int(float(getWidth() - handleWidth) * value);
            place.top = size.top;
        } else {
            place.left = size.left;
            // Vertically, 0 puts the handle at the bottom and 1 at the top.
            place.top = size.bottom - handleHeight - int(float(getHeight() - handleHeight) * value);
        }
        place.right = place.left + handleWidth;
        place.bottom = place.top + handleHeight;
        BitmapFrames::draw(handle, context, place, CPoint(), true);
    }
    CControlQx::draw(context);
}

// ---- CVarDisplay ----

CVarDisplay::CVarDisplay(const CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host)
    : CControlQx(size, listener, tag)
{
    if (host != nullptr) {
        // Range, decimals and type are read once here; without a host all stay 0. Precision is
        // clamped to 0..9 for pow and the printf precision.
        lowValue = host->getParaLowValue(tag);
        highValue = host->getParaHighValue(tag);
        precision = int16_t(std::clamp(host->getParaPrecision(tag), 0, 9));
        paraType = int(host->getParaType(tag));
    }
    setDrawColor(kBlackCColor);
    setAcceptsText(true);
    setType(kValueDisplayType);
}

float CVarDisplay::valueFromPoint(CPoint& where, bool fine)
{
    const float k = fine ? 0.0004f : 0.004f;
    // At 0.004 per upward pixel, 250 pixels cross the range.
    return clamp01(shownUserValue() + float(getDragPoint().y - where.y) * k);
}

std::string CVarDisplay::displayText()
{
    char text[MaxText + 1];
    // The host's text comes first; snprintf cuts anything beyond MaxText characters.
    if (!getShownText().empty()) {
        std::snprintf(text, sizeof text, "%s", getShownText().c_str());
    } else {
        const float value = getDisplayValue(0);
        const int range = highValue - lowValue;
        if (paraType == int(ParaType_t::Volume)) {
            // n is truncated; 0 shows "-oo". With low 0, high 100 and value 0.5, n is 50 and the
            // display shows 50 / 5 = 10, by integer division.
            const int n = int(float(range) * value);
            if (n == 0)
                std::snprintf(text, sizeof text, "-oo");
            else
                std::snprintf(text, sizeof text, "%d", (n + lowValue) / 5);
        } else {
            // Low and high count in steps of 10^-precision: low -1200, high 1200, precision 2 and
            // value 0.5 give 24.00 * 0.5 - 12.00, shown as "0.00".
            const double scale = std::pow(10.0, precision);
            std::snprintf(text, sizeof text, "%0.*f", int(precision),
                double(range) / scale * double(value) + double(lowValue) / scale);
        }
    }
    return getHoriAlign() == kCenterText ? CDrawContext::withoutOuterBlanks(text) : std::string(text);
}

void CVarDisplay::draw(CDrawContext* context)
{
    std::string text = displayText();
    context->setFontColor(getDrawColor());
    context->setFont(getFont());
    // A number loses decimals, the last first, rather than be clipped (the
    // pitch's "-12.00" in its five-character display); other texts stay.
    const size_t point = text.find('.');
    // True when the span is not empty and holds only decimal digits.
    const auto digits = [&text](size_t from, size_t to) {
        return from < to && text.find_first_not_of("0123456789", from) >= to;
    };
    // Only a plain decimal qualifies, meaning an optional minus, digits, a point and digits, so
    // "-oo" or text with letters is drawn as it is.
    if (point != std::string::npos && digits(text.starts_with('-') ? 1 : 0, point)
        && digits(point + 1, text.size())) {
        // The loop stops once the text fits or nothing is left after the point.
        while (text.size() > point && context->getStringWidth(text.c_str()) > size.width())
            text.pop_back();
        // A bare point left over is dropped too, giving "-12" rather than "-12.".
        if (text.size() == point + 1)
            text.pop_back();
    }
    context->drawString(text.c_str(), size, true, getHoriAlign());
    CControlQx::draw(context);
}
