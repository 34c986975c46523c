/*
 * Builds named editor sub-frames as view containers and tests whether one still hangs, link by
 * link, under a given ancestor.
 */
#include "editor/CModulFrameQx.h"

using namespace VSTGUI;

CModulFrameQx::CModulFrameQx(
    int x, int y, int width, int height, CFrame* frame, CBitmap* background, const char* name)
    : CViewContainer(CRect(x, y, x + width, y + height), frame, background)
    , name(name)
{
}

bool CModulFrameQx::isAttached(CView* view) const
{
    // The walk starts at the parent, so view == this gives false; a parent that no longer holds
    // the view below it ends the walk with false.
    const CView* child = this;
    CViewContainer* parent = getParentView();
    while (parent != nullptr) {
        if (!parent->isChild(const_cast<CView*>(child)))
            return false;
        if (parent == view)
            return true;
        child = parent;
        parent = parent->getParentView();
    }
    return false;
}

bool CModulFrameQx::addView(CView* view)
{
    if (view == nullptr)
        return false;
    return CViewContainer::addView(view);
}
