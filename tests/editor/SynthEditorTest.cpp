// The editor's window: opening and closing at each resolution, the host's
// size, the page switch, the bitmaps shared by every editor of the process,
// sub-frame selection, and keys.
#include "editor/SynthEditor.h"

#include "framework/Synth.h"
#include "framework/SysGlo.h"
#include "platform/vstgui/CDrawContext.h"
#include "tests/editor/HostWindow.h"

#ifndef _WIN32
#include "tests/support/ScopedPreferences.h"
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace VSTGUI;

namespace {

// The plug-in object in its smallest form: opens as products do, no audio.
class EditorSynth : public Synth {
public:
    EditorSynth()
        : Synth(nullptr,
            { .programs = 128,
                .tableEntries = 111,
                .visibleEntries = 49,
                .voices = 1,
                .product = "mirandel editor",
                .uniqueIds = "QmV0",
                .version = "1.0.3" })
    {
    }
    void open() override
    {
        ++openingCounter;
        Synth::open();
        opened = getFlagInitialized();
        openingCounter = 0;
    }
    void initECS() override { }
    void processReplacing(float**, float**, VstInt32) override { }
};

// A view that takes the keys the toolkit hands it.
class KeyView : public CView {
public:
    KeyView()
        : CView(CRect(0, 0, 10, 10))
    {
    }
    int onKeyDown(VstKeyCode& key) override
    {
        ++downs;
        (void)key;
        return 1;
    }
    int onKeyUp(VstKeyCode& key) override
    {
        ++ups;
        (void)key;
        return 1;
    }
    int downs = 0;
    int ups = 0;
};

struct Size {
    int width;
    int height;
};
const Size mainSizes[3] = { { 903, 350 }, { 1355, 525 }, { 1806, 700 } };
// A control's picture (41, the wave display's screen) as a smaller options
// page: the window follows the page it shows.
constexpr int SmallPageId = 41;
const Size smallPageSizes[3] = { { 96, 49 }, { 144, 74 }, { 192, 98 } };

} // namespace

#if defined(MIRANDEL_EDITOR_BITMAPS) && MIRANDEL_VSTGUI_PNG

struct SynthEditorFixture : ::testing::Test {
#ifndef _WIN32
    ScopedPreferences prefs;
#endif
    std::unique_ptr<EditorSynth> synth = std::make_unique<EditorSynth>();

    void SetUp() override
    {
        CBitmap::setResourceFolder(MIRANDEL_EDITOR_BITMAPS);
        synth->open();
        ASSERT_TRUE(synth->getFlagInitialized());
        // Windows keeps the setting in the registry, from case to case and
        // run to run: each case starts at 100 per cent.
        synth->getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, 0);
    }
    void TearDown() override
    {
        synth->close();
        CBitmap::setResourceFolder("");
    }
    // False when this build's setting does not offer r (the Mac OS X build
    // offers 0 and 1 only).
    bool setResolutionSetting(int r)
    {
        synth->getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, r);
        return synth->getSysGlo()->getParaVal(0, SysGlo_c::GuiResolution) == r;
    }
    // Opens at resolution r: by the setting where the build offers it,
    // else by switching once open.
    void openAt(SynthEditor_c& editor, int r)
    {
        setResolutionSetting(r);
        ASSERT_TRUE(editor.open(window));
        if (editor.getResIdx() != r)
            editor.switchResolution(r);
        ASSERT_EQ(editor.getResIdx(), r);
    }
    std::unique_ptr<SynthEditor_c> makeEditor(bool scalable = true, int mainId = 1, int optionsId = 9)
    {
        return std::make_unique<SynthEditor_c>(synth.get(), 111, 2, mainId, optionsId, scalable);
    }
    static Size rectSize(const ERect* r)
    {
        return { r->right - r->left, r->bottom - r->top };
    }
};

// Opening with the resolution setting at 0, 1 and 2 shows the main page at
// that size, in the window and to the host; closing takes the frame and
// pages away and keeps the size.
TEST_F(SynthEditorFixture, OpensAndClosesAtEachResolution)
{
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        auto editor = makeEditor();
        openAt(*editor, r);
        ASSERT_TRUE(editor->isEditorOpen());
        EXPECT_TRUE(editor->isReady());
        CFrame* frame = editor->getFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getViewSize().width(), mainSizes[r].width);
        EXPECT_EQ(frame->getViewSize().height(), mainSizes[r].height);
        EXPECT_TRUE(frame->isChild(editor->getMainPage()));
        EXPECT_EQ(editor->getMainBitmap(), SynthEditor_c::storedBitmap(1 + 200 * r));
        ERect* rect = nullptr;
        ASSERT_TRUE(editor->getRect(&rect));
        EXPECT_EQ(rectSize(rect).width, mainSizes[r].width);
        EXPECT_EQ(rectSize(rect).height, mainSizes[r].height);

        editor->close();
        EXPECT_FALSE(editor->isEditorOpen());
        EXPECT_EQ(editor->getFrame(), nullptr);
        EXPECT_EQ(editor->getMainPage(), nullptr);
        EXPECT_EQ(editor->getOptionsPage(), nullptr);
        EXPECT_EQ(editor->getWidth(), mainSizes[r].width);

        // Opened again at the same setting: no switch needed, same size.
        if (!setResolutionSetting(r))
            continue;
        ASSERT_TRUE(editor->open(window));
        EXPECT_EQ(editor->getFrame()->getViewSize().width(), mainSizes[r].width);
        editor->close();
    }
}

// Before opening, the host is told the size the setting will give; while
// open, the current size.
TEST_F(SynthEditorFixture, RectWhileClosedFollowsTheSetting)
{
    struct Case {
        int current;
        int setting;
        int width;
        int height;
    };
    const Case cases[] = {
        { 0, 0, 903, 350 },
        { 0, 1, 1354, 525 }, // 903 x 1.5 + 0.25 truncated
        { 0, 2, 1806, 700 },
        { 1, 2, 1806, 700 }, // 1355 x 1.333, 525 x 1.333
        { 1, 0, 1355, 525 },
        { 2, 1, 1806, 700 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " -> " << c.setting);
        auto editor = makeEditor();
        openAt(*editor, c.current);
        editor->close();
        if (!setResolutionSetting(c.setting))
            continue;
        ERect* rect = nullptr;
        ASSERT_TRUE(editor->getRect(&rect));
        EXPECT_EQ(rectSize(rect).width, c.width);
        EXPECT_EQ(rectSize(rect).height, c.height);
    }

    auto editor = makeEditor();
    openAt(*editor, 0);
    setResolutionSetting(1);
    ERect* rect = nullptr;
    ASSERT_TRUE(editor->getRect(&rect));
    EXPECT_EQ(rectSize(rect).width, 903);
    EXPECT_EQ(rectSize(rect).height, 350);
}

TEST_F(SynthEditorFixture, RectFailsBeforeThePlugInIsInitialised)
{
    EditorSynth unopened;
    SynthEditor_c editor(&unopened, 111, 2, 1, 9, true);
    ERect* rect = nullptr;
    EXPECT_FALSE(editor.getRect(&rect));
    SynthEditor_c orphan(nullptr, 111, 2, 1, 9, true);
    EXPECT_FALSE(orphan.getRect(&rect));
    EXPECT_FALSE(orphan.open(window));
}

// Switching twice returns to the main page at its own size; an options
// page of another size than the main page's takes the window to its own.
TEST_F(SynthEditorFixture, SwitchToOptionsAndBack)
{
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        auto editor = makeEditor(true, 1, SmallPageId);
        openAt(*editor, r);
        CFrame* frame = editor->getFrame();

        editor->switchToOptions();
        EXPECT_TRUE(frame->isChild(editor->getOptionsPage()));
        EXPECT_FALSE(frame->isChild(editor->getMainPage()));
        EXPECT_EQ(editor->getWidth(), smallPageSizes[r].width);
        EXPECT_EQ(frame->getViewSize().height(), smallPageSizes[r].height);

        editor->switchToOptions();
        EXPECT_TRUE(frame->isChild(editor->getMainPage()));
        EXPECT_FALSE(frame->isChild(editor->getOptionsPage()));
        EXPECT_EQ(editor->getWidth(), mainSizes[r].width);
        EXPECT_EQ(frame->getViewSize().height(), mainSizes[r].height);

        // Closed while the options page shows: both pages go.
        editor->switchToOptions();
        editor->close();
        EXPECT_EQ(editor->getOptionsPage(), nullptr);
    }
}

// Drawn into the frame's picture, each page shows its own background
// pixel for pixel, at each resolution.
TEST_F(SynthEditorFixture, RendersThePageBackground)
{
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        auto editor = makeEditor();
        openAt(*editor, r);
        CFrame* frame = editor->getFrame();
        for (bool options : { false, true }) {
            if (options)
                editor->switchToOptions();
            frame->redraw();
            const CDrawContext* context = frame->getDrawContext();
            CBitmap* background = options ? editor->getOptionsBitmap() : editor->getMainBitmap();
            ASSERT_EQ(context->getWidth(), background->getWidth());
            ASSERT_EQ(context->getHeight(), background->getHeight());
            const int w = background->getWidth();
            const int h = background->getHeight();
            for (CPoint p : { CPoint(0, 0), CPoint(w / 2, 3), CPoint(w / 3, h / 2), CPoint(w - 1, h - 1),
                     CPoint(w / 7, h - 5) })
                EXPECT_EQ(context->getPixel(p.x, p.y), background->getPixel(p.x, p.y)) << p.x << "," << p.y;
        }
        // The two pages differ, so the switch is visible.
        EXPECT_NE(editor->getMainBitmap()->getPixel(5, 5), editor->getOptionsBitmap()->getPixel(5, 5));
    }
}

// Two editors hold the same bitmap object per id; the first one's end
// leaves the second's bitmaps whole, and the last one's end gives back the
// store's reference of each.
TEST_F(SynthEditorFixture, BitmapsAreSharedAndFreedWithTheLastEditor)
{
    EditorSynth otherSynth;
    otherSynth.open();
    auto first = makeEditor();
    auto second = std::make_unique<SynthEditor_c>(&otherSynth, 111, 2, 1, 9, true);
    ASSERT_EQ(SynthEditor_c::getInstanceCount(), 2);
    CBitmap* main = first->getMainBitmap();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(second->getMainBitmap(), main);
    EXPECT_EQ(second->getOptionsBitmap(), first->getOptionsBitmap());
    EXPECT_EQ(main->getNbReference(), 1);

    ASSERT_TRUE(first->open(window));
    ASSERT_TRUE(second->open(window));
    EXPECT_EQ(main->getNbReference(), 3); // the store and each main page
    const CColor corner = main->getPixel(1, 1);
    main->remember(); // the test's own, to see the store give its back

    first.reset();
    EXPECT_EQ(SynthEditor_c::getInstanceCount(), 1);
    EXPECT_EQ(SynthEditor_c::storedBitmap(1), main);
    EXPECT_EQ(main->getNbReference(), 3); // the store, the second page, the test
    EXPECT_EQ(main->getPixel(1, 1), corner);
    second->getFrame()->redraw();
    EXPECT_EQ(second->getFrame()->getDrawContext()->getPixel(1, 1), corner);

    second.reset();
    EXPECT_EQ(SynthEditor_c::getInstanceCount(), 0);
    EXPECT_EQ(SynthEditor_c::storedBitmap(1), nullptr);
    EXPECT_EQ(SynthEditor_c::storedBitmap(9), nullptr);
    EXPECT_EQ(main->getNbReference(), 1);
    main->forget();
    otherSynth.close();

    // A later first editor starts with a fresh store.
    auto later = makeEditor();
    EXPECT_NE(SynthEditor_c::storedBitmap(1), nullptr);
}

// The lock of the store, which a test holds to stop another thread at it.
struct StoreLock : SynthEditor_c {
    static Lock_c& get() { return *sSharedLock; }
};

// The last editor goes on one thread while another thread makes the next:
// here the store's lock is held (by the thread that makes the next editor)
// while the last one goes, as if the new one had come first. The new
// editor's pictures stay in the store, and are freed with it only.
TEST_F(SynthEditorFixture, AnEditorMadeWhileTheLastGoesKeepsItsPictures)
{
    auto last = makeEditor();
    ASSERT_NE(last->getMainBitmap(), nullptr);
    ASSERT_TRUE(StoreLock::get().getPermission());
    std::thread going([&last] { last.reset(); });
    // The going editor counts itself out only once it has the lock; give it
    // the time to do so if it would not wait.
    for (int i = 0; i < 20 && SynthEditor_c::getInstanceCount() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto next = makeEditor();
    StoreLock::get().releasePermission();
    going.join();

    EXPECT_EQ(SynthEditor_c::getInstanceCount(), 1);
    CBitmap* main = next->getMainBitmap();
    ASSERT_NE(main, nullptr);
    // Compared before they are looked at: a picture the store gave back
    // is gone.
    ASSERT_EQ(SynthEditor_c::storedBitmap(1), main);
    ASSERT_EQ(SynthEditor_c::storedBitmap(9), next->getOptionsBitmap());
    EXPECT_EQ(main->getNbReference(), 1);
    ASSERT_TRUE(next->open(window));
    next->getFrame()->redraw();
    EXPECT_EQ(next->getFrame()->getDrawContext()->getPixel(1, 1), main->getPixel(1, 1));
}

// Each resolution's pictures stay in the store once loaded.
TEST_F(SynthEditorFixture, ResolutionSwitchKeepsEachSetInTheStore)
{
    auto editor = makeEditor();
    ASSERT_TRUE(editor->open(window));
    CFrame* frame = editor->getFrame();
    for (int r : { 1, 2, 0 }) {
        editor->switchResolution(r);
        EXPECT_TRUE(editor->isEditorOpen());
        EXPECT_EQ(editor->getFrame(), frame); // the frame is kept
        EXPECT_EQ(editor->getWidth(), mainSizes[r].width);
        EXPECT_TRUE(frame->isChild(editor->getMainPage()));
    }
    for (int id : { 1, 201, 401, 9, 209, 409 })
        EXPECT_NE(SynthEditor_c::storedBitmap(id), nullptr) << id;
}

TEST_F(SynthEditorFixture, MissingBitmaps)
{
    // No picture for the main page: no size, and the editor cannot open.
    auto noMain = makeEditor(true, 150, -1);
    EXPECT_EQ(noMain->getMainBitmap(), nullptr);
    EXPECT_FALSE(noMain->isReady());
    EXPECT_FALSE(noMain->open(window));
    EXPECT_EQ(noMain->getFrame(), nullptr);

    // A missing options picture leaves the editor without options page; it
    // still opens, and its fonts are there for the controls' text.
    auto noOptions = makeEditor(true, 1, 150);
    EXPECT_EQ(noOptions->getWidth(), 903);
    EXPECT_TRUE(noOptions->isReady());
    ASSERT_NE(noOptions->height2FontSize(14), nullptr);
    ASSERT_TRUE(noOptions->open(window));
    EXPECT_EQ(noOptions->getOptionsPage(), nullptr);
    noOptions->switchToOptions();
    EXPECT_TRUE(noOptions->getFrame()->isChild(noOptions->getMainPage()));
    noOptions->close();

    // Without options page the switch does nothing.
    auto mainOnly = makeEditor(true, 1, -1);
    ASSERT_TRUE(mainOnly->open(window));
    mainOnly->switchToOptions();
    EXPECT_TRUE(mainOnly->getFrame()->isChild(mainOnly->getMainPage()));

    // Ids past the store give none, also through the resolution offset.
    EXPECT_EQ(mainOnly->loadBitmap(601), nullptr);
    mainOnly->setResIdx(2);
    EXPECT_EQ(mainOnly->loadBitmap(201), nullptr);
    EXPECT_EQ(mainOnly->loadBitmap(-3), nullptr);
}

// A key the plug-in object handles stops there; any other reaches the
// toolkit's focus view.
TEST_F(SynthEditorFixture, KeysGoToThePlugInFirst)
{
    auto editor = makeEditor();
    ASSERT_TRUE(editor->open(window));
    auto* view = new KeyView;
    editor->getMainPage()->addView(view);
    editor->getFrame()->setFocusView(view);

    VstKeyCode handled { 0, 13, 0 }; // return: the plug-in object's
    EXPECT_TRUE(editor->onKeyDown(handled));
    EXPECT_EQ(view->downs, 0);

    VstKeyCode other { 'a', 0, 0 };
    EXPECT_TRUE(editor->onKeyDown(other));
    EXPECT_EQ(view->downs, 1);
    EXPECT_TRUE(editor->onKeyUp(handled)); // key up: no command takes it
    EXPECT_EQ(view->ups, 1);
}

// Sub-frames: the selection shows the chosen one in an attached container,
// clamps the value into the list, and reports a change only when the shown
// sub-frame changes.
TEST_F(SynthEditorFixture, SelectModShowsOneSubFrame)
{
    auto editor = std::make_unique<SynthEditor_c>(synth.get(), 111, 6, 1, 9, true);
    ASSERT_TRUE(editor->open(window));
    CFrame* frame = editor->getFrame();
    auto* container = new CModulFrameQx(0, 0, 100, 100, frame, nullptr, "container");
    editor->getMainPage()->addView(container);
    editor->setFrameEntry(1, editor->getMainPage());
    editor->setFrameEntry(2, container);
    CModulFrameQx* subs[3];
    for (int i = 0; i < 3; ++i) {
        subs[i] = new CModulFrameQx(0, 0, 10, 10, frame, nullptr, "sub");
        editor->setFrameEntry(3 + i, subs[i]);
    }
    int list[] = { 3, 4, 5, -1 };

    bool changed = false;
    editor->selectMod(container, list, 1, changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(container->isChild(subs[1]));

    changed = false;
    editor->selectMod(container, list, 1, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(container->getNbViews(), 1);

    changed = false;
    editor->selectMod(container, list, 99, changed); // clamped to the last
    EXPECT_TRUE(changed);
    EXPECT_TRUE(container->isChild(subs[2]));
    EXPECT_EQ(container->getNbViews(), 1);

    // A container out of the frame shows none.
    auto* loose = new CModulFrameQx(0, 0, 10, 10, frame, nullptr, "loose");
    changed = false;
    editor->selectModStatic(2, 3);
    EXPECT_TRUE(container->isChild(subs[0]));
    int looseList[] = { 4, -1 };
    editor->selectMod(loose, looseList, 0, changed);
    EXPECT_EQ(loose->getNbViews(), 0);
    loose->forget();

    // Closing takes the sub-frames out of their containers and forgets them.
    editor->close();
    EXPECT_EQ(editor->getFrameEntry(3), nullptr);
    EXPECT_EQ(editor->getFrameEntry(2), nullptr);
}

#endif

TEST(ModulFrameQx, IsAttachedWalksUpTheParents)
{
    CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
    auto* outer = new CModulFrameQx(0, 0, 50, 50, &frame, nullptr, "outer");
    auto* inner = new CModulFrameQx(0, 0, 20, 20, &frame, nullptr, "inner");
    EXPECT_STREQ(inner->getName(), "inner");
    EXPECT_EQ(inner->getViewSize(), CRect(0, 0, 20, 20));
    EXPECT_FALSE(outer->addView(nullptr));
    ASSERT_TRUE(outer->addView(inner));
    EXPECT_FALSE(inner->isAttached(&frame));
    EXPECT_TRUE(inner->isAttached(outer));
    ASSERT_TRUE(frame.addView(outer));
    EXPECT_TRUE(inner->isAttached(&frame));
    EXPECT_FALSE(outer->isAttached(inner));
    outer->removeView(inner, false);
    EXPECT_FALSE(inner->isAttached(&frame));
    inner->forget();
}

// Sizes at each resolution, for editors that scale and one that does not.
TEST(SynthEditorScale, FactorsPerResolution)
{
    struct Case {
        bool scalable;
        int resolution;
        int value;
        int expected;
    };
    const Case cases[] = {
        { true, 0, 7, 7 },
        { true, 1, 7, 10 },
        { true, 2, 7, 14 },
        { true, 1, -7, -10 },
        { true, 9, 7, 14 }, // clamped to 2
        { false, 2, 7, 7 },
    };
    for (const Case& c : cases) {
        SynthEditor_c editor(nullptr, 111, 2, -1, -1, c.scalable);
        editor.setResIdx(c.resolution);
        EXPECT_EQ(editor.scale(c.value), c.expected) << c.resolution << " " << c.value;
    }
    SynthEditor_c editor(nullptr, 111, 2, -1, -1, true);
    editor.setResIdx(1);
    EXPECT_EQ(editor.scaleRect(20, 30, 4, 2), CRect(6, 3, 30, 45));
}
