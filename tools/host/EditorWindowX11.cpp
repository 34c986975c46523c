#include "tools/host/EditorWindow.h"

#include "platform/vst2/AEffect.h"
#include "tools/host/HostedPlugin.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

int showEditor(HostedPlugin& host, double seconds)
{
    AEffect* effect = host.effect();
    if ((effect->flags & effFlagsHasEditor) == 0) {
        std::fprintf(stderr, "mirandel-host: the plug-in has no editor\n");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "mirandel-host: no X display to show the editor on\n");
        return 1;
    }
    ERect* rect = nullptr;
    host.dispatch(effEditGetRect, 0, 0, &rect);
    const int width = rect != nullptr && rect->right > rect->left ? rect->right - rect->left : 400;
    const int height = rect != nullptr && rect->bottom > rect->top ? rect->bottom - rect->top : 300;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width),
        unsigned(height), 0, BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, host.text(effGetEffectName).c_str());
    Atom closing = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &closing, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XSync(display, False);
    if (host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window))) == 0) {
        std::fprintf(stderr, "mirandel-host: the editor did not open\n");
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        return 1;
    }
    std::printf("editor-open %d %d %lu\n", width, height, static_cast<unsigned long>(window));
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    bool open = true;
    while (open) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == closing)
                open = false;
        }
        // The editor may change its size (a resolution switch).
        ERect* now = nullptr;
        host.dispatch(effEditIdle);
        if (host.dispatch(effEditGetRect, 0, 0, &now) != 0 && now != nullptr) {
            const int w = now->right - now->left;
            const int h = now->bottom - now->top;
            if (w > 0 && h > 0 && (w != width || h != height))
                XResizeWindow(display, window, unsigned(w), unsigned(h));
        }
        const double elapsed
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > 0.0 && elapsed >= seconds)
            open = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    host.dispatch(effEditClose);
    std::printf("editor-closed\n");
    std::fflush(stdout);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
