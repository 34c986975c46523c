#pragma once

#include "platform/vstgui/CView.h"

#include <vector>

namespace VSTGUI {

class CBitmap;

// A view that holds views, draws its background bitmap (or colour) and
// then its views in the order added, and hands mouse events to the view
// under the mouse. It owns one reference of every view it holds.
class CViewContainer : public CView {
public:
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    ~CViewContainer() override;

    // Takes over the caller's reference; a null view or one held already
    // is refused (false).
    virtual bool addView(CView* view);
    // forget: give back the container's reference (which may delete the
    // view); otherwise the caller takes it over. False when not held.
    virtual bool removeView(CView* view, bool forget = true);
    virtual void removeAll(bool forget = true);
    bool isChild(CView* view) const;
    // Held anywhere below this container. Only compares the pointer: the
    // object may be anything (a timer's target), of any editor.
    bool isChildDeep(const CBaseObject* object) const;
    int getNbViews() const { return int(views.size()); }
    CView* getView(int index) const;
    // The topmost held view under the point (not looking inside nested
    // containers); null when none.
    CView* getViewAt(const CPoint& where) const;
    // The topmost view under the point that takes the mouse, looking inside
    // nested containers.
    CView* getMouseViewAt(const CPoint& where) const;

    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }
    void setBackgroundColor(const CColor& color) { backgroundColor = color; }

    void draw(CDrawContext* context) override;
    // Any held view dirty, also deep down.
    bool isDirty() const override;
    void attached(CViewContainer* parentView, CFrame* parentFrame) override;

    bool isTypeOf(const char* type) const override
    {
        return std::strcmp(type, "CViewContainer") == 0 || CView::isTypeOf(type);
    }

private:
    std::vector<CView*> views;
    CBitmap* background = nullptr;
    CColor backgroundColor = kTransparentCColor;
};

} // namespace VSTGUI
