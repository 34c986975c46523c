#include "editor/BitmapFrames.h"

using namespace VSTGUI;

namespace BitmapFrames {

bool divides(const CBitmap* bitmap, int frameCount, bool sideBySide)
{
    if (bitmap == nullptr || !bitmap->isLoaded() || frameCount < 1)
        return false;
    return (sideBySide ? bitmap->getWidth() : bitmap->getHeight()) % frameCount == 0;
}

bool draw(CBitmap* bitmap, CDrawContext* context, const CRect& rect, const CPoint& offset, bool transparent)
{
    if (bitmap == nullptr || context == nullptr || !bitmap->isLoaded() || rect.isEmpty())
        return false;
    if (offset.x < 0 || offset.y < 0 || offset.x + rect.width() > bitmap->getWidth()
        || offset.y + rect.height() > bitmap->getHeight())
        return false;
    if (transparent)
        bitmap->drawTransparent(context, rect, offset);
    else
        bitmap->draw(context, rect, offset);
    return true;
}

} // namespace BitmapFrames
