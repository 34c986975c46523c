/*
 * Draws the text field of CParamDisplay and of its editing subclass CTextEdit. Each setter that
 * changes the look marks the control dirty; draw paints the background picture or fill, an
 * optional frame and the text from the virtual shownText, then clears the dirty flag. CTextEdit
 * keeps the committed text and, while editing, a typed copy that shownText returns instead. A
 * click takes the frame's focus, keys change the copy, and Return commits it through setText and
 * tells the listener, while escape drops it.
 */
#include "platform/vstgui/CParamDisplay.h"

#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/CFrame.h"

#include <algorithm>
#include <cstdio>

namespace VSTGUI {

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, long style)
    : CControl(size, nullptr, 0, background)
    , style(style)
{
    // Released in the destructor; setFont refuses null, so the field keeps some font from here on.
    exchangeReference(font, kNormalFontSmall);
}

CParamDisplay::~CParamDisplay()
{
    if (font != nullptr)
        font->forget();
}

void CParamDisplay::setFont(CFontDesc* newFont)
{
    if (newFont == nullptr)
        return;
    exchangeReference(font, newFont);
    setDirty();
}

void CParamDisplay::setFontColor(CColor color)
{
    fontColor = color;
    setDirty();
}

void CParamDisplay::setBackColor(CColor color)
{
    backColor = color;
    setDirty();
}

void CParamDisplay::setFrameColor(CColor color)
{
    frameColor = color;
    setDirty();
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align)
{
    horiAlign = align;
    setDirty();
}

void CParamDisplay::setStyle(long newStyle)
{
    style = newStyle;
    setDirty();
}

void CParamDisplay::setTransparency(bool state)
{
    // Goes through setStyle so the control is marked dirty; only the transparent bit changes.
    setStyle(state ? (style | kTransparentStyle) : (style & ~long(kTransparentStyle)));
}

void CParamDisplay::setBackOffset(const CPoint& offset)
{
    backOffset = offset;
    setDirty();
}

void CParamDisplay::setValue(float newValue)
{
    // Only a real change marks the field for redraw; setting the same value again costs no
    // drawing.
    if (newValue != value)
        setDirty();
    value = newValue;
}

std::string CParamDisplay::shownText() const
{
    char buffer[32];
    // Two decimals, rounded: a value of 0.456 shows as 0.46.
    std::snprintf(buffer, sizeof buffer, "%.2f", double(value));
    return buffer;
}

void CParamDisplay::drawText(CDrawContext* context, const std::string& shown)
{
    if (context == nullptr)
        return;
    // A background picture wins over the fill; with no picture and the transparent style, nothing
    // is painted under the text.
    if (CBitmap* picture = getBackground())
        picture->draw(context, size, backOffset);
    else if (!getTransparency()) {
        context->setFillColor(backColor);
        context->fillRect(size);
    }
    if ((style & kNoFrame) == 0) {
        context->setFrameColor(frameColor);
        context->drawRect(size);
    }
    // Only the top-left corner moves, so a positive offset also narrows the place the text is
    // fitted into.
    CRect place = size;
    place.left += textOffset.x;
    place.top += textOffset.y;
    context->setFont(font);
    context->setFontColor(fontColor);
    context->drawString(shown.c_str(), place, true, horiAlign);
}

void CParamDisplay::draw(CDrawContext* context)
{
    drawText(context, shownText());
    setDirty(false);
}

// ---- CTextEdit ----

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* initial,
    CBitmap* background, long style)
    : CParamDisplay(size, background, style)
{
    setListener(listener);
    setTag(tag);
    setText(initial);
}

void CTextEdit::setText(const char* newText)
{
    std::string next = newText != nullptr ? newText : "";
    // A text of 400 characters keeps its first 319.
    if (next.size() > size_t(MaxText))
        next.resize(size_t(MaxText));
    if (next != text)
        setDirty();
    text = std::move(next);
    // While editing, a new text also replaces what is being typed.
    if (editing)
        typed = text;
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const long& buttons)
{
    if (!getMouseEnabled() || (buttons & kLButton) == 0)
        return kMouseEventNotHandled;
    CFrame* owner = getFrame();
    if (owner == nullptr)
        return kMouseEventNotHandled;
    // Only a text field that held the focus is told to stop editing; any other focus view is
    // simply replaced.
    if (CView* previous = owner->getFocusView();
        previous != nullptr && previous != this && previous->isTypeOf("CTextEdit"))
        static_cast<CTextEdit*>(previous)->looseFocus();
    editing = true;
    typed = text;
    owner->setFocusView(this);
    setDirty();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::looseFocus()
{
    if (!editing)
        return;
    editing = false;
    typed.clear();
    if (CFrame* owner = getFrame(); owner != nullptr && owner->getFocusView() == this)
        owner->setFocusView(nullptr);
    setDirty();
}

int CTextEdit::onKeyDown(VstKeyCode& key)
{
    if (!editing)
        return -1;
    const int character = key.character;
    if (key.virt == kVstKeyReturn || key.virt == kVstKeyEnter || character == '\r' || character == '\n') {
        // The typed copy is saved before looseFocus clears it, then committed through setText so
        // the length cut and the dirty flag apply.
        const std::string done = typed;
        looseFocus();
        setText(done.c_str());
        if (listener != nullptr)
            listener->valueChanged(this);
        return 1;
    }
    if (key.virt == kVstKeyEscape || character == 27) {
        looseFocus();
        return 1;
    }
    if (key.virt == kVstKeyBack || character == 8) {
        if (!typed.empty())
            typed.pop_back();
        setDirty();
        return 1;
    }
    // Printable ASCII only, and only below MaxText characters; any other key returns -1 as
    // unhandled.
    if (character >= 32 && character < 127 && typed.size() < size_t(MaxText)) {
        typed.push_back(char(character));
        setDirty();
        return 1;
    }
    return -1;
}

void CTextEdit::draw(CDrawContext* context)
{
    CParamDisplay::draw(context);
    if (editing && context != nullptr) {
        // The caret: a line after the typed text.
        const int x = std::min(size.right - 1,
            size.left
                + (getHoriAlign() == kLeftText ? context->getStringWidth(typed.c_str()) + 1
                                               : size.width() / 2));
        context->setFrameColor(getFontColor());
        context->moveTo(CPoint(x, size.top + 1));
        context->lineTo(CPoint(x, size.bottom - 2));
    }
}

} // namespace VSTGUI
