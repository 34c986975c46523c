// The editor's control registry and the values' way: user changes from the
// controls to the plug-in object, marks from the plug-in object back to
// the controls at the next idle pass, and the dirty list shared with the
// threads that mark.
#include "editor/CommandControls.h"
#include "editor/Menus.h"
#include "editor/SynthEditor.h"
#include "editor/ValueControls.h"
#include "framework/EditorLink.h"
#include "platform/vstgui/CParamDisplay.h"
#include "platform/vstgui/CVuMeter.h"
#include "tests/editor/HostWindow.h"
#include "tests/editor/RegistrySynth.h"

#ifndef _WIN32
#include "tests/support/ScopedPreferences.h"
#endif

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

using namespace VSTGUI;
using namespace registry_test;

namespace {

// Counts its redraws per edit index.
class CountingEditor : public SynthEditor_c {
public:
    explicit CountingEditor(AudioEffect* effect)
        : SynthEditor_c(effect, 111, 2, 1, 9, true)
    {
    }
    void updateEdit(int editIdx, bool withSubFrames) override
    {
        updates[size_t(std::clamp(editIdx, 0, 110))].fetch_add(1);
        SynthEditor_c::updateEdit(editIdx, withSubFrames);
    }
    int updatesOf(int i) const { return updates[size_t(i)].load(); }
    int totalUpdates() const
    {
        int n = 0;
        for (const auto& u : updates)
            n += u.load();
        return n;
    }
    void resetCounts()
    {
        for (auto& u : updates)
            u.store(0);
    }
    void setReadyForTest(bool state) { ready = state; }

private:
    std::array<std::atomic<int>, 111> updates {};
};

// A control whose user value the test sets, as a drag would.
class PlainQx : public CControlQx {
public:
    PlainQx(const CRect& size, CControlListenerQx* listener, int tag)
        : CControlQx(size, listener, tag)
    {
        ++alive;
    }
    ~PlainQx() override { --alive; }
    void userSets(float v) { setUserValue(getEditIdx(0), v); }
    void rightButton(bool state, bool ctrl)
    {
        setRightButton(state);
        setCtrlClick(ctrl);
    }
    static inline int alive = 0;
};

} // namespace

#if defined(MIRANDEL_EDITOR_BITMAPS) && MIRANDEL_VSTGUI_PNG

struct Registry : ::testing::Test {
#ifndef _WIN32
    ScopedPreferences prefs;
#endif
    std::unique_ptr<RegistrySynth> synth = std::make_unique<RegistrySynth>();
    std::unique_ptr<CountingEditor> editor;

    void SetUp() override
    {
        CBitmap::setResourceFolder(MIRANDEL_EDITOR_BITMAPS);
        synth->open();
        ASSERT_TRUE(synth->getFlagInitialized());
        editor = std::make_unique<CountingEditor>(synth.get());
        ASSERT_TRUE(editor->open(window));
    }
    void TearDown() override
    {
        editor.reset();
        synth->close();
        CBitmap::setResourceFolder("");
    }
    PlainQx* plain(int editIdx)
    {
        auto* control = new PlainQx(CRect(10, 10, 40, 40), editor.get(), editIdx);
        editor->createGeneralQx(control, editIdx, editor->getMainPage());
        return control;
    }
    float value(int entry)
    {
        return synth->getParameterQx(entry);
    }
    void set(int entry, float v)
    {
        synth->setParameterAutomated(entry, v);
    }
};

// A registered control shows its parameter at once and takes the
// parameter's default as its own; the user's change reaches the parameter.
TEST_F(Registry, UserChangeReachesTheParameterClamped)
{
    set(NumberEntry, 0.4f);
    PlainQx* control = plain(NumberEntry);
    EXPECT_EQ(editor->getRecord(NumberEntry).qx, control);
    EXPECT_FLOAT_EQ(control->getDisplayValue(0), 0.4f);
    EXPECT_FLOAT_EQ(control->getDefaultValue(0), 0.25f);

    control->userSets(0.75f);
    editor->valueChanged(control);
    EXPECT_FLOAT_EQ(value(NumberEntry), 0.75f);

    control->userSets(1.6f);
    editor->valueChanged(control);
    EXPECT_FLOAT_EQ(value(NumberEntry), 1.0f);
    EXPECT_EQ(synth->getHostCallCounter(), 0);
}

// A right-button change hands the plug-in object the change as a group
// edit; a control-click asks it to reset the group.
TEST_F(Registry, RightButtonChangeIsAGroupEdit)
{
    set(NumberEntry, 0.2f);
    PlainQx* control = plain(NumberEntry);
    control->rightButton(true, false);
    control->userSets(0.5f);
    editor->valueChanged(control);
    ASSERT_FALSE(synth->log.empty());
    EXPECT_EQ(synth->log.back(), "group 0 delta");
    EXPECT_NEAR(synth->lastDelta, 0.3f, 1e-4f);

    control->rightButton(true, true);
    control->userSets(0.25f);
    editor->valueChanged(control);
    EXPECT_EQ(synth->log.back(), "group 0 reset");
}

// A tag beyond the edit count acts on the last edit index.
TEST_F(Registry, TagBeyondTheEditCountActsOnTheLast)
{
    auto* control = new PlainQx(CRect(10, 10, 40, 40), editor.get(), 500);
    editor->getMainPage()->addView(control);
    editor->touched(control, false);
    editor->untouched(control);
    EXPECT_EQ(synth->log, (std::vector<std::string> { "touched 110", "untouched 110" }));
}

// A menu's choice writes its parameter; an on/off lamp and a meter follow
// the parameter.
TEST_F(Registry, MenuWritesAndMeterFollows)
{
    editor->createMenu(
        editor->getMainPage(), ChoiceEntry, 20, 20, 60, 14, kWhiteCColor, true, true, kCenterText);
    const auto& record = editor->getRecord(ChoiceEntry);
    ASSERT_EQ(record.kind, SynthEditor_c::KindMenu);
    auto* menu = dynamic_cast<CMenuWithSub*>(record.toolkit);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getCurrentValueIndex(), 1); // the default, "Filled"
    menu->setQxValue(1.0f);
    editor->valueChanged(menu);
    EXPECT_EQ(synth->getParaVal(ChoiceEntry), 2);

    auto* on = new CBitmap(32, 6);
    auto* off = new CBitmap(32, 6);
    editor->createVUMeter(editor->getMainPage(), NumberEntry, 55, 148, on, off, 4, kHorizontal);
    on->forget();
    off->forget();
    auto* meter = dynamic_cast<CVuMeter*>(editor->getRecord(NumberEntry).toolkit);
    ASSERT_NE(meter, nullptr);
    set(NumberEntry, 0.5f);
    editor->setDirty(NumberEntry, false);
    editor->idle();
    EXPECT_FLOAT_EQ(meter->getValue(), 0.5f);
    EXPECT_EQ(meter->litLeds(), 2);
}

// Font, alignment and mouse settings reach the text controls of an index
// (the menu's toolkit control, the value display itself), and only those.
TEST_F(Registry, SettingsReachTheTextControls)
{
    editor->createMenu(
        editor->getMainPage(), ChoiceEntry, 20, 20, 60, 14, kWhiteCColor, true, true, kCenterText);
    editor->createVarDisplay(editor->getMainPage(), NumberEntry, 100, 20, 30, 13, kBlackCColor);
    PlainQx* plainControl = plain(SwitchEntry);
    CFontDesc font("Arial", 20);
    for (int e : { ChoiceEntry, NumberEntry, SwitchEntry }) {
        editor->setHoriAlign(e, kRightText);
        editor->setFont(e, &font);
        editor->setMouseEnabled(e, false);
    }
    auto* menu = dynamic_cast<COptionMenu*>(editor->getRecord(ChoiceEntry).toolkit);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getHoriAlign(), kRightText);
    EXPECT_EQ(menu->getFont(), &font);
    EXPECT_FALSE(menu->getMouseEnabled());
    CControlQx* display = editor->getRecord(NumberEntry).qx;
    EXPECT_EQ(display->getHoriAlign(), kRightText);
    EXPECT_EQ(display->getFont(), &font);
    EXPECT_NE(plainControl->getFont(), &font);
    EXPECT_FALSE(plainControl->getMouseEnabled());
    editor->close();
}

// A file-list menu with exactly one item (the empty text of an empty list)
// never writes its parameter.
TEST_F(Registry, FileListOfOneItemNeverWrites)
{
    editor->createMenuFileList(
        editor->getMainPage(), NumberEntry, 0, nullptr, 341, 282, 95, 16, false, "- - -");
    auto* menu = dynamic_cast<CMenuFileList*>(editor->getRecord(NumberEntry).toolkit);
    ASSERT_NE(menu, nullptr);
    set(NumberEntry, 0.3f);
    menu->fill(0);
    ASSERT_EQ(menu->getNbEntries(), 1);
    menu->setValue(0.0f);
    editor->valueChanged(menu);
    EXPECT_FLOAT_EQ(value(NumberEntry), 0.3f);
}

// A text field hands the typed text to the parameter and shows at most
// 318 characters of the parameter's text.
TEST_F(Registry, TextFieldTypesAndShowsText)
{
    editor->createTextEdit(
        editor->getMainPage(), TextEntry, 492, 29, 66, 14, kWhiteCColor, kNormalFace, kLeftText, false);
    auto* field = dynamic_cast<CTextEdit*>(editor->getRecord(TextEntry).toolkit);
    ASSERT_NE(field, nullptr);
    field->setText("Warm pad");
    editor->valueChanged(field);
    Qua::String_c text;
    synth->getParaString(TextEntry, &text);
    EXPECT_EQ(std::string(text), "Warm pad");

    synth->setParaString(TextEntry, Qua::String_c(std::string(400, 'x')));
    editor->updateEdit(TextEntry, false);
    Qua::String_c shown;
    synth->getParaDispStr(TextEntry, shown);
    EXPECT_LE(std::string(field->getText()).size(), size_t(SynthEditor_c::MaxShownText));
    EXPECT_EQ(std::string(field->getText()), std::string(shown).substr(0, SynthEditor_c::MaxShownText));
}

// Marks wait in the dirty list for the next idle pass, each index once, in
// any number up to 64; the 65th different index turns into one refresh of
// every control.
TEST_F(Registry, DirtyListFillsThenRefreshesAll)
{
    PlainQx* control = plain(NumberEntry);
    set(NumberEntry, 0.9f);
    editor->idle();
    editor->resetCounts();
    editor->setDirty(NumberEntry, false);
    editor->setDirty(NumberEntry, false);
    EXPECT_EQ(editor->getDirtyCount(), 1);
    editor->idle();
    EXPECT_EQ(editor->updatesOf(NumberEntry), 1);
    EXPECT_FLOAT_EQ(control->getDisplayValue(0), 0.9f);
    EXPECT_EQ(editor->getDirtyCount(), 0);

    editor->resetCounts();
    for (int i = 0; i < SynthEditor_c::DirtyListSize; ++i)
        editor->setDirty(i, false);
    EXPECT_EQ(editor->getDirtyCount(), SynthEditor_c::DirtyListSize);
    EXPECT_FALSE(editor->isRefreshAllPending());
    editor->setDirty(SynthEditor_c::DirtyListSize, false);
    EXPECT_TRUE(editor->isRefreshAllPending());
    editor->idle();
    // One refresh of every index, not the list on top of it.
    for (int i = 0; i < 111; ++i)
        EXPECT_EQ(editor->updatesOf(i), 1) << i;
    EXPECT_FALSE(editor->isRefreshAllPending());
}

// Marks made while closed are dropped; marks made while a resolution
// switch rebuilds the editor wait for its end.
TEST_F(Registry, MarksWhileClosedOrNotReady)
{
    editor->setReadyForTest(false);
    editor->setDirty(NumberEntry, false);
    editor->resetCounts();
    editor->idle();
    EXPECT_EQ(editor->updatesOf(NumberEntry), 0);
    editor->setReadyForTest(true);
    editor->idle();
    EXPECT_EQ(editor->updatesOf(NumberEntry), 1);

    editor->close();
    editor->setDirty(NumberEntry, false);
    editor->setDirty();
    EXPECT_EQ(editor->getDirtyCount(), 0);
    EXPECT_FALSE(editor->isRefreshAllPending());
}

// The plug-in object reaches the editor through its link: a parameter the
// host writes is redrawn at the next idle pass.
TEST_F(Registry, PlugInMarksThroughItsLink)
{
    PlainQx* control = plain(SecondNumberEntry);
    ASSERT_EQ(synth->getEditorLink(), static_cast<EditorLink_i*>(editor.get()));
    synth->setParameter(SecondNumberEntry, 0.6f);
    editor->idle();
    EXPECT_FLOAT_EQ(control->getDisplayValue(0), 0.6f);
    editor.reset();
    EXPECT_EQ(synth->getEditorLink(), nullptr);
}

// The options page command reaches the editor through the plug-in
// object; asked from another thread (the plug-in's own idle timer), the
// switch waits for the editor's idle pass.
TEST_F(Registry, OptionsSwitchWaitsForTheEditorsThread)
{
    std::thread other([this] { synth->processGUICmd(51, -1, -1, nullptr); });
    other.join();
    EXPECT_TRUE(editor->getFrame()->isChild(editor->getMainPage()));
    editor->idle();
    EXPECT_TRUE(editor->getFrame()->isChild(editor->getOptionsPage()));
    synth->processGUICmd(51, -1, -1, nullptr);
    EXPECT_TRUE(editor->getFrame()->isChild(editor->getMainPage()));
}

// An editor the host never closed, destroyed open, frees each of its
// controls once.
TEST_F(Registry, DestroyedOpenFreesEachControlOnce)
{
    const int before = PlainQx::alive;
    plain(NumberEntry);
    auto* multi = new PlainQx(CRect(50, 10, 80, 40), editor.get(), SecondNumberEntry);
    const int list[] = { SecondNumberEntry };
    editor->createGeneralQxCore(multi, list, 1, editor->getMainPage());
    EXPECT_EQ(PlainQx::alive, before + 2);
    editor.reset();
    EXPECT_EQ(PlainQx::alive, before);
}

// Marks come from the audio and host threads while the idle pass works
// the list off: none waits, none is lost (a busy or full list becomes a
// refresh of every control), and the list is never read half-written.
TEST(RegistryConcurrency, MarksFromOtherThreadsDuringIdle)
{
#ifndef _WIN32
    ScopedPreferences prefs;
#endif
    CBitmap::setResourceFolder(MIRANDEL_EDITOR_BITMAPS);
    auto synth = std::make_unique<RegistrySynth>();
    synth->open();
    auto editor = std::make_unique<CountingEditor>(synth.get());
    ASSERT_TRUE(editor->open(window));
    std::atomic<bool> stop { false };
    std::atomic<int> marked { 0 };
    auto marker = [&](int first) {
        int i = first;
        while (!stop.load()) {
            editor->markDirty(i, false);
            i = first + (i - first + 1) % 40;
            marked.fetch_add(1);
        }
    };
    std::thread audio(marker, 0);
    std::thread host(marker, 50);
    while (marked.load() < 20000)
        editor->idle();
    stop.store(true);
    audio.join();
    host.join();
    // What the threads marked last waits in the list or as a full refresh;
    // one more pass works it all off.
    editor->idle();
    EXPECT_EQ(editor->getDirtyCount(), 0);
    EXPECT_FALSE(editor->isRefreshAllPending());
    editor.reset();
    synth->close();
    CBitmap::setResourceFolder("");
}

#endif
