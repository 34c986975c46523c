/*
 * Checks and draws single frames of a multi-frame bitmap. drawFrame works out a frame's size and
 * offset, trims the target rectangle to that size, and hands the result to draw. draw refuses any
 * area that reaches outside the picture.
 */
#include "editor/BitmapFrames.h"

#include <algorithm>

using namespace VSTGUI;

namespace BitmapFrames {

bool divides(const CBitmap* bitmap, int frameCount, bool sideBySide)
{
    if (bitmap == nullptr || !bitmap->isLoaded() || frameCount < 1)
        return false;
    // The width is split when frames sit side by side, the height when stacked; a height of 300
    // divides into 3 frames but not into 4.
    return (sideBySide ? bitmap->getWidth() : bitmap->getHeight()) % frameCount == 0;
}

bool draw(CBitmap* bitmap, CDrawContext* context, const CRect& rect, const CPoint& offset, bool transparent)
{
    if (bitmap == nullptr || context == nullptr || !bitmap->isLoaded() || rect.isEmpty())
        return false;
    // Drawing stops here if the area would reach past the picture's right or bottom edge or start
    // before it.
    if (offset.x < 0 || offset.y < 0 || offset.x + rect.width() > bitmap->getWidth()
        || offset.y + rect.height() > bitmap->getHeight())
        return false;
    if (transparent)
        bitmap->drawTransparent(context, rect, offset);
    else
        bitmap->draw(context, rect, offset);
    return true;
}

bool drawFrame(CBitmap* bitmap, CDrawContext* context, const CRect& rect, int index, int frameCount,
    bool transparent, bool sideBySide)
{
    if (context == nullptr || rect.isEmpty() || bitmap == nullptr || !bitmap->isLoaded() || frameCount < 1)
        return false;
    // Integer division rounds down, so spare pixels after the last frame are never read.
    const int frameWidth = sideBySide ? bitmap->getWidth() / frameCount : bitmap->getWidth();
    const int frameHeight = sideBySide ? bitmap->getHeight() : bitmap->getHeight() / frameCount;
    if (frameWidth < 1 || frameHeight < 1)
        return false;
    // Stacked example: a 100 x 300 picture with 3 frames has 100 x 100 frames. Index 5 clamps to
    // 2, giving offset (0, 200). A 120 x 150 rectangle shrinks to 100 x 100, and draw accepts it
    // because 200 + 100 fits in 300.
    index = std::clamp(index, 0, frameCount - 1);
    const CPoint offset = sideBySide ? CPoint(index * frameWidth, 0) : CPoint(0, index * frameHeight);
    const CRect shown(rect.left, rect.top, rect.left + std::min(rect.width(), frameWidth),
        rect.top + std::min(rect.height(), frameHeight));
    return draw(bitmap, context, shown, offset, transparent);
}

} // namespace BitmapFrames
