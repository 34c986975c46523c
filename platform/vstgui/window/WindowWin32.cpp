// The frame's window on Windows: a child window of the host's window,
// painted from the frame's RGBA pixels and handing mouse, wheel and keys to
// the frame. Menus pop up as system menus.
#include "platform/vstgui/CFrame.h"
#include "platform/vstgui/COptionMenu.h"
#include "platform/vstgui/PlatformWindow.h"

#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace VSTGUI {

namespace {

const wchar_t* const ClassName = L"MirandelEditorFrame";

HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

long modifiers()
{
    long buttons = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        buttons |= kShift;
    if (GetKeyState(VK_CONTROL) < 0)
        buttons |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        buttons |= kAlt;
    return buttons;
}

long buttonsOf(WPARAM state)
{
    long buttons = modifiers();
    if ((state & MK_LBUTTON) != 0)
        buttons |= kLButton;
    if ((state & MK_RBUTTON) != 0)
        buttons |= kRButton;
    return buttons;
}

unsigned char virtualKey(WPARAM key)
{
    switch (key) {
    case VK_BACK:
        return 1;
    case VK_TAB:
        return 2;
    case VK_ESCAPE:
        return 6;
    case VK_END:
        return 9;
    case VK_HOME:
        return 10;
    case VK_LEFT:
        return 11;
    case VK_UP:
        return 12;
    case VK_RIGHT:
        return 13;
    case VK_DOWN:
        return 14;
    case VK_PRIOR:
        return 15;
    case VK_NEXT:
        return 16;
    case VK_RETURN:
        return 19;
    case VK_DELETE:
        return 22;
    default:
        return 0;
    }
}

class Win32Window_c : public PlatformWindow_i {
public:
    Win32Window_c(CFrame* frame, int width, int height)
        : frame(frame)
        , width(width)
        , height(height)
    {
    }
    ~Win32Window_c() override
    {
        if (window != nullptr) {
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
    }

    bool make(HWND parent)
    {
        window = CreateWindowExW(0, ClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
            height, parent, nullptr, thisModule(), nullptr);
        if (window == nullptr)
            return false;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return true;
    }

    // The host's message loop delivers the events to the window procedure.
    void pump() override { }
    void present(const RgbaImage& image) override
    {
        exposed = false;
        shownWidth = image.width;
        shownHeight = image.height;
        pixels.resize(size_t(image.width) * size_t(image.height));
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint8_t* p = &image.pixels[i * 4];
            const uint32_t a = p[3];
            pixels[i] = (uint32_t(p[0]) * a / 255) << 16 | (uint32_t(p[1]) * a / 255) << 8
                | (uint32_t(p[2]) * a / 255);
        }
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
    void resize(int w, int h) override
    {
        width = w;
        height = h;
        SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        exposed = true;
    }
    bool needsPresent() const override { return exposed; }
    void* getHandle() const override { return window; }
    bool popup(COptionMenu* menu, COptionMenu*& chosen, int& index) override;

    LRESULT handle(UINT message, WPARAM w, LPARAM l);

private:
    HMENU build(COptionMenu* menu, std::vector<std::pair<COptionMenu*, int>>& items);
    void paint();

    CFrame* frame;
    HWND window = nullptr;
    int width;
    int height;
    int shownWidth = 0;
    int shownHeight = 0;
    bool exposed = true;
    std::vector<uint32_t> pixels;
};

void Win32Window_c::paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!pixels.empty()) {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = shownWidth;
        info.bmiHeader.biHeight = -shownHeight; // rows from the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, DWORD(shownWidth), DWORD(shownHeight), 0, 0, 0, UINT(shownHeight),
            pixels.data(), &info, DIB_RGB_COLORS);
    }
    EndPaint(window, &ps);
}

LRESULT Win32Window_c::handle(UINT message, WPARAM w, LPARAM l)
{
    const CPoint where(short(LOWORD(l)), short(HIWORD(l)));
    switch (message) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(window);
        SetFocus(window);
        frame->mouseDown(where,
            (buttonsOf(w) & ~long(kLButton | kRButton))
                | (message == WM_RBUTTONDOWN ? long(kRButton) : long(kLButton))
                | (message == WM_LBUTTONDBLCLK ? long(kDoubleClick) : 0L));
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        ReleaseCapture();
        frame->mouseUp(where, modifiers() | (message == WM_RBUTTONUP ? long(kRButton) : long(kLButton)));
        return 0;
    case WM_MOUSEMOVE:
        frame->mouseMoved(where, buttonsOf(w));
        return 0;
    case WM_MOUSEWHEEL: {
        POINT screen { short(LOWORD(l)), short(HIWORD(l)) };
        ScreenToClient(window, &screen);
        frame->mouseWheel(
            CPoint(screen.x, screen.y), float(GET_WHEEL_DELTA_WPARAM(w)) / WHEEL_DELTA, buttonsOf(w));
        return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
        VstKeyCode code {};
        if (message == WM_CHAR) {
            if (w < 32 || w >= 127)
                return 0;
            code.character = int(w);
        } else {
            code.virt = virtualKey(w);
            if (code.virt == 0)
                return DefWindowProcW(window, message, w, l);
        }
        const long held = modifiers();
        code.modifier = static_cast<unsigned char>(
            ((held & kShift) != 0 ? 1 : 0) | ((held & kAlt) != 0 ? 2 : 0) | ((held & kControl) != 0 ? 4 : 0));
        VSTGUIEditorInterface* editor = frame->getEditor();
        if (message == WM_KEYUP) {
            if (editor == nullptr || !editor->onKeyUp(code))
                frame->onKeyUp(code);
        } else if (editor == nullptr || !editor->onKeyDown(code)) {
            frame->onKeyDown(code);
        }
        return 0;
    }
    default:
        return DefWindowProcW(window, message, w, l);
    }
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    auto* self = reinterpret_cast<Win32Window_c*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->handle(message, w, l) : DefWindowProcW(window, message, w, l);
}

bool registerClass()
{
    static const bool registered = [] {
        WNDCLASSEXW c {};
        c.cbSize = sizeof c;
        c.style = CS_DBLCLKS;
        c.lpfnWndProc = windowProcedure;
        c.hInstance = thisModule();
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.lpszClassName = ClassName;
        return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

HMENU Win32Window_c::build(COptionMenu* menu, std::vector<std::pair<COptionMenu*, int>>& items)
{
    HMENU made = CreatePopupMenu();
    for (int i = 0; i < menu->getNbEntries(); ++i) {
        const char* text = menu->getEntry(i);
        if (COptionMenu* sub = menu->getSubMenu(i)) {
            AppendMenuA(made, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(build(sub, items)), text);
            continue;
        }
        items.emplace_back(menu, i);
        UINT flags = MF_STRING;
        if (!menu->isChoosable(i))
            flags |= MF_GRAYED;
        if (menu->isCheckEntry(i))
            flags |= MF_CHECKED;
        AppendMenuA(made, flags, UINT_PTR(items.size()), text);
    }
    return made;
}

bool Win32Window_c::popup(COptionMenu* menu, COptionMenu*& chosen, int& index)
{
    if (menu == nullptr || menu->getNbEntries() == 0)
        return false;
    std::vector<std::pair<COptionMenu*, int>> items;
    HMENU shown = build(menu, items);
    const CRect& place = menu->getViewSize();
    POINT at { place.left, place.bottom };
    ClientToScreen(window, &at);
    const int picked = int(
        TrackPopupMenu(shown, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, at.x, at.y, 0, window, nullptr));
    DestroyMenu(shown);
    if (picked < 1 || picked > int(items.size()))
        return false;
    chosen = items[size_t(picked - 1)].first;
    index = items[size_t(picked - 1)].second;
    return true;
}

} // namespace

std::unique_ptr<PlatformWindow_i> PlatformWindow_i::create(CFrame* frame, void* parent, int width, int height)
{
    HWND host = static_cast<HWND>(parent);
    if (frame == nullptr || host == nullptr || !IsWindow(host) || !registerClass())
        return nullptr;
    auto window = std::make_unique<Win32Window_c>(frame, width, height);
    if (!window->make(host))
        return nullptr;
    return window;
}

} // namespace VSTGUI
