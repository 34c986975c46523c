/*
 * Builds the effect editor's controls from the VekLayout::Controls table. The constructor loads
 * every control picture into bitmaps by base id. Once the synth is initialized and the base frame
 * opens, openCore passes each Placement to place. place picks the page, resolves the picture and
 * either calls a framework factory or a helper that builds the control and registers it through
 * createGeneralQx. The rectangles the helpers build match rectAt in the layout header, so a change
 * to one must be made in the other.
 */
#include "editor/VekEditor.h"

#include "editor/CommandControls.h"
#include "editor/ValueControls.h"
#include "editor/WaveDisplayOwner.h"
#include "foundation/FileDialog.h"
#include "framework/Synth.h"
#include "platform/vstgui/CVuMeter.h"

using namespace VSTGUI;
using namespace VekLayout;

namespace {

// Length passed with a null table when the synth does not implement WaveDisplayOwner_i.
constexpr int WaveTableLength = 1024;
// Segment count for both level meters.
constexpr int MeterSegments = 4;
// The step grids' digits, as high as a menu's.
constexpr int StepTextHeight = 14;
// Both pop-up flags: texts drawn, group names stripped.
constexpr bool MenuFlags = true;

// What the file buttons ask the file chooser.
struct FileChoice {
    int entry;
    const char* title;
    const char* typeText;
    const char* startFolder;
    int mode;
};

// fileButton matches each FileButton placement's entry against these rows; a FileButton entry with
// no row here creates nothing. The startup preset row gives no start folder.
constexpr FileChoice FileChoices[] = {
    { VekEntry::ImportProgram, "Import Vek Sound Program", "Standard FXP format", "User Presets",
        FileDialog_c::OpenFile },
    { VekEntry::ExportProgram, "Export Vek Sound Program", "Standard FXP format", "User Presets",
        FileDialog_c::SaveFile },
    { VekEntry::SetStartupPreset, "Set Startup Preset", "FXP format", nullptr, FileDialog_c::OpenFile },
};

} // namespace

// loadScaleBitmaps fills bitmaps here, before openCore and its helpers index into it.
VekEditor_c::VekEditor_c(AudioEffect* effect)
    : SynthEditor_c(effect, EditIndexes, 2, PicMainPage, PicOptionsPage, true)
{
    reInit();
    setTextColour(ColourA);
    loadScaleBitmaps();
}

VekEditor_c::~VekEditor_c() = default;

void VekEditor_c::loadScaleBitmaps()
{
    // bitmaps is indexed by base id, so every id in BitmapIds must stay below its 200 slots; the
    // largest, PicTextFace, is 42.
    for (int id : BitmapIds)
        bitmaps[id] = loadBitmap(id);
    loadTextFace(PicTextFace);
}

CBitmap* VekEditor_c::getControlBitmap(int baseId) const
{
    // Ids out of range, such as NoPicture (-1) or 200, give nullptr instead of reading past the
    // array.
    return baseId >= 0 && baseId < int(std::size(bitmaps)) ? bitmaps[baseId] : nullptr;
}

bool VekEditor_c::openCore(void* systemWindow, bool createFrame)
{
    // The || chain short-circuits, so the base openCore runs only when the synth exists and
    // reports itself initialized.
    if (synth == nullptr || !synth->getFlagInitialized()
        || !SynthEditor_c::openCore(systemWindow, createFrame))
        return false;
    // The guard lives until return, so every place call runs inside the host call.
    Synth::HostCall call(synth);
    setFrameEntry(1, mainPage);
    for (const Placement& p : Controls)
        place(p);
    // Marked open only after every control of both pages is placed.
    setOpen(true);
    return true;
}

CColor VekEditor_c::inkOf(Ink ink) const
{
    // Ink::None falls to the default and draws in colour A.
    switch (ink) {
    case Ink::B:
        return ColourB;
    case Ink::White:
        return kWhiteCColor;
    default:
        return ColourA;
    }
}

void VekEditor_c::place(const Placement& p)
{
    // A placement whose page frame is null is skipped without building anything.
    CModulFrameQx* page = p.page == Page::Main ? mainPage : optionsPage;
    if (page == nullptr)
        return;
    // NoPicture gives a null picture. The meter's dark picture is always PicMeterOff, whatever the
    // placement names.
    CBitmap* picture = p.picture >= 0 ? bitmaps[p.picture] : nullptr;
    switch (p.kind) {
    case Kind::SliderV:
        return sliderV(p, page);
    case Kind::SliderH:
        return sliderH(p, page);
    case Kind::Knob:
        return knob(p, page);
    case Kind::Wheel:
        return wheel(p, page);
    case Kind::Lamp:
        return createOnLight(page, p.entry, p.x, p.y, picture, p.setting);
    case Kind::Meter:
        return createVUMeter(
            page, p.entry, p.x, p.y, picture, bitmaps[PicMeterOff], MeterSegments, kHorizontal);
    case Kind::Menu:
    case Kind::FileMenu: {
        // Menus get both flags from MenuFlags; a FileMenu gets false for both, so it draws no
        // text.
        const bool flags = p.kind == Kind::Menu && MenuFlags;
        return createMenu(page, p.entry, p.x, p.y, p.w, p.h, inkOf(p.ink), flags, flags, kCenterText);
    }
    case Kind::Display:
        return createVarDisplay(page, p.entry, p.x, p.y, p.w, p.h, inkOf(p.ink));
    case Kind::Depth:
        return createDepth(page, p.entry, p.x, p.y, p.w, p.h);
    case Kind::ModeButton:
        return createOnOff(page, p.entry, p.x, p.y, picture, false);
    case Kind::Touch:
        createTouchControl(page, p.entry, p.setting, -1, 0, p.x, p.y, p.w, p.h, true, nullptr, 1);
        return;
    case Kind::Snapshot:
        createTouchControl(page, p.entry, p.setting, 0, 0, p.x, p.y, p.w, p.h, false, picture, 1);
        return;
    case Kind::Info:
        return createInfo(page, p.entry, p.x, p.y, p.w, p.h);
    case Kind::FileButton:
        return fileButton(p, page);
    case Kind::LearnMenu:
        return createMenuECS(page, p.entry, p.x, p.y, inkOf(p.ink), picture);
    case Kind::StepGrid:
        return stepGrid(p, page);
    case Kind::WaveDisplay: {
        // A synth without WaveDisplayOwner_i gets a null table of WaveTableLength points.
        auto* owner = dynamic_cast<WaveDisplayOwner_i*>(synth);
        createWD(page, p.entry, p.x, p.y, picture, owner != nullptr ? owner->getWaveDisplayTable() : nullptr,
            owner != nullptr ? owner->getWaveDisplayLength() : WaveTableLength, inkOf(p.ink), true);
        return;
    }
    case Kind::FileList:
        // Only the Bank entry passes true.
        createMenuFileList(page, p.entry, 0, nullptr, p.x, p.y, p.w, p.h, p.entry == VekEntry::Bank, "- - -");
        return;
    case Kind::TextField:
        createTextEdit(page, p.entry, p.x, p.y, p.w, p.h, inkOf(p.ink), kNormalFace, kLeftText, false);
        // Matches the layout's "not typed into": the field never takes clicks.
        setMouseEnabled(p.entry, false);
        return;
    case Kind::PathLabel:
        return pathLabel(p, page);
    }
}

// ---- Controls that need more than a factory ----

void VekEditor_c::sliderV(const Placement& p, CModulFrameQx* page)
{
    // The track runs from y + 1 to y + h - 1. For PitchPitch (237, 20, h 109) that is 237..275
    // across and 21..128 down at 100 per cent.
    CBitmap* handle = bitmaps[p.picture];
    if (handle == nullptr)
        return;
    auto* slider
        = new CSliderQx(scaleRect(p.x, p.y + 1, p.x + HandleWidthV, p.y + p.h - 1), this, p.entry, handle);
    createGeneralQx(slider, p.entry, page);
}

void VekEditor_c::sliderH(const Placement& p, CModulFrameQx* page)
{
    // The track spans x + 1 to x + HorizontalTrack and is as high as the handle. For CutFilterHigh
    // that is 141..237 across and 52..90 down at 100 per cent.
    CBitmap* handle = bitmaps[p.picture];
    if (handle == nullptr)
        return;
    auto* slider = new CSliderQx(
        scaleRect(p.x + 1, p.y, p.x + HorizontalTrack, p.y + HandleHeightH), this, p.entry, handle);
    createGeneralQx(slider, p.entry, page);
}

void VekEditor_c::knob(const Placement& p, CModulFrameQx* page)
{
    CBitmap* film = bitmaps[p.picture];
    const PictureSize* size = pictureSize(p.picture);
    if (film == nullptr || size == nullptr)
        return;
    // The knob's height is one frame of the stacked film. PicKnob at 100 per cent is 1944 / 81 =
    // 24 pixels, square with its width of 24.
    const int frames = size->frames;
    const int sx = scale(p.x);
    const int sy = scale(p.y);
    auto* made = new CMIKnob(CRect(sx, sy, sx + film->getWidth(), sy + film->getHeight() / frames), this,
        p.entry, film, frames, false, kCMIKStacked);
    // Round pictures: the page shows around them.
    made->setDrawTransparent(true);
    createGeneralQx(made, p.entry, page);
}

void VekEditor_c::wheel(const Placement& p, CModulFrameQx* page)
{
    CBitmap* film = bitmaps[p.picture];
    const PictureSize* size = pictureSize(p.picture);
    if (film == nullptr || size == nullptr)
        return;
    auto* made = new CMIKnob(scaleRect(p.x, p.y, p.x + WheelWidth, p.y + WheelHeight), this, p.entry, film,
        size->frames, false, kCMIKStacked);
    // A nonzero setting turns the wheel the other way. OutputWet has setting 1, OutputAmount 0.
    made->setInverted(p.setting != 0);
    createGeneralQx(made, p.entry, page);
}

// The marker frame count comes from the picture table: 2 for PicStepMarker.
void VekEditor_c::stepGrid(const Placement& p, CModulFrameQx* page)
{
    // The page's picture draws the grid the steps stand in.
    auto* grid = new CStepSeqQx(scaleRect(p.x, p.y, p.x + p.w, p.y + p.h), this, p.entry, getControlHost(),
        mainBitmap, bitmaps[p.picture], inkOf(p.ink),
        { .columns = StepColumns,
            .rows = StepRows,
            .margin = StepMargin,
            .markerFrames = pictureSize(p.picture)->frames,
            .showFirst = false,
            .showSecond = true,
            .columnOrder = false,
            .transpose = true });
    // Step digits use the same 14-pixel face as the menus.
    grid->setFont(textFont(StepTextHeight));
    createGeneralQx(grid, p.entry, page);
}

void VekEditor_c::fileButton(const Placement& p, CModulFrameQx* page)
{
    // All rows are scanned. Each entry appears once in FileChoices, so at most one button is made.
    for (const FileChoice& c : FileChoices) {
        if (c.entry != p.entry)
            continue;
        CControlQx* button = createFileControlImg(
            page, p.entry, c.title, c.typeText, "*.fxp", c.startFolder, c.mode, p.x, p.y, bitmaps[p.picture]);
        // Alt and shift on the export button take the path of the program
        // last loaded instead of asking for one.
        if (auto* exporter = dynamic_cast<CFileDialog4Qx*>(button);
            exporter != nullptr && p.entry == VekEntry::ExportProgram)
            exporter->setAlt(Synth::CmdPresetPathToText, VekEntry::ExportProgram, 0);
    }
}

void VekEditor_c::pathLabel(const Placement& p, CModulFrameQx* page)
{
    const CColor colour = inkOf(p.ink);
    // The font height equals the field height, e.g. 14 for the startup preset path.
    auto* path = new CLabelQx(
        scaleRect(p.x, p.y, p.x + p.w, p.y + p.h), this, p.entry, -1, textFont(p.h), &colour, kLeftText);
    path->setMouseEnabled(false);
    createGeneralQx(path, p.entry, page);
}
