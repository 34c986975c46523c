#pragma once

#include "platform/vstgui/CViewContainer.h"

#include <memory>

namespace VSTGUI {

class CDrawContext;

// What the frame tells the editor that owns it: the start and end of a
// user's edit of a parameter, for the host's automation.
class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    virtual void beginEdit(long index) { (void)index; }
    virtual void endEdit(long index) { (void)index; }
    // Keys typed into the frame's own window, first to the editor; false
    // hands them to the frame's focus view.
    virtual bool onKeyDown(VstKeyCode& key)
    {
        (void)key;
        return false;
    }
    virtual bool onKeyUp(VstKeyCode& key)
    {
        (void)key;
        return false;
    }
};

class PlatformWindow_i;

// The top container, the size of the editor window. It routes the mouse to
// its views, keeps the focus view, draws into its own RGBA frame, and runs
// the timers and redraws in its idle pass. Given a system window, it shows
// itself in a child window of it (where the build has a windowing system),
// which it removes when it goes.
class CFrame : public CViewContainer {
public:
    CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    void* getSystemWindow() const { return systemWindow; }
    VSTGUIEditorInterface* getEditor() const { return editor; }

    void beginEdit(long index);
    void endEdit(long index);

    void setFocusView(CView* view) { focusView = view; }
    CView* getFocusView() const { return focusView; }

    // Window size: the frame's rectangle becomes (0, 0, width, height) and
    // the drawing frame follows.
    bool setSize(CCoord width, CCoord height);
    void setViewSize(const CRect& rect) override;
    // Mouse events outside this area go nowhere.
    void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    const CRect& getMouseableArea() const { return mouseableArea; }

    // The mouse as the window reports it. A press goes to the view under
    // the mouse; while that view answers handled, the moves and the release
    // of that press go to it as well. Moves without a press go to the view
    // under the mouse, with entered and exited as it changes.
    CMouseEventResult mouseDown(CPoint where, long buttons);
    CMouseEventResult mouseMoved(CPoint where, long buttons);
    CMouseEventResult mouseUp(CPoint where, long buttons);
    bool mouseWheel(CPoint where, float distance, long buttons);
    // Where the window last saw the mouse; (-1, -1) before it did.
    CPoint getMouseLocation() const { return mouseLocation; }

    // To the focus view; -1 without one.
    int onKeyDown(VstKeyCode& key) override;
    int onKeyUp(VstKeyCode& key) override;

    // Part of the window to draw again at the next idle pass.
    void invalidRect(const CRect& rect);
    // The idle pass: the due timers of the frame's own views fire
    // (CVSTGUITimer), then the frame is drawn again when a view asked for it
    // or is dirty.
    void doIdleStuff();
    // Draws the whole frame now.
    void redraw();
    CDrawContext* getDrawContext() const { return context.get(); }
    // The child window in the system window; null when there is none.
    PlatformWindow_i* getPlatformWindow() const { return platform.get(); }

    // Called by containers when a view leaves the tree, so that the frame
    // forgets its pointers into it.
    void viewRemoved(CView* view);

    bool isTypeOf(const char* type) const override
    {
        return std::strcmp(type, "CFrame") == 0 || CViewContainer::isTypeOf(type);
    }

private:
    void* systemWindow;
    VSTGUIEditorInterface* editor;
    std::unique_ptr<CDrawContext> context;
    std::unique_ptr<PlatformWindow_i> platform;
    CRect mouseableArea;
    CRect invalidArea;
    CView* focusView = nullptr;
    CView* mouseDownView = nullptr;
    CView* mouseOverView = nullptr;
    CPoint mouseLocation { -1, -1 };
};

} // namespace VSTGUI
