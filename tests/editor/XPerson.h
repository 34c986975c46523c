#pragma once

// A person in front of a virtual X display, through XTest: clicks and
// keys, and what they see of the pop-up menus. Each call is sent and
// flushed before it returns. Include after everything that uses the words
// Xlib's macros take (None, Bool, ...).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>
#include <vector>

namespace x_person {

// A press and a release of the first button at (x, y) of the screen.
inline void clickAt(Display* display, int x, int y)
{
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

inline void typeKey(Display* display, KeySym sym, bool shift = false)
{
    const KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (shift)
        XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
    XSync(display, False);
}

// Where a pop-up menu lies on the screen.
struct PopupPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool inside(int screenWidth, int screenHeight) const
    {
        return x >= 0 && y >= 0 && x + width <= screenWidth && y + height <= screenHeight;
    }
};

// The pop-up menus on the screen, the newest last: mapped windows of the
// root that no window manager places.
inline std::vector<PopupPlace> popupsShown(Display* display)
{
    std::vector<PopupPlace> found;
    // A pop-up that closes between the list and the look at it would be an
    // error that ends the test: the server answers this client alone
    // meanwhile.
    XGrabServer(display);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        count = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a {};
        if (XGetWindowAttributes(display, children[i], &a) != 0 && a.override_redirect
            && a.map_state == IsViewable)
            found.push_back({ a.x, a.y, a.width, a.height });
    }
    if (children != nullptr)
        XFree(children);
    XUngrabServer(display);
    XSync(display, False);
    return found;
}

// Looks every 20 ms, up to `ms`, until `count` pop-ups are shown; what is
// shown then.
inline std::vector<PopupPlace> waitForPopups(Display* display, size_t count, int ms = 3000)
{
    std::vector<PopupPlace> found = popupsShown(display);
    for (int waited = 0; waited < ms && found.size() != count; waited += 20) {
        usleep(20000);
        found = popupsShown(display);
    }
    return found;
}

} // namespace x_person
