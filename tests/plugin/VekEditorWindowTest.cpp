// The editor's window as hosts treat it: some take their own window away
// before they close the editor, or while it is shown. Xlib ends a process on
// an X error nobody handles, so a request on the editor's window that went
// with the host's would end the host.
#if defined(MIRANDEL_TEST_X11)

#include "tests/plugin/VekHost.h"

#include "tests/editor/XvfbDisplay.h"

#include <vector>

namespace {

using namespace vek_test;

class VekEditorWindow : public VekPlugin {
protected:
    XvfbDisplay x;

    Window hostWindow()
    {
        Display* d = x.get();
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1000, 800, 0, 0, 0);
        XMapWindow(d, w);
        XSync(d, False);
        return w;
    }
    void dropHostWindow(Window w)
    {
        XDestroyWindow(x.get(), w);
        XSync(x.get(), False);
    }
    static void idle(AEffect* e, int passes)
    {
        for (int i = 0; i < passes; ++i)
            call(e, effEditIdle);
    }
};

// Each way the host's window can go first; the plug-in goes on rendering
// and opens its editor again into a new window.
TEST_F(VekEditorWindow, OutlivesTheHostWindow)
{
    if (x.get() == nullptr)
        GTEST_SKIP() << "no Xvfb";
    enum When { BeforeClose, BeforeIdle, BeforeCloseOfThePlugin };
    for (When when : { BeforeClose, BeforeIdle, BeforeCloseOfThePlugin }) {
        AEffect* e = start(44100.0f, 256);
        ASSERT_NE(e, nullptr);
        const Window w = hostWindow();
        ASSERT_EQ(call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(w)), 1);
        idle(e, 3);
        dropHostWindow(w);
        if (when == BeforeIdle) {
            // A change to show, drawn into a window that is no more.
            e->setParameter(e, 0, 0.25f);
            idle(e, 3);
        }
        if (when == BeforeCloseOfThePlugin) {
            call(e, effMainsChanged, 0, 0);
            call(e, effClose);
            made.pop_back();
            continue;
        }
        call(e, effEditClose);
        const std::vector<float> sound = bursts(2048, 44100.0f, 440.0f);
        const std::vector<float> out = run(e, sound, sound, 256);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
        const Window again = hostWindow();
        EXPECT_EQ(call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(again)), 1) << when;
        idle(e, 3);
        call(e, effEditClose);
        dropHostWindow(again);
    }
}

// The editor opens only in a window of the host's that exists: a parent the
// host has taken away, an id that names no window and none at all are
// refused (0) and end nothing, and the editor shows itself in the next good
// one, as its only child window.
TEST_F(VekEditorWindow, OpensOnlyInAWindowThatExists)
{
    if (x.get() == nullptr)
        GTEST_SKIP() << "no Xvfb";
    AEffect* e = start(44100.0f);
    ASSERT_NE(e, nullptr);
    const Window gone = hostWindow();
    dropHostWindow(gone);
    const struct {
        void* parent;
        const char* name;
    } refused[] = { { reinterpret_cast<void*>(gone), "a window the host destroyed" },
        { reinterpret_cast<void*>(uintptr_t(0x1fffffe)), "an id that names no window" },
        { nullptr, "no window" } };
    for (const auto& r : refused) {
        EXPECT_EQ(call(e, effEditOpen, 0, 0, r.parent), 0) << r.name;
        idle(e, 2);
        call(e, effEditClose);
    }
    const Window good = hostWindow();
    EXPECT_EQ(call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(good)), 1);
    idle(e, 2);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_NE(XQueryTree(x.get(), good, &root, &parent, &children, &count), 0);
    if (children != nullptr)
        XFree(children);
    EXPECT_EQ(count, 1u);
    call(e, effEditClose);
    dropHostWindow(good);
}

} // namespace

#endif
