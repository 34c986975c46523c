// The effect's editor: both pages built and rendered at 100, 150 and 200
// per cent. Every control lies inside its page, no two overlap where the
// layout does not overlap them, and each control's pixels follow its
// value. The renders are written into the build tree as PNG files.
#include "editor/VekEditor.h"

#include "editor/CControlQx.h"
#include "framework/SysGlo.h"
#include "platform/vstgui/CDrawContext.h"
#include "platform/vstgui/CParamDisplay.h"
#include "tests/editor/HostWindow.h"
#include "tests/editor/VekStandIn.h"

#ifndef _WIN32
#include "tests/support/ScopedPreferences.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace VSTGUI;
using namespace vek_test;

#if defined(MIRANDEL_EDITOR_BITMAPS) && MIRANDEL_VSTGUI_PNG

namespace {

struct Placed {
    CView* view;
    int editIdx;
    bool onOptions;
};

// Pairs of entries whose controls the layout itself places over each
// other: the step modulators' file menus over their grids, the wave
// buttons over the wave display, the chorus lamp over its slider, the
// import button's first column under the next-preset button, the options
// page's two information areas, sliders 34 pixels apart whose 38-pixel
// handles overlap, and the matrix rows 13 pixels apart at 14 high.
std::set<std::pair<int, int>> layoutOverlaps()
{
    namespace E = VekEntry;
    std::set<std::pair<int, int>> pairs
        = { { E::StepMod1File, E::StepMod1Steps }, { E::StepMod2File, E::StepMod2Steps },
              { E::WaveDisplay, E::PreviousWave }, { E::WaveDisplay, E::NextWave },
              { E::ChorusWet, E::ChorusWetLamp }, { E::ImportProgram, E::NextPreset },
              { E::OptionsCorner, E::OptionsInformation }, { E::CutFilterHigh, E::CutFilterLow },
              { E::PitchPitch, E::PitchFix }, { E::PitchFix, E::PitchNote }, { E::PitchNote, E::PitchTrack },
              { E::PitchTrack, E::PitchSpeedUp }, { E::PitchSpeedUp, E::PitchSpeedDown },
              { E::EqLowFrequency, E::EqLowGain }, { E::EqLowGain, E::EqHighFrequency },
              { E::EqHighFrequency, E::EqHighGain }, { E::HpFilterCutoff, E::HpFilterResonance },
              { E::HpFilterResonance, E::LpFilterCutoff }, { E::LpFilterCutoff, E::LpFilterResonance } };
    for (int first : { E::ModAmount1, E::ModSource1, E::ModDestination1 })
        for (int k = 0; k + 1 < E::ModRows; ++k)
            pairs.insert({ first + k, first + k + 1 });
    return pairs;
}

// Controls whose picture does not show their value: information areas and
// command buttons, texts, the file lists and grids (their text), the file
// menus (no text drawn) and the wave display (its table).
const std::set<int> valueless = { VekEntry::MainInformation, VekEntry::OutputInformation,
    VekEntry::OptionsCorner, VekEntry::OptionsInformation, VekEntry::PreviousWave, VekEntry::NextWave,
    VekEntry::PreviousPreset, VekEntry::NextPreset, VekEntry::ImportProgram, VekEntry::ExportProgram,
    VekEntry::SetStartupPreset, VekEntry::Snapshot, VekEntry::VersionText, VekEntry::StartupPresetPath,
    VekEntry::StepMod1Steps, VekEntry::StepMod2Steps, VekEntry::Bank, VekEntry::Program,
    VekEntry::StepMod1File, VekEntry::StepMod2File, VekEntry::WaveDisplay };

} // namespace

struct VekEditorLayout : ::testing::Test {
#ifndef _WIN32
    ScopedPreferences prefs;
#endif
    std::unique_ptr<VekStandIn> synth = std::make_unique<VekStandIn>();
    std::unique_ptr<VekEditor_c> editor;

    void SetUp() override
    {
        CBitmap::setResourceFolder(MIRANDEL_EDITOR_BITMAPS);
        synth->open();
        ASSERT_TRUE(synth->getFlagInitialized());
        editor = std::make_unique<VekEditor_c>(synth.get());
    }
    void TearDown() override
    {
        editor.reset();
        synth->close();
        CBitmap::setResourceFolder("");
    }
    void openAt(int r)
    {
        synth->getSysGlo()->setParaVal(0, SysGlo_c::GuiResolution, r);
        ASSERT_TRUE(editor->open(window));
        if (editor->getResIdx() != r)
            editor->switchResolution(r);
        ASSERT_EQ(editor->getResIdx(), r);
    }
    // Every registered control once, with its first edit index and page.
    std::vector<Placed> placed()
    {
        std::vector<Placed> all;
        std::set<CView*> seen;
        for (int i = 0; i < VekEditor_c::EditIndexes; ++i) {
            const auto& record = editor->getRecord(i);
            CView* view = record.qx != nullptr ? static_cast<CView*>(record.qx) : record.toolkit;
            if (view == nullptr || !seen.insert(view).second)
                continue;
            const bool options
                = editor->getOptionsPage() != nullptr && editor->getOptionsPage()->isChild(view);
            all.push_back({ view, i, options });
        }
        return all;
    }
    // The page's pixels after the idle pass has drawn the values (the
    // frame's own, until the next render). The pass redraws the page when
    // anything is dirty or invalid, as the window shows it; a second,
    // forced redraw would cost as much again and show nothing new.
    const std::vector<uint8_t>& render(bool options)
    {
        if (options != (editor->getFrame()->isChild(editor->getOptionsPage())))
            editor->switchToOptions();
        editor->idle();
        return editor->getFrame()->getDrawContext()->getImage().pixels;
    }
    // Are the two frames alike outside the rectangle?
    static bool sameOutside(
        const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, const CRect& r)
    {
        if (a.size() != b.size())
            return false;
        const size_t rowBytes = size_t(width) * 4;
        const size_t left = size_t(std::clamp(r.left, 0, width)) * 4;
        const size_t right = size_t(std::clamp(r.right, 0, width)) * 4;
        for (size_t row = 0; row * rowBytes < a.size(); ++row) {
            const auto x = a.begin() + std::ptrdiff_t(row * rowBytes);
            const auto y = b.begin() + std::ptrdiff_t(row * rowBytes);
            const bool crossed = int(row) >= r.top && int(row) < r.bottom && left < right;
            const bool same = crossed ? std::equal(x, x + std::ptrdiff_t(left), y)
                    && std::equal(
                        x + std::ptrdiff_t(right), x + std::ptrdiff_t(rowBytes), y + std::ptrdiff_t(right))
                                      : std::equal(x, x + std::ptrdiff_t(rowBytes), y);
            if (!same)
                return false;
        }
        return true;
    }
    static std::vector<uint8_t> cut(const std::vector<uint8_t>& pixels, int width, const CRect& r)
    {
        std::vector<uint8_t> part;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                for (int k = 0; k < 4; ++k)
                    part.push_back(pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(k)]);
        return part;
    }
};

// Every control of the layout is made where the page pictures expect it,
// and each lies inside its page at every resolution.
TEST_F(VekEditorLayout, ControlsLieInsideTheirPagesWithoutStrayOverlaps)
{
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        openAt(r);
        const CRect mainPage = editor->getMainPage()->getViewSize();
        const CRect optionsPage = editor->getOptionsPage()->getViewSize();
        // Each control of the layout is where the page pictures expect it.
        for (const VekLayout::Placement& p : VekLayout::Controls) {
            const auto& record = editor->getRecord(p.entry);
            CView* view = record.qx != nullptr ? static_cast<CView*>(record.qx) : record.toolkit;
            ASSERT_NE(view, nullptr) << p.entry;
            const VekLayout::Rect at = VekLayout::rectAt(p, r);
            EXPECT_EQ(view->getViewSize(), CRect(at.left, at.top, at.right, at.bottom)) << p.entry;
        }
        const std::vector<Placed> all = placed();
        for (const Placed& p : all) {
            const CRect& v = p.view->getViewSize();
            const CRect page = p.onOptions ? optionsPage : mainPage;
            EXPECT_EQ(v.intersection(page), v) << p.editIdx;
            EXPECT_FALSE(v.isEmpty()) << p.editIdx;
        }
        const auto allowed = layoutOverlaps();
        for (size_t a = 0; a < all.size(); ++a)
            for (size_t b = a + 1; b < all.size(); ++b) {
                if (all[a].onOptions != all[b].onOptions)
                    continue;
                const CRect both = all[a].view->getViewSize().intersection(all[b].view->getViewSize());
                if (both.isEmpty())
                    continue;
                const auto pair = std::minmax(all[a].editIdx, all[b].editIdx);
                EXPECT_TRUE(allowed.count(pair) != 0) << pair.first << " over " << pair.second;
            }
        const std::string pct = std::to_string(r == 0 ? 100 : r == 1 ? 150 : 200);
        render(false);
        EXPECT_TRUE(editor->getFrame()->getDrawContext()->savePNG("vek-main-" + pct + ".png"));
        render(true);
        EXPECT_TRUE(editor->getFrame()->getDrawContext()->savePNG("vek-options-" + pct + ".png"));
        editor->close();
    }
}

// Each control's pixels follow its parameter: among the values 0, 0.5 and
// 1 at least two draw it differently. Drawing one control never changes a
// pixel outside it.
TEST_F(VekEditorLayout, ControlPixelsFollowTheirValues)
{
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        openAt(r);
        const int width = editor->getFrame()->getDrawContext()->getWidth();
        std::vector<uint8_t> before;
        for (const Placed& p : placed()) {
            if (valueless.count(p.editIdx) != 0 || p.onOptions)
                continue;
            const CRect& own = p.view->getViewSize();
            std::vector<std::vector<uint8_t>> shots;
            for (float v : { 0.0f, 0.5f, 1.0f }) {
                synth->setParameterAutomated(p.editIdx, v);
                editor->setDirty(p.editIdx, false);
                const std::vector<uint8_t>& frame = render(false);
                // Only this control's pixels may change (its lamp or
                // display follows through the plug-in object's links only,
                // which the stand-in has none of).
                if (!shots.empty()) {
                    EXPECT_TRUE(sameOutside(frame, before, width, own)) << p.editIdx;
                }
                before = frame;
                shots.push_back(cut(frame, width, own));
            }
            EXPECT_TRUE(shots[0] != shots[1] || shots[1] != shots[2]) << p.editIdx;
        }
        editor->close();
    }
}

// At 150 per cent every control lies at 1.5 times its 100 per cent
// position, truncated.
TEST_F(VekEditorLayout, At150EveryControlLiesAtOneAndAHalfTimes)
{
    openAt(0);
    std::map<int, CRect> at100;
    for (const Placed& p : placed())
        at100[p.editIdx] = p.view->getViewSize();
    editor->close();
    openAt(1);
    for (const Placed& p : placed()) {
        const CRect& r = p.view->getViewSize();
        const CRect& base = at100[p.editIdx];
        EXPECT_EQ(r.left, base.left * 3 / 2) << p.editIdx;
        EXPECT_EQ(r.top, base.top * 3 / 2) << p.editIdx;
    }
    // The text field keeps its place on the page at 100 per cent as the
    // offset of its background.
    auto* version = dynamic_cast<CTextEdit*>(editor->getRecord(99).toolkit);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->getBackOffset(), CPoint(492, 29));
}

// "Pitch Mode" shows one picture per value of its range, three here.
TEST_F(VekEditorLayout, PitchModeShowsEachOfItsStates)
{
    openAt(0);
    const auto& record = editor->getRecord(VekEntry::PitchMode);
    ASSERT_NE(record.qx, nullptr);
    EXPECT_EQ(record.qx->getViewSize().height(), 20);
    const int width = editor->getFrame()->getDrawContext()->getWidth();
    std::set<std::vector<uint8_t>> looks;
    for (float v : { 0.0f, 0.5f, 1.0f }) {
        synth->setParameterAutomated(VekEntry::PitchMode, v);
        editor->setDirty(VekEntry::PitchMode, false);
        looks.insert(cut(render(false), width, record.qx->getViewSize()));
    }
    EXPECT_EQ(looks.size(), 3u);
}

// Before the plug-in object is initialised the editor neither opens nor
// builds a control.
TEST(VekEditorLayoutClosed, NotInitialisedOpensNothing)
{
#ifndef _WIN32
    ScopedPreferences prefs;
#endif
    CBitmap::setResourceFolder(MIRANDEL_EDITOR_BITMAPS);
    VekStandIn synth;
    {
        VekEditor_c editor(&synth);
        EXPECT_FALSE(editor.open(window));
        for (int i = 0; i < VekEditor_c::EditIndexes; ++i) {
            EXPECT_EQ(editor.getRecord(i).qx, nullptr);
            EXPECT_EQ(editor.getRecord(i).toolkit, nullptr);
        }
    }
    CBitmap::setResourceFolder("");
}

// Every picture is there at each resolution, drawn at its own size: half
// as large again at 150 per cent (rounded up), twice as large at 200, each
// frame of a picture that stacks several on its own; the pages too, so
// that the options page holds its controls at every size.
TEST_F(VekEditorLayout, EveryPictureAtEachResolution)
{
    for (int r = 0; r < 3; ++r) {
        editor->setResIdx(r);
        for (const VekLayout::PictureSize& p : VekLayout::Pictures) {
            CBitmap* at = editor->loadBitmap(p.id);
            ASSERT_NE(at, nullptr) << p.id << " at " << r;
            const auto grown = [r](int v) { return r == 1 ? (3 * v + 1) / 2 : r == 2 ? 2 * v : v; };
            EXPECT_EQ(at->getWidth(), grown(p.width)) << p.id << " at " << r;
            // As the editor reads the frames: the height over their count.
            const int frame = at->getHeight() / p.frames;
            EXPECT_GE(frame, grown(p.height / p.frames)) << p.id << " at " << r;
            if (p.height % p.frames == 0) {
                EXPECT_EQ(frame, grown(p.height / p.frames)) << p.id << " at " << r;
                EXPECT_EQ(at->getHeight() % p.frames, 0) << p.id << " at " << r;
            }
        }
    }
}

#endif
