/*
 * Sits at the top of the view tree and connects it to the window. The constructor attaches the
 * frame as its own frame and, given a system window, makes the platform child window; the
 * destructor removes all views before dropping that window. Presses, moves and wheel turns pass
 * through the mouseable area to the view under the mouse, and the pressed and hovered views are
 * kept in fields that viewRemoved clears when their subtree leaves. Keys go to the focus view.
 * Invalid rectangles gather until doIdleStuff pumps the window, fires due timers, redraws into the
 * draw context and presents its image.
 */
#include "platform/vstgui/CFrame.h"

#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/CVSTGUITimer.h"
#include "platform/vstgui/PlatformWindow.h"

namespace VSTGUI {

CFrame::CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor)
    : CViewContainer(size, nullptr)
    , systemWindow(systemWindow)
    , editor(editor)
    , context(std::make_unique<CDrawContext>(size.right, size.bottom))
    , mouseableArea(size)
{
    CView::attached(nullptr, this);
    if (systemWindow != nullptr)
        platform = PlatformWindow_i::create(this, systemWindow, size.right, size.bottom);
}

CFrame::~CFrame()
{
    // Views leave while the frame is still whole; then the window goes.
    removeAll(true);
    platform.reset();
}

void CFrame::beginEdit(long index)
{
    if (editor != nullptr)
        editor->beginEdit(index);
}

void CFrame::endEdit(long index)
{
    if (editor != nullptr)
        editor->endEdit(index);
}

bool CFrame::setSize(CCoord width, CCoord height)
{
    if (width < 0 || height < 0)
        return false;
    // The origin is reset to the corner, so setSize(400, 300) gives (0, 0, 400, 300) whatever the
    // old position; the context is rebuilt at the new size and all of it invalidated.
    size = { 0, 0, width, height };
    context = std::make_unique<CDrawContext>(width, height);
    if (platform != nullptr)
        platform->resize(width, height);
    invalidRect(size);
    return true;
}

void CFrame::setViewSize(const CRect& rect)
{
    CView::setViewSize(rect);
    // The context is sized from right and bottom only, so only a change of those two rebuilds it.
    if (rect.right != context->getWidth() || rect.bottom != context->getHeight())
        context = std::make_unique<CDrawContext>(rect.right, rect.bottom);
    invalidRect(size);
}

CMouseEventResult CFrame::mouseDown(CPoint where, long buttons)
{
    mouseLocation = where;
    if (!mouseableArea.pointInside(where))
        return kMouseEventNotHandled;
    CView* view = getMouseViewAt(where);
    if (view == nullptr)
        return kMouseEventNotHandled;
    // Held across the handler so the pointer stays usable for the isChildDeep check even if the
    // handler removes the view.
    view->remember();
    const CMouseEventResult result = view->onMouseDown(where, buttons);
    // A view that left the tree in its own handler gets no further events.
    mouseDownView = result == kMouseEventHandled && isChildDeep(view) ? view : nullptr;
    view->forget();
    return result;
}

CMouseEventResult CFrame::mouseMoved(CPoint where, long buttons)
{
    mouseLocation = where;
    if (mouseDownView != nullptr)
        return mouseDownView->onMouseMoved(where, buttons);
    CView* view = mouseableArea.pointInside(where) ? getMouseViewAt(where) : nullptr;
    if (view != mouseOverView) {
        if (mouseOverView != nullptr)
            mouseOverView->onMouseExited(where, buttons);
        mouseOverView = view;
        if (view != nullptr)
            view->onMouseEntered(where, buttons);
    }
    // Entering may remove the view.
    return mouseOverView != nullptr ? mouseOverView->onMouseMoved(where, buttons) : kMouseEventNotHandled;
}

CMouseEventResult CFrame::mouseUp(CPoint where, long buttons)
{
    mouseLocation = where;
    CView* view = mouseDownView;
    mouseDownView = nullptr;
    return view != nullptr ? view->onMouseUp(where, buttons) : kMouseEventNotHandled;
}

bool CFrame::mouseWheel(CPoint where, float distance, long buttons)
{
    if (!mouseableArea.pointInside(where))
        return false;
    CView* view = getMouseViewAt(where);
    return view != nullptr && view->onWheel(where, distance, buttons);
}

int CFrame::onKeyDown(VstKeyCode& key)
{
    return focusView != nullptr ? focusView->onKeyDown(key) : -1;
}

int CFrame::onKeyUp(VstKeyCode& key)
{
    return focusView != nullptr ? focusView->onKeyUp(key) : -1;
}

void CFrame::invalidRect(const CRect& rect)
{
    // Clipped to the frame: (350, 0, 450, 50) on a frame 400 wide adds only (350, 0, 400, 50).
    invalidArea = invalidArea.united(rect.intersection(size));
}

void CFrame::doIdleStuff()
{
    if (platform != nullptr)
        platform->pump();
    CVSTGUITimer::fireDue(*this);
    const bool drawn = !invalidArea.isEmpty() || isDirty();
    if (drawn)
        redraw();
    // Presents when this pass drew, or when the platform window wants the image again though
    // nothing changed.
    if (platform != nullptr && (drawn || platform->needsPresent()))
        platform->present(context->getImage());
}

void CFrame::redraw()
{
    // Cleared before drawing, so a view that invalidates while drawing is drawn again at the next
    // idle pass.
    invalidArea = {};
    context->resetClipRect();
    draw(context.get());
}

void CFrame::viewRemoved(CView* view)
{
    // True for the removed view itself or, when it is a container, any view at any depth below it.
    auto inside = [view](CView* pointer) {
        if (pointer == nullptr)
            return false;
        if (pointer == view)
            return true;
        return view->isTypeOf("CViewContainer") && static_cast<CViewContainer*>(view)->isChildDeep(pointer);
    };
    if (inside(focusView))
        focusView = nullptr;
    if (inside(mouseDownView))
        mouseDownView = nullptr;
    if (inside(mouseOverView))
        mouseOverView = nullptr;
}

} // namespace VSTGUI
