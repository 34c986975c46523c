#pragma once

#include "platform/rtas/CCustomView.h"

class CSynthProcess;

// A custom view that needs no resources of the bundle.
class CNoResourceView : public CCustomView {
public:
    ~CNoResourceView() override = default;
};

// The effect's editor inside the host's plug-in window: the kit's view
// events become the editor calls of the effect's dispatcher, and a size
// request of the editor resizes the host's window around the view.
//
// Threads: the host's main thread, the editor's.
class CSynthView : public CNoResourceView {
public:
    explicit CSynthView(CSynthProcess* process);

    // With a port the editor opens in the port's window; without one it closes.
    void SetViewPort(GrafPtr port) override;
    void Draw(Rect* rect) override;
    void MouseCommand(EventRecord* event) override;
    // The window grows or shrinks by what the view does.
    void Resize(Rect* rect) override;

private:
    CSynthProcess* process;
    Rect viewRect {};
};
