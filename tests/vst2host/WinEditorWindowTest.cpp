// Vek.dll's editor in the Windows command-line host's window, under wine
// on a virtual X display (tools/with-xvfb): the host opens it, the screen
// shows what the editor's software render of a fresh effect object shows, a
// pointer drag on a slider made of system input changes that host parameter
// inside a begin and an end edit the host sees, the idle calls draw the
// moved slider, and closing the host's window closes the editor. Then the
// editor's window in a window of the test's own, driven by window messages.
#if defined(_WIN32) && defined(MIRANDEL_VEK_DLL) && defined(MIRANDEL_EDITOR_BITMAPS)

#include <gtest/gtest.h>

#include "editor/CControlQx.h"
#include "framework/SysGlo.h"
#include "platform/vstgui/COptionMenu.h"
#include "platform/vstgui/CParamDisplay.h"
#include "platform/vstgui/PlatformWindow.h"
#include "tests/editor/GestureHost.h"
#include "tests/framework/ScratchFolder.h"
#include "tests/support/PluginPath.h"
#include "tests/vst2host/FreshEditorRender.h"
#include "tests/vst2host/HostProcess.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A picture as 0xRRGGBB pixels, rows from the top.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xffffff; }
};

// A picture of width x height that `draw` paints into a memory DC.
template <typename Draw> Screenshot capture(int width, int height, Draw draw)
{
    Screenshot shot;
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC memory = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (picture != nullptr && bits != nullptr) {
        HGDIOBJ before = SelectObject(memory, picture);
        if (draw(memory)) {
            GdiFlush();
            const auto* p = static_cast<const uint32_t*>(bits);
            shot.pixels.assign(p, p + size_t(width) * size_t(height));
            shot.width = width;
            shot.height = height;
        }
        SelectObject(memory, before);
    }
    if (picture != nullptr)
        DeleteObject(picture);
    DeleteDC(memory);
    return shot;
}

// What the screen shows where the window is.
Screenshot screenshot(HWND window)
{
    RECT place {};
    if (!GetWindowRect(window, &place))
        return {};
    return capture(place.right - place.left, place.bottom - place.top, [&place](HDC memory) {
        HDC screen = GetDC(nullptr);
        const bool done = BitBlt(memory, 0, 0, place.right - place.left, place.bottom - place.top, screen,
                              place.left, place.top, SRCCOPY)
            != FALSE;
        ReleaseDC(nullptr, screen);
        return done;
    });
}

// Mouse input as the system's own: a move to (x, y) of the screen, with
// the given button flags.
void mouse(int x, int y, DWORD buttons = 0)
{
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    INPUT input {};
    input.type = INPUT_MOUSE;
    // Absolute positions run 0..65535 across the screen.
    input.mi.dx = LONG((x * 65536 + w / 2) / w);
    input.mi.dy = LONG((y * 65536 + h / 2) / h);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    SendInput(1, &input, sizeof input);
    Sleep(40);
}

int differing(const VSTGUI::RgbaImage& render, const Screenshot& shot)
{
    return differingPixels(render, shot.width, shot.height, [&shot](int x, int y) { return shot.at(x, y); });
}

bool onOwnDisplay()
{
    return std::getenv("MIRANDEL_XVFB_DISPLAY") != nullptr;
}

using gesture_host::gestures;
using gesture_host::hostCallback;

// The effect's editor opened in a top-level window of the test's own, as a
// host opens it; the pictures from the build tree. One effect object serves
// the cases (making and ending one takes a while under wine).
class WinEditorWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!onOwnDisplay())
            return;
        VSTGUI::CBitmap::setResourceFolder(platformPath(MIRANDEL_EDITOR_BITMAPS));
        effect = new Vek_c(hostCallback);
        effect->open();
        // wine waits seconds for a window manager to let a top-level
        // window go, and the virtual display has none: one serves the
        // cases, each with a pane of its own for the editor.
        top = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 1000, 450,
            nullptr, nullptr, nullptr, nullptr);
    }
    static void TearDownTestSuite()
    {
        if (effect != nullptr) {
            effect->close();
            delete effect;
        }
        effect = nullptr;
        if (top != nullptr)
            DestroyWindow(top);
        top = nullptr;
        VSTGUI::CBitmap::setResourceFolder("");
    }
    void SetUp() override
    {
        if (!onOwnDisplay())
            GTEST_SKIP() << "runs on a display of its own (tools/with-xvfb)";
        gestures.clear();
        ASSERT_TRUE(effect->getFlagInitialized());
        editor = dynamic_cast<VekEditor_c*>(effect->getEditor());
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(top, nullptr);
        host = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 1000, 450,
            top, nullptr, nullptr, nullptr);
        ASSERT_NE(host, nullptr);
        // Windows keeps the setting in the registry from case to case.
        effect->getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, 0);
        ASSERT_TRUE(editor->open(host));
        child = GetWindow(host, GW_CHILD);
        ASSERT_NE(child, nullptr);
        idle();
    }
    void TearDown() override
    {
        if (editor != nullptr)
            editor->close();
        if (host != nullptr && IsWindow(host))
            DestroyWindow(host);
        // The next program (the host's own case) reads the stored settings.
        if (effect != nullptr) {
            effect->getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, 0);
            effect->getSysGlo()->store();
        }
    }
    // The host's loop: its messages, then the editor's idle pass.
    void idle(int passes = 3)
    {
        for (int i = 0; i < passes; ++i) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            editor->idle();
        }
    }
    // The editor opened again at the resolution setting r.
    void reopenAt(int r)
    {
        editor->close();
        effect->getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, r);
        ASSERT_TRUE(editor->open(host));
        child = GetWindow(host, GW_CHILD);
        ASSERT_NE(child, nullptr);
        idle();
    }
    void send(UINT message, WPARAM w, int x, int y)
    {
        SendMessageW(child, message, w, MAKELPARAM(x, y));
        idle(1);
    }
    bool classRegistered() const
    {
        WNDCLASSEXW c {};
        c.cbSize = sizeof c;
        return GetClassInfoExW(GetModuleHandleW(nullptr), L"MirandelEditorFrame", &c) != FALSE;
    }

    static Vek_c* effect;
    static HWND top;
    VekEditor_c* editor = nullptr;
    HWND host = nullptr;
    HWND child = nullptr;
};

Vek_c* WinEditorWindowFixture::effect = nullptr;
HWND WinEditorWindowFixture::top = nullptr;

} // namespace

TEST(WinEditorWindow, HostOpensDrawsTakesADragAndCloses)
{
    if (!onOwnDisplay())
        GTEST_SKIP() << "runs on a display of its own (tools/with-xvfb)";
    HostProcess run(platformPath(MIRANDEL_HOST) + " " + platformPath(MIRANDEL_VEK_DLL)
        + " --editor --editor-seconds 60");
    ASSERT_TRUE(run.started());
    std::string first;
    ASSERT_TRUE(run.readLine(first));
    int width = 0;
    int height = 0;
    unsigned long long handle = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "editor-open %d %d %llu", &width, &height, &handle), 3) << first;
    run.readRest();
    const HWND host = reinterpret_cast<HWND>(uintptr_t(handle));
    ASSERT_TRUE(IsWindow(host));
    // The editor's window: the only child of the host's, as large as the
    // editor says.
    const HWND editor = GetWindow(host, GW_CHILD);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(GetWindow(editor, GW_HWNDNEXT), nullptr);
    RECT inside {};
    ASSERT_TRUE(GetClientRect(editor, &inside));
    EXPECT_EQ(inside.right, width);
    EXPECT_EQ(inside.bottom, height);

    // The screen shows the software render of a fresh effect's editor once
    // the host's idle calls have drawn it; the level meters and the wave
    // display may move with the idle passes.
    const VSTGUI::RgbaImage render = renderFreshEditor(platformPath(MIRANDEL_EDITOR_BITMAPS));
    ASSERT_EQ(render.width, width);
    ASSERT_EQ(render.height, height);
    Screenshot before;
    for (int tries = 0; tries < 40; ++tries) {
        before = screenshot(editor);
        if (differing(render, before) < width * height / 100)
            break;
        Sleep(100);
    }
    EXPECT_LT(differing(render, before), width * height / 100);

    // A drag on "In Filter Freq" (its slider at (12, 20), 109 long): up,
    // then further down, so the value moves whichever end it starts at.
    POINT at { 31, 115 };
    ClientToScreen(editor, &at);
    mouse(at.x, at.y);
    mouse(at.x, at.y, MOUSEEVENTF_LEFTDOWN);
    for (int step = 1; step <= 20; ++step)
        mouse(at.x, at.y - 6 * (step <= 5 ? step : 10 - step));
    mouse(at.x, at.y + 60, MOUSEEVENTF_LEFTUP);

    // The idle calls draw the slider where the drag left it.
    int moved = 0;
    for (int tries = 0; tries < 40 && moved == 0; ++tries) {
        Sleep(100);
        const Screenshot after = screenshot(editor);
        ASSERT_EQ(after.width, width);
        moved = 0;
        for (int y = 20; y < 20 + 109; ++y)
            for (int x = 12; x < 12 + 40; ++x)
                moved += after.at(x, y) != before.at(x, y) ? 1 : 0;
    }
    EXPECT_GT(moved, 0);

    // Closing the host's window ends the host, which closes the editor.
    PostMessageW(host, WM_CLOSE, 0, 0);
    run.finish();
    EXPECT_EQ(run.gestureFault(0), "");
}

// Another window taking the mouse in the middle of a drag (a dialog, the
// host) ends the press, and the edit with it: the host hears the end.
TEST_F(WinEditorWindowFixture, ADragEndsWhenAnotherWindowTakesTheMouse)
{
    const VSTGUI::CRect slider = editor->getRecord(0).qx->getViewSize();
    const int x = int(slider.left + slider.right) / 2;
    const int y = int(slider.bottom) - 12;
    send(WM_MOUSEMOVE, 0, x, y);
    send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    send(WM_MOUSEMOVE, MK_LBUTTON, x, y - 20);
    ASSERT_EQ(gestures, std::vector<std::string> { "begin 0" });
    EXPECT_EQ(GetCapture(), child);
    SetCapture(host);
    idle();
    EXPECT_EQ(gestures, (std::vector<std::string> { "begin 0", "end 0" }));
    // The release that follows in the other window is none of the editor's.
    ReleaseCapture();
    send(WM_LBUTTONUP, 0, x, y - 20);
    EXPECT_EQ(gestures.size(), 2u);
}

// The window class lives as long as an editor's window does: a host that
// unloads the plug-in and loads it again must not meet the old class, whose
// procedure was in the unloaded library. The host closing its window
// before the editor changes nothing.
TEST_F(WinEditorWindowFixture, TheClassGoesWithTheLastWindow)
{
    EXPECT_TRUE(classRegistered());
    editor->close();
    EXPECT_FALSE(classRegistered());
    ASSERT_TRUE(editor->open(host));
    EXPECT_TRUE(classRegistered());
    DestroyWindow(host);
    editor->close();
    EXPECT_FALSE(classRegistered());
}

// PrintWindow (and hosts' thumbnails made the same way) get the editor's
// picture; dialog hosts leave it every key.
TEST_F(WinEditorWindowFixture, PrintWindowGetsThePictureAndDialogsLeaveTheKeys)
{
    const VSTGUI::RgbaImage& render = editor->getFrame()->getDrawContext()->getImage();
    RECT inside {};
    ASSERT_TRUE(GetClientRect(child, &inside));
    ASSERT_EQ(inside.right, render.width);
    const Screenshot printed = capture(render.width, render.height,
        [this](HDC memory) { return PrintWindow(child, memory, PW_CLIENTONLY) != FALSE; });
    ASSERT_EQ(printed.width, render.width);
    EXPECT_EQ(differing(render, printed), 0);

    EXPECT_NE(SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, 0);
}

// The "GUI Resolution" setting offers 200 per cent in the Windows builds:
// there the editor opens at twice its size, window and all.
TEST_F(WinEditorWindowFixture, TheLargestSizeOpensTheEditorAt1806By700)
{
    editor->close();
    effect->getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, 2);
    ERect* asked = nullptr;
    ASSERT_TRUE(editor->getRect(&asked));
    EXPECT_EQ(asked->right - asked->left, 1806);
    EXPECT_EQ(asked->bottom - asked->top, 700);
    reopenAt(2);
    EXPECT_EQ(editor->getResIdx(), 2);
    RECT inside {};
    ASSERT_TRUE(GetClientRect(child, &inside));
    EXPECT_EQ(inside.right, 1806);
    EXPECT_EQ(inside.bottom, 700);
}

namespace {

// The host's top window, which counts what it is asked to draw.
int topDrawn = 0;
WNDPROC topProcedure = nullptr;

LRESULT CALLBACK countingProcedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_PAINT || message == WM_NCPAINT || message == WM_ERASEBKGND)
        ++topDrawn;
    return CallWindowProcW(topProcedure, window, message, w, l);
}

} // namespace

// The host's open takes only a window that exists: one the host destroyed
// and none at all are refused, and the editor opens in the next good one.
TEST_F(WinEditorWindowFixture, TheHostsOpenTakesOnlyAWindowThatExists)
{
    editor->close();
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    for (void* parent : { static_cast<void*>(gone), static_cast<void*>(nullptr) }) {
        EXPECT_EQ(effect->dispatcher(effEditOpen, 0, 0, parent, 0.0f), 0) << parent;
        effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    }
    EXPECT_EQ(effect->dispatcher(effEditOpen, 0, 0, host, 0.0f), 1);
    child = GetWindow(host, GW_CHILD);
    EXPECT_NE(child, nullptr);
    idle();
}

// The host destroyed its window, and the editor's with it, and the editor
// is not closed yet: its idle passes, a changed frame to show included,
// ask no other window to be drawn again (a window handle of null would
// name them all).
TEST_F(WinEditorWindowFixture, AfterTheHostsWindowWentNoOtherWindowIsRedrawn)
{
    DestroyWindow(host);
    idle();
    topProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingProcedure)));
    topDrawn = 0;
    for (int i = 0; i < 3; ++i) {
        editor->setDirty();
        idle();
    }
    SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(topProcedure));
    EXPECT_EQ(topDrawn, 0);
}

namespace {

// What a look at the open pop-up menus saw: each one's place and, for
// the first, its entries' places.
struct MenusSeen {
    std::vector<RECT> windows;
    int entries = 0;
    RECT first {};
    RECT lastOfColumn {};
    RECT nextColumn {};
    int group = -1; // the first entry that opens a sub-menu
};
MenusSeen seen;
// Looks at the pop-ups while their menu loop runs; with `openGroup` it first
// opens the first sub-menu with the keys and looks once more.
bool openGroup = false;

BOOL CALLBACK addPopup(HWND window, LPARAM)
{
    wchar_t name[16] = {};
    if (GetClassNameW(window, name, 16) > 0 && std::wstring(name) == L"#32768" && IsWindowVisible(window)) {
        RECT place {};
        GetWindowRect(window, &place);
        seen.windows.push_back(place);
    }
    return TRUE;
}

void CALLBACK lookAtMenus(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    HWND popup = FindWindowW(L"#32768", nullptr);
    HMENU menu = popup != nullptr ? reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0)) : nullptr;
    if (openGroup && menu != nullptr && seen.group < 0) {
        for (int i = 0; i < GetMenuItemCount(menu) && seen.group < 0; ++i)
            if (GetSubMenu(menu, i) != nullptr)
                seen.group = i;
        for (int i = 0; i <= seen.group; ++i)
            PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(popup, WM_KEYDOWN, VK_RIGHT, 0);
        SetTimer(nullptr, 0, 300, lookAtMenus);
        return;
    }
    seen.windows.clear();
    EnumWindows(addPopup, 0);
    if (menu != nullptr) {
        seen.entries = GetMenuItemCount(menu);
        GetMenuItemRect(nullptr, menu, 0, &seen.first);
        GetMenuItemRect(nullptr, menu, 25, &seen.lastOfColumn);
        GetMenuItemRect(nullptr, menu, 26, &seen.nextColumn);
    }
    EndMenu();
}

} // namespace

// Long menus at 200 per cent: the program menu of a bank of 128 programs
// pops up in columns of 26 inside the screen, and the wave menu's
// sub-menus open inside it too.
TEST_F(WinEditorWindowFixture, LongMenusStayOnTheScreenInColumns)
{
    ScratchFolder library("vek-bank-");
    ASSERT_TRUE(library.ok());
    std::filesystem::create_directories(library.dir / "Bank");
    ASSERT_TRUE(effect->exportPatch(0, library.path("Bank/Program 000.fxp")));
    for (int i = 1; i < 128; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Bank/Program %03d.fxp", i);
        std::filesystem::copy_file(library.at("Bank/Program 000.fxp"), library.at(name));
    }
    ASSERT_TRUE(effect->importPatch(0, library.path("Bank/Program 000.fxp")));
    reopenAt(2);
    const RECT screen { 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) };
    const auto inside = [&screen](const RECT& r) {
        return r.left >= screen.left && r.top >= screen.top && r.right <= screen.right
            && r.bottom <= screen.bottom;
    };
    const auto clickMenu = [this](int entry) {
        const VSTGUI::CRect place = editor->getRecord(entry).toolkit->getViewSize();
        const int x = int(place.left + place.right) / 2;
        const int y = int(place.top + place.bottom) / 2;
        SetTimer(nullptr, 0, 300, lookAtMenus);
        send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
        send(WM_LBUTTONUP, 0, x, y);
    };

    seen = {};
    openGroup = false;
    clickMenu(91);
    ASSERT_EQ(seen.windows.size(), 1u);
    EXPECT_TRUE(inside(seen.windows[0]));
    EXPECT_EQ(seen.entries, 128);
    EXPECT_GT(seen.lastOfColumn.top, seen.first.top);
    EXPECT_EQ(seen.nextColumn.top, seen.first.top);
    EXPECT_GE(seen.nextColumn.left, seen.first.right - 1);

    seen = {};
    openGroup = true;
    clickMenu(20);
    EXPECT_GE(seen.group, 0);
    ASSERT_EQ(seen.windows.size(), 2u);
    for (const RECT& r : seen.windows)
        EXPECT_TRUE(inside(r));
    idle();
}

namespace {

// What a text field handed on when return ended its editing.
class TypedText : public VSTGUI::CControlListener {
public:
    void valueChanged(VSTGUI::CControl* control) override
    {
        text = static_cast<VSTGUI::CTextEdit*>(control)->getText();
    }
    std::string text;
};

} // namespace

// Keys typed into a text field, as the system sends them (the key, then
// the character the message loop makes of it): the same keys type the same
// text as in the X11 window (X11WindowTest types them there).
TEST_F(WinEditorWindowFixture, KeysTypeTheirTextSpaceIncluded)
{
    TypedText typed;
    auto* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 200, 40), host, nullptr);
    auto* field = new VSTGUI::CTextEdit(VSTGUI::CRect(10, 10, 190, 30), &typed, 1, "");
    frame->addView(field);
    ASSERT_NE(frame->getPlatformWindow(), nullptr);
    HWND window = static_cast<HWND>(frame->getPlatformWindow()->getHandle());
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    ASSERT_TRUE(field->isEditing());
    BYTE keys[256] = {};
    const auto press = [&](WPARAM key, bool shift) {
        keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(keys);
        const LPARAM scan = LPARAM(MapVirtualKeyW(UINT(key), MAPVK_VK_TO_VSC)) << 16;
        PostMessageW(window, WM_KEYDOWN, key, scan | 1);
        idle(1);
        PostMessageW(window, WM_KEYUP, key, scan | 1 | (LPARAM(3) << 30));
        idle(1);
    };
    press('A', false);
    press(VK_SPACE, false);
    press('B', true);
    press(VK_RETURN, false);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(typed.text, "a B");
    frame->forget();
}

#endif
