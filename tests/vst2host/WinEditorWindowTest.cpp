// Vek.dll's editor in the Windows command-line host's window, under wine
// on a virtual X display (tools/with-xvfb): the host opens it, the screen
// shows what the editor's software render of a fresh effect object shows, a
// pointer drag on a slider made of system input changes that host parameter
// inside a begin and an end edit the host sees, the idle calls draw the
// moved slider, and closing the host's window closes the editor.
#if defined(_WIN32) && defined(MIRANDEL_VEK_DLL) && defined(MIRANDEL_EDITOR_BITMAPS)

#include <gtest/gtest.h>

#include "tests/support/PluginPath.h"
#include "tests/vst2host/FreshEditorRender.h"
#include "tests/vst2host/HostProcess.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the screen shows inside the window: 0xRRGGBB, rows from the top.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xffffff; }
};

Screenshot screenshot(HWND window)
{
    Screenshot shot;
    RECT place {};
    if (!GetWindowRect(window, &place))
        return shot;
    shot.width = place.right - place.left;
    shot.height = place.bottom - place.top;
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (picture != nullptr && bits != nullptr) {
        HGDIOBJ before = SelectObject(memory, picture);
        BitBlt(memory, 0, 0, shot.width, shot.height, screen, place.left, place.top, SRCCOPY);
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        shot.pixels.assign(p, p + size_t(shot.width) * size_t(shot.height));
        SelectObject(memory, before);
    }
    if (picture != nullptr)
        DeleteObject(picture);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (shot.pixels.empty())
        shot.width = shot.height = 0;
    return shot;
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

} // namespace

TEST(WinEditorWindow, HostOpensDrawsTakesADragAndCloses)
{
    if (std::getenv("MIRANDEL_XVFB_DISPLAY") == nullptr)
        GTEST_SKIP() << "runs on a display of its own (tools/with-xvfb)";
    HostProcess run(platformPath(MIRANDEL_HOST) + " " + platformPath(MIRANDEL_VEK_DLL)
        + " --editor --editor-seconds 60 2>&1");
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
    mouse(at.x, at.y + 30, MOUSEEVENTF_LEFTUP);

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
    const std::vector<std::string> edits = run.edits();
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front(), "begin-edit 0");
    EXPECT_EQ(edits.back(), "end-edit 0");
    EXPECT_EQ(edits[1].rfind("automate 0 ", 0), 0u) << edits[1];
    ASSERT_FALSE(run.lines().empty());
    EXPECT_EQ(run.lines().back(), "editor-closed");
}

#endif
