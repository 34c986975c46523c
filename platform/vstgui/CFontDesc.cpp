/*
 * Defines the toolkit's four standard fonts as objects private to this file and exports constant
 * pointers to them, so they exist for the whole program run.
 */
#include "platform/vstgui/CFontDesc.h"

namespace VSTGUI {

namespace {
// Of the four, only the system font is bold.
CFontDesc systemFont("Arial", 12, kBoldFace);
CFontDesc normalFont("Arial", 12);
CFontDesc normalFontSmall("Arial", 11);
CFontDesc normalFontVerySmall("Arial", 9);
} // namespace

CFontDesc* const kSystemFont = &systemFont;
CFontDesc* const kNormalFont = &normalFont;
CFontDesc* const kNormalFontSmall = &normalFontSmall;
CFontDesc* const kNormalFontVerySmall = &normalFontVerySmall;

} // namespace VSTGUI
