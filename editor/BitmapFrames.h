#pragma once

#include "platform/vstgui/CBitmap.h"

// Drawing one frame of a bitmap that holds several frames side by side or
// stacked. A frame that would reach outside the picture, a frame count that
// does not divide the picture, or a missing picture draws nothing: a
// mismatched picture must not show parts of two frames.
namespace BitmapFrames {

// A control's own reference to a picture of the shared store, so that the
// picture lives as long as the control that draws it.
inline VSTGUI::CBitmap* hold(VSTGUI::CBitmap* bitmap)
{
    if (bitmap != nullptr)
        bitmap->remember();
    return bitmap;
}
inline void release(VSTGUI::CBitmap*& bitmap)
{
    if (bitmap != nullptr)
        bitmap->forget();
    bitmap = nullptr;
}

// The picture splits into frameCount equal frames along its height
// (stacked) or its width (side by side).
bool divides(const VSTGUI::CBitmap* bitmap, int frameCount, bool sideBySide = false);

// The part of the bitmap from offset on, as large as rect, onto rect, when
// it lies wholly inside the picture; false (nothing drawn) otherwise.
bool draw(VSTGUI::CBitmap* bitmap, VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect,
    const VSTGUI::CPoint& offset, bool transparent);

// Frame index (clamped into the frames) of a picture of frameCount equal
// frames at the top-left corner of rect. The frame's size is the picture's
// size over the count, rounded down (spare rows after the last frame are
// never read), not rect's: only the overlap of the two is drawn, so a
// rectangle larger than a frame never shows the next frame, and nothing is
// read outside the picture. Callers that must not show a picture whose
// frames do not divide it check divides first.
bool drawFrame(VSTGUI::CBitmap* bitmap, VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, int index,
    int frameCount, bool transparent, bool sideBySide = false);

} // namespace BitmapFrames
