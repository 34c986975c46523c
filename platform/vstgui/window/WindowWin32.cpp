// The frame's window on Windows: a child window of the host's window,
// painted from the frame's RGBA pixels and handing mouse, wheel and keys to
// the frame. Menus pop up as system menus.
//
// The window class lives only while a window of it does: a host that
// unloads the plug-in and loads it again (at another address) must not find
// the class still naming the unloaded library's window procedure.
#include "platform/vstgui/CFrame.h"
#include "platform/vstgui/COptionMenu.h"
#include "platform/vstgui/PlatformWindow.h"
#include "platform/vstgui/WindowInput.h"
#include "platform/vstgui/window/WinMenu.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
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
    return buttonWord({ .shift = GetKeyState(VK_SHIFT) < 0,
        .control = GetKeyState(VK_CONTROL) < 0,
        .alt = GetKeyState(VK_MENU) < 0 });
}

long buttonsOf(WPARAM state)
{
    return modifiers()
        | buttonWord({ .left = (state & MK_LBUTTON) != 0, .right = (state & MK_RBUTTON) != 0 });
}

// The keys that type nothing, by the names hosts read.
VstVirtualKey namedKey(WPARAM key)
{
    switch (key) {
    case VK_BACK:
        return kVstKeyBack;
    case VK_TAB:
        return kVstKeyTab;
    case VK_ESCAPE:
        return kVstKeyEscape;
    case VK_END:
        return kVstKeyEnd;
    case VK_HOME:
        return kVstKeyHome;
    case VK_LEFT:
        return kVstKeyLeft;
    case VK_UP:
        return kVstKeyUp;
    case VK_RIGHT:
        return kVstKeyRight;
    case VK_DOWN:
        return kVstKeyDown;
    case VK_PRIOR:
        return kVstKeyPageUp;
    case VK_NEXT:
        return kVstKeyPageDown;
    case VK_RETURN:
        return kVstKeyReturn;
    case VK_DELETE:
        return kVstKeyDelete;
    default:
        return kVstKeyNone;
    }
}

bool registerClass();
void unregisterClass();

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
        unregisterClass();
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
        // Gone with the host's window: a null window would name every
        // window of the desktop.
        if (window == nullptr)
            return;
        shownWidth = image.width;
        shownHeight = image.height;
        toWindowPixels(image, pixels);
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
    }
    void resize(int w, int h) override
    {
        width = w;
        height = h;
        if (window == nullptr)
            return;
        SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        exposed = true;
    }
    bool needsPresent() const override { return exposed; }
    void* getHandle() const override { return window; }
    bool popup(COptionMenu* menu, COptionMenu*& chosen, int& index) override;

    LRESULT handle(UINT message, WPARAM w, LPARAM l);

private:
    void paint(HDC dc);
    void pressed(UINT message, WPARAM w, CPoint where);
    void released(long button, CPoint where);
    void key(UINT message, WPARAM w, LPARAM l);

    CFrame* frame;
    HWND window = nullptr;
    int width;
    int height;
    int shownWidth = 0;
    int shownHeight = 0;
    bool exposed = true;
    // The button of the press whose moves and release the frame waits
    // for; 0 when none.
    long held = 0;
    CPoint lastPoint;
    bool tracking = false;
    std::vector<uint32_t> pixels;
};

void Win32Window_c::paint(HDC dc)
{
    if (pixels.empty())
        return;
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

void Win32Window_c::pressed(UINT message, WPARAM w, CPoint where)
{
    const bool right = message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK;
    // A press of the other button while one is held goes nowhere: the
    // frame follows one press at a time.
    if (held != 0)
        return;
    held = right ? kRButton : kLButton;
    lastPoint = where;
    SetCapture(window);
    SetFocus(window);
    frame->mouseDown(where,
        (buttonsOf(w) & ~long(kLButton | kRButton)) | held
            | (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK ? long(kDoubleClick) : 0L));
}

void Win32Window_c::released(long button, CPoint where)
{
    if (held != button)
        return;
    held = 0;
    // Cleared first: releasing the capture sends WM_CAPTURECHANGED.
    if (GetCapture() == window)
        ReleaseCapture();
    frame->mouseUp(where, modifiers() | button);
}

void Win32Window_c::key(UINT message, WPARAM w, LPARAM l)
{
    // Characters come as WM_CHAR after their key's WM_KEYDOWN; the keys
    // that type nothing come only as WM_KEYDOWN and WM_KEYUP.
    const bool typing = message == WM_CHAR;
    // The space bar's press typed its character; its release names it.
    const VstVirtualKey named = message == WM_KEYUP && w == VK_SPACE ? kVstKeySpace : namedKey(w);
    VstKeyCode code {};
    if (!translateKey(typing ? kVstKeyNone : named, typing ? int(w) : 0, modifiers(), code)) {
        if (!typing)
            DefWindowProcW(window, message, w, l);
        return;
    }
    deliverKey(frame, code, message != WM_KEYUP);
}

LRESULT Win32Window_c::handle(UINT message, WPARAM w, LPARAM l)
{
    const CPoint where(short(LOWORD(l)), short(HIWORD(l)));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        paint(dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        // PrintWindow and the like: the last frame shown, into their DC.
        paint(reinterpret_cast<HDC>(w));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        // Hosts whose windows are dialogs leave arrows, tab and return to us.
        return DLGC_WANTALLKEYS | DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        pressed(message, w, where);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        released(message == WM_RBUTTONUP ? long(kRButton) : long(kLButton), where);
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the mouse (a dialog, the host): the press
        // ends where the mouse was last, so that its edit ends too.
        if (held != 0 && reinterpret_cast<HWND>(l) != window) {
            const long button = held;
            held = 0;
            frame->mouseUp(lastPoint, modifiers() | button);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (!tracking) {
            // Leaving the window is reported once per entry.
            TRACKMOUSEEVENT leave { sizeof leave, TME_LEAVE, window, 0 };
            tracking = TrackMouseEvent(&leave) != FALSE;
        }
        lastPoint = where;
        frame->mouseMoved(where, buttonsOf(w));
        return 0;
    case WM_MOUSELEAVE:
        tracking = false;
        // Moves outside tell the view under the mouse it was left.
        if (held == 0)
            frame->mouseMoved(CPoint(-1, -1), modifiers());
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
    case WM_CHAR:
        key(message, w, l);
        return 0;
    case WM_NCDESTROY: {
        // The host destroyed its window, and ours with it, before closing
        // the editor: the handle is no longer ours.
        HWND gone = window;
        SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
        window = nullptr;
        return DefWindowProcW(gone, message, w, l);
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

// Windows of the class now. Each instance's editor may have a thread of
// its own, so the count and the class change under a lock.
std::mutex classLock;
int windowCount = 0;

bool registerClass()
{
    const std::lock_guard<std::mutex> hold(classLock);
    if (windowCount == 0) {
        WNDCLASSEXW c {};
        c.cbSize = sizeof c;
        c.style = CS_DBLCLKS;
        c.lpfnWndProc = windowProcedure;
        c.hInstance = thisModule();
        c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        c.lpszClassName = ClassName;
        if (RegisterClassExW(&c) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
    }
    ++windowCount;
    return true;
}

void unregisterClass()
{
    const std::lock_guard<std::mutex> hold(classLock);
    if (windowCount > 0 && --windowCount == 0)
        UnregisterClassW(ClassName, thisModule());
}

} // namespace

std::wstring menuItemText(const char* text)
{
    std::wstring wide;
    if (text == nullptr || text[0] == '\0')
        return wide;
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (units <= 1)
        return wide;
    wide.resize(size_t(units));
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), units) != units)
        return std::wstring();
    wide.resize(size_t(units - 1)); // the terminator
    for (size_t at = wide.find(L'&'); at != std::wstring::npos; at = wide.find(L'&', at + 2))
        wide.insert(at, 1, L'&');
    return wide;
}

HMENU buildPopupMenu(COptionMenu* menu, int screenRows, std::vector<std::pair<COptionMenu*, int>>& items)
{
    HMENU made = CreatePopupMenu();
    const int count = menu->getNbEntries();
    const int rows = menuColumnRows(count, menu->getNbItemsPerColumn(), screenRows);
    for (int i = 0; i < count; ++i) {
        const std::wstring text = menuItemText(menu->getEntry(i));
        // Each column after the first starts with a break.
        const UINT column = i > 0 && i % rows == 0 ? UINT(MF_MENUBARBREAK) : 0u;
        if (COptionMenu* sub = menu->getSubMenu(i)) {
            AppendMenuW(made, MF_POPUP | MF_STRING | column,
                reinterpret_cast<UINT_PTR>(buildPopupMenu(sub, screenRows, items)), text.c_str());
            continue;
        }
        items.emplace_back(menu, i);
        UINT flags = MF_STRING | column;
        if (!menu->isChoosable(i))
            flags |= MF_GRAYED;
        if (menu->isCheckEntry(i))
            flags |= MF_CHECKED;
        AppendMenuW(made, flags, UINT_PTR(items.size()), text.c_str());
    }
    return made;
}

namespace {

bool Win32Window_c::popup(COptionMenu* menu, COptionMenu*& chosen, int& index)
{
    if (menu == nullptr || menu->getNbEntries() == 0 || window == nullptr)
        return false;
    const CRect& place = menu->getViewSize();
    POINT at { place.left, place.bottom };
    ClientToScreen(window, &at);
    // The rows the screen holds where the menu opens; the system moves a
    // pop-up inside the screen, but only columns keep a long one whole.
    MONITORINFO screen {};
    screen.cbSize = sizeof screen;
    GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &screen);
    const int rowHeight = std::max(GetSystemMetrics(SM_CYMENU), GetSystemMetrics(SM_CYMENUSIZE)) + 2;
    const int screenRows = (screen.rcWork.bottom - screen.rcWork.top - 8) / std::max(rowHeight, 1);
    std::vector<std::pair<COptionMenu*, int>> items;
    HMENU shown = buildPopupMenu(menu, screenRows, items);
    const int picked = int(TrackPopupMenu(
        shown, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, window, nullptr));
    DestroyMenu(shown);
    if (picked < 1 || picked > int(items.size()))
        return false;
    chosen = items[size_t(picked - 1)].first;
    index = items[size_t(picked - 1)].second;
    return true;
}

} // namespace

bool PlatformWindow_i::isParentWindow(void* parent)
{
    return parent != nullptr && IsWindow(static_cast<HWND>(parent));
}

std::unique_ptr<PlatformWindow_i> PlatformWindow_i::create(CFrame* frame, void* parent, int width, int height)
{
    HWND host = static_cast<HWND>(parent);
    if (frame == nullptr || !isParentWindow(parent) || !registerClass())
        return nullptr;
    auto window = std::make_unique<Win32Window_c>(frame, width, height);
    if (!window->make(host))
        return nullptr;
    return window;
}

} // namespace VSTGUI
