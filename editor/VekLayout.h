#pragma once

// Where the effect's editor places what: every control of its two pages as
// (entry, kind, position, picture), the sizes of the pictures, the sections
// of each page with their titles, and the short label beside each control.
// The editor builds its controls from this table (VekEditor_c), and the
// editor's pictures (tools/editorart) are drawn around the same positions,
// so a control moved here moves on the page picture too.
//
// Positions and sizes are pixels at 100 per cent; rectAt gives a control's
// rectangle at any of the three resolutions as the editor makes it.
#include "effect/VekCommands.h"
#include "effect/VekEntries.h"
#include "framework/GuiCommands.h"

#include <cstddef>

namespace VekLayout {

// ---- Pictures ----

// Base ids of the pictures; the set of resolution r has the ids + 200 r.
enum Picture : int {
    NoPicture = -1,
    PicMainPage = 1,
    PicOptionsPage = 9,
    PicKnob = 10,
    PicLfoKnob = 11,
    PicWidthKnob = 12,
    PicPitchMode = 13,
    PicSliderV = 14,
    PicLampSmall = 15,
    PicWheel = 16,
    PicSliderReplace = 18,
    PicSliderCutLow = 19,
    PicSliderCutHigh = 20,
    PicMeterOn = 21,
    PicMeterOff = 22,
    PicStepMarker = 23,
    PicLearnMenu = 24,
    PicLamp = 25,
    PicImport = 26,
    PicExport = 28,
    PicSnapshot = 38,
    PicWave = 41,
    // The face the controls write their texts in, one sheet per size.
    PicTextFace = 42,
};
constexpr int ResolutionStep = 200;
constexpr int Resolutions = 3;

// A picture at 100 per cent: its size, and how many frames it stacks
// (states of a button, positions of a knob).
struct PictureSize {
    int id;
    int width;
    int height;
    int frames;
};

inline constexpr PictureSize Pictures[] = {
    { PicMainPage, 903, 350, 1 },
    { PicOptionsPage, 903, 350, 1 },
    { PicKnob, 24, 1944, 81 },
    { PicLfoKnob, 24, 1608, 65 },
    { PicWidthKnob, 16, 1456, 91 },
    { PicPitchMode, 40, 60, 3 },
    { PicSliderV, 38, 24, 1 },
    { PicLampSmall, 8, 8, 2 },
    { PicWheel, 30, 11264, 128 },
    { PicSliderReplace, 24, 38, 1 },
    { PicSliderCutLow, 24, 38, 1 },
    { PicSliderCutHigh, 24, 38, 1 },
    { PicMeterOn, 32, 6, 1 },
    { PicMeterOff, 32, 6, 1 },
    { PicStepMarker, 13, 30, 2 },
    { PicLearnMenu, 38, 40, 2 },
    { PicLamp, 8, 8, 2 },
    { PicImport, 44, 38, 2 },
    { PicExport, 44, 38, 2 },
    { PicSnapshot, 38, 40, 2 },
    { PicWave, 96, 49, 1 },
};

constexpr const PictureSize* pictureSize(int id)
{
    for (const PictureSize& p : Pictures)
        if (p.id == id)
            return &p;
    return nullptr;
}

// A length of a picture at resolution r: 150 per cent rounds up, 200 per
// cent doubles.
constexpr int pictureLength(int length, int r)
{
    return r == 1 ? (3 * length + 1) / 2 : r == 2 ? 2 * length : length;
}

// A picture's height at resolution r: each of its frames grows on its own,
// so that the frames still divide the picture (the rows a picture keeps
// beyond its last frame grow with it).
constexpr int pictureHeight(const PictureSize& p, int r)
{
    return p.frames * pictureLength(p.height / p.frames, r) + pictureLength(p.height % p.frames, r);
}

// A position or size of the layout at resolution r, as the editor scales
// it (truncating).
constexpr int scale(int v, int r)
{
    return r == 1 ? v * 3 / 2 : r == 2 ? v * 2 : v;
}

// ---- Controls ----

enum class Kind {
    SliderV, // vertical slider on the track (x, y) to (x + handle, y + h)
    SliderH, // horizontal slider: the 97-pixel track from x, as high as its handle
    Knob, // as large as one frame of its picture
    Wheel, // 30 x 88; setting 1 turns it the other way
    Lamp, // setting: when it is lit (0 above 0, 1 at full, 2 away from the middle)
    Meter, // level meter, lit and dark pictures, four segments
    Menu, // pop-up menu showing its value's text
    FileMenu, // pop-up menu that shows no text: a step modulator's file menu
    Display, // a value's text
    Depth, // a modulation amount, dragged
    ModeButton, // one picture per state of its value
    Touch, // sends its GUI command (setting) on a click, repeated while held
    Info, // a click opens or leaves the options page
    FileButton, // runs the file chooser
    LearnMenu, // the MIDI learn menu, on its picture
    Snapshot, // a touch button with a picture; setting: its GUI command
    StepGrid, // a step modulator's steps
    WaveDisplay, // the wave of the wave table
    FileList, // the bank or program list of the library
    TextField, // a text, not typed into
    PathLabel, // a path's text
};

enum class Page { Main, Options };

// The colour a control's text is drawn in: the editor's light colour A
// (light fields never lie under it), its dark colour B (only ever on light
// fields), or white.
enum class Ink { None, A, B, White };

// Where a control's label stands: beside the control, on the face of a
// control that draws nothing itself, or turned along the narrow tab of a
// step modulator's file menu.
enum class LabelAt { None, Below, Above, AboveStart, BelowStart, Left, Right, Face, Tab };

struct Placement {
    int entry;
    Kind kind;
    Page page;
    int x;
    int y;
    int w; // 0: the picture's
    int h; // a vertical slider's track length; 0: the picture's
    int picture;
    int setting;
    Ink ink;
    const char* label;
    LabelAt labelAt;
    int labelShift; // pixels further away from the control than the usual gap
};

namespace E = VekEntry;

// The effect's own GUI commands that the controls send; the framework's
// (the preset steps) come from framework/GuiCommands.h.
namespace C = VekCommand;

// The vertical slider's handle and the horizontal slider's track.
constexpr int HandleWidthV = 38;
constexpr int HandleHeightH = 38;
constexpr int HorizontalTrack = 97;
constexpr int WheelWidth = 30;
constexpr int WheelHeight = 88;
// The step grids.
constexpr int StepColumns = 8;
constexpr int StepRows = 2;
constexpr int StepMargin = 2;

// clang-format off
inline constexpr Placement Controls[] = {
    // entry                    kind              page        x    y    w    h    picture           setting            ink       label          label at            shift
    // The main page's information area
    { E::MainInformation,       Kind::Info,       Page::Main, 632, 314, 130,  32, NoPicture,        0,                 Ink::None, "mirandel",    LabelAt::Face,        0 },
    // Input and delay
    { E::InFilterFreq,          Kind::SliderV,    Page::Main,  12,  20,   0, 109, PicSliderV,       0,                 Ink::None, "Filter",      LabelAt::Below,      12 },
    { E::InFilterLeak,          Kind::Knob,       Page::Main,  59,  22,   0,   0, PicKnob,          0,                 Ink::None, "Leak",        LabelAt::Below,       0 },
    { E::InStereoWidth,         Kind::Knob,       Page::Main,  63,  70,   0,   0, PicWidthKnob,     0,                 Ink::None, "Width",       LabelAt::Below,       0 },
    { E::InGain,                Kind::Knob,       Page::Main,  59, 108,   0,   0, PicKnob,          0,                 Ink::None, "Gain",        LabelAt::Below,       0 },
    { E::InFilterLamp,          Kind::Lamp,       Page::Main,  27, 134,   0,   0, PicLamp,          1,                 Ink::None, "open",        LabelAt::Right,       0 },
    { E::InputMeter,            Kind::Meter,      Page::Main,  55, 148,   0,   0, PicMeterOn,       0,                 Ink::None, nullptr,       LabelAt::None,        0 },
    { E::DelayLeft,             Kind::Menu,       Page::Main,  22, 190,  68,  14, NoPicture,        0,                 Ink::A,    "Left",        LabelAt::Left,       -1 },
    { E::DelayRight,            Kind::Menu,       Page::Main,  22, 210,  68,  14, NoPicture,        0,                 Ink::A,    "Right",       LabelAt::Left,       -1 },
    { E::DelayStereo,           Kind::Knob,       Page::Main,  23, 239,   0,   0, PicKnob,          0,                 Ink::None, "Stereo",      LabelAt::Below,       0 },
    { E::DelayFeedback,         Kind::Knob,       Page::Main,  23, 288,   0,   0, PicKnob,          0,                 Ink::None, "Feedback",    LabelAt::Below,       0 },
    { E::DelayWet,              Kind::SliderV,    Page::Main,  54, 227,   0,  97, PicSliderV,       0,                 Ink::None, "Wet",         LabelAt::Below,       0 },
    { E::DelayWetLamp,          Kind::Lamp,       Page::Main,  52, 176,   0,   0, PicLamp,          0,                 Ink::None, "on",          LabelAt::Right,       0 },
    // The cycle shaper
    { E::CompressRatio,         Kind::SliderV,    Page::Main, 102,  20,   0, 109, PicSliderV,       0,                 Ink::None, "Ratio",       LabelAt::Below,      12 },
    { E::CompressLamp,          Kind::Lamp,       Page::Main, 117, 133,   0,   0, PicLamp,          2,                 Ink::None, "on",          LabelAt::Right,       0 },
    { E::CutFilterHigh,         Kind::SliderH,    Page::Main, 140,  52,   0,   0, PicSliderCutHigh, 0,                 Ink::None, "High",        LabelAt::AboveStart,  0 },
    { E::CutFilterLow,          Kind::SliderH,    Page::Main, 140,  86,   0,   0, PicSliderCutLow,  0,                 Ink::None, "Low",         LabelAt::BelowStart,  0 },
    { E::CutterLamp,            Kind::Lamp,       Page::Main, 185, 133,   0,   0, PicLampSmall,     0,                 Ink::None, "on",          LabelAt::Right,       0 },
    { E::PitchMode,             Kind::ModeButton, Page::Main, 196,  24,   0,   0, PicPitchMode,     0,                 Ink::None, "Mode",        LabelAt::Above,       0 },
    { E::PitchDisplay,          Kind::Display,    Page::Main, 240,   7,  30,  13, NoPicture,        0,                 Ink::B,    "semi",        LabelAt::Right,       0 },
    { E::PitchPitch,            Kind::SliderV,    Page::Main, 237,  20,   0, 109, PicSliderV,       0,                 Ink::None, "Pitch",       LabelAt::Below,      12 },
    { E::PitchFix,              Kind::SliderV,    Page::Main, 271,  20,   0, 109, PicSliderV,       0,                 Ink::None, "Fix",         LabelAt::Below,      12 },
    { E::PitchLamp,             Kind::Lamp,       Page::Main, 252, 133,   0,   0, PicLamp,          2,                 Ink::None, "on",          LabelAt::Right,       0 },
    { E::FixLamp,               Kind::Lamp,       Page::Main, 286, 133,   0,   0, PicLamp,          0,                 Ink::None, "on",          LabelAt::Right,       0 },
    { E::NoteDisplay,           Kind::Display,    Page::Main, 310,   7,  28,  13, NoPicture,        0,                 Ink::B,    "note",        LabelAt::Right,       0 },
    { E::PitchNote,             Kind::SliderV,    Page::Main, 305,  20,   0, 109, PicSliderV,       0,                 Ink::None, "Note",        LabelAt::Below,      12 },
    { E::PitchTrack,            Kind::SliderV,    Page::Main, 339,  20,   0, 109, PicSliderV,       0,                 Ink::None, "Track",       LabelAt::Below,      12 },
    { E::PitchSpeedUp,          Kind::SliderV,    Page::Main, 373,  20,   0, 109, PicSliderV,       0,                 Ink::None, "Rise",        LabelAt::Below,      12 },
    { E::PitchSpeedDown,        Kind::SliderV,    Page::Main, 407,  20,   0, 109, PicSliderV,       0,                 Ink::None, "Fall",        LabelAt::Below,      12 },
    { E::WaveRepeat,            Kind::SliderV,    Page::Main, 449,  20,   0, 109, PicSliderV,       0,                 Ink::None, "Repeat",      LabelAt::Below,      12 },
    { E::RepeatLamp,            Kind::Lamp,       Page::Main, 464, 133,   0,   0, PicLampSmall,     0,                 Ink::None, "on",          LabelAt::Right,       0 },
    { E::WaveWaveform,          Kind::Menu,       Page::Main, 494,  64,  94,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::WaveDisplay,           Kind::WaveDisplay,Page::Main, 494,  15,   0,   0, PicWave,          0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::PreviousWave,          Kind::Touch,      Page::Main, 560,  15,  13,  13, NoPicture,        C::PreviousWave,   Ink::None, nullptr,       LabelAt::None,        0 },
    { E::NextWave,              Kind::Touch,      Page::Main, 574,  15,  13,  13, NoPicture,        C::NextWave,       Ink::None, nullptr,       LabelAt::None,        0 },
    { E::WaveReplace,           Kind::SliderH,    Page::Main, 492,  86,   0,   0, PicSliderReplace, 0,                 Ink::None, "Replace",     LabelAt::Below,      16 },
    { E::ReplaceLamp,           Kind::Lamp,       Page::Main, 536, 133,   0,   0, PicLampSmall,     0,                 Ink::None, "on",          LabelAt::Right,       0 },
    { E::EqLowFrequency,        Kind::SliderV,    Page::Main, 603,  20,   0,  97, PicSliderV,       0,                 Ink::None, "Lo freq",     LabelAt::Below,      24 },
    { E::EqLowGain,             Kind::SliderV,    Page::Main, 637,  20,   0,  97, PicSliderV,       0,                 Ink::None, "Lo gain",     LabelAt::Below,      24 },
    { E::EqHighFrequency,       Kind::SliderV,    Page::Main, 671,  20,   0,  97, PicSliderV,       0,                 Ink::None, "Hi freq",     LabelAt::Below,      24 },
    { E::EqHighGain,            Kind::SliderV,    Page::Main, 705,  20,   0,  97, PicSliderV,       0,                 Ink::None, "Hi gain",     LabelAt::Below,      24 },
    { E::EqLowGainLamp,         Kind::Lamp,       Page::Main, 635, 133,   0,   0, PicLamp,          2,                 Ink::None, "on",          LabelAt::Right,       0 },
    { E::EqHighGainLamp,        Kind::Lamp,       Page::Main, 703, 133,   0,   0, PicLamp,          2,                 Ink::None, "on",          LabelAt::Right,       0 },
    // Modulation: the step modulators
    { E::StepMod1File,          Kind::FileMenu,   Page::Main,  99, 164,  14,  40, NoPicture,        0,                 Ink::A,    "STEP 1",      LabelAt::Tab,         0 },
    { E::StepMod1Steps,         Kind::StepGrid,   Page::Main, 107, 164, 285,  42, PicStepMarker,    0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::StepMod1Length,        Kind::Display,    Page::Main, 401, 172,  30,  14, NoPicture,        0,                 Ink::B,    "Len",         LabelAt::Right,       0 },
    { E::StepMod1Resolution,    Kind::Menu,       Page::Main, 400, 189,  30,  14, NoPicture,        0,                 Ink::B,    "Div",         LabelAt::Right,       0 },
    { E::StepMod2File,          Kind::FileMenu,   Page::Main,  99, 212,  14,  40, NoPicture,        0,                 Ink::A,    "STEP 2",      LabelAt::Tab,         0 },
    { E::StepMod2Steps,         Kind::StepGrid,   Page::Main, 107, 212, 285,  42, PicStepMarker,    0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::StepMod2Length,        Kind::Display,    Page::Main, 401, 221,  30,  14, NoPicture,        0,                 Ink::B,    "Len",         LabelAt::Right,       0 },
    { E::StepMod2Resolution,    Kind::Menu,       Page::Main, 400, 238,  30,  14, NoPicture,        0,                 Ink::B,    "Div",         LabelAt::Right,       0 },
    // the LFOs
    { E::Lfo1Wave,              Kind::Knob,       Page::Main, 118, 268,   0,   0, PicLfoKnob,       0,                 Ink::None, "Wave",        LabelAt::Below,       0 },
    { E::Lfo2Wave,              Kind::Knob,       Page::Main, 285, 268,   0,   0, PicLfoKnob,       0,                 Ink::None, "Wave",        LabelAt::Below,       0 },
    { E::Lfo1Sync,              Kind::Menu,       Page::Main, 154, 280,  40,  14, NoPicture,        0,                 Ink::B,    "Sync",        LabelAt::Below,       0 },
    { E::Lfo2Sync,              Kind::Menu,       Page::Main, 231, 280,  40,  14, NoPicture,        0,                 Ink::B,    "Sync",        LabelAt::Below,       0 },
    // the matrix: its column headings name the rows' controls
    { E::ModSource1,            Kind::Menu,       Page::Main, 449, 168, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModAmount1,            Kind::Depth,      Page::Main, 556, 168,  36,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModDestination1,       Kind::Menu,       Page::Main, 594, 168, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModSource2,            Kind::Menu,       Page::Main, 449, 181, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModAmount2,            Kind::Depth,      Page::Main, 556, 181,  36,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModDestination2,       Kind::Menu,       Page::Main, 594, 181, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModSource3,            Kind::Menu,       Page::Main, 449, 194, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModAmount3,            Kind::Depth,      Page::Main, 556, 194,  36,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModDestination3,       Kind::Menu,       Page::Main, 594, 194, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModSource4,            Kind::Menu,       Page::Main, 449, 207, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModAmount4,            Kind::Depth,      Page::Main, 556, 207,  36,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModDestination4,       Kind::Menu,       Page::Main, 594, 207, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModSource5,            Kind::Menu,       Page::Main, 449, 220, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModAmount5,            Kind::Depth,      Page::Main, 556, 220,  36,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModDestination5,       Kind::Menu,       Page::Main, 594, 220, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModSource6,            Kind::Menu,       Page::Main, 449, 233, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModAmount6,            Kind::Depth,      Page::Main, 556, 233,  36,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModDestination6,       Kind::Menu,       Page::Main, 594, 233, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModSource7,            Kind::Menu,       Page::Main, 449, 246, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModAmount7,            Kind::Depth,      Page::Main, 556, 246,  36,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::ModDestination7,       Kind::Menu,       Page::Main, 594, 246, 105,  14, NoPicture,        0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    // the presets
    { E::Bank,                  Kind::FileList,   Page::Main, 341, 282,  95,  16, NoPicture,        0,                 Ink::A,    "Bank",        LabelAt::Below,       0 },
    { E::Program,               Kind::FileList,   Page::Main, 440, 282, 145,  16, NoPicture,        0,                 Ink::A,    "Program",     LabelAt::Below,       0 },
    { E::PreviousPreset,        Kind::Touch,      Page::Main, 588, 278,  16,  27, NoPicture,        CmdPreviousPreset, Ink::None, "\u25C0",      LabelAt::Face,        0 },
    { E::NextPreset,            Kind::Touch,      Page::Main, 605, 278,  16,  27, NoPicture,        CmdNextPreset,     Ink::None, "\u25B6",      LabelAt::Face,        0 },
    { E::ImportProgram,         Kind::FileButton, Page::Main, 620, 281,   0,   0, PicImport,        0,                 Ink::None, nullptr,       LabelAt::None,        0 },
    { E::ExportProgram,         Kind::FileButton, Page::Main, 665, 281,   0,   0, PicExport,        0,                 Ink::None, nullptr,       LabelAt::None,        0 },
    // The output filter, the chorus and the output
    { E::HpFilterCutoff,        Kind::SliderV,    Page::Main, 752,  20,   0, 109, PicSliderV,       0,                 Ink::None, "HP freq",     LabelAt::Below,       0 },
    { E::HpFilterResonance,     Kind::SliderV,    Page::Main, 786,  20,   0, 109, PicSliderV,       0,                 Ink::None, "HP reso",     LabelAt::Below,       0 },
    { E::LpFilterCutoff,        Kind::SliderV,    Page::Main, 820,  20,   0, 109, PicSliderV,       0,                 Ink::None, "LP freq",     LabelAt::Below,       0 },
    { E::LpFilterResonance,     Kind::SliderV,    Page::Main, 854,  20,   0, 109, PicSliderV,       0,                 Ink::None, "LP reso",     LabelAt::Below,       0 },
    { E::HpCutoffLamp,          Kind::Lamp,       Page::Main, 784, 143,   0,   0, PicLamp,          0,                 Ink::None, "on",          LabelAt::Right,       0 },
    { E::LpCutoffLamp,          Kind::Lamp,       Page::Main, 852, 143,   0,   0, PicLamp,          1,                 Ink::None, "open",        LabelAt::Right,       0 },
    { E::ChorusWet,             Kind::SliderV,    Page::Main, 760, 157,   0,  97, PicSliderV,       0,                 Ink::None, "Wet",         LabelAt::Below,       0 },
    { E::ChorusWetLamp,         Kind::Lamp,       Page::Main, 768, 154,   0,   0, PicLamp,          0,                 Ink::None, "on",          LabelAt::Above,       0 },
    { E::ChorusTime,            Kind::Knob,       Page::Main, 729, 169,   0,   0, PicKnob,          0,                 Ink::None, "Time",        LabelAt::Below,       0 },
    { E::ChorusSpeed,           Kind::Knob,       Page::Main, 729, 216,   0,   0, PicKnob,          0,                 Ink::None, "Speed",       LabelAt::Below,       0 },
    { E::ChorusFeedback,        Kind::Knob,       Page::Main, 729, 263,   0,   0, PicKnob,          0,                 Ink::None, "Feedback",    LabelAt::Below,       0 },
    { E::LearnMenu,             Kind::LearnMenu,  Page::Main, 814, 180,   0,   0, PicLearnMenu,     0,                 Ink::A,    nullptr,       LabelAt::None,        0 },
    { E::Snapshot,              Kind::Snapshot,   Page::Main, 814, 200,  38,  20, PicSnapshot,      C::Snapshot,       Ink::None, nullptr,       LabelAt::None,        0 },
    { E::OutputInformation,     Kind::Info,       Page::Main, 853, 180,  38,  20, NoPicture,        0,                 Ink::None, "SETUP",       LabelAt::Face,        0 },
    { E::OutputAmount,          Kind::Wheel,      Page::Main, 818, 224,   0,   0, PicWheel,         0,                 Ink::None, "Amount",      LabelAt::Below,       0 },
    { E::OutputWet,             Kind::Wheel,      Page::Main, 857, 224,   0,   0, PicWheel,         1,                 Ink::None, "Wet",         LabelAt::Below,       0 },
    { E::OutputVolume,          Kind::Knob,       Page::Main, 783, 288,   0,   0, PicKnob,          0,                 Ink::None, "Volume",      LabelAt::Below,       0 },
    { E::OutputMeter,           Kind::Meter,      Page::Main, 779, 328,   0,   0, PicMeterOn,       0,                 Ink::None, nullptr,       LabelAt::None,        0 },
    // The options page
    { E::OptionsCorner,         Kind::Info,       Page::Options, 0, 349,  1,   1, NoPicture,        0,                 Ink::None, nullptr,       LabelAt::None,        0 },
    { E::OptionsInformation,    Kind::Info,       Page::Options, 0, 150, 903, 200, NoPicture,       0,                 Ink::None, "Back to the editor", LabelAt::Face, 0 },
    { E::VersionText,           Kind::TextField,  Page::Options, 492, 29, 66,  14, NoPicture,        0,                 Ink::White, "Version",    LabelAt::Left,        0 },
    { E::StartupPresetPath,     Kind::PathLabel,  Page::Options, 492, 92, 96,  14, NoPicture,        0,                 Ink::A,    "Startup preset", LabelAt::Left,     0 },
    { E::SetStartupPreset,      Kind::FileButton, Page::Options, 519, 108, 0,   0, PicImport,        0,                 Ink::None, "Set startup preset", LabelAt::Left, 0 },
};
// clang-format on

// ---- Sections ----

// A rectangle at 100 per cent.
struct Box {
    int x;
    int y;
    int w;
    int h;
};

// A section of a page: a panel of one or more rectangles that touch, and
// its title at the top left of the first. Sections lie two pixels apart;
// what shows between them is the page's section line.
struct Section {
    Page page;
    const char* title;
    Box boxes[2];
};

inline constexpr Section Sections[] = {
    { Page::Main, "INPUT", { { 0, 0, 96, 155 }, {} } },
    { Page::Main, "DELAY", { { 0, 157, 96, 193 }, {} } },
    { Page::Main, "CYCLE SHAPER", { { 98, 0, 648, 152 }, {} } },
    { Page::Main, "OUTPUT FILTER", { { 748, 0, 155, 152 }, {} } },
    { Page::Main, "MODULATION", { { 98, 154, 620, 196 }, { 718, 304, 48, 46 } } },
    { Page::Main, "CHORUS", { { 720, 154, 86, 132 }, { 720, 286, 46, 16 } } },
    { Page::Main, "OUTPUT", { { 808, 154, 95, 134 }, { 768, 288, 135, 62 } } },
    { Page::Options, "OPTIONS", { { 0, 0, 903, 148 }, {} } },
    { Page::Options, nullptr, { { 0, 150, 903, 200 }, {} } },
};

// Headings of the groups inside a section, with their top left corner.
struct Heading {
    Page page;
    const char* text;
    int x;
    int y;
};

inline constexpr Heading Headings[] = {
    { Page::Main, "COMPRESS", 102, 11 },
    { Page::Main, "CUT", 143, 28 },
    // over its mode button, beside the pitch and note readouts
    { Page::Main, "PITCH", 196, 4 },
    { Page::Main, "WAVE", 449, 4 },
    { Page::Main, "EQ", 603, 4 },
    { Page::Main, "LFO 1", 118, 257 },
    { Page::Main, "LFO 2", 231, 257 },
    // each over its column, apart enough not to read as one heading
    { Page::Main, "MATRIX SOURCE", 451, 156 },
    { Page::Main, "AMOUNT", 556, 156 },
    { Page::Main, "DESTINATION", 618, 156 },
    { Page::Main, "PRESETS", 341, 266 },
};

// ---- Rectangles ----

struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};

// The rectangle of a control at resolution r, as the editor makes it.
constexpr Rect rectAt(const Placement& p, int r)
{
    const PictureSize* picture = pictureSize(p.picture);
    const int sx = scale(p.x, r);
    const int sy = scale(p.y, r);
    const auto sized = [&](int frames) {
        return Rect { sx, sy, sx + pictureLength(picture->width, r),
            sy + pictureHeight(*picture, r) / frames };
    };
    switch (p.kind) {
    case Kind::SliderV:
        return { sx, scale(p.y + 1, r), scale(p.x + HandleWidthV, r), scale(p.y + p.h - 1, r) };
    case Kind::SliderH:
        return { scale(p.x + 1, r), sy, scale(p.x + HorizontalTrack, r), scale(p.y + HandleHeightH, r) };
    case Kind::Wheel:
        return { sx, sy, scale(p.x + WheelWidth, r), scale(p.y + WheelHeight, r) };
    case Kind::Knob:
    case Kind::ModeButton:
        return sized(picture->frames);
    case Kind::Lamp:
    case Kind::LearnMenu:
    case Kind::FileButton:
        return sized(2);
    case Kind::Meter:
    case Kind::WaveDisplay:
        return sized(1);
    default:
        return { sx, sy, scale(p.x + p.w, r), scale(p.y + p.h, r) };
    }
}

// The field the page shows under a control that writes a text: the
// control's rectangle, reaching further out where the control's text can
// fill it to its edges (a text that starts at the control's left edge; a
// number as wide as its display; a negative matrix amount, into the gaps
// between the matrix's columns), so that no text touches the field's rim.
constexpr bool writesText(Kind kind)
{
    switch (kind) {
    case Kind::Menu:
    case Kind::Display:
    case Kind::Depth:
    case Kind::FileList:
    case Kind::TextField:
    case Kind::PathLabel:
    case Kind::StepGrid:
        return true;
    default:
        return false;
    }
}

constexpr Rect fieldAt(const Placement& p, int r)
{
    const Rect rect = rectAt(p, r);
    const int room = p.kind == Kind::TextField || p.kind == Kind::PathLabel ? 3
        : p.kind == Kind::Depth || p.kind == Kind::Display                ? 2
                                                                          : 0;
    return { rect.left - scale(room, r), rect.top, rect.right + scale(room, r), rect.bottom };
}

constexpr Rect boxAt(const Box& b, int r)
{
    return { scale(b.x, r), scale(b.y, r), scale(b.x + b.w, r), scale(b.y + b.h, r) };
}

} // namespace VekLayout
