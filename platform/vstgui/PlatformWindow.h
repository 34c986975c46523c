#pragma once

#include "platform/vstgui/PngCodec.h"

#include <memory>

namespace VSTGUI {

class CFrame;
class COptionMenu;

// The system window that shows a frame: a child window of the host's
// window that the frame draws into and whose mouse and keys it takes.
// Made by the frame when it is given a system window; the frame deletes it
// with itself, which removes the window from the host's.
//
// User-interface thread only: everything runs from the frame's idle pass.
class PlatformWindow_i {
public:
    virtual ~PlatformWindow_i() = default;
    // Hands the window's waiting events to the frame.
    virtual void pump() = 0;
    // Shows the frame's pixels.
    virtual void present(const RgbaImage& image) = 0;
    virtual void resize(int width, int height) = 0;
    // The window asked to be drawn again (it was uncovered).
    virtual bool needsPresent() const = 0;
    // The system's own handle of the child window.
    virtual void* getHandle() const = 0;
    // Shows the menu's pop-up under the menu and waits for the user: the
    // menu that holds the chosen entry (the menu or one of its sub-menus)
    // and its index; false when the user chose nothing.
    virtual bool popup(COptionMenu* menu, COptionMenu*& chosen, int& index) = 0;

    // A child window of parent (an X11 window id on Linux, a window handle
    // on Windows); null where there is no windowing system or parent is not
    // a window.
    static std::unique_ptr<PlatformWindow_i> create(CFrame* frame, void* parent, int width, int height);
    // Whether parent names a window that exists: false for null, for a
    // window the system does not know (one the host destroyed, an id or
    // handle of nothing), and on X11 when no display can be reached to ask.
    // In a build without a windowing system any handle is taken: the frame
    // draws only into its pixels there, for a host that shows them in a view
    // of its own.
    static bool isParentWindow(void* parent);
};

} // namespace VSTGUI
