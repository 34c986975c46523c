/*
 * Gives the host a Win32 top-level window for the editor. make registers the window class,
 * accepting an earlier registration, then creates and shows the window, passing the object's
 * pointer as its creation parameter. procedure keeps that pointer in the window's user data, so
 * WM_CLOSE only sets closed, and pump reports it after draining this thread's messages. Inside
 * sizes become outer sizes through the same Style both at creation and on resize.
 */
#include "tools/host/EditorWindow.h"

#include <windows.h>

#include <cstdint>

namespace {

const wchar_t* const ClassName = L"MirandelHostEditorWindow";
// A window the editor cannot be resized in: its size is the editor's.
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The host's top-level window. Its message loop (pump) also delivers the
// editor's child window's messages, which Windows sends to the thread that
// made the window: the editor is opened and run on this thread.
class Win32EditorWindow_c : public EditorWindow_i {
public:
    ~Win32EditorWindow_c() override
    {
        if (window != nullptr) {
            // The pointer is cleared first, so messages that DestroyWindow sends reach procedure
            // with no object and get default handling.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    }

    bool make(const std::string& title, int width, int height, std::string& error)
    {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW c {};
        c.cbSize = sizeof c;
        c.lpfnWndProc = procedure;
        c.hInstance = instance;
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        c.lpszClassName = ClassName;
        // A second window in the same process finds the class already registered, and that case is
        // not an error.
        if (RegisterClassExW(&c) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            error = "the editor's window cannot be made";
            return false;
        }
        RECT outer = outerSize(width, height);
        // this goes as the creation parameter, which procedure stores on WM_NCCREATE.
        window = CreateWindowExA(0, "MirandelHostEditorWindow", title.c_str(), Style, CW_USEDEFAULT,
            CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance,
            this);
        if (window == nullptr) {
            error = "the editor's window cannot be made (no display?)";
            return false;
        }
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        SetForegroundWindow(window);
        return true;
    }

    void* handle() const override { return window; }
    unsigned long long id() const override { return reinterpret_cast<uintptr_t>(window); }
    bool pump() override
    {
        MSG message;
        // With no window given, PeekMessageW takes every queued message of the thread, including
        // those for the editor's child window.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return !closed;
    }
    void resize(int width, int height) override
    {
        RECT outer = outerSize(width, height);
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

private:
    static RECT outerSize(int width, int height)
    {
        RECT outer { 0, 0, width, height };
        // AdjustWindowRectEx grows the rectangle by the caption and borders of Style, so the
        // inside gets width x height, not the frame.
        AdjustWindowRectEx(&outer, Style, FALSE, 0);
        return outer;
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l)
    {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        // Any message that arrives before WM_NCCREATE finds no pointer stored and falls through to
        // DefWindowProcW.
        auto* self = reinterpret_cast<Win32EditorWindow_c*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Closing ends the loop; the window goes after the editor closed.
        if (message == WM_CLOSE && self != nullptr) {
            self->closed = true;
            // Returning without DefWindowProcW keeps the window alive, so the editor can still be
            // closed while its parent exists.
            return 0;
        }
        return DefWindowProcW(window, message, w, l);
    }

    HWND window = nullptr;
    bool closed = false;
};

} // namespace

std::unique_ptr<EditorWindow_i> EditorWindow_i::create(
    const std::string& title, int width, int height, std::string& error)
{
    auto window = std::make_unique<Win32EditorWindow_c>();
    if (!window->make(title, width, height, error))
        return nullptr;
    return window;
}
