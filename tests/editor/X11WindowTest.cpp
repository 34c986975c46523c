// The effect's editor in a real X11 window: opened into the host's window
// on a virtual display, it draws what the software render draws, a pointer
// drag on a slider changes that parameter inside one automation gesture,
// and closing removes the window from the host's.
#if defined(MIRANDEL_TEST_XTEST) && defined(MIRANDEL_EDITOR_BITMAPS) && MIRANDEL_VSTGUI_PNG

// Xlib's macros (None, Bool, ...) come last, after everything that uses
// those words.
#include <gtest/gtest.h>

#include "editor/CControlQx.h"
#include "editor/VekEditor.h"
#include "framework/SysGlo.h"
#include "platform/vst2/AEffect.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/PlatformWindow.h"
#include "tests/editor/GestureHost.h"
#include "tests/editor/VekStandIn.h"
#include "tests/support/ScopedPreferences.h"

#include "tests/editor/XvfbDisplay.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <string>
#include <thread>
#include <vector>

using namespace VSTGUI;
using namespace vek_test;

namespace {

using gesture_host::gestures;
using gesture_host::hostCallback;

// The host's idle calls while the server delivers what the test sent.
void idleFor(VekEditor_c& editor, Display* display, int passes)
{
    for (int i = 0; i < passes; ++i) {
        XSync(display, False);
        editor.idle();
        usleep(2000);
    }
}

} // namespace

TEST(EditorWindow, OpensDrawsTakesADragAndCloses)
{
    XvfbDisplay x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    Display* display = x.get();
    ScopedPreferences prefs;
    CBitmap::setResourceFolder(MIRANDEL_EDITOR_BITMAPS);
    gestures.clear();
    {
        VekStandIn synth(hostCallback);
        synth.open();
        ASSERT_TRUE(synth.getFlagInitialized());
        synth.getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, 0);
        const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 903, 350, 0, 0,
            BlackPixel(display, DefaultScreen(display)));
        XMapWindow(display, host);
        XSync(display, False);

        VekEditor_c editor(&synth);
        ASSERT_TRUE(editor.open(reinterpret_cast<void*>(host)));
        PlatformWindow_i* window = editor.getFrame()->getPlatformWindow();
        ASSERT_NE(window, nullptr);
        idleFor(editor, display, 10);

        // The window shows the frame's pixels.
        const Window child = static_cast<Window>(reinterpret_cast<uintptr_t>(window->getHandle()));
        XImage* shot = XGetImage(display, child, 0, 0, 903, 350, AllPlanes, ZPixmap);
        ASSERT_NE(shot, nullptr);
        const RgbaImage& render = editor.getFrame()->getDrawContext()->getImage();
        int differing = 0;
        for (int y = 0; y < 350; ++y)
            for (int x2 = 0; x2 < 903; ++x2) {
                const unsigned long p = XGetPixel(shot, x2, y);
                const uint8_t* q = &render.pixels[(size_t(y) * 903 + size_t(x2)) * 4];
                const bool same
                    = ((p >> 16) & 0xff) == q[0] && ((p >> 8) & 0xff) == q[1] && (p & 0xff) == q[2];
                differing += same ? 0 : 1;
            }
        XDestroyImage(shot);
        EXPECT_EQ(differing, 0);

        // A drag up on the "In Filter Freq" slider raises it, inside one
        // gesture the host hears of.
        const CRect slider = editor.getRecord(0).qx->getViewSize();
        const int sx = (slider.left + slider.right) / 2;
        const int sy = slider.bottom - 12;
        const float before = synth.getParameterQx(0);
        XTestFakeMotionEvent(display, DefaultScreen(display), sx, sy, CurrentTime);
        idleFor(editor, display, 3);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        idleFor(editor, display, 3);
        for (int step = 1; step <= 10; ++step) {
            XTestFakeMotionEvent(display, DefaultScreen(display), sx, sy - 6 * step, CurrentTime);
            idleFor(editor, display, 2);
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        idleFor(editor, display, 5);
        EXPECT_GT(synth.getParameterQx(0), before + 0.2f);
        ASSERT_GE(gestures.size(), 2u);
        EXPECT_EQ(gestures.front(), "begin 0");
        EXPECT_EQ(gestures.back(), "end 0");

        // A click on the "Delay Left" menu pops its list up under it; a
        // click on the third entry (from a second connection, as the
        // pop-up waits for the user) chooses that value.
        const CRect menu = editor.getRecord(4).toolkit->getViewSize();
        std::thread user([&menu] {
            Display* other = XOpenDisplay(nullptr);
            ASSERT_NE(other, nullptr);
            usleep(300000);
            XTestFakeMotionEvent(
                other, DefaultScreen(other), menu.left + 10, menu.bottom + 2 + 2 * 14 + 7, CurrentTime);
            XTestFakeButtonEvent(other, 1, True, CurrentTime);
            XTestFakeButtonEvent(other, 1, False, CurrentTime);
            XSync(other, False);
            XCloseDisplay(other);
        });
        XTestFakeMotionEvent(display, DefaultScreen(display), menu.left + 10, menu.top + 5, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        idleFor(editor, display, 3);
        user.join();
        idleFor(editor, display, 3);
        EXPECT_EQ(synth.getParaVal(4), 2);

        // Closing takes the editor's window out of the host's.
        editor.close();
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        ASSERT_NE(XQueryTree(display, host, &root, &parent, &children, &count), 0);
        if (children != nullptr)
            XFree(children);
        EXPECT_EQ(count, 0u);
        XDestroyWindow(display, host);
        XSync(display, False);
    }
    CBitmap::setResourceFolder("");
}

#endif
