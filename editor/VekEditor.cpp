#include "editor/VekEditor.h"

#include "editor/CommandControls.h"
#include "editor/ValueControls.h"
#include "editor/WaveDisplayOwner.h"
#include "foundation/FileDialog.h"
#include "framework/Synth.h"
#include "platform/vstgui/CVuMeter.h"

using namespace VSTGUI;

namespace {

// Sizes at 100 per cent of the slider handles, which fix the sliders'
// rectangles (the handles' pictures follow the resolution).
constexpr int HandleWidthV = 38;
constexpr int HandleHeightH = 38;
constexpr int HorizontalTrack = 97;
constexpr int WheelWidth = 30;
constexpr int WheelHeight = 88;
constexpr int WheelFrames = 128;
constexpr int WaveTableLength = 1024;

constexpr int CmdNextWave = 2;
constexpr int CmdPreviousWave = 3;
constexpr int CmdPresetPathToText = 13;
constexpr int CmdNextPreset = 15;
constexpr int CmdPreviousPreset = 16;
constexpr int CmdSnapshot = 11;

} // namespace

VekEditor_c::VekEditor_c(AudioEffect* effect)
    : SynthEditor_c(effect, EditIndexes, 2, 1, 9, true)
{
    reInit();
    setTextColour(ColourA);
    loadScaleBitmaps();
}

VekEditor_c::~VekEditor_c() = default;

void VekEditor_c::loadScaleBitmaps()
{
    for (int id : BitmapIds)
        bitmaps[id] = loadBitmap(id);
}

CBitmap* VekEditor_c::getControlBitmap(int baseId) const
{
    return baseId >= 0 && baseId < int(std::size(bitmaps)) ? bitmaps[baseId] : nullptr;
}

bool VekEditor_c::openCore(void* systemWindow, bool createFrame)
{
    if (synth == nullptr || !synth->getFlagInitialized()
        || !SynthEditor_c::openCore(systemWindow, createFrame))
        return false;
    Synth::HostCall call(synth);
    setFrameEntry(1, mainPage);
    buildInformation();
    buildInput();
    buildEffectAudio();
    buildModulation();
    buildOutput();
    buildOptions();
    setOpen(true);
    return true;
}

// ---- Placement helpers ----

void VekEditor_c::sliderV(int editIdx, int x, int y, int length)
{
    CBitmap* handle = bitmaps[BmpSliderV];
    if (handle == nullptr)
        return;
    auto* slider
        = new CSliderQx(scaleRect(x, y + 1, x + HandleWidthV, y + length - 1), this, editIdx, handle);
    createGeneralQx(slider, editIdx, mainPage);
}

void VekEditor_c::sliderH(int editIdx, int x, int y, int bitmapId)
{
    CBitmap* handle = bitmaps[bitmapId];
    if (handle == nullptr)
        return;
    auto* slider
        = new CSliderQx(scaleRect(x + 1, y, x + HorizontalTrack, y + HandleHeightH), this, editIdx, handle);
    createGeneralQx(slider, editIdx, mainPage);
}

void VekEditor_c::knob(int editIdx, int x, int y, int bitmapId, int frames)
{
    CBitmap* film = bitmaps[bitmapId];
    if (film == nullptr)
        return;
    const int sx = scale(x);
    const int sy = scale(y);
    auto* made = new CMIKnob(CRect(sx, sy, sx + film->getWidth(), sy + film->getHeight() / frames), this,
        editIdx, film, frames, false, kCMIKStacked);
    // Round pictures: the page shows around them.
    made->setDrawTransparent(true);
    createGeneralQx(made, editIdx, mainPage);
}

void VekEditor_c::wheel(int editIdx, int x, int y, bool inverted)
{
    CBitmap* film = bitmaps[BmpWheel];
    if (film == nullptr)
        return;
    auto* made = new CMIKnob(scaleRect(x, y, x + WheelWidth, y + WheelHeight), this, editIdx, film,
        WheelFrames, false, kCMIKStacked);
    made->setInverted(inverted);
    createGeneralQx(made, editIdx, mainPage);
}

void VekEditor_c::lamp(int editIdx, int x, int y, int bitmapId, int mode)
{
    createOnLight(mainPage, editIdx, x, y, bitmaps[bitmapId], mode);
}

// ---- Sections ----

void VekEditor_c::buildInformation()
{
    // A click opens the options page.
    createInfo(mainPage, 50, 632, 314, 130, 32);
}

void VekEditor_c::buildInput()
{
    sliderV(0, 12, 20, 109);
    knob(1, 59, 22, BmpKnob, 81);
    knob(3, 63, 70, BmpWidthKnob, 91);
    knob(2, 59, 108, BmpKnob, 81);
    lamp(58, 27, 134, BmpLamp, 1);
    createVUMeter(mainPage, 97, 55, 148, bitmaps[BmpMeterOn], bitmaps[BmpMeterOff], 4, kHorizontal);
    createMenu(mainPage, 4, 22, 190, 68, 14, ColourA, true, true, kCenterText);
    createMenu(mainPage, 5, 22, 210, 68, 14, ColourA, true, true, kCenterText);
    knob(6, 23, 239, BmpKnob, 81);
    knob(7, 23, 288, BmpKnob, 81);
    sliderV(8, 54, 227, 97);
    lamp(59, 52, 176, BmpLamp, 0);
}

void VekEditor_c::buildEffectAudio()
{
    sliderV(9, 102, 20, 109);
    lamp(60, 117, 133, BmpLamp, 2);
    sliderH(10, 140, 52, BmpSliderCutHigh);
    sliderH(11, 140, 86, BmpSliderCutLow);
    lamp(61, 185, 133, BmpLampSmall, 0);
    createOnOff(mainPage, 12, 196, 24, bitmaps[BmpPitchMode], false);
    createVarDisplay(mainPage, 53, 240, 7, 30, 13, ColourB);
    sliderV(13, 237, 20, 109);
    sliderV(14, 271, 20, 109);
    lamp(62, 252, 133, BmpLamp, 2);
    lamp(63, 286, 133, BmpLamp, 0);
    createVarDisplay(mainPage, 54, 310, 7, 28, 13, ColourB);
    for (int k = 0; k < 4; ++k)
        sliderV(15 + k, 305 + 34 * k, 20, 109);
    sliderV(19, 449, 20, 109);
    lamp(64, 464, 133, BmpLampSmall, 0);
    createMenu(mainPage, 20, 494, 64, 94, 14, ColourA, true, true, kCenterText);
    auto* owner = dynamic_cast<WaveDisplayOwner_i*>(synth);
    createWD(mainPage, 55, 494, 15, bitmaps[BmpWave],
        owner != nullptr ? owner->getWaveDisplayTable() : nullptr,
        owner != nullptr ? owner->getWaveDisplayLength() : WaveTableLength, ColourA, true);
    createTouchControl(mainPage, 56, CmdPreviousWave, -1, 0, 560, 15, 13, 13, true, nullptr, 1);
    createTouchControl(mainPage, 57, CmdNextWave, -1, 0, 574, 15, 13, 13, true, nullptr, 1);
    sliderH(21, 492, 86, BmpSliderReplace);
    lamp(65, 536, 133, BmpLampSmall, 0);
    for (int k = 0; k < 4; ++k)
        sliderV(22 + k, 603 + 34 * k, 20, 97);
    lamp(66, 635, 133, BmpLamp, 2);
    lamp(67, 703, 133, BmpLamp, 2);
}

void VekEditor_c::buildModulation()
{
    for (int i = 0; i < 2; ++i) {
        const int base = 103 + 4 * i;
        createMenu(mainPage, base, 99, 164 + 48 * i, 14, 40, ColourA, false, false, kCenterText);
        auto* grid = new CStepSeqQx(scaleRect(107, 164 + 48 * i, 392, 206 + 48 * i), this, base + 1,
            getControlHost(), mainBitmap, bitmaps[BmpStepMarker], ColourA, 8, 2, 2, 2, false, true, false,
            true);
        grid->setFont(height2FontSize(scale(14)));
        createGeneralQx(grid, base + 1, mainPage);
        createVarDisplay(mainPage, base + 3, 401, 172 + 49 * i, 30, 14, ColourB);
        createMenu(mainPage, base + 2, 400, 189 + 49 * i, 30, 14, ColourB, true, true, kCenterText);
    }
    knob(37, 118, 268, BmpLfoKnob, 65);
    knob(39, 285, 268, BmpLfoKnob, 65);
    createMenu(mainPage, 38, 154, 280, 40, 14, ColourB, true, true, kCenterText);
    createMenu(mainPage, 40, 231, 280, 40, 14, ColourB, true, true, kCenterText);
    for (int k = 0; k < 7; ++k) {
        const int y = 168 + 13 * k;
        createMenu(mainPage, 71 + k, 449, y, 105, 14, ColourA, true, true, kCenterText);
        createDepth(mainPage, 41 + k, 556, y, 36, 14);
        createMenu(mainPage, 78 + k, 594, y, 105, 14, ColourA, true, true, kCenterText);
    }
    createMenuFileList(mainPage, 90, 0, nullptr, 341, 282, 95, 16, true, "- - -");
    createMenuFileList(mainPage, 91, 0, nullptr, 440, 282, 145, 16, false, "- - -");
    createTouchControl(mainPage, 87, CmdPreviousPreset, -1, 0, 588, 278, 16, 27, true, nullptr, 1);
    createTouchControl(mainPage, 88, CmdNextPreset, -1, 0, 605, 278, 16, 27, true, nullptr, 1);
    createFileControlImg(mainPage, 85, "Import Vek Sound Program", "Standard FXP format", "*.fxp",
        "User Presets", FileDialog_c::OpenFile, 620, 281, bitmaps[BmpImport]);
    CControlQx* exporter = createFileControlImg(mainPage, 86, "Export Vek Sound Program",
        "Standard FXP format", "*.fxp", "User Presets", FileDialog_c::SaveFile, 665, 281, bitmaps[BmpExport]);
    if (auto* button = dynamic_cast<CFileDialog4Qx*>(exporter))
        button->setAlt(CmdPresetPathToText, 86, 0);
}

void VekEditor_c::buildOutput()
{
    for (int k = 0; k < 4; ++k)
        sliderV(26 + k, 752 + 34 * k, 20, 109);
    lamp(69, 784, 143, BmpLamp, 0);
    lamp(70, 852, 143, BmpLamp, 1);
    sliderV(30, 760, 157, 97);
    lamp(68, 768, 154, BmpLamp, 0);
    for (int k = 0; k < 3; ++k)
        knob(31 + k, 729, 169 + 47 * k, BmpKnob, 81);
    createMenuECS(mainPage, 51, 814, 180, ColourA, bitmaps[BmpLearnMenu]);
    createTouchControl(mainPage, 89, CmdSnapshot, 0, 0, 814, 200, 38, 20, false, bitmaps[BmpSnapshot], 1);
    createInfo(mainPage, 92, 853, 180, 38, 20);
    wheel(35, 818, 224, false);
    wheel(36, 857, 224, true);
    knob(34, 783, 288, BmpKnob, 81);
    createVUMeter(mainPage, 98, 779, 328, bitmaps[BmpMeterOn], bitmaps[BmpMeterOff], 4, kHorizontal);
}

void VekEditor_c::buildOptions()
{
    if (optionsPage == nullptr)
        return;
    // A click anywhere below the texts goes back to the main page.
    createInfo(optionsPage, 93, 0, 349, 1, 1);
    createInfo(optionsPage, 94, 0, 150, 903, 200);
    createTextEdit(optionsPage, 99, 492, 29, 66, 14, kWhiteCColor, kNormalFace, kLeftText, false);
    setMouseEnabled(99, false);
    const CColor colourA = ColourA;
    auto* path = new CLabelQx(
        scaleRect(492, 92, 588, 106), this, 101, -1, height2FontSize(scale(14)), &colourA, kLeftText);
    path->setMouseEnabled(false);
    createGeneralQx(path, 101, optionsPage);
    createFileControlImg(optionsPage, 102, "Set Startup Preset", "FXP format", "*.fxp", nullptr,
        FileDialog_c::OpenFile, 519, 108, bitmaps[BmpImport]);
}
