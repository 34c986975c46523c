/*
 * Backs each window with a struct whose embedded port points back to its window, so GetWindowPort
 * and GetWindowFromPort convert both ways without any lookup. Only the size is kept, and port
 * bounds always start at 0,0.
 */
#include <HIToolbox/MacWindows.h>

#include <new>

struct OpaqueGrafPtr {
    WindowRef window;
};

struct MacWindow {
    OpaqueGrafPtr port;
    short width;
    short height;
};

OSStatus CreateNewWindow(WindowClass, WindowAttributes, const Rect* bounds, WindowRef* out)
{
    // Empty or inverted bounds are refused before anything is allocated.
    if (out == nullptr || bounds == nullptr || bounds->right <= bounds->left
        || bounds->bottom <= bounds->top) {
        return paramErr;
    }
    MacWindow* window = new (std::nothrow) MacWindow;
    if (window == nullptr) {
        return memFullErr;
    }
    // This back pointer is what GetWindowFromPort returns.
    window->port.window = window;
    window->width = static_cast<short>(bounds->right - bounds->left);
    window->height = static_cast<short>(bounds->bottom - bounds->top);
    *out = window;
    return noErr;
}

void DisposeWindow(WindowRef window)
{
    delete window;
}

CGrafPtr GetWindowPort(WindowRef window)
{
    return window == nullptr ? nullptr : &window->port;
}

WindowRef GetWindowFromPort(CGrafPtr port)
{
    return port == nullptr ? nullptr : port->window;
}

void SizeWindow(WindowRef window, short width, short height, Boolean)
{
    if (window != nullptr) {
        // Negative sizes clamp to 0.
        window->width = width < 0 ? 0 : width;
        window->height = height < 0 ? 0 : height;
    }
}

Rect* GetPortBounds(CGrafPtr port, Rect* bounds)
{
    if (bounds == nullptr) {
        return nullptr;
    }
    *bounds = Rect { 0, 0, 0, 0 };
    if (port != nullptr && port->window != nullptr) {
        bounds->bottom = port->window->height;
        bounds->right = port->window->width;
    }
    return bounds;
}
