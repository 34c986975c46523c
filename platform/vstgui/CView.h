#pragma once

#include "platform/vst2/VstRecords.h"
#include "platform/vstgui/CBaseObject.h"
#include "platform/vstgui/Geometry.h"

#include <cstring>

namespace VSTGUI {

class CDrawContext;
class CFrame;
class CViewContainer;

// Something on the editor's surface: a rectangle that draws itself and
// takes mouse events. A view belongs to the container it is added to; the
// container gives back its reference when it removes the view.
class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    ~CView() override = default;

    virtual void draw(CDrawContext* context) { (void)context; }

    virtual CMouseEventResult onMouseDown(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseEntered(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const long& buttons);
    // distance > 0 is away from the user; true when the view used it.
    virtual bool onWheel(const CPoint& where, const float& distance, const long& buttons);
    // Keys reach the frame's focus view: 1 when used, -1 when not.
    virtual int onKeyDown(VstKeyCode& key)
    {
        (void)key;
        return -1;
    }
    virtual int onKeyUp(VstKeyCode& key)
    {
        (void)key;
        return -1;
    }

    // Dirty views are drawn at the frame's next idle pass; invalid draws the
    // view again and takes the mark away.
    virtual void setDirty(bool state = true) { dirty = state; }
    virtual bool isDirty() const { return dirty; }
    virtual void invalid();

    virtual void setMouseEnabled(bool enable = true) { mouseEnabled = enable; }
    bool getMouseEnabled() const { return mouseEnabled; }
    void setVisible(bool state) { visible = state; }
    bool isVisible() const { return visible; }

    const CRect& getViewSize() const { return size; }
    void getViewSize(CRect& rect) const { rect = size; }
    virtual void setViewSize(const CRect& rect);
    CCoord getWidth() const { return size.width(); }
    CCoord getHeight() const { return size.height(); }

    CFrame* getFrame() const { return frame; }
    CViewContainer* getParentView() const { return parent; }
    // Set by the container that holds the view (null when removed).
    virtual void attached(CViewContainer* parentView, CFrame* parentFrame);

    // True for "CView" and the names of the classes the view derives from.
    virtual bool isTypeOf(const char* type) const { return std::strcmp(type, "CView") == 0; }
    // A copy that belongs to no container; null for views that cannot copy.
    virtual CView* newCopy() const { return nullptr; }

protected:
    CView(const CView& other);

    CRect size;

private:
    CFrame* frame = nullptr;
    CViewContainer* parent = nullptr;
    bool dirty = false;
    bool mouseEnabled = true;
    bool visible = true;
};

} // namespace VSTGUI
