#pragma once

#include "platform/vstgui/CControl.h"
#include "platform/vstgui/CFontDesc.h"

#include <string>

namespace VSTGUI {

// Display styles: no frame line, and no background fill under the text.
enum CParamDisplayStyle : long { kNoFrame = 1, kTransparentStyle = 2 };

// A field that shows text: its value as a number with two decimals, or the
// text a subclass gives, in its font, colour and alignment over its
// background colour (or nothing under it when transparent).
//
// User-interface thread only.
class CParamDisplay : public CControl {
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = kNoFrame);
    ~CParamDisplay() override;

    virtual void setFont(CFontDesc* newFont);
    CFontDesc* getFont() const { return font; }
    virtual void setFontColor(CColor color);
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(CColor color);
    const CColor& getBackColor() const { return backColor; }
    void setFrameColor(CColor color);
    virtual void setHoriAlign(CHoriTxtAlign align);
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    void setStyle(long newStyle);
    long getStyle() const { return style; }
    void setTransparency(bool state);
    bool getTransparency() const { return (style & kTransparentStyle) != 0; }
    // Moves the text by this much from the field's top-left corner.
    void setTextOffset(const CPoint& offset) { textOffset = offset; }
    // Where in the background picture the field's own part begins: a field
    // over a page takes the page's picture and its place on the page.
    void setBackOffset(const CPoint& offset);
    const CPoint& getBackOffset() const { return backOffset; }

    void setValue(float newValue) override;
    void draw(CDrawContext* context) override;

    bool isTypeOf(const char* type) const override
    {
        return std::strcmp(type, "CParamDisplay") == 0 || CControl::isTypeOf(type);
    }

protected:
    // What draw shows.
    virtual std::string shownText() const;
    void drawText(CDrawContext* context, const std::string& text);

private:
    CFontDesc* font = nullptr;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    long style;
    CPoint textOffset;
    CPoint backOffset;
};

// A text field: shows its text, and while it holds the frame's focus (a
// click gives it) takes typed characters. Return hands the text to the
// listener and ends the editing; escape or a click elsewhere ends it
// without handing anything over.
class CTextEdit : public CParamDisplay {
public:
    // The longest text the field holds; longer texts are cut.
    static constexpr int MaxText = 319;

    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = "",
        CBitmap* background = nullptr, long style = kNoFrame);

    // The shown text; while editing, also the text being typed.
    virtual void setText(const char* text);
    const char* getText() const { return text.c_str(); }
    bool isEditing() const { return editing; }

    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    int onKeyDown(VstKeyCode& key) override;
    void draw(CDrawContext* context) override;
    // Editing stops without a change.
    void looseFocus();

    bool isTypeOf(const char* type) const override
    {
        return std::strcmp(type, "CTextEdit") == 0 || CParamDisplay::isTypeOf(type);
    }

protected:
    std::string shownText() const override { return editing ? typed : text; }

private:
    std::string text;
    std::string typed;
    bool editing = false;
};

} // namespace VSTGUI
