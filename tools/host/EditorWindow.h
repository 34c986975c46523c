#pragma once

#include <memory>
#include <string>

class HostedPlugin;

// Shows the plug-in's editor in a window of its own and runs it (idle
// calls every 25 ms) until the window is closed or, with seconds above 0,
// that long. Prints "editor-open WIDTH HEIGHT WINDOW" once the editor is
// open (WINDOW: the system's id of the host's window) and "editor-closed"
// at the end. Returns 0, or 1 with the reason on stderr when there is no
// display, no editor, or the editor does not open.
int showEditor(HostedPlugin& host, double seconds);

// The host's top-level window that the editor opens in, one body per
// windowing system (X11, Win32, none).
//
// Threads: the thread that made it, which also runs the editor.
class EditorWindow_i {
public:
    virtual ~EditorWindow_i() = default;
    // What effEditOpen takes: the window id or handle.
    virtual void* handle() const = 0;
    // The same as a number, as printed.
    virtual unsigned long long id() const = 0;
    // Hands the waiting events out (to the editor's window too, where the
    // system routes them through the host); false once the user closed the
    // window.
    virtual bool pump() = 0;
    // The inside of the window becomes this large.
    virtual void resize(int width, int height) = 0;

    // A shown window with an inside of width x height, or null with the
    // reason in `error`.
    static std::unique_ptr<EditorWindow_i> create(
        const std::string& title, int width, int height, std::string& error);
};
