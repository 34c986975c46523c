#pragma once

#include "editor/SynthEditor.h"

// The effect's editor: every control of the main page and the options page,
// bound to the entries of the effect's host parameter table, at the three
// display resolutions.
//
// User-interface thread only; the build runs inside the plug-in object's
// host call counter.
class VekEditor_c : public SynthEditor_c {
public:
    static constexpr int EditIndexes = 111;
    static constexpr VSTGUI::CColor ColourA { 253, 250, 253, 255 };
    static constexpr VSTGUI::CColor ColourB { 10, 6, 10, 255 };

    // Base ids of the control pictures.
    enum Bitmap_t {
        BmpKnob = 10,
        BmpLfoKnob = 11,
        BmpWidthKnob = 12,
        BmpPitchMode = 13,
        BmpSliderV = 14,
        BmpLampSmall = 15,
        BmpWheel = 16,
        BmpSliderReplace = 18,
        BmpSliderCutLow = 19,
        BmpSliderCutHigh = 20,
        BmpMeterOn = 21,
        BmpMeterOff = 22,
        BmpStepMarker = 23,
        BmpLearnMenu = 24,
        BmpLamp = 25,
        BmpImport = 26,
        BmpExport = 28,
        BmpSnapshot = 38,
        BmpWave = 41,
    };
    static constexpr int BitmapIds[]
        = { 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 28, 38, 41 };

    explicit VekEditor_c(AudioEffect* effect);
    ~VekEditor_c() override;

    bool openCore(void* systemWindow, bool createFrame) override;
    void loadScaleBitmaps() override;

    VSTGUI::CBitmap* getControlBitmap(int baseId) const;

private:
    void buildInformation();
    void buildInput();
    void buildEffectAudio();
    void buildModulation();
    void buildOutput();
    void buildOptions();

    // A vertical slider at (x, y) with a track of length L, or a horizontal
    // one at (x, y) with the 97-pixel track.
    void sliderV(int editIdx, int x, int y, int length);
    void sliderH(int editIdx, int x, int y, int bitmapId);
    void knob(int editIdx, int x, int y, int bitmapId, int frames);
    void wheel(int editIdx, int x, int y, bool inverted);
    void lamp(int editIdx, int x, int y, int bitmapId, int mode);

    VSTGUI::CBitmap* bitmaps[200] {};
};
