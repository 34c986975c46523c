#pragma once

#include "platform/rtas/FicTypes.h"

#include <HIToolbox/MacWindows.h>

// A process's view in the host's plug-in window. The host creates it
// through the process, hands it the window's port (null to take it away),
// and passes on drawing, clicks and size changes; the kit deletes it.
//
// Threads: the host's main thread.
class CPlugInView {
public:
    CPlugInView() = default;
    virtual ~CPlugInView() = default;
    CPlugInView(const CPlugInView&) = delete;
    CPlugInView& operator=(const CPlugInView&) = delete;
};

// A view that draws itself into the port it is given.
class CCustomView : public CPlugInView {
public:
    virtual void SetViewPort(GrafPtr port) { viewPort = port; }
    GrafPtr GetViewPort() const { return viewPort; }
    virtual void Draw(Rect* rect) { (void)rect; }
    virtual void MouseCommand(EventRecord* event) { (void)event; }
    // The host's new rectangle for the view.
    virtual void Resize(Rect* rect)
    {
        if (rect != nullptr) {
            SetRect(*rect);
        }
    }

    void SetRect(const Rect& rect) { viewRect = rect; }
    void GetRect(Rect* rect) const
    {
        if (rect != nullptr) {
            *rect = viewRect;
        }
    }
    void SetVisibleRect(const Rect& rect) { visibleRect = rect; }
    const Rect& GetVisibleRect() const { return visibleRect; }
    void SetEnable(bool enable) { enabled = enable; }
    bool IsEnabled() const { return enabled; }

private:
    GrafPtr viewPort = nullptr;
    Rect viewRect {};
    Rect visibleRect {};
    bool enabled = false;
};
