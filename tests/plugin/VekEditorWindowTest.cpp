// The editor's window as hosts treat it: some take their own window away
// before they close the editor, or while it is shown. Xlib ends a process on
// an X error nobody handles, so a request on the editor's window that went
// with the host's would end the host; and Xlib has one error handler for the
// whole process, the host's, which the plug-in may borrow but must give back.
#if defined(MIRANDEL_TEST_X11)

#include "editor/VekLayout.h"
#include "tests/plugin/VekHost.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Watchdog.h"

#include "tests/editor/XvfbDisplay.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vek_test;

// A button event of the pointer at (x, y) of a window, as the server would
// send it: ButtonPress, ButtonRelease or (with the button held in state)
// MotionNotify.
void sendPointer(Display* d, Window w, int type, int x, int y, unsigned int state = 0, Time time = 0)
{
    XEvent event {};
    event.type = type;
    auto place = [&](auto& e) {
        e.display = d;
        e.window = w;
        e.root = DefaultRootWindow(d);
        e.x = x;
        e.y = y;
        e.state = state;
        e.time = time;
        e.same_screen = True;
    };
    if (type == MotionNotify) {
        place(event.xmotion);
    } else {
        place(event.xbutton);
        event.xbutton.button = Button1;
    }
    const long mask = type == ButtonPress ? ButtonPressMask
        : type == ButtonRelease           ? ButtonReleaseMask
                                          : PointerMotionMask;
    XSendEvent(d, w, False, mask, &event);
    XSync(d, False);
}

// The parents the editor is opened in round after round by the tests of
// two instances' editors on two threads: 0: an id of nothing, 1: a window
// destroyed, 2: a live one, 3: a live one the host destroys with the editor
// open; made on the host's connection d. Opens in the last two are
// answered 1, in the others 0.
Window parentOfKind(Display* d, int kind, Window nothing)
{
    if (kind == 0)
        return nothing;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1000, 800, 0, 0, 0);
    XMapWindow(d, w);
    if (kind == 1)
        XDestroyWindow(d, w);
    XSync(d, False);
    return w;
}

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
    // A click of the left button the editor's window (the host's only
    // child window) has yet to take, at a corner of the editor where
    // nothing is; false when the host's window holds no single child.
    bool clickWaitingIn(Window host)
    {
        const Window editor = onlyChildOf(x.get(), host);
        if (editor == 0)
            return false;
        sendPointer(x.get(), editor, ButtonPress, 2, 2);
        return true;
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

// Each way the host's window can go first (before the editor's first idle
// pass, and with a click waiting for it too); the plug-in goes on rendering
// and opens its editor again into a new window.
TEST_F(VekEditorWindow, OutlivesTheHostWindow)
{
    if (x.get() == nullptr)
        GTEST_SKIP() << "no Xvfb";
    enum When { BeforeClose, BeforeIdle, BeforeCloseOfThePlugin, BeforeTheFirstIdle, WithAClickWaiting };
    for (When when :
        { BeforeClose, BeforeIdle, BeforeCloseOfThePlugin, BeforeTheFirstIdle, WithAClickWaiting }) {
        AEffect* e = start(44100.0f, 256);
        ASSERT_NE(e, nullptr);
        const Window w = hostWindow();
        ASSERT_EQ(call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(w)), 1);
        if (when != BeforeTheFirstIdle)
            idle(e, 3);
        if (when == WithAClickWaiting) {
            ASSERT_TRUE(clickWaitingIn(w));
        }
        dropHostWindow(w);
        if (when == BeforeTheFirstIdle || when == WithAClickWaiting)
            idle(e, 3);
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

// The editor opens only in a window of the host's that exists, on a display
// it can reach: a parent the host has taken away, an id that names no
// window and none at all are refused (0) and end nothing, and so is any
// parent while no display is named or the one named has no server; nothing
// shows in the host's window meanwhile, and the editor shows itself in the
// next good one, as its only child window.
TEST_F(VekEditorWindow, OpensOnlyInAWindowThatExists)
{
    if (x.get() == nullptr)
        GTEST_SKIP() << "no Xvfb";
    AEffect* e = start(44100.0f);
    ASSERT_NE(e, nullptr);
    const Window gone = hostWindow();
    dropHostWindow(gone);
    const Window good = hostWindow();
    // A display number whose server socket does not exist.
    int absent = 59999;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(absent)))
        --absent;
    void* const nothing = reinterpret_cast<void*>(uintptr_t(0x1fffffe));
    enum Reach { Ours, NoneNamed, NoServer };
    const struct {
        Reach display;
        void* parent;
        const char* name;
    } refused[] = { { Ours, reinterpret_cast<void*>(gone), "a window the host destroyed" },
        { Ours, nothing, "an id that names no window" }, { Ours, nullptr, "no window" },
        { NoneNamed, nothing, "no display, an id of nothing" },
        { NoneNamed, nullptr, "no display, no window" },
        { NoneNamed, reinterpret_cast<void*>(good), "no display, a window of another display" },
        { NoServer, nothing, "no server, an id of nothing" }, { NoServer, nullptr, "no server, no window" } };
    for (const auto& r : refused) {
        {
            ScopedEnvironment keep({ "DISPLAY" });
            if (r.display == NoneNamed)
                ScopedEnvironment::unset("DISPLAY");
            if (r.display == NoServer)
                ScopedEnvironment::set("DISPLAY", ":" + std::to_string(absent));
            EXPECT_EQ(call(e, effEditOpen, 0, 0, r.parent), 0) << r.name;
            idle(e, 2);
        }
        EXPECT_TRUE(childrenOf(x.get(), good).empty()) << r.name;
        call(e, effEditClose);
    }
    EXPECT_EQ(call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(good)), 1);
    idle(e, 2);
    EXPECT_EQ(childrenOf(x.get(), good).size(), 1u);
    call(e, effEditClose);
    dropHostWindow(good);
}

// The host's own X error handler: it counts the errors of the host's own
// connections, and apart those of any other connection (the plug-in's) that
// reach it.
struct HostXErrors {
    static inline std::atomic<int> own { 0 };
    static inline std::atomic<int> others { 0 };
    static inline std::array<std::atomic<Display*>, 3> displays {};

    static int handler(Display* display, XErrorEvent*)
    {
        for (const auto& d : displays)
            if (d.load() == display) {
                own.fetch_add(1);
                return 0;
            }
        others.fetch_add(1);
        return 0;
    }
};

// The host of the tests below: it counts, per instance, the automation of
// one entry that the instance's editor writes and the gestures on it begun
// and not yet ended, and apart the automation that comes while the same
// thread is in a call to another instance (made through call).
struct TwoEditorsHost {
    static inline std::array<std::atomic<AEffect*>, 2> effects {};
    static inline std::array<std::atomic<int>, 2> automated {};
    static inline std::array<std::atomic<int>, 2> openGestures {};
    static inline std::atomic<int> automatedInAnothersCall { 0 };
    static constexpr int Entry = VekEntry::InGain;
    // The instance this thread is calling.
    static inline thread_local AEffect* calling = nullptr;

    static VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
        void* ptr = nullptr, float opt = 0.0f)
    {
        AEffect* const outer = calling;
        calling = e;
        const VstIntPtr result = VekPlugin::call(e, opcode, index, value, ptr, opt);
        calling = outer;
        return result;
    }
    static VstIntPtr VSTCALLBACK callback(
        AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        if ((opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit) && index == Entry) {
            for (size_t i = 0; i < effects.size(); ++i)
                if (effects[i].load() == e)
                    openGestures[i].fetch_add(opcode == audioMasterBeginEdit ? 1 : -1);
        }
        if (opcode == audioMasterAutomate && index == Entry) {
            for (size_t i = 0; i < effects.size(); ++i)
                if (effects[i].load() == e)
                    automated[i].fetch_add(1);
            if (calling != nullptr && calling != e)
                automatedInAnothersCall.fetch_add(1);
        }
        return Host::callback(e, opcode, index, value, ptr, opt);
    }
    static void reset()
    {
        for (auto& e : effects)
            e = nullptr;
        for (auto& n : automated)
            n = 0;
        for (auto& n : openGestures)
            n = 0;
        automatedInAnothersCall = 0;
    }
};

// At resolution r, the rectangles of the main page's controls that a press
// leaves waiting for nothing (no menu, no chooser, no page switch), and
// apart the one of the entry the host counts.
struct PressableControls {
    std::vector<VekLayout::Rect> others;
    VekLayout::Rect counted {};

    explicit PressableControls(int r)
    {
        using VekLayout::Kind;
        for (const VekLayout::Placement& p : VekLayout::Controls) {
            const bool pressable = p.kind == Kind::Knob || p.kind == Kind::SliderV || p.kind == Kind::SliderH
                || p.kind == Kind::Wheel || p.kind == Kind::Depth;
            if (!pressable || p.page != VekLayout::Page::Main)
                continue;
            if (p.entry == TwoEditorsHost::Entry)
                counted = VekLayout::rectAt(p, r);
            else
                others.push_back(VekLayout::rectAt(p, r));
        }
    }
};

// Two instances open and close their editors on two threads of the host's,
// each with an id of nothing, a window the host destroyed and a live window,
// which the host takes away with the editor open every other time. The
// instances' editors share the toolkit's pictures, fonts and timers: in a
// live window each editor is drawn and idled and takes presses, drags and
// releases on its controls, and holds its gain knob down with alt, which
// steps the gain at once and again when the knob's repeat timer comes.
// Meanwhile the host makes X errors of its own on its own connection.
// Nothing is lost or freed twice; every open is answered as its window
// asks; every hold of the knob is stepped again by its own editor's timer;
// no error of the plug-in's reaches the host's handler, every error of the
// host's does, the handler in place afterwards is the host's, and it still
// is once the plug-in has been unloaded: an X error then reaches it.
TEST(VekEditorWindowConcurrency, EditorsOnTwoThreadsLeaveTheHostItsErrorHandler)
{
    XvfbDisplay x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    Display* host = x.get();
    const Window nothing = 0x1fffffe;
    FreshLibrary library(0, false);
    ASSERT_NE(library.entry, nullptr) << dlerror();
    constexpr int Threads = 2;
    std::array<Display*, Threads> connections {};
    HostXErrors::displays[0] = host;
    for (int t = 0; t < Threads; ++t) {
        connections[t] = XOpenDisplay(nullptr);
        ASSERT_NE(connections[t], nullptr);
        HostXErrors::displays[t + 1] = connections[t];
    }
    HostXErrors::own = 0;
    HostXErrors::others = 0;
    const XErrorHandler before = XSetErrorHandler(HostXErrors::handler);

    std::array<AEffect*, Threads> effects {};
    TwoEditorsHost::reset();
    for (int t = 0; t < Threads; ++t) {
        AEffect*& e = effects[t];
        e = library.entry(TwoEditorsHost::callback);
        ASSERT_NE(e, nullptr);
        TwoEditorsHost::effects[t] = e;
        VekPlugin::call(e, effOpen);
    }
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(1000);
    std::atomic<int> wrongAnswers { 0 };
    std::atomic<int> opens { 0 };
    std::array<int, Threads> holds {};
    std::array<int, Threads> holdsRepeated {};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            AEffect* e = effects[t];
            Display* d = connections[t];
            auto idle = [e] { VekPlugin::call(e, effEditIdle); };
            Time time = 0;
            // Presses, a drag and releases on the controls of the editor's
            // window; the gain knob held with alt until its repeat is due.
            auto handle = [&](Window editor, int round) {
                ERect* size = nullptr;
                VekPlugin::call(e, effEditGetRect, 0, 0, &size);
                const int r = size == nullptr ? 0 : size->right >= 1800 ? 2 : size->right >= 1300 ? 1 : 0;
                const PressableControls controls(r);
                for (int i = 0; i < 3; ++i) {
                    const VekLayout::Rect& c
                        = controls.others[size_t(round * 3 + i + 7 * t) % controls.others.size()];
                    const int cx = (c.left + c.right) / 2;
                    const int cy = (c.top + c.bottom) / 2;
                    time += 2000;
                    sendPointer(d, editor, ButtonPress, cx, cy, 0, time);
                    idle();
                    sendPointer(d, editor, MotionNotify, cx + 2, cy + 3, Button1Mask, time + 10);
                    idle();
                    sendPointer(d, editor, ButtonRelease, cx + 2, cy + 3, Button1Mask, time + 20);
                    idle();
                }
                const VekLayout::Rect& knob = controls.counted;
                // Above the knob's middle a step up, below it one down.
                const bool up = e->getParameter(e, TwoEditorsHost::Entry) < 0.5f;
                const int ky = up ? knob.top + 1 : knob.bottom - 2;
                const int kx = (knob.left + knob.right) / 2;
                const int automatedBefore = TwoEditorsHost::automated[t].load();
                time += 2000;
                sendPointer(d, editor, ButtonPress, kx, ky, Mod1Mask, time);
                idle();
                const auto pressed = Clock::now();
                while (Clock::now() - pressed < std::chrono::milliseconds(220)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    idle();
                }
                sendPointer(d, editor, ButtonRelease, kx, ky, Mod1Mask | Button1Mask, time + 300);
                idle();
                ++holds[t];
                if (TwoEditorsHost::automated[t].load() - automatedBefore >= 2)
                    ++holdsRepeated[t];
            };
            // Each kind of parent at least once.
            for (int round = 0; round < 4 || Clock::now() < until; ++round) {
                const int kind = round % 4;
                const Window w = parentOfKind(d, kind, nothing);
                const VstIntPtr opened = VekPlugin::call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(w));
                if (opened != (kind >= 2 ? 1 : 0))
                    wrongAnswers.fetch_add(1);
                opens.fetch_add(1);
                idle();
                if (kind >= 2) {
                    const Window editor = onlyChildOf(d, w);
                    if (editor != 0)
                        handle(editor, round);
                    else
                        wrongAnswers.fetch_add(1);
                }
                if (kind == 3) {
                    XDestroyWindow(d, w);
                    XSync(d, False);
                    idle();
                }
                VekPlugin::call(e, effEditClose);
                if (kind == 2) {
                    XDestroyWindow(d, w);
                    XSync(d, False);
                }
            }
        });
    int made = 0;
    while (Clock::now() < until) {
        XWindowAttributes attributes {};
        XGetWindowAttributes(host, nothing, &attributes);
        ++made;
    }
    for (std::thread& t : threads)
        t.join();
    for (AEffect* e : effects)
        VekPlugin::call(e, effClose);
    TwoEditorsHost::reset();

    EXPECT_EQ(wrongAnswers.load(), 0) << "of " << opens.load() << " opens";
    for (int t = 0; t < Threads; ++t) {
        EXPECT_GT(holds[t], 0) << t;
        EXPECT_EQ(holdsRepeated[t], holds[t]) << t;
    }
    EXPECT_EQ(HostXErrors::others.load(), 0);
    EXPECT_EQ(HostXErrors::own.load(), made);
    // The host's handler goes back in place whatever was left there, so
    // that a failing run does not go on into a library that is no more.
    const XErrorHandler left = XSetErrorHandler(HostXErrors::handler);
    EXPECT_EQ(left, &HostXErrors::handler);

    EXPECT_TRUE(library.unload());
    XWindowAttributes attributes {};
    XGetWindowAttributes(host, nothing, &attributes);
    EXPECT_EQ(HostXErrors::own.load(), made + 1);

    XSetErrorHandler(before);
    for (Display* d : connections)
        XCloseDisplay(d);
    for (auto& d : HostXErrors::displays)
        d = nullptr;
}

// Presses the counted knob of an instance's editor (shown in the host's
// window) with alt, a step up above the knob's middle and down below it,
// for the editor's next idle pass to take; false when the host's window
// holds no editor.
bool pressKnobWithAlt(Display* host, Window window, AEffect* e)
{
    const Window editor = onlyChildOf(host, window);
    ERect* size = nullptr;
    TwoEditorsHost::call(e, effEditGetRect, 0, 0, &size);
    if (editor == 0 || size == nullptr)
        return false;
    const int r = size->right >= 1800 ? 2 : size->right >= 1300 ? 1 : 0;
    const VekLayout::Rect knob = PressableControls(r).counted;
    const bool up = e->getParameter(e, TwoEditorsHost::Entry) < 0.5f;
    sendPointer(host, editor, ButtonPress, (knob.left + knob.right) / 2, up ? knob.top + 1 : knob.bottom - 2,
        Mod1Mask);
    return true;
}

// A knob held down with alt in one instance's editor (a step at once, and
// one each time its repeat timer comes) while the thread whose idle pass
// took the press idles only the other instance's editor, and the host's
// main thread closes the first editor a few milliseconds before the repeat
// is due; and crossed, each of two threads taking the press of one editor's
// knob and then idling the other's, while the main thread closes the first
// editor. A timer ticks only in its own editor's idle passes, under its own
// instance's exclusion: no knob steps in a call to the other instance, a
// knob whose editor is not idled steps only at its press, and one whose
// editor is idled by another thread steps again there. A round that does
// not end within 10 s fails the test: before, a tick in the other editor's
// pass waited for its own instance's exclusion, held by the close that was
// waiting for the tick, or by the other thread, waiting in its own pass
// for the first one's exclusion, for ever. Each close, on whichever thread,
// ends the gesture its held knob began: alone, by the time the close
// returns; crossed, where another thread may be telling the host of that
// instance's earlier changes, once the rounds' threads are done. Before,
// the gesture of each held knob was never ended (one open per instance
// pressed).
TEST(VekEditorWindowConcurrency, AHeldKnobStepsOnlyInItsOwnEditorsIdle)
{
    XvfbDisplay x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    Display* host = x.get();
    FreshLibrary library(1);
    ASSERT_NE(library.entry, nullptr) << dlerror();
    TwoEditorsHost::reset();
    std::array<AEffect*, 2> effects {};
    for (size_t i = 0; i < effects.size(); ++i) {
        effects[i] = library.entry(TwoEditorsHost::callback);
        ASSERT_NE(effects[i], nullptr);
        TwoEditorsHost::effects[i] = effects[i];
        TwoEditorsHost::call(effects[i], effOpen);
    }
    using Clock = std::chrono::steady_clock;
    // The knob's repeat.
    constexpr auto Period = std::chrono::milliseconds(200);
    const struct {
        bool crossed;
        int early; // ms before the repeat is due that the close comes
    } rounds[] = { { false, 1 }, { true, 1 }, { false, 3 }, { true, 4 }, { false, 6 } };
    // The sanitizer builds look for races, which a few rounds show.
    const size_t roundCount = SanitizedBuild ? 3 : std::size(rounds);
    for (size_t r = 0; r < roundCount; ++r) {
        const auto& round = rounds[r];
        const std::string name = std::string(round.crossed ? "crossed" : "alone") + ", the close "
            + std::to_string(round.early) + " ms before the repeat";
        SCOPED_TRACE(name);
        Watchdog watchdog(
            std::chrono::seconds(10), "a round of a held knob (" + name + ")", [&x] { x.stop(); });
        std::array<Window, 2> windows {};
        for (size_t i = 0; i < windows.size(); ++i) {
            windows[i] = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 1000, 800, 0, 0, 0);
            XMapWindow(host, windows[i]);
            XSync(host, False);
            ASSERT_EQ(
                TwoEditorsHost::call(effects[i], effEditOpen, 0, 0, reinterpret_cast<void*>(windows[i])), 1);
            TwoEditorsHost::call(effects[i], effEditIdle);
        }
        const int presses = round.crossed ? 2 : 1;
        for (int i = 0; i < presses; ++i)
            ASSERT_TRUE(pressKnobWithAlt(host, windows[i], effects[i]));
        for (auto& n : TwoEditorsHost::automated)
            n = 0;
        for (auto& n : TwoEditorsHost::openGestures)
            n = 0;
        TwoEditorsHost::automatedInAnothersCall = 0;
        std::atomic<int> taken { 0 };
        std::atomic<bool> held { false };
        Clock::time_point start {};
        // This thread's idle pass takes the press of one editor; then it
        // idles the other's only, for three repeats from the last press.
        const auto holdAndIdleTheOther = [&](int own) {
            TwoEditorsHost::call(effects[own], effEditIdle);
            if (taken.fetch_add(1) + 1 == presses) {
                start = Clock::now();
                held = true;
            }
            while (!held.load())
                std::this_thread::yield();
            AEffect* other = effects[1 - own];
            while (Clock::now() - start < 3 * Period) {
                TwoEditorsHost::call(other, effEditIdle);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < presses; ++i)
            threads.emplace_back(holdAndIdleTheOther, i);
        while (!held.load())
            std::this_thread::yield();
        std::this_thread::sleep_until(
            start + (round.crossed ? 2 : 1) * Period - std::chrono::milliseconds(round.early));
        TwoEditorsHost::call(effects[0], effEditClose);
        const int openAtTheClose = TwoEditorsHost::openGestures[0].load();
        for (std::thread& t : threads)
            t.join();
        TwoEditorsHost::call(effects[1], effEditClose);
        watchdog.done();
        for (Window w : windows)
            XDestroyWindow(host, w);
        XSync(host, False);

        EXPECT_EQ(TwoEditorsHost::automatedInAnothersCall.load(), 0);
        if (round.crossed) {
            EXPECT_GE(TwoEditorsHost::automated[0].load(), 2);
            EXPECT_GE(TwoEditorsHost::automated[1].load(), 2);
        } else {
            EXPECT_EQ(TwoEditorsHost::automated[0].load(), 1);
            EXPECT_EQ(openAtTheClose, 0);
        }
        EXPECT_EQ(TwoEditorsHost::openGestures[0].load(), 0);
        EXPECT_EQ(TwoEditorsHost::openGestures[1].load(), 0);
    }
    for (AEffect* e : effects)
        TwoEditorsHost::call(e, effClose);
    TwoEditorsHost::reset();
}

// Xlib's own record of the error handler in place.
extern "C" XErrorHandler _XErrorFunction;

// A handler of the host's that calls the one it replaced, as many do: it
// counts the host's errors that reach it.
struct ChainingHostHandler {
    static inline std::atomic<Display*> host { nullptr };
    static inline std::atomic<XErrorHandler> replaced { nullptr };
    static inline std::atomic<int> reached { 0 };

    static int handler(Display* display, XErrorEvent* event)
    {
        if (display == host.load())
            reached.fetch_add(1);
        const XErrorHandler next = replaced.load();
        return next != nullptr ? next(display, event) : 0;
    }
};

// The server grabbed by the host's connection while the object lives: the
// other connections' requests wait, and so does a thread that asks for an
// answer on one of them (a request of the editor's that may fail, whose
// answer it waits for before it takes its handler back).
class ServerGrab {
public:
    explicit ServerGrab(Display* host)
        : host(host)
    {
        XGrabServer(host);
        XSync(host, False);
    }
    ~ServerGrab()
    {
        XUngrabServer(host);
        XSync(host, False);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    Display* host;
};

// A host puts an X error handler of its own in place that calls the one it
// replaced, while an editor opens in windows of the host's, live or
// already destroyed, and is drawn, idled and closed over and over on
// another thread. Then the host makes X errors on its own connection, some
// while the editor's thread waits inside the editor's calls and some while
// it waits outside them. Every one of them reaches the host's handler
// once, and the one it replaced (the host's own before it) once through
// it; the plug-in still takes its own errors, which reach neither (every
// open is answered as its window asks); and the host's handler is in place
// throughout. The host makes its errors, and looks at which handler is in
// place, only while it holds the server, so that the editor's thread waits
// where it is. Before, the plug-in's handler, in place around a request of
// the editor's, was the one the host's replaced, and a later request found
// the host's in place and handed it the host's errors, which it handed
// back: the host's thread called the two handlers in turn until its stack
// ran out, at the first of its errors then.
TEST(VekEditorWindowConcurrency, AHostHandlerThatChainsGetsEachOfItsErrorsOnce)
{
    XvfbDisplay x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    Display* host = x.get();
    const Window nothing = 0x1fffffe;
    FreshLibrary library(2);
    ASSERT_NE(library.entry, nullptr) << dlerror();
    AEffect* e = library.entry(Host::callback);
    ASSERT_NE(e, nullptr);
    VekPlugin::call(e, effOpen);
    for (auto& d : HostXErrors::displays)
        d = nullptr;
    HostXErrors::displays[0] = host;
    HostXErrors::own = 0;
    HostXErrors::others = 0;
    ChainingHostHandler::host = host;
    ChainingHostHandler::reached = 0;
    const XErrorHandler before = XSetErrorHandler(HostXErrors::handler);
    Watchdog watchdog(std::chrono::seconds(20), "a host handler that chains", [&x] { x.stop(); });

    std::atomic<bool> stop { false };
    std::atomic<int> opens { 0 };
    std::atomic<int> wrongAnswers { 0 };
    // The editor's thread is between its open and its close of the editor.
    std::atomic<bool> inTheEditorsCalls { false };
    std::thread editor([&] {
        Display* d = XOpenDisplay(nullptr);
        for (int round = 0; !stop.load() && d != nullptr; ++round) {
            const bool live = round % 2 == 0;
            const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1000, 800, 0, 0, 0);
            XMapWindow(d, w);
            if (!live)
                XDestroyWindow(d, w);
            XSync(d, False);
            inTheEditorsCalls = true;
            if (VekPlugin::call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(w)) != (live ? 1 : 0))
                wrongAnswers.fetch_add(1);
            opens.fetch_add(1);
            // A value to show each time: the editor draws, and shows the
            // picture in its window, in every pass.
            for (int i = 0; i < 10; ++i) {
                e->setParameter(e, TwoEditorsHost::Entry, float(i % 2));
                VekPlugin::call(e, effEditIdle);
            }
            VekPlugin::call(e, effEditClose);
            inTheEditorsCalls = false;
            if (live) {
                XDestroyWindow(d, w);
                XSync(d, False);
            }
            // A while with no request of the editor's under way.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (d != nullptr)
            XCloseDisplay(d);
    });

    // Long enough for the editor's thread to come to its next request.
    const auto settle = std::chrono::milliseconds(SanitizedBuild ? 150 : 30);
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(SanitizedBuild ? 12 : 6);
    std::this_thread::sleep_for(settle);
    // Not while the host holds the server: the editor's thread may then
    // hold Xlib's lock of its handlers, waiting for the server while it
    // opens a connection.
    ChainingHostHandler::replaced = XSetErrorHandler(ChainingHostHandler::handler);
    int made = 0;
    // Errors that reached the host's handler, or the one it replaced, other
    // than once.
    int notOnce = 0;
    // The handler in place, as Xlib keeps it, looked at without taking
    // Xlib's lock of its handlers: the editor's thread may hold that lock,
    // waiting for the server, while it opens a connection.
    const auto inPlace = [] { return _XErrorFunction; };
    // Rounds of the host's errors with the editor's thread waiting inside
    // the editor's calls and outside them, and rounds that found another
    // handler than the host's in place.
    int inside = 0;
    int outside = 0;
    int notTheHosts = 0;
    for (int round = 0; Clock::now() < until && (inside < 3 || outside < 3); ++round) {
        {
            const ServerGrab grab(host);
            std::this_thread::sleep_for(settle);
            (inTheEditorsCalls.load() ? inside : outside) += 1;
            if (inPlace() != ChainingHostHandler::handler)
                ++notTheHosts;
            for (int i = 0; i < 20; ++i) {
                const int reached = ChainingHostHandler::reached.load();
                const int reachedBefore = HostXErrors::own.load();
                XWindowAttributes attributes {};
                XGetWindowAttributes(host, nothing, &attributes);
                ++made;
                if (ChainingHostHandler::reached.load() != reached + 1
                    || HostXErrors::own.load() != reachedBefore + 1)
                    ++notOnce;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 7));
    }
    stop = true;
    editor.join();
    VekPlugin::call(e, effClose);
    const XErrorHandler left = XSetErrorHandler(HostXErrors::handler);
    XSetErrorHandler(before);
    watchdog.done();
    HostXErrors::displays[0] = nullptr;
    ChainingHostHandler::host = nullptr;
    const XErrorHandler replaced = ChainingHostHandler::replaced.exchange(nullptr);

    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
    EXPECT_EQ(replaced, &HostXErrors::handler);
    EXPECT_EQ(notTheHosts, 0) << "of " << inside + outside << " rounds";
    EXPECT_GT(made, 0);
    EXPECT_EQ(notOnce, 0) << "of " << made;
    EXPECT_EQ(ChainingHostHandler::reached.load(), made);
    EXPECT_EQ(HostXErrors::others.load(), 0);
    EXPECT_EQ(wrongAnswers.load(), 0) << "of " << opens.load() << " opens";
    EXPECT_EQ(left, &ChainingHostHandler::handler);
}

// The X error handlers of the host and of other components of its process:
// each notes the errors of the host's own connections that reach it, and
// apart those of any other connection (the plug-in's). The chaining one
// calls the handler it replaced; the one in the component's library tells
// the host through heardInTheLibrary.
struct ProcessHandlers {
    enum Slot { HostsFirst, HostsSecond, Chaining, Component, InTheLibrary, Slots };
    static inline std::array<std::atomic<Display*>, 3> hostConnections {};
    static inline std::array<std::atomic<int>, Slots> hostErrors {};
    static inline std::array<std::atomic<int>, Slots> pluginErrors {};
    static inline std::atomic<XErrorHandler> chainedTo { nullptr };

    static void heard(Slot slot, Display* display)
    {
        for (const auto& d : hostConnections)
            if (d.load() == display) {
                hostErrors[slot].fetch_add(1);
                return;
            }
        pluginErrors[slot].fetch_add(1);
    }
    template <Slot S> static int handler(Display* display, XErrorEvent* event)
    {
        heard(S, display);
        const XErrorHandler next = S == Chaining ? chainedTo.load() : nullptr;
        return next != nullptr ? next(display, event) : 0;
    }
    static void heardInTheLibrary(Display* display) { heard(InTheLibrary, display); }
    static void clearCounts()
    {
        for (size_t s = 0; s < Slots; ++s) {
            hostErrors[s] = 0;
            pluginErrors[s] = 0;
        }
    }
};

// Two instances' editors opened, idled and closed on two threads of the
// host's until stopped, each thread in parents of each kind
// (parentOfKind), made on a connection of its own. An id of nothing and a
// window destroyed make an X error of the plug-in's at each open, which
// the plug-in takes to answer it.
class BusyEditors {
public:
    BusyEditors(const std::array<AEffect*, 2>& effects, const std::array<Display*, 2>& connections)
    {
        for (size_t t = 0; t < effects.size(); ++t)
            threads.emplace_back([this, e = effects[t], d = connections[t]] { work(e, d); });
    }
    ~BusyEditors() { stop(); }
    BusyEditors(const BusyEditors&) = delete;
    BusyEditors& operator=(const BusyEditors&) = delete;

    void stop()
    {
        stopping = true;
        for (std::thread& t : threads)
            if (t.joinable())
                t.join();
    }

    std::atomic<int> opens { 0 };
    std::atomic<int> wrongAnswers { 0 };

private:
    void work(AEffect* e, Display* d)
    {
        for (int round = 0; !stopping.load(); ++round) {
            const int kind = round % 4;
            const Window w = parentOfKind(d, kind, 0x1fffffe);
            const VstIntPtr opened = VekPlugin::call(e, effEditOpen, 0, 0, reinterpret_cast<void*>(w));
            if (opened != (kind >= 2 ? 1 : 0))
                wrongAnswers.fetch_add(1);
            opens.fetch_add(1);
            for (int i = 0; i < 3; ++i) {
                e->setParameter(e, TwoEditorsHost::Entry, float(i % 2));
                VekPlugin::call(e, effEditIdle);
            }
            if (kind == 3) {
                XDestroyWindow(d, w);
                XSync(d, False);
                VekPlugin::call(e, effEditIdle);
            }
            VekPlugin::call(e, effEditClose);
            if (kind == 2) {
                XDestroyWindow(d, w);
                XSync(d, False);
            }
        }
    }

    std::atomic<bool> stopping { false };
    std::vector<std::thread> threads;
};

// What the host's process does with Xlib's one error handler while two
// instances' editors work on two threads, each case a row: the host's plain
// handler in place throughout; a handler that calls the one it replaced,
// put in place meanwhile; another component's handler put in place over
// the one it finds and that one put back, twenty times; the host swapping
// two handlers of its own 1,000 times; and a component doing the same as
// the first from a library the host unloads after. After each step the
// host makes an X error on its own connection. Every such error reaches
// the handler in place (and, through the chaining one, the one it
// replaced) once and no other; no error of the plug-in's reaches any of
// them, while the plug-in still takes its own (every open is answered as
// its window asks); each handler put in place finds the one left there
// before it and is still in place when taken away or when the host makes
// its next error; and the one left at the end is in place once the
// editors have stopped, where an error of the host's reaches it, after the
// component's library is unloaded too. Before, the plug-in put a handler
// of its own in place around its requests: the host's errors found it in
// place, some of the plug-in's errors reached the host's handlers, and the
// component's library's handler, put back by the plug-in after the
// component had taken it away, was in place once the library was unloaded.
TEST(VekEditorWindowConcurrency, OtherComponentsErrorHandlersStayAsTheyLeftThem)
{
    XvfbDisplay x;
    if (!x.ok())
        GTEST_SKIP() << "no Xvfb";
    Display* host = x.get();
    const Window nothing = 0x1fffffe;
    FreshLibrary library(3);
    ASSERT_NE(library.entry, nullptr) << dlerror();
    using H = ProcessHandlers;
    std::array<Display*, 2> connections {};
    H::hostConnections[0] = host;
    for (size_t t = 0; t < connections.size(); ++t) {
        connections[t] = XOpenDisplay(nullptr);
        ASSERT_NE(connections[t], nullptr);
        H::hostConnections[t + 1] = connections[t];
    }
    std::array<AEffect*, 2> effects {};
    for (AEffect*& e : effects) {
        e = library.entry(Host::callback);
        ASSERT_NE(e, nullptr);
        VekPlugin::call(e, effOpen);
    }
    const XErrorHandler before = XSetErrorHandler(H::handler<H::HostsFirst>);
    Watchdog watchdog(std::chrono::seconds(SanitizedBuild ? 120 : 40), "other components' X error handlers",
        [&x] { x.stop(); });

    enum Other { Plain, Chaining, PutBack, Swapping, Unloaded };
    const struct {
        Other other;
        const char* name;
    } rows[] = { { Plain, "a plain handler" }, { Chaining, "a chaining handler" },
        { PutBack, "a handler put back by its component" },
        { Swapping, "a host swapping two handlers 1,000 times" },
        { Unloaded, "a handler in a library unloaded after" } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        H::clearCounts();
        H::chainedTo = nullptr;
        XSetErrorHandler(H::handler<H::HostsFirst>);
        // The handler left in place by the last to set one, and where the
        // host's errors go from it (two with the chaining one).
        XErrorHandler left = H::handler<H::HostsFirst>;
        std::vector<H::Slot> reaches { H::HostsFirst };
        int made = 0;
        int misdelivered = 0;
        int moved = 0;
        int foundOther = 0;
        int takenAwayOther = 0;
        const auto hostError = [&] {
            std::array<int, H::Slots> was {};
            for (size_t s = 0; s < H::Slots; ++s)
                was[s] = H::hostErrors[s].load();
            if (_XErrorFunction != left)
                ++moved;
            XWindowAttributes attributes {};
            XGetWindowAttributes(host, nothing, &attributes);
            ++made;
            for (size_t s = 0; s < H::Slots; ++s) {
                const bool expected = std::find(reaches.begin(), reaches.end(), H::Slot(s)) != reaches.end();
                if (H::hostErrors[s].load() - was[s] != (expected ? 1 : 0)) {
                    ++misdelivered;
                    break;
                }
            }
        };
        // Puts a handler in place; the one it found.
        const auto put = [&](XErrorHandler handler, std::vector<H::Slot> going) {
            const XErrorHandler found = XSetErrorHandler(handler);
            if (found != left)
                ++foundOther;
            left = handler;
            reaches = std::move(going);
            return found;
        };
        const auto spacedErrors = [&](int count) {
            for (int i = 0; i < count; ++i) {
                hostError();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        };
        void* component = nullptr;
        BusyEditors editors(effects, connections);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        switch (row.other) {
        case Plain:
            spacedErrors(300);
            break;
        case Chaining:
            H::chainedTo = put(H::handler<H::Chaining>, { H::Chaining, H::HostsFirst });
            spacedErrors(300);
            break;
        case PutBack:
            for (int i = 0; i < 20; ++i) {
                const XErrorHandler found = put(H::handler<H::Component>, { H::Component });
                spacedErrors(10);
                if (XSetErrorHandler(found) != H::handler<H::Component>)
                    ++takenAwayOther;
                left = found;
                reaches = { H::HostsFirst };
                spacedErrors(10);
            }
            break;
        case Swapping:
            // Ends with the first in place.
            for (int i = 0; i < 1000; ++i) {
                if (i % 2 == 0)
                    put(H::handler<H::HostsSecond>, { H::HostsSecond });
                else
                    put(H::handler<H::HostsFirst>, { H::HostsFirst });
                hostError();
            }
            break;
        case Unloaded: {
            component = dlopen(MIRANDEL_X_ERROR_COMPONENT, RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(component, nullptr) << dlerror();
            const auto handler = reinterpret_cast<XErrorHandler (*)()>(dlsym(component, "componentsHandler"));
            const auto takes = reinterpret_cast<XErrorHandler (*)(void (*)(Display*))>(
                dlsym(component, "componentTakesErrors"));
            const auto givesBack = reinterpret_cast<bool (*)()>(dlsym(component, "componentGivesErrorsBack"));
            ASSERT_NE(handler, nullptr);
            ASSERT_NE(takes, nullptr);
            ASSERT_NE(givesBack, nullptr);
            for (int i = 0; i < 20; ++i) {
                const XErrorHandler found = takes(H::heardInTheLibrary);
                if (found != left)
                    ++foundOther;
                left = handler();
                reaches = { H::InTheLibrary };
                spacedErrors(10);
                if (!givesBack())
                    ++takenAwayOther;
                left = found;
                reaches = { H::HostsFirst };
                spacedErrors(10);
            }
            break;
        }
        }
        editors.stop();
        const XErrorHandler expectedLast
            = row.other == Chaining ? H::handler<H::Chaining> : H::handler<H::HostsFirst>;
        EXPECT_EQ(left, expectedLast);
        // Whatever was left there, the host's goes back in place before the
        // component's library goes, so that a failing run does not go on
        // into a library that is no more.
        const XErrorHandler inPlace = XSetErrorHandler(expectedLast);
        EXPECT_EQ(inPlace, expectedLast);
        if (component != nullptr)
            dlclose(component);
        left = expectedLast;
        hostError();

        EXPECT_GT(editors.opens.load(), 4);
        EXPECT_EQ(editors.wrongAnswers.load(), 0) << "of " << editors.opens.load() << " opens";
        for (size_t s = 0; s < H::Slots; ++s)
            EXPECT_EQ(H::pluginErrors[s].load(), 0) << "the plug-in's errors reaching handler " << s;
        EXPECT_EQ(misdelivered, 0) << "of " << made << " errors of the host's";
        EXPECT_EQ(moved, 0) << "of " << made << " errors of the host's";
        EXPECT_EQ(foundOther, 0);
        EXPECT_EQ(takenAwayOther, 0);
    }
    for (AEffect* e : effects)
        VekPlugin::call(e, effClose);
    XSetErrorHandler(before);
    watchdog.done();
    for (Display* d : connections)
        XCloseDisplay(d);
    for (auto& d : H::hostConnections)
        d = nullptr;
}

} // namespace

#endif
