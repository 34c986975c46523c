/*
 * Connects the kit's view events to the effect's editor dispatcher calls. The constructor takes
 * the editor's size as the view rect. SetViewPort opens the editor in the port's window or closes
 * it, Draw and MouseCommand forward areas and clicks, and Resize changes the host window by the
 * view's change in size.
 */
#include "rtas/CSynthView.h"

#include "rtas/CSynthProcess.h"

CSynthView::CSynthView(CSynthProcess* p)
    : process(p)
{
    ERect* editorRect = nullptr;
    // If the editor gives no rect, viewRect stays all zero.
    if (process != nullptr && process->dispatch(effEditGetRect, 0, 0, &editorRect) != 0
        && editorRect != nullptr) {
        viewRect = Rect { editorRect->top, editorRect->left, editorRect->bottom, editorRect->right };
    }
    SetRect(viewRect);
    SetEnable(true);
}

void CSynthView::SetViewPort(GrafPtr port)
{
    CCustomView::SetViewPort(port);
    if (process == nullptr) {
        return;
    }
    if (port != nullptr) {
        process->dispatch(effEditOpen, 0, 0, GetWindowFromPort(port));
    } else {
        process->dispatch(effEditClose);
        // Puts the view back to its last size once the editor is closed.
        SetRect(viewRect);
    }
}

void CSynthView::Draw(Rect* rect)
{
    if (process == nullptr || rect == nullptr) {
        return;
    }
    ERect area { rect->top, rect->left, rect->bottom, rect->right };
    process->dispatch(effEditDraw, 0, 0, &area);
}

void CSynthView::MouseCommand(EventRecord* event)
{
    if (process == nullptr || event == nullptr) {
        return;
    }
    process->dispatch(effEditMouse, event->where.h, event->where.v);
}

void CSynthView::Resize(Rect* rect)
{
    if (rect == nullptr) {
        return;
    }
    WindowRef window = GetWindowFromPort(GetViewPort());
    if (window != nullptr) {
        Rect port {};
        GetPortBounds(GetViewPort(), &port);
        // The window keeps its margin around the view: a 600-wide port with a 500-wide view
        // resized to 700 becomes 800 wide.
        const int width
            = (port.right - port.left) - (viewRect.right - viewRect.left) + (rect->right - rect->left);
        const int height
            = (port.bottom - port.top) - (viewRect.bottom - viewRect.top) + (rect->bottom - rect->top);
        SizeWindow(window, static_cast<short>(width), static_cast<short>(height), true);
    }
    // Stored after the window size is computed from the old rect.
    viewRect = *rect;
    SetRect(*rect);
    SetVisibleRect(*rect);
}
