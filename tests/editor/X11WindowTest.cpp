// The effect's editor in a real X11 window: opened into the host's window
// on a virtual display, it draws what the software render draws, a pointer
// drag on a slider changes that parameter inside one automation gesture,
// keys type into a text field, a pop-up menu gives way when the host's
// window goes or the keys are held elsewhere, and closing removes the
// window from the host's.
#if defined(MIRANDEL_TEST_XTEST) && defined(MIRANDEL_EDITOR_BITMAPS) && MIRANDEL_VSTGUI_PNG

// Xlib's macros (None, Bool, ...) come last, after everything that uses
// those words.
#include <gtest/gtest.h>

#include "editor/CControlQx.h"
#include "editor/VekEditor.h"
#include "framework/SysGlo.h"
#include "platform/vst2/AEffect.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/CParamDisplay.h"
#include "platform/vstgui/PlatformWindow.h"
#include "tests/editor/GestureHost.h"
#include "tests/editor/VekStandIn.h"
#include "tests/support/ScopedPreferences.h"

#include "tests/editor/XPerson.h"
#include "tests/editor/XvfbDisplay.h"

#include <X11/Xutil.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VSTGUI;
using namespace vek_test;
using namespace x_person;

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

// How many pixels of the window differ from the frame's render.
int differingFromRender(Display* display, Window child, const RgbaImage& render)
{
    XImage* shot = XGetImage(
        display, child, 0, 0, unsigned(render.width), unsigned(render.height), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return render.width * render.height;
    int differing = 0;
    for (int y = 0; y < render.height; ++y)
        for (int x = 0; x < render.width; ++x) {
            const unsigned long p = XGetPixel(shot, x, y);
            const uint8_t* q = &render.pixels[(size_t(y) * size_t(render.width) + size_t(x)) * 4];
            const bool same = ((p >> 16) & 0xff) == q[0] && ((p >> 8) & 0xff) == q[1] && (p & 0xff) == q[2];
            differing += same ? 0 : 1;
        }
    XDestroyImage(shot);
    return differing;
}

// Waits up to `ms` for `done`, looking every 20 ms.
template <typename Done> bool waitFor(int ms, Done done)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        usleep(20000);
    }
    return done();
}

// X errors nobody else takes on the editor's connection: Xlib would end
// the process on them. The person's own looks at windows that may be
// going meanwhile are not counted.
std::atomic<int> unhandledXErrors { 0 };
std::atomic<Display*> personsDisplay { nullptr };
int countUnhandled(Display* display, XErrorEvent*)
{
    if (display != personsDisplay.load())
        unhandledXErrors.fetch_add(1);
    return 0;
}

// The stand-in effect's editor at 100 per cent in a window of the host's
// own on a virtual display.
class X11EditorWindow : public ::testing::Test {
protected:
    XvfbDisplay x;
    Display* display = nullptr;
    ScopedPreferences prefs;
    std::unique_ptr<VekStandIn> synth;
    std::unique_ptr<VekEditor_c> editor;
    Window host = 0;
    XErrorHandler previousHandler = nullptr;
    // The host's idle call that opened a pop-up has returned.
    std::atomic<bool> idleReturned { false };

    void SetUp() override
    {
        if (!x.ok())
            GTEST_SKIP() << "no Xvfb";
        display = x.get();
        CBitmap::setResourceFolder(MIRANDEL_EDITOR_BITMAPS);
        gestures.clear();
        unhandledXErrors.store(0);
        previousHandler = XSetErrorHandler(countUnhandled);
        synth = std::make_unique<VekStandIn>(hostCallback);
        synth->open();
        ASSERT_TRUE(synth->getFlagInitialized());
        synth->getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, 0);
        host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 903, 350, 0, 0,
            BlackPixel(display, DefaultScreen(display)));
        XMapWindow(display, host);
        XSync(display, False);
        editor = std::make_unique<VekEditor_c>(synth.get());
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(host)));
        ASSERT_NE(window(), nullptr);
        idle(10);
    }
    void TearDown() override
    {
        if (!x.ok())
            return;
        editor.reset();
        synth.reset();
        if (host != 0)
            XDestroyWindow(display, host);
        XSync(display, False);
        XSetErrorHandler(previousHandler);
        CBitmap::setResourceFolder("");
    }
    PlatformWindow_i* window() const { return editor->getFrame()->getPlatformWindow(); }
    Window child() const { return static_cast<Window>(reinterpret_cast<uintptr_t>(window()->getHandle())); }
    void idle(int passes) { idleFor(*editor, display, passes); }
    // Opens the pop-up of the "Delay Left" menu with a click; `user` plays
    // the person in front of the screen meanwhile, on a connection of its
    // own (the pop-up waits for the user on the host's thread). Returns
    // when the host's idle call and the user have.
    template <typename User> void whileTheMenuIsOpen(User user)
    {
        const CRect menu = editor->getRecord(4).toolkit->getViewSize();
        idleReturned = false;
        std::thread person([&user] {
            Display* other = XOpenDisplay(nullptr);
            ASSERT_NE(other, nullptr);
            personsDisplay = other;
            user(other);
            XSync(other, False);
            personsDisplay = nullptr;
            XCloseDisplay(other);
        });
        clickAt(display, menu.left + 10, menu.top + 5);
        idle(3);
        idleReturned = true;
        person.join();
    }
};

} // namespace

TEST_F(X11EditorWindow, OpensDrawsTakesADragAndCloses)
{
    // The window shows the frame's pixels.
    EXPECT_EQ(differingFromRender(display, child(), editor->getFrame()->getDrawContext()->getImage()), 0);

    // A drag up on the "In Filter Freq" slider raises it, inside one
    // gesture the host hears of.
    const CRect slider = editor->getRecord(0).qx->getViewSize();
    const int sx = (slider.left + slider.right) / 2;
    const int sy = slider.bottom - 12;
    const float before = synth->getParameterQx(0);
    XTestFakeMotionEvent(display, DefaultScreen(display), sx, sy, CurrentTime);
    idle(3);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    idle(3);
    for (int step = 1; step <= 10; ++step) {
        XTestFakeMotionEvent(display, DefaultScreen(display), sx, sy - 6 * step, CurrentTime);
        idle(2);
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    idle(5);
    EXPECT_GT(synth->getParameterQx(0), before + 0.2f);
    ASSERT_GE(gestures.size(), 2u);
    EXPECT_EQ(gestures.front(), "begin 0");
    EXPECT_EQ(gestures.back(), "end 0");

    // A click on the "Delay Left" menu pops its list up under it; a click
    // on the third entry chooses that value.
    const CRect menu = editor->getRecord(4).toolkit->getViewSize();
    whileTheMenuIsOpen([&menu](Display* other) {
        usleep(300000);
        clickAt(other, menu.left + 10, menu.bottom + 2 + 2 * 14 + 7);
    });
    idle(3);
    EXPECT_EQ(synth->getParaVal(4), 2);

    // Closing takes the editor's window out of the host's.
    editor->close();
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(display, host, &root, &parent, &children, &count), 0);
    if (children != nullptr)
        XFree(children);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(unhandledXErrors.load(), 0);
}

// The host takes its window away (and the editor's with it) while a pop-up
// waits for the user: the pop-up ends at once, nothing is chosen, and no
// request goes to the window that is no more.
TEST_F(X11EditorWindow, AnOpenMenuEndsWhenTheHostTakesItsWindowAway)
{
    const int before = synth->getParaVal(4);
    bool shown = false;
    bool stillOpen = false;
    const Window hostWindow = host;
    whileTheMenuIsOpen([&](Display* other) {
        shown = waitFor(3000, [other] { return !popupsShown(other).empty(); });
        XDestroyWindow(other, hostWindow);
        XSync(other, False);
        stillOpen = !waitFor(3000, [other] { return popupsShown(other).empty(); });
        // A pop-up left waiting is closed, so that the test ends.
        if (stillOpen)
            typeKey(other, XK_Escape);
    });
    host = 0;
    EXPECT_TRUE(shown);
    EXPECT_FALSE(stillOpen);
    idle(3);
    EXPECT_EQ(synth->getParaVal(4), before);
    editor->close();
    XSync(display, False);
    EXPECT_EQ(unhandledXErrors.load(), 0);
}

// Another program holds the keyboard: a pop-up that cannot take the keys
// could not be left with escape, so it is given up at once; the window
// shows the editor again after it.
TEST_F(X11EditorWindow, AMenuThatCannotTakeTheKeysIsGivenUp)
{
    Display* holder = XOpenDisplay(nullptr);
    ASSERT_NE(holder, nullptr);
    const Window grabber = XCreateSimpleWindow(holder, DefaultRootWindow(holder), 1000, 600, 10, 10, 0, 0, 0);
    XMapWindow(holder, grabber);
    XSync(holder, False);
    ASSERT_EQ(XGrabKeyboard(holder, grabber, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(holder, False);
    bool stillOpen = false;
    whileTheMenuIsOpen([&](Display* other) {
        stillOpen = !waitFor(2000, [this] { return idleReturned.load(); });
        // A pop-up left waiting is closed with a click beside it.
        if (stillOpen)
            clickAt(other, 1270, 790);
    });
    EXPECT_FALSE(stillOpen);
    XUngrabKeyboard(holder, CurrentTime);
    XCloseDisplay(holder);
    idle(3);
    EXPECT_EQ(differingFromRender(display, child(), editor->getFrame()->getDrawContext()->getImage()), 0);
    EXPECT_EQ(unhandledXErrors.load(), 0);
}

// Keys typed into a text field: the space types its character as on
// Windows (WinEditorWindowTest types the same keys there).
TEST_F(X11EditorWindow, KeysTypeTheirTextSpaceIncluded)
{
    editor->setMouseEnabled(99, true);
    editor->switchToOptions();
    idle(3);
    auto* field = dynamic_cast<CTextEdit*>(editor->getRecord(99).toolkit);
    ASSERT_NE(field, nullptr);
    const CRect place = field->getViewSize();
    clickAt(display, place.left + 4, (place.top + place.bottom) / 2);
    idle(3);
    ASSERT_TRUE(field->isEditing());
    for (KeySym sym : { XK_a, XK_space })
        typeKey(display, sym);
    typeKey(display, XK_b, true);
    idle(3);
    typeKey(display, XK_Return);
    idle(3);
    Qua::String_c typed;
    synth->getParaString(99, &typed);
    EXPECT_EQ(std::string(typed.c_str()), "a B");
}

#endif
