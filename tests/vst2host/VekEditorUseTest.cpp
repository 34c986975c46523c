// Vek's editor as a person uses it, on the real effect object with a bank
// of three program files of the test's own: the previous and next buttons
// and the arrow keys step through the bank and stop at its ends, alt and
// shift on the export button save over the program last loaded, the
// host's mouse wheel moves the slider under the mouse inside a gesture, and
// a close of the editor ends every gesture a held control began.
#if defined(MIRANDEL_EDITOR_BITMAPS) && MIRANDEL_VSTGUI_PNG

#include "editor/CControlQx.h"
#include "editor/CommandControls.h"
#include "editor/VekEditor.h"
#include "foundation/OsLib.h"
#include "platform/vstgui/CFrame.h"
#include "tests/editor/GestureHost.h"
#include "tests/framework/ScratchFolder.h"
#include "tests/support/PluginPath.h"
#include "tests/vst2host/OwnThreadVek.h"

#ifdef _WIN32
#include "windows/WinValueDialog.h"
#else
#include "tests/support/ScopedPreferences.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

using gesture_host::gestures;
using gesture_host::hostCallback;
using gesture_host::writes;

constexpr float Rate = 44100.0f;
constexpr int Block = 512;
constexpr int EntryInFilterFreq = 0;
constexpr int EntryInGain = 2;
constexpr int EntryOutputVolume = 34;
constexpr int EntryModAmount1 = 41;
constexpr int EntryExport = 86;
constexpr int EntryPrevious = 87;
constexpr int EntryNext = 88;
constexpr int EntryProgram = 91;

class VekEditorUse : public ::testing::Test {
protected:
#ifndef _WIN32
    ScopedPreferences prefs;
#endif
    ScratchFolder library { "vek-library-" };
    Vek_c* vek = nullptr;
    AEffect* e = nullptr;
    VekEditor_c* editor = nullptr;
    // "Output Volume" of the three programs, as stored.
    float volumes[3] {};

    void SetUp() override
    {
        ASSERT_TRUE(library.ok());
        CBitmap::setResourceFolder(platformPath(MIRANDEL_EDITOR_BITMAPS));
        vek = new OwnThreadVek(hostCallback);
        e = vek->getAeffect();
        call(effOpen);
        call(effSetSampleRate, 0, 0, nullptr, Rate);
        call(effSetBlockSize, 0, Block);
        call(effMainsChanged, 0, 1);
        // Three programs that differ in their level, in a bank folder.
        std::filesystem::create_directories(library.dir / "Bank");
        const float levels[3] = { 0.3f, 0.6f, 0.9f };
        for (int i = 0; i < 3; ++i) {
            e->setParameter(e, EntryOutputVolume, levels[i]);
            volumes[i] = e->getParameter(e, EntryOutputVolume);
            ASSERT_TRUE(vek->exportPatch(0, program(i)));
        }
        ASSERT_TRUE(vek->importPatch(0, program(0)));
        ASSERT_EQ(vek->getParaVal(EntryProgram), 0);
        editor = dynamic_cast<VekEditor_c*>(vek->getEditor());
        ASSERT_NE(editor, nullptr);
        // No window: the editor draws into its frame, which the test's
        // mouse drives as a window would. Opened as the editor object, which
        // takes any handle; the host's open takes only a window that exists.
        static int token = 0;
        ASSERT_TRUE(editor->open(&token));
        gestures.clear();
    }
    void TearDown() override
    {
        if (e != nullptr) {
            call(effEditClose);
            call(effMainsChanged, 0, 0);
            call(effClose);
        }
        CBitmap::setResourceFolder("");
        CVSTGUITimer::setClock(nullptr);
    }

    Tool::Disk::Path_c program(int i) const
    {
        return library.path(std::string("Bank/Program ") + char('A' + i) + ".fxp");
    }
    VstIntPtr call(
        VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    void idle(int passes = 3)
    {
        for (int i = 0; i < passes; ++i)
            call(effEditIdle);
    }
    CPoint centreOf(int entry) const
    {
        const auto& record = editor->getRecord(entry);
        const CView* view = record.qx != nullptr ? static_cast<const CView*>(record.qx) : record.toolkit;
        EXPECT_NE(view, nullptr) << entry;
        if (view == nullptr)
            return CPoint(-1, -1);
        const CRect& r = view->getViewSize();
        return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // A press and a release on the entry's control, then the host's idle
    // calls.
    void click(int entry, long buttons = kLButton)
    {
        const CPoint at = centreOf(entry);
        editor->getFrame()->mouseDown(at, buttons);
        editor->getFrame()->mouseUp(at, buttons);
        idle();
    }
    // The output's level for a sine, once the chain's latency has passed.
    float level()
    {
        std::vector<float> in(Block), outL(Block), outR(Block);
        double sum = 0.0;
        int counted = 0;
        for (int b = 0; b < 10; ++b) {
            for (int i = 0; i < Block; ++i)
                in[size_t(i)] = 0.5f * std::sin(6.2831853f * 441.0f * float(b * Block + i) / Rate);
            float* ins[2] = { in.data(), in.data() };
            float* outs[2] = { outL.data(), outR.data() };
            e->processReplacing(e, ins, outs, Block);
            if (b < 5)
                continue;
            for (int i = 0; i < Block; ++i)
                sum += double(outL[size_t(i)]) * outL[size_t(i)];
            counted += Block;
        }
        return float(std::sqrt(sum / counted));
    }
};

TEST_F(VekEditorUse, PreviousAndNextButtonsStepThroughTheBankAndStopAtItsEnds)
{
    const float first = level();
    std::vector<int> programs;
    std::vector<float> levels;
    for (int entry : { EntryNext, EntryNext, EntryNext, EntryPrevious, EntryPrevious, EntryPrevious }) {
        click(entry);
        programs.push_back(vek->getParaVal(EntryProgram));
        EXPECT_FLOAT_EQ(e->getParameter(e, EntryOutputVolume), volumes[programs.back()]);
        levels.push_back(level());
    }
    EXPECT_EQ(programs, (std::vector<int> { 1, 2, 2, 1, 0, 0 }));
    // Each program sounds as loud as it was stored.
    EXPECT_GT(levels[0], first * 1.2f);
    EXPECT_GT(levels[1], levels[0] * 1.2f);
    EXPECT_NEAR(levels[5], first, first * 0.05f);
}

// A quick save: the program last loaded gets what the user changed since.
TEST_F(VekEditorUse, AltShiftOnTheExportButtonSavesOverTheProgramLastLoaded)
{
    click(EntryNext);
    e->setParameter(e, EntryOutputVolume, 0.05f);
    const float changed = e->getParameter(e, EntryOutputVolume);
    click(EntryExport, kLButton | kAlt | kShift);
    Tool::Disk::Path_c saved;
    vek->getParaPath(EntryExport, &saved);
    EXPECT_EQ(saved, program(1));

    click(EntryPrevious);
    EXPECT_FLOAT_EQ(e->getParameter(e, EntryOutputVolume), volumes[0]);
    click(EntryNext);
    EXPECT_FLOAT_EQ(e->getParameter(e, EntryOutputVolume), changed);
    click(EntryNext);
    EXPECT_FLOAT_EQ(e->getParameter(e, EntryOutputVolume), volumes[2]);
}

// The keys and the wheel take the same way on every platform, paths
// aside: the Windows runs (seconds a case where x86 is emulated) leave them
// to the others.
#ifndef _WIN32

TEST_F(VekEditorUse, ArrowKeysStepThroughTheBankAndStopAtItsEnds)
{
    std::vector<int> programs;
    for (unsigned char key :
        { kVstKeyRight, kVstKeyRight, kVstKeyRight, kVstKeyLeft, kVstKeyLeft, kVstKeyLeft }) {
        EXPECT_EQ(call(effEditKeyDown, 0, key), 1);
        programs.push_back(vek->getParaVal(EntryProgram));
    }
    EXPECT_EQ(programs, (std::vector<int> { 1, 2, 2, 1, 0, 0 }));
    EXPECT_FLOAT_EQ(e->getParameter(e, EntryOutputVolume), volumes[0]);
    // Keys the editor leaves alone are not taken.
    EXPECT_EQ(call(effEditKeyDown, 0, kVstKeyUp), 0);
}

TEST_F(VekEditorUse, TheHostsWheelMovesTheSliderUnderTheMouseInsideAGesture)
{
    e->setParameter(e, EntryInFilterFreq, 0.5f);
    idle();
    editor->getFrame()->mouseMoved(centreOf(EntryInFilterFreq), 0);
    const VstInt32 stCA = vstFourCC("stCA");
    const VstIntPtr whee = vstFourCC("Whee");
    EXPECT_EQ(call(effVendorSpecific, stCA, whee, nullptr, 1.0f), 1);
    const float up = e->getParameter(e, EntryInFilterFreq);
    EXPECT_GT(up, 0.5f);
    EXPECT_EQ(gestures, (std::vector<std::string> { "begin 0", "end 0" }));
    EXPECT_EQ(call(effVendorSpecific, stCA, whee, nullptr, -1.0f), 1);
    EXPECT_LT(e->getParameter(e, EntryInFilterFreq), up);

    // Away from every control, and any other vendor's message: not taken.
    editor->getFrame()->mouseMoved(CPoint(-1, -1), 0);
    EXPECT_EQ(call(effVendorSpecific, stCA, whee, nullptr, 1.0f), 0);
    editor->getFrame()->mouseMoved(centreOf(EntryInFilterFreq), 0);
    EXPECT_EQ(call(effVendorSpecific, vstFourCC("stCB"), whee, nullptr, 1.0f), 0);
    EXPECT_EQ(gestures.size(), 4u);
}

// The toolkit's timers read this clock where a case puts it in.
uint32_t sNow = 0;
uint32_t testClock()
{
    return sNow;
}

// How many gestures on each entry the host was told of that it has not
// been told the end of.
std::map<int, int> openGestures(const std::vector<std::string>& heard)
{
    std::map<int, int> open;
    for (const std::string& w : heard) {
        if (w.rfind("begin ", 0) == 0)
            ++open[std::stoi(w.substr(6))];
        else if (w.rfind("end ", 0) == 0)
            --open[std::stoi(w.substr(4))];
    }
    std::erase_if(open, [](const auto& entry) { return entry.second == 0; });
    return open;
}

// Each kind of hold a person can leave under way as the host closes the
// editor: a knob dragged, a knob stepped again and again with alt, a step
// button repeating, a modulation amount waiting to know whether a second
// click comes. Held at the close, the host has been told the end of every
// gesture the editor began, on each entry, by the time effEditClose
// returns, and hears nothing more of the editor however long it goes on
// idling: a host in touch automation keeps an entry touched until its end.
// Let go before the close, the same. Before, a hold at the close left its
// gesture begun and never ended (begin 1, end 0).
TEST_F(VekEditorUse, AnEditorClosedWhileAControlIsHeldEndsEveryGestureItBegan)
{
    CVSTGUITimer::setClock(&testClock);
    const uint32_t doubleClick = uint32_t(OsLib_c::getDoubleClickTreshold());
    const struct {
        const char* name;
        int entry;
        long buttons;
        int dragBy; // pixels up after the press
        uint32_t heldFor; // ms of the editor's idle passes while held
        bool gesture; // the press begins one on its entry
    } holds[] = {
        { "a drag", EntryInGain, kLButton, 6, 50, true },
        { "a repeat", EntryInGain, kLButton | kAlt, 0, CControlQx::RepeatMilliseconds + 50, true },
        { "a step button", EntryNext, kLButton, 0, CTouchAreaQx::FirstRepeat + 50, false },
        { "a double-click's wait", EntryModAmount1, kLButton, 0, doubleClick / 2, true },
    };
    const std::map<int, int> none;
    static int window = 0;
    for (const auto& hold : holds)
        for (const bool letGo : { false, true }) {
            SCOPED_TRACE(std::string(hold.name) + (letGo ? ", let go before the close" : ", held"));
            // The bank's first program, so that the step button has one to
            // step to.
            ASSERT_TRUE(vek->importPatch(0, program(0)));
            if (!editor->isEditorOpen()) {
                ASSERT_TRUE(editor->open(&window));
            }
            idle();
            writes.clear();
            CFrame* frame = editor->getFrame();
            CPoint at = centreOf(hold.entry);
            frame->mouseDown(at, hold.buttons);
            if (hold.dragBy != 0) {
                at.y -= hold.dragBy;
                frame->mouseMoved(at, hold.buttons);
            }
            for (uint32_t t = 0; t < hold.heldFor; t += 10) {
                sNow += 10;
                idle(1);
            }
            const std::map<int, int> begun { { hold.entry, 1 } };
            EXPECT_EQ(openGestures(writes), hold.gesture ? begun : none);
            if (letGo)
                frame->mouseUp(at, hold.buttons);

            call(effEditClose);
            EXPECT_FALSE(editor->isEditorOpen());
            EXPECT_EQ(openGestures(writes), none);
            // The host goes on: its idle calls, and the plug-in's own idle
            // work, which carries out what the editor asked for.
            const std::vector<std::string> atTheClose = writes;
            for (int t = 0; t < 300; ++t) {
                sNow += 10;
                idle(1);
                vek->SynthIdle();
            }
            EXPECT_EQ(writes, atTheClose);
        }
}

// A host that closes the plug-in with its editor still open, a knob held
// in it: the editor goes with the plug-in, and the host hears the end of
// the knob's gesture before effClose returns. Before, begin 1, end 0.
TEST_F(VekEditorUse, AHostThatClosesThePluginWithAKnobHeldHearsTheEndOfItsGesture)
{
    writes.clear();
    CPoint at = centreOf(EntryInGain);
    editor->getFrame()->mouseDown(at, kLButton);
    at.y -= 6;
    editor->getFrame()->mouseMoved(at, kLButton);
    call(effMainsChanged, 0, 0);
    call(effClose);
    e = nullptr;
    EXPECT_EQ(writes, (std::vector<std::string> { "begin 2", "automate 2", "end 2" }));
}

#else

std::wstring sShown;

bool typeAHalf(const wchar_t* shown, wchar_t* typed, int capacity)
{
    sShown = shown;
    wcsncpy(typed, L"0.5", size_t(capacity));
    return true;
}

// A control that takes a typed value (the modulation amount, once a product
// enables it) asks the Windows value dialog.
TEST_F(VekEditorUse, AModulationAmountTakesTheValueTypedIntoTheDialog)
{
    e->setParameter(e, EntryModAmount1, 0.25f);
    idle();
    editor->getRecord(EntryModAmount1).qx->setFlagValueDialogEnabled(true);
    WinValueDialog::setHook(typeAHalf);
    click(EntryModAmount1, kRButton);
    WinValueDialog::setHook(nullptr);
    EXPECT_EQ(sShown, L"-0.5000");
    EXPECT_NEAR(e->getParameter(e, EntryModAmount1), 0.75f, 1e-3f);
}

#endif

} // namespace

#endif
