/*
 * Keeps held views in the order added, which is the drawing order, so hit tests search from the
 * back to find the topmost. Adding gives the view this container and its frame and marks it dirty.
 * Removing tells the frame first, then clears the view's container and frame, and may give back
 * the reference. draw clears each leaf's dirty mark, while a nested container clears only its own
 * in its own draw, so isDirty keeps reporting a nested change until that container has drawn.
 */
#include "platform/vstgui/CViewContainer.h"

#include "platform/vstgui/CBitmap.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/CFrame.h"

#include <algorithm>

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background)
    : CView(size)
{
    // Only the frame is set here; the parent stays null until another container adds this one.
    CView::attached(nullptr, frame);
    setBackground(background);
}

CViewContainer::~CViewContainer()
{
    // Removing with forget gives back each view's reference, from the last added to the first.
    removeAll(true);
    if (background != nullptr)
        background->forget();
}

bool CViewContainer::addView(CView* view)
{
    // Refusing a view held already keeps each view in the list once, matching the one reference
    // taken.
    if (view == nullptr || view == this || isChild(view))
        return false;
    views.push_back(view);
    view->attached(this, getFrame());
    view->setDirty();
    return true;
}

bool CViewContainer::removeView(CView* view, bool forget)
{
    auto found = std::find(views.begin(), views.end(), view);
    if (found == views.end())
        return false;
    views.erase(found);
    // The frame hears of the removal while the view is still alive, before the forget that may
    // delete it.
    if (CFrame* frame = getFrame())
        frame->viewRemoved(view);
    view->attached(nullptr, nullptr);
    if (forget)
        view->forget();
    return true;
}

void CViewContainer::removeAll(bool forget)
{
    while (!views.empty())
        removeView(views.back(), forget);
}

bool CViewContainer::isChild(CView* view) const
{
    return std::find(views.begin(), views.end(), view) != views.end();
}

bool CViewContainer::isChildDeep(const CBaseObject* object) const
{
    for (CView* held : views) {
        if (held == object)
            return true;
        if (held->isTypeOf("CViewContainer") && static_cast<CViewContainer*>(held)->isChildDeep(object))
            return true;
    }
    return false;
}

CView* CViewContainer::getView(int index) const
{
    return index >= 0 && index < int(views.size()) ? views[size_t(index)] : nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where) const
{
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->isVisible() && (*it)->getViewSize().pointInside(where))
            return *it;
    return nullptr;
}

CView* CViewContainer::getMouseViewAt(const CPoint& where) const
{
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        CView* view = *it;
        if (!view->isVisible() || !view->getViewSize().pointInside(where))
            continue;
        // A nested container is never returned itself: when none of its views takes the mouse, the
        // search goes on to the views below it.
        if (view->isTypeOf("CViewContainer")) {
            if (CView* inner = static_cast<CViewContainer*>(view)->getMouseViewAt(where))
                return inner;
            continue;
        }
        if (view->getMouseEnabled())
            return view;
    }
    return nullptr;
}

void CViewContainer::setBackground(CBitmap* bitmap)
{
    exchangeReference(background, bitmap);
    setDirty();
}

void CViewContainer::draw(CDrawContext* context)
{
    if (context == nullptr)
        return;
    if (backgroundColor.alpha != 0) {
        const CColor fill = context->getFillColor();
        context->setFillColor(backgroundColor);
        context->fillRect(size);
        context->setFillColor(fill);
    }
    if (background != nullptr)
        background->draw(context, size);
    // Each view draws only inside its own rectangle (and inside this one):
    // a picture larger than its control must not spill onto its neighbours.
    const CRect outer = context->getClipRect();
    for (CView* view : views) {
        if (!view->isVisible())
            continue;
        const CRect inner = outer.intersection(view->getViewSize());
        // A view wholly outside the clip is not drawn, yet a leaf's dirty mark still goes away; a
        // nested container keeps its mark, since only its own draw clears it.
        if (inner.isEmpty()) {
            if (!view->isTypeOf("CViewContainer"))
                view->setDirty(false);
            continue;
        }
        context->setClipRect(inner);
        view->draw(context);
        context->setClipRect(outer);
        if (!view->isTypeOf("CViewContainer"))
            view->setDirty(false);
    }
    // Only this container's own mark is cleared; held views that still carry a mark keep isDirty
    // true.
    CView::setDirty(false);
}

bool CViewContainer::isDirty() const
{
    if (CView::isDirty())
        return true;
    return std::any_of(views.begin(), views.end(), [](CView* view) { return view->isDirty(); });
}

void CViewContainer::attached(CViewContainer* parentView, CFrame* parentFrame)
{
    CView::attached(parentView, parentFrame);
    for (CView* view : views)
        view->attached(this, parentFrame);
}

} // namespace VSTGUI
