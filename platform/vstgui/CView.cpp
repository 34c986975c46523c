/*
 * Gives every view its default behaviour: each mouse and wheel handler leaves the event unhandled,
 * and redraws go through the frame that attached sets. A view with no frame only keeps its dirty
 * mark; once attached, invalid and setViewSize ask the frame to draw rectangles again.
 */
#include "platform/vstgui/CView.h"

#include "platform/vstgui/CFrame.h"

namespace VSTGUI {

CView::CView(const CRect& size)
    : size(size)
{
}

CView::CView(const CView& other)
    : CBaseObject(other)
    , size(other.size)
    , dirty(other.dirty)
    , mouseEnabled(other.mouseEnabled)
    , visible(other.visible)
{
}

CMouseEventResult CView::onMouseDown(CPoint&, const long&)
{
    return kMouseEventNotHandled;
}

CMouseEventResult CView::onMouseUp(CPoint&, const long&)
{
    return kMouseEventNotHandled;
}

CMouseEventResult CView::onMouseMoved(CPoint&, const long&)
{
    return kMouseEventNotHandled;
}

CMouseEventResult CView::onMouseEntered(CPoint&, const long&)
{
    return kMouseEventNotHandled;
}

CMouseEventResult CView::onMouseExited(CPoint&, const long&)
{
    return kMouseEventNotHandled;
}

bool CView::onWheel(const CPoint&, const float&, const long&)
{
    return false;
}

void CView::invalid()
{
    setDirty(false);
    if (frame != nullptr)
        frame->invalidRect(size);
}

void CView::setViewSize(const CRect& rect)
{
    // The old rectangle is invalidated before the size changes, so the area the view leaves is
    // drawn again; the new area is drawn through the dirty mark set after.
    if (frame != nullptr)
        frame->invalidRect(size);
    size = rect;
    setDirty();
}

void CView::attached(CViewContainer* parentView, CFrame* parentFrame)
{
    parent = parentView;
    frame = parentFrame;
}

} // namespace VSTGUI
