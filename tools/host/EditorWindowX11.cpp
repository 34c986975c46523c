/*
 * Gives the host an X11 top-level window for the editor. create opens a display connection and
 * hands it to the object, which makes, names and maps the window. The object registers
 * WM_DELETE_WINDOW so that closing arrives as a ClientMessage, and it destroys the window and
 * closes the connection when destroyed. pump drains the pending events and reports whether a
 * delete request came.
 */
#include "tools/host/EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace {

// A top-level X11 window on a connection of its own; the editor's child
// window has its own connection and takes its events there.
class X11EditorWindow_c : public EditorWindow_i {
public:
    X11EditorWindow_c(Display* display, const std::string& title, int width, int height)
        : display(display)
    {
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
            unsigned(height), 0, BlackPixel(display, screen), BlackPixel(display, screen));
        XStoreName(display, window, title.c_str());
        closing = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, window, &closing, 1);
        XSelectInput(display, window, StructureNotifyMask);
        XMapWindow(display, window);
        // XSync waits until the server has made and mapped the window, so the editor's own
        // connection can use its id.
        XSync(display, False);
    }
    ~X11EditorWindow_c() override
    {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    // An X window id is an integer; it travels as a pointer because effEditOpen takes one.
    void* handle() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }
    unsigned long long id() const override { return window; }
    bool pump() override
    {
        bool open = true;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Only the delete request ends the run; the other events are read just to empty the
            // queue.
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == closing)
                open = false;
        }
        return open;
    }
    void resize(int width, int height) override
    {
        XResizeWindow(display, window, unsigned(width), unsigned(height));
        // XFlush sends the request at once instead of leaving it in the connection's buffer.
        XFlush(display);
    }

private:
    Display* display;
    Window window = 0;
    Atom closing = 0;
};

} // namespace

std::unique_ptr<EditorWindow_i> EditorWindow_i::create(
    const std::string& title, int width, int height, std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        error = "no X display to show the editor on";
        return nullptr;
    }
    return std::make_unique<X11EditorWindow_c>(display, title, width, height);
}
