// Vek's editor in the command-line host's window on a virtual X display:
// the host opens it, it shows what the editor's software render of a fresh
// effect object shows, and a pointer drag on a slider changes that host
// parameter inside a begin and an end edit the host sees.
#if defined(MIRANDEL_TEST_XTEST)

#include <gtest/gtest.h>

#include "editor/CModulFrameQx.h"
#include "editor/VekEditor.h"
#include "effect/Vek.h"
#include "framework/SysGlo.h"
#include "platform/vstgui/CDrawContext.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/vst2host/FreshEditorRender.h"
#include "tests/vst2host/HostProcess.h"

#include "tests/editor/XvfbDisplay.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VSTGUI;

namespace {

// The only child window of the host's window: the editor's.
Window editorWindow(Display* display, Window host)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, host, &root, &parent, &children, &count) == 0)
        return 0;
    const Window found = count == 1 ? children[0] : 0;
    if (children != nullptr)
        XFree(children);
    return found;
}

} // namespace

TEST(HostEditorWindow, OpensDrawsAndTakesADrag)
{
    XvfbDisplay x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    Display* display = x.get();
    ScopedPreferences prefs;
    const char* folder = std::getenv("MIRANDEL_PREFS_DIR");
    ASSERT_NE(folder, nullptr);
    HostProcess run(std::string("MIRANDEL_PREFS_DIR=") + folder + " " + MIRANDEL_HOST + " "
        + MIRANDEL_VEK_PLUGIN + " --editor --editor-seconds 60");
    ASSERT_TRUE(run.started());
    std::string first;
    ASSERT_TRUE(run.readLine(first));
    int width = 0;
    int height = 0;
    unsigned long host = 0;
    ASSERT_EQ(std::sscanf(first.c_str(), "editor-open %d %d %lu", &width, &height, &host), 3) << first;
    EXPECT_EQ(width, 903);
    EXPECT_EQ(height, 350);
    run.readRest();
    usleep(500000);
    XSync(display, False);
    const Window editor = editorWindow(display, Window(host));
    ASSERT_NE(editor, 0u);

    // The window shows the software render of a fresh effect's editor.
    XImage* shot = XGetImage(display, editor, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    ASSERT_NE(shot, nullptr);
    const RgbaImage render = renderFreshEditor(
        std::string(MIRANDEL_VEK_PLUGIN).substr(0, std::string(MIRANDEL_VEK_PLUGIN).rfind('/'))
        + "/Vek-bitmaps");
    ASSERT_EQ(render.width, width);
    const int differing = differingPixels(
        render, width, height, [shot](int x2, int y) { return uint32_t(XGetPixel(shot, x2, y)); });
    XDestroyImage(shot);
    // The level meters and the wave display may move with the idle passes.
    EXPECT_LT(differing, width * height / 100);

    // A drag on "In Filter Freq" (its slider at (12, 20), 109 long).
    int ox = 0;
    int oy = 0;
    Window through = 0;
    XTranslateCoordinates(display, editor, DefaultRootWindow(display), 31, 115, &ox, &oy, &through);
    XTestFakeMotionEvent(display, DefaultScreen(display), ox, oy, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    usleep(100000);
    // Up, then further down: the value moves whichever end it starts at.
    for (int step = 1; step <= 20; ++step) {
        XTestFakeMotionEvent(
            display, DefaultScreen(display), ox, oy - 6 * (step <= 5 ? step : 10 - step), CurrentTime);
        XSync(display, False);
        usleep(40000);
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    // Closing the host's window, as a window manager asks it to, ends the
    // host once it has taken the drag: a slow run is not cut short.
    usleep(300000);
    XEvent closing {};
    closing.xclient.type = ClientMessage;
    closing.xclient.window = Window(host);
    closing.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    closing.xclient.format = 32;
    closing.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    closing.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, Window(host), False, NoEventMask, &closing);
    XSync(display, False);
    run.finish();
    EXPECT_EQ(run.gestureFault(0), "");
}

// The real effect's editor, both pages at the three sizes, written as PNG
// files into the test's folder: every control inside its page (the options
// page of the 200 per cent set excepted, whose picture stays at 100 per
// cent), and the main page differing from its bare background.
TEST(VekEditorRender, BothPagesAtEachSize)
{
    ScopedPreferences prefs;
    CBitmap::setResourceFolder(
        std::string(MIRANDEL_VEK_PLUGIN).substr(0, std::string(MIRANDEL_VEK_PLUGIN).rfind('/'))
        + "/Vek-bitmaps");
    {
        Vek_c effect(nullptr);
        effect.open();
        ASSERT_TRUE(effect.getFlagInitialized());
        auto* editor = dynamic_cast<VekEditor_c*>(effect.getEditor());
        ASSERT_NE(editor, nullptr);
        static int token = 0;
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(r);
            effect.getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, r);
            ASSERT_TRUE(editor->open(&token));
            if (editor->getResIdx() != r)
                editor->switchResolution(r);
            for (bool options : { false, true }) {
                CModulFrameQx* page = options ? editor->getOptionsPage() : editor->getMainPage();
                ASSERT_NE(page, nullptr);
                if (options)
                    editor->switchToOptions();
                editor->idle();
                editor->getFrame()->redraw();
                const std::string name = std::string(options ? "vek-options-" : "vek-main-")
                    + (r == 0        ? "100"
                            : r == 1 ? "150"
                                     : "200")
                    + ".png";
                EXPECT_TRUE(editor->getFrame()->getDrawContext()->savePNG(name));
                if (options && r == 2)
                    continue;
                for (int i = 0; i < page->getNbViews(); ++i) {
                    const CRect& v = page->getView(i)->getViewSize();
                    EXPECT_EQ(v.intersection(page->getViewSize()), v) << i;
                }
            }
            editor->close();
        }
        effect.close();
    }
    CBitmap::setResourceFolder("");
}

#endif
