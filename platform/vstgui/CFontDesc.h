#pragma once

#include "platform/vstgui/CBaseObject.h"

#include <string>

namespace VSTGUI {

class GlyphFace;

enum CTxtFace { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };

// A font by name, pixel size and style (CTxtFace bits).
class CFontDesc : public CBaseObject {
public:
    CFontDesc(const char* name = "", int size = 0, int style = kNormalFace)
        : name(name != nullptr ? name : "")
        , size(size)
        , style(style)
    {
    }

    const std::string& getName() const { return name; }
    int getSize() const { return size; }
    void setSize(int newSize) { size = newSize; }
    int getStyle() const { return style; }
    void setStyle(int newStyle) { style = newStyle; }
    // A face drawn ahead of time that texts in this font are drawn in
    // instead of the built-in one (not owned; null: the built-in face).
    void setFace(const GlyphFace* newFace) { face = newFace; }
    const GlyphFace* getFace() const { return face; }

private:
    std::string name;
    int size;
    int style;
    const GlyphFace* face = nullptr;
};

// The toolkit's standard fonts; they live as long as the program and are
// never deleted by a forget (they hold a reference of their own).
extern CFontDesc* const kSystemFont;
extern CFontDesc* const kNormalFont;
extern CFontDesc* const kNormalFontSmall;
extern CFontDesc* const kNormalFontVerySmall;

} // namespace VSTGUI
