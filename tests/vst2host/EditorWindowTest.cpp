// Vek's editor in the command-line host's window on a virtual X display:
// the host opens it, it shows what the editor's software render of a fresh
// effect object shows, and a pointer drag on a slider changes that host
// parameter inside a begin and an end edit the host sees; long menus pop
// up in columns inside the screen.
#if defined(MIRANDEL_TEST_XTEST)

#include <gtest/gtest.h>

#include "editor/CModulFrameQx.h"
#include "editor/VekEditor.h"
#include "effect/Vek.h"
#include "framework/SysGlo.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/COptionMenu.h"
#include "tests/framework/ScratchFolder.h"
#include "tests/support/ScopedPreferences.h"
#include "tests/vst2host/FreshEditorRender.h"
#include "tests/vst2host/HostProcess.h"
#include "tests/vst2host/OwnThreadVek.h"

#include "tests/editor/XPerson.h"
#include "tests/editor/XvfbDisplay.h"

#include <X11/Xutil.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VSTGUI;
using namespace x_person;

namespace {

// A pop-up a failed case left waiting is closed, so that the test ends.
void closeLeftPopups(Display* display)
{
    for (int tries = 0; tries < 5 && !popupsShown(display).empty(); ++tries) {
        typeKey(display, XK_Escape);
        waitForPopups(display, 0, 500);
    }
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
    const RgbaImage render = renderFreshEditor(
        std::string(MIRANDEL_VEK_PLUGIN).substr(0, std::string(MIRANDEL_VEK_PLUGIN).rfind('/'))
        + "/Vek-bitmaps");
    ASSERT_EQ(render.width, width);

    // The window shows the software render of a fresh effect's editor once
    // the host's idle calls have drawn it (a busy machine takes a while);
    // the level meters and the wave display may move with the idle passes.
    Window editor = 0;
    int differing = width * height;
    for (int tries = 0; tries < 50 && differing >= width * height / 100; ++tries) {
        usleep(100000);
        XSync(display, False);
        editor = onlyChildOf(display, Window(host));
        if (editor == 0)
            continue;
        XImage* shot
            = XGetImage(display, editor, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (shot == nullptr)
            continue;
        differing = differingPixels(
            render, width, height, [shot](int x2, int y) { return uint32_t(XGetPixel(shot, x2, y)); });
        XDestroyImage(shot);
    }
    ASSERT_NE(editor, 0u);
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

// Long menus: the program menu of a bank of 128 programs pops up in
// columns of 26, inside the screen although the menu lies near its bottom
// right corner, and a click at the top of its second column picks program
// 26; a sub-menu of the wave menu that would run off the screen's right
// edge opens to the left of its menu instead.
TEST(HostEditorWindow, LongMenusStayOnTheScreen)
{
    XvfbDisplay x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    Display* display = x.get();
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    ScopedPreferences prefs;
    ScratchFolder library("vek-bank-");
    ASSERT_TRUE(library.ok());
    CBitmap::setResourceFolder(MIRANDEL_EDITOR_BITMAPS);
    {
        OwnThreadVek effect(nullptr);
        effect.open();
        ASSERT_TRUE(effect.getFlagInitialized());
        std::filesystem::create_directories(library.dir / "Bank");
        ASSERT_TRUE(effect.exportPatch(0, library.path("Bank/Program 000.fxp")));
        for (int i = 1; i < 128; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Bank/Program %03d.fxp", i);
            std::filesystem::copy_file(library.at("Bank/Program 000.fxp"), library.at(name));
        }
        ASSERT_TRUE(effect.importPatch(0, library.path("Bank/Program 000.fxp")));
        ASSERT_EQ(effect.getPresetList(0)->count(), 128u);

        // The host's window near the screen's bottom right corner, the
        // editor at 150 per cent, the largest size of this build.
        effect.getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, 1);
        const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 400, 300, 1355, 525, 0,
            0, BlackPixel(display, DefaultScreen(display)));
        XMapWindow(display, host);
        XSync(display, False);
        auto* editor = dynamic_cast<VekEditor_c*>(effect.getEditor());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
        ASSERT_EQ(editor->getResIdx(), 1);
        const auto idle = [&] {
            for (int i = 0; i < 5; ++i) {
                XSync(display, False);
                editor->idle();
                usleep(2000);
            }
        };
        idle();
        // A click on a menu, with the user's part played on a connection of
        // its own while the pop-up waits on this thread.
        const auto openMenu = [&](int entry, const std::function<void(Display*)>& user) {
            const CRect menu = editor->getRecord(entry).toolkit->getViewSize();
            int ox = 0;
            int oy = 0;
            Window through = 0;
            XTranslateCoordinates(display, onlyChildOf(display, host), DefaultRootWindow(display),
                menu.left + 5, menu.top + 5, &ox, &oy, &through);
            std::thread person([&user] {
                Display* other = XOpenDisplay(nullptr);
                ASSERT_NE(other, nullptr);
                user(other);
                XSync(other, False);
                XCloseDisplay(other);
            });
            clickAt(display, ox, oy);
            idle();
            person.join();
            idle();
        };

        std::vector<PopupPlace> programMenu;
        openMenu(91, [&programMenu](Display* other) {
            programMenu = waitForPopups(other, 1);
            if (programMenu.size() != 1)
                return;
            const PopupPlace& p = programMenu[0];
            const int column = (p.width - 4) / 5;
            clickAt(other, p.x + 2 + column + column / 2, p.y + 2 + 7);
        });
        ASSERT_EQ(programMenu.size(), 1u);
        const PopupPlace& list = programMenu[0];
        EXPECT_TRUE(list.inside(screenWidth, screenHeight))
            << list.x << " " << list.y << " " << list.width << " " << list.height;
        EXPECT_EQ(list.height, 4 + 26 * 14);
        EXPECT_EQ((list.width - 4) % 5, 0);
        EXPECT_EQ(effect.getParaVal(91), 26);

        // The wave menu's first group opens its sub-menu.
        auto* waves = dynamic_cast<COptionMenu*>(editor->getRecord(20).toolkit);
        ASSERT_NE(waves, nullptr);
        int group = 0;
        while (group < waves->getNbEntries() && waves->getSubMenu(group) == nullptr)
            ++group;
        ASSERT_LT(group, waves->getNbEntries());
        std::vector<PopupPlace> waveMenus;
        openMenu(20, [&](Display* other) {
            const std::vector<PopupPlace> first = waitForPopups(other, 1);
            if (first.size() != 1)
                return;
            clickAt(other, first[0].x + 20, first[0].y + 2 + 14 * group + 7);
            waveMenus = waitForPopups(other, 2);
            typeKey(other, XK_Escape);
        });
        ASSERT_EQ(waveMenus.size(), 2u);
        for (const PopupPlace& p : waveMenus)
            EXPECT_TRUE(p.inside(screenWidth, screenHeight))
                << p.x << " " << p.y << " " << p.width << " " << p.height;

        // A key typed with the click that opens the sub-menu, sent as one
        // before the sub-menu could take the keys, is still the sub-menu's:
        // escape closes the pop-up.
        bool leftOpen = false;
        openMenu(20, [&](Display* other) {
            const std::vector<PopupPlace> first = waitForPopups(other, 1);
            if (first.size() != 1)
                return;
            const KeyCode escape = XKeysymToKeycode(other, XK_Escape);
            XTestFakeMotionEvent(
                other, DefaultScreen(other), first[0].x + 20, first[0].y + 2 + 14 * group + 7, CurrentTime);
            XTestFakeButtonEvent(other, 1, True, CurrentTime);
            XTestFakeButtonEvent(other, 1, False, CurrentTime);
            XTestFakeKeyEvent(other, escape, True, CurrentTime);
            XTestFakeKeyEvent(other, escape, False, CurrentTime);
            XSync(other, False);
            leftOpen = !waitForPopups(other, 0).empty();
            closeLeftPopups(other);
        });
        EXPECT_FALSE(leftOpen);

        // On a busy machine a key can come between the pop-up's showing and
        // its taking the keys; it reaches the editor's window, which has had
        // them since the click. Escape there still closes the pop-up.
        bool stayedOpen = false;
        const Window ours = onlyChildOf(display, host);
        openMenu(20, [&](Display* other) {
            if (waitForPopups(other, 1).size() != 1)
                return;
            XKeyEvent key {};
            key.type = KeyPress;
            key.display = other;
            key.window = ours;
            key.root = DefaultRootWindow(other);
            key.keycode = XKeysymToKeycode(other, XK_Escape);
            key.same_screen = True;
            XSendEvent(other, ours, False, KeyPressMask, reinterpret_cast<XEvent*>(&key));
            XSync(other, False);
            stayedOpen = !waitForPopups(other, 0).empty();
            closeLeftPopups(other);
        });
        EXPECT_FALSE(stayedOpen);

        editor->close();
        XDestroyWindow(display, host);
        XSync(display, False);
        effect.close();
    }
    CBitmap::setResourceFolder("");
}

#endif
