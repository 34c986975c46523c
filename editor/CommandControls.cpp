/*
 * Implements four editor controls on top of CControlQx. The step sequencer reads its whole pattern
 * from one text given to setText. On a click, drag, alt-click repeat or wheel it edits one byte
 * field of a copy of that text and hands the copy to the listener as its text, so the grid changes
 * only when a new pattern comes back through setText. The file button runs a file dialog and hands
 * the chosen path on as text, or sends a host command on alt-shift-click. The wave display draws a
 * sample table as one vertical stroke per pixel column, and the touch area sends a host command on
 * press, repeating faster while held; timers owned by each control drive the repeats and end the
 * pressed look.
 */
#include "editor/CommandControls.h"

#include "editor/BitmapFrames.h"
#include "editor/ControlHost.h"
#include "foundation/FileDialog.h"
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

// Left or right button down; a press or drag needs one, a modifier alone is not enough.
bool anyButton(long buttons)
{
    return has(buttons, kLButton) || has(buttons, kRButton);
}

} // namespace

// ---- CStepSeqQx ----

CStepSeqQx::CStepSeqQx(const CRect& size, CControlListenerQx* listener, int tag, ControlHost_i*,
    CBitmap* grid, CBitmap* markerBitmap, CColor colour, const Shape& shape)
    : CControlQx(size, listener, tag)
    , columns(std::max(shape.columns, 1))
    , rows(std::max(shape.rows, 1))
    , cellWidth(std::max(size.width() / columns, 1))
    , cellHeight(std::max(size.height() / rows, 1))
    , margin(shape.margin)
    , showFirst(shape.showFirst)
    , showSecond(shape.showSecond)
    , transpose(shape.transpose)
    , columnOrder(shape.columnOrder)
{
    // As a command control its edits reach the listener as text (see report), not as slot values.
    setCommandControl(true);
    setDrawEnabled(grid != nullptr);
    // A marker is used only when BitmapFrames::divides accepts the bitmap for shape.markerFrames
    // frames; markerHeight is then the height of one frame.
    if (BitmapFrames::divides(markerBitmap, shape.markerFrames)) {
        marker = BitmapFrames::hold(markerBitmap);
        hasMarker = true;
        markerWidth = marker->getWidth();
        markerHeight = marker->getHeight() / shape.markerFrames;
    }
    // Room left in a cell for the number fields, halved when both show; e.g. cellWidth 40, margin
    // 2 and markerWidth 10 give 23, then 11 each.
    fieldWidth = cellWidth - 5 - margin - markerWidth;
    if (showFirst && showSecond)
        fieldWidth /= 2;
    setDrawColor(colour);
}

CStepSeqQx::~CStepSeqQx()
{
    dropTimer(stepTimer);
    BitmapFrames::release(marker);
}

void CStepSeqQx::setDrawColor(CColor color)
{
    colour = color;
    // Steps at or past the pattern length draw in this half-bright colour; e.g. (200, 100, 0)
    // becomes (100, 50, 0).
    dimColour = { uint8_t(color.red / 2), uint8_t(color.green / 2), uint8_t(color.blue / 2), 255 };
    CControlQx::setDrawColor(color);
}

void CStepSeqQx::setText(int, const Qua::String_c& newText)
{
    // Only a full-length pattern is taken, and an unchanged one causes no redraw; report never
    // writes shownStepText, so edits show only once a new pattern arrives here.
    if (newText.size() != size_t(StepTextLength) || newText == shownStepText)
        return;
    shownStepText = newText;
    setDirty();
}

int CStepSeqQx::stepOf(int column, int row) const
{
    // Column order numbers down each column, row order along each row; e.g. with 4 columns and 2
    // rows, column 1 row 1 is step 3 in column order and step 5 in row order. Steps past MaxStep
    // all map to MaxStep.
    const int step = columnOrder ? column * rows + row : row * columns + column;
    return std::min(step, MaxStep);
}

void CStepSeqQx::locate(const CPoint& where, int& step, bool& first, int& row) const
{
    // The point is clamped into the control first, so a point outside it still lands on an edge
    // cell.
    const int x = std::clamp(where.x - size.left, 0, std::max(size.width() - 1, 0));
    const int y = std::clamp(where.y - size.top, 0, std::max(size.height() - 1, 0));
    const int column = std::min(x / cellWidth, columns - 1);
    row = std::min(y / cellHeight, rows - 1);
    step = stepOf(column, row);
    // With both fields shown, the left part of the cell, marker included, picks the first field;
    // e.g. cellWidth 40 and markerWidth 10 put the split at 25 pixels. Otherwise the first field
    // is picked unless only the second shows.
    if (showFirst && showSecond)
        first = x % cellWidth < (cellWidth - markerWidth) / 2 + markerWidth;
    else
        first = !showSecond;
}

int CStepSeqQx::fieldOf(int step, bool second) const
{
    // Pattern layout: byte 0 is the current step + 1, byte 1 the length + 1, then two bytes per
    // step from byte 2, each value stored + 1; a missing pattern reads 0, as does a zero byte.
    if (shownStepText.size() != size_t(StepTextLength))
        return 0;
    const size_t at = size_t(2 + 2 * std::clamp(step, 0, MaxStep) + (second ? 1 : 0));
    return std::max(int(static_cast<unsigned char>(shownStepText[at])) - 1, 0);
}

void CStepSeqQx::report(int step, int value, bool first, bool second)
{
    if (shownStepText.size() != size_t(StepTextLength))
        return;
    // Works on a copy of the shown pattern, so each report is the last pattern sent in plus this
    // one field.
    reportText = shownStepText;
    // The first field runs 0..127 and the second 0..128, shown as Off at 0 and Tie at 128;
    // transpose narrows both to 12..108, that is 48 either side of 60.
    value = std::clamp(value, 0, first ? 127 : 128);
    if (transpose)
        value = std::clamp(value, 12, 108);
    // Kept for the alt repeat, which steps from here because the shown pattern may not yet hold
    // the last report.
    lastReported = value;
    reportText[size_t(2 + 2 * std::clamp(step, 0, MaxStep) + (second ? 1 : 0))] = char(value + 1);
    text = reportText;
    if (text.size() == size_t(StepTextLength))
        tellValueChanged();
    if (CFrame* frame = getFrame())
        frame->doIdleStuff();
}

CMouseEventResult CStepSeqQx::onMouseDown(CPoint& where, const long& buttons)
{
    int row = 0;
    // The pressed step and field stay fixed for the whole press; later moves change only the
    // value.
    locate(where, pressedStep, editFirst, row);
    editSecond = !editFirst;
    valueAtPress = fieldOf(pressedStep, editSecond);
    // centre is the vertical middle of the pressed row: the alt step goes up at or above it, and
    // the drag counts pixels from it.
    centre = size.top + cellHeight / 2 + row * cellHeight;
    pressing = false;
    // Control-click writes the reset value: 60 for the first field or in transpose mode, otherwise
    // 100.
    if (has(buttons, kControl)) {
        report(pressedStep, editFirst || transpose ? 60 : 100, editFirst, editSecond);
        invalidIfDirty();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (has(buttons, kAlt)) {
        // Alt with no button held does nothing.
        if (!anyButton(buttons)) {
            invalidIfDirty();
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        pressing = true;
        stepPoint = where;
        // One step at once, then the timer repeats it every RepeatMilliseconds until mouse-up.
        report(pressedStep, valueAtPress + (where.y <= centre ? 1 : -1), editFirst, editSecond);
        dropTimer(stepTimer);
        stepTimer = new CVSTGUITimer(this, RepeatMilliseconds);
        stepTimer->start();
        invalidIfDirty();
        return kMouseEventHandled;
    }
    // pressing must be true before the call because onMouseMoved ignores moves outside a press; it
    // stays true only if that move was handled.
    pressing = true;
    const CMouseEventResult result = onMouseMoved(where, buttons);
    pressing = result == kMouseEventHandled;
    return result;
}

CMouseEventResult CStepSeqQx::onMouseMoved(CPoint& where, const long& buttons)
{
    // Only the press's own moves: a button dragged in from elsewhere edits
    // nothing.
    if (!pressing || !anyButton(buttons))
        return kMouseEventNotHandled;
    // During an alt repeat a move only records the point, whose side of centre sets the direction
    // of the next step.
    if (stepTimer != nullptr) {
        stepPoint = where;
        return kMouseEventHandled;
    }
    // Two pixels per unit away from the value at the press; e.g. valueAtPress 64 with the pointer
    // 10 pixels above centre reports 69.
    report(pressedStep, valueAtPress + (centre - where.y) / 2, editFirst, editSecond);
    invalidIfDirty();
    return kMouseEventHandled;
}

CMouseEventResult CStepSeqQx::onMouseUp(CPoint&, const long&)
{
    // Presses that asked for no moves or ups leave pressing false, so their stray mouse-ups are
    // refused.
    if (!pressing)
        return kMouseEventNotHandled;
    pressing = false;
    dropTimer(stepTimer);
    if (CControlListenerQx* listener = getListenerQx())
        listener->untouched(this);
    return kMouseEventHandled;
}

bool CStepSeqQx::onWheel(const CPoint& where, const float& distance, const long&)
{
    int step = 0;
    int row = 0;
    bool first = false;
    locate(where, step, first, row);
    // The wheel edits the field under the pointer by one unit, up for a positive distance,
    // starting from the shown pattern.
    report(step, fieldOf(step, !first) + (distance > 0.0f ? 1 : -1), first, !first);
    return true;
}

CMessageResult CStepSeqQx::notify(CBaseObject* sender, const char* message)
{
    // Messages other than ticks of stepTimer go to the base.
    if (message != CVSTGUITimer::kMsgTimer || sender == nullptr || sender != stepTimer)
        return CControlQx::notify(sender, message);
    // Steps from lastReported so that repeats add up before setText brings the new pattern back.
    report(pressedStep, lastReported + (stepPoint.y <= centre ? 1 : -1), editFirst, editSecond);
    invalidIfDirty();
    return kMessageNotified;
}

void CStepSeqQx::draw(CDrawContext* context)
{
    if (getDrawEnabled() && shownStepText.size() == size_t(StepTextLength)) {
        context->setFont(getFont());
        // Both header bytes are stored + 1: the current step gets marker frame 0, and steps at or
        // past length draw dim.
        const int current = int(static_cast<unsigned char>(shownStepText[0])) - 1;
        const int length = int(static_cast<unsigned char>(shownStepText[1])) - 1;
        char number[16];
        for (int column = 0; column < columns; ++column)
            for (int row = 0; row < rows; ++row) {
                const int step = stepOf(column, row);
                int x = size.left + margin + column * cellWidth;
                const int y = size.top + row * cellHeight;
                // The current step gets the first marker frame and other steps the second; in
                // transpose mode only the current step gets a marker, though the space stays
                // reserved in every cell.
                if (hasMarker) {
                    if (!transpose || step == current)
                        BitmapFrames::draw(marker, context, CRect(x, y, x + markerWidth, y + markerHeight),
                            CPoint(0, step == current ? 0 : markerHeight), false);
                    x += markerWidth;
                }
                context->setFontColor(step < length ? colour : dimColour);
                if (showFirst) {
                    std::snprintf(number, sizeof number, "%03d", fieldOf(step, false));
                    context->drawString(
                        number, CRect(x, y, x + fieldWidth, y + cellHeight), true, kCenterText);
                    x += fieldWidth;
                }
                if (showSecond) {
                    const int second = fieldOf(step, true);
                    // Transpose shows the signed offset from 60, e.g. 67 as 7; otherwise 0 shows
                    // as Off and 128 as Tie.
                    if (transpose)
                        std::snprintf(number, sizeof number, "%d", second - 60);
                    else if (second == 0)
                        std::snprintf(number, sizeof number, "Off");
                    else if (second == 128)
                        std::snprintf(number, sizeof number, "Tie");
                    else
                        std::snprintf(number, sizeof number, "%03d", second);
                    context->drawString(
                        number, CRect(x, y, x + fieldWidth, y + cellHeight), true, kCenterText);
                }
            }
    }
    // The base draws last, as CControlQx requires.
    CControlQx::draw(context);
}

// ---- CFileDialog4Qx ----

CFileDialog4Qx::CFileDialog4Qx(
    const CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host, CBitmap* bitmap)
    : CControlQx(size, listener, tag)
    , dialog(std::make_unique<FileDialog_c>(host != nullptr ? host->getFileDialogOwner() : nullptr))
    , host(host)
    , bitmap(BitmapFrames::hold(bitmap))
    , resetTimer(new CVSTGUITimer(this, ResetMilliseconds))
{
    // The chosen path reaches the listener as text; accepting text also lets setText give this
    // control a shown text.
    setCommandControl(true);
    setAcceptsText(true);
}

CFileDialog4Qx::~CFileDialog4Qx()
{
    dropTimer(resetTimer);
    BitmapFrames::release(bitmap);
}

void CFileDialog4Qx::setFileDialog(std::unique_ptr<FileDialog_c> chooser)
{
    // A null chooser is ignored, so dialog is never null.
    if (chooser != nullptr)
        dialog = std::move(chooser);
}

void CFileDialog4Qx::setAlt(int command, int a, int b)
{
    altCommand = command;
    altA = a;
    altB = b;
}

CMouseEventResult CFileDialog4Qx::onMouseDown(CPoint&, const long& buttons)
{
    pressed = true;
    setDirty();
    // Alt-shift-click, with an alt command set and a host, sends that command instead of opening
    // the dialog; the pressed picture then lasts until resetTimer fires.
    if (altCommand >= 0 && has(buttons, kAlt) && has(buttons, kShift) && host != nullptr) {
        host->processGUICmd(altCommand, altA, altB, nullptr);
        resetTimer->start();
    } else {
        const Tool::Disk::Path_c chosen = dialog->run();
        // An empty path counts as no choice: the listener hears nothing, and the pressed picture
        // ends at once either way.
        if (!chosen.empty()) {
            text = chosen;
            tellValueChanged();
        }
        pressed = false;
    }
    setDirty();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CFileDialog4Qx::draw(CDrawContext* context)
{
    CControlQx::draw(context);
    // Two stacked frames, idle then pressed; a bitmap that does not split in two is not drawn.
    if (BitmapFrames::divides(bitmap, 2))
        BitmapFrames::drawFrame(bitmap, context, size, pressed ? 1 : 0, 2, true);
}

CMessageResult CFileDialog4Qx::notify(CBaseObject* sender, const char* message)
{
    if (message != CVSTGUITimer::kMsgTimer || sender == nullptr || sender != resetTimer)
        return CControlQx::notify(sender, message);
    // Stopped at its first tick, so the pressed picture ends once per start.
    resetTimer->stop();
    pressed = false;
    setDirty();
    return kMessageNotified;
}

// ---- CWaveDisplay_c ----

CWaveDisplay_c::CWaveDisplay_c(const CRect& size, CControlListenerQx* listener, int tag,
    CBitmap* backgroundBitmap, const float* const* table, int length, CColor colour)
    : CControlQx(size, listener, tag)
    , colour(colour)
    , table(table)
    , length(std::max(length, 0))
    , background(BitmapFrames::hold(backgroundBitmap))
    , maxima(size_t(this->length) + 6)
    , minima(size_t(this->length) + 6)
{
}

CWaveDisplay_c::~CWaveDisplay_c()
{
    BitmapFrames::release(background);
}

// Each value refresh marks the display for redraw, so the table behind the pointer is drawn anew
// at that refresh.
void CWaveDisplay_c::setValue(float value)
{
    CControlQx::setValue(value);
    setDirty();
}

void CWaveDisplay_c::setValue(int editIdx, float value)
{
    CControlQx::setValue(editIdx, value);
    setDirty();
}

CMouseEventResult CWaveDisplay_c::onMouseDown(CPoint&, const long&)
{
    // Clicks are swallowed: the display edits nothing.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CWaveDisplay_c::draw(CDrawContext* context)
{
    CControlQx::draw(context);
    // The background goes over the base's drawing, and the wave over the background.
    BitmapFrames::draw(background, context, size, CPoint(), false);
    // table points at the table pointer, which is read again at each draw, so a null or replaced
    // table is seen here.
    if (table == nullptr || *table == nullptr || length <= 0)
        return;
    context->setLineWidth(1);
    context->setLineStyle(kLineSolid);
    context->setFrameColor(colour);
    drawSample(context);
}

void CWaveDisplay_c::drawSample(CDrawContext* context)
{
    if (table == nullptr || *table == nullptr || length <= 0)
        return;
    const float* t = *table;
    // One column per pixel inside a 2-pixel border, and never more columns than samples.
    const int n = std::min(length, getWidth() - 4);
    // Entry 0 holds the first sample and seeds the joining of strokes; fewer than two columns draw
    // nothing.
    maxima[0] = minima[0] = t[0];
    if (n < 2)
        return;
    int from = 0;
    for (int c = 1; c < n; ++c) {
        // Column c covers the samples from the previous column's end up to c/(n-1) of the table;
        // e.g. 1000 samples and n = 101 give column 1 samples 0..9 and column 100 samples
        // 990..999.
        const int end = std::min(int(double(c) / double(n - 1) * double(length)), length);
        float hi = -1.0f;
        float lo = 1.0f;
        for (int i = from; i < end; ++i) {
            hi = std::max(hi, t[i]);
            lo = std::min(lo, t[i]);
        }
        // Scaled down slightly, so a full-scale sample stays 1.25% short of the edge.
        maxima[size_t(c)] = hi * 0.9875f;
        minima[size_t(c)] = lo * 0.9875f;
        from = std::max(from, end);
    }
    // Normalising stretches the wave until its largest peak, positive or negative, reaches 1; an
    // all-zero wave is left as it is.
    if (normalise) {
        float peak = 0.0f;
        for (int c = 1; c < n; ++c)
            peak = std::max({ peak, maxima[size_t(c)], -minima[size_t(c)] });
        if (peak > 0.0f)
            for (int c = 1; c < n; ++c) {
                maxima[size_t(c)] /= peak;
                minima[size_t(c)] /= peak;
            }
    }
    // Values -1..1 span the height inside the 2-pixel border; e.g. height 104 gives half 50, so 1
    // lands at top + 2 and -1 at top + 102.
    const float half = float(getHeight() - 4) * 0.5f;
    const float middle = float(size.top + 2) + half;
    float lastHi = maxima[0];
    float lastLo = minima[0];
    // Stroke c draws entry c + 1 at x = left + 2 + c, so there are n - 1 strokes in all.
    for (int c = 0; c <= n - 2; ++c) {
        const int x = size.left + 2 + c;
        float hi = maxima[size_t(c + 1)];
        float lo = minima[size_t(c + 1)];
        // Each stroke reaches the one before, so that steep parts of the
        // wave stay one line.
        if (hi <= lastLo)
            hi = lastLo * 0.9999f + 0.00001f;
        if (lastHi <= lo)
            lo = lastHi * 0.9999f - 0.00001f;
        // Clamped after the joining, since the nudges can push a value past ±1.
        hi = std::clamp(hi, -1.0f, 1.0f);
        lo = std::clamp(lo, -1.0f, 1.0f);
        lastHi = hi;
        lastLo = lo;
        const int yHi = int(middle - hi * half + 0.5f);
        const int yLo = int(middle - lo * half + 0.5f);
        // A stroke of zero height is drawn as a single point.
        if (yHi == yLo) {
            context->drawPoint(CPoint(x, yHi), colour);
        } else {
            context->moveTo(CPoint(x, yLo));
            context->lineTo(CPoint(x, yHi));
        }
    }
}

// ---- CTouchAreaQx ----

CTouchAreaQx::CTouchAreaQx(const CRect& size, CControlListenerQx* listener, int tag, ControlHost_i* host,
    int command, int a, int b, bool repeat, CBitmap* bitmap, int frameCount)
    : CControlQx(size, listener, tag)
    , host(host)
    , bitmap(BitmapFrames::hold(bitmap))
    , command(command)
    , argA(a)
    , argB(b)
    , repeat(repeat)
    , resetTimer(new CVSTGUITimer(this, ResetMilliseconds))
    , frameCount(frameCount)
{
}

CTouchAreaQx::~CTouchAreaQx()
{
    dropTimer(resetTimer);
    dropTimer(repeatTimer);
    BitmapFrames::release(bitmap);
}

void CTouchAreaQx::send()
{
    // Without a host nothing is sent.
    if (host != nullptr)
        host->holdCmdtoGUI(command, argA, argB);
}

CMouseEventResult CTouchAreaQx::onMouseDown(CPoint&, const long&)
{
    // Nothing is sent here: pendingSend defers the command to the next draw, after the pressed
    // picture.
    pressed = true;
    pendingSend = true;
    pressedFrame = 1;
    setDirty();
    // A single press needs no mouse-up; resetTimer brings back the idle picture.
    if (!repeat) {
        resetTimer->start();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // A repeating press starts at FirstRepeat, and notify shortens the period on each tick.
    period = FirstRepeat;
    dropTimer(repeatTimer);
    repeatTimer = new CVSTGUITimer(this, period);
    repeatTimer->start();
    return kMouseEventHandled;
}

CMouseEventResult CTouchAreaQx::onMouseMoved(CPoint&, const long&)
{
    // Moves are claimed only while a repeat runs.
    return repeatTimer != nullptr ? kMouseEventHandled : kMouseEventNotHandled;
}

CMouseEventResult CTouchAreaQx::onMouseUp(CPoint&, const long&)
{
    // Ends any repeat, restores the idle picture and closes the press toward the listener.
    pressed = false;
    dropTimer(repeatTimer);
    pressedFrame = 0;
    setDirty();
    if (CControlListenerQx* listener = getListenerQx())
        listener->untouched(this);
    return kMouseEventHandled;
}

bool CTouchAreaQx::onWheel(const CPoint&, const float&, const long&)
{
    // Not taken, so the wheel does nothing here.
    return false;
}

void CTouchAreaQx::draw(CDrawContext* context)
{
    CControlQx::draw(context);
    if (frameCount > 1) {
        // Whole frames only: a picture of a value never shows two halves.
        const int frame = int(float(frameCount - 1) * getDisplayValue(0) + 0.001f);
        if (BitmapFrames::divides(bitmap, frameCount))
            BitmapFrames::drawFrame(bitmap, context, size, frame, frameCount, true);
    } else {
        // Two pictures stacked: idle, pressed.
        if (BitmapFrames::divides(bitmap, 2))
            BitmapFrames::drawFrame(bitmap, context, size, pressedFrame, 2, true);
    }
    // The command of a click goes out when its pressed look is drawn.
    if (pendingSend && host != nullptr) {
        send();
        pendingSend = false;
    }
}

CMessageResult CTouchAreaQx::notify(CBaseObject* sender, const char* message)
{
    if (message != CVSTGUITimer::kMsgTimer || sender == nullptr)
        return CControlQx::notify(sender, message);
    if (sender == repeatTimer) {
        send();
        // Each tick sends and shortens the period by RepeatStep down to FastestRepeat, so a held
        // button speeds up.
        period = std::max(period - RepeatStep, FastestRepeat);
        repeatTimer->setFireTime(period);
        return kMessageNotified;
    }
    if (sender == resetTimer) {
        // Stopped at its first tick, so the pressed picture returns to idle once per press.
        resetTimer->stop();
        pressedFrame = 0;
        setDirty();
        return kMessageNotified;
    }
    return CControlQx::notify(sender, message);
}
