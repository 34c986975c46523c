#pragma once

// The entries of the effect's host parameter table, by name: the effect's
// table, its editor's layout, the editor's pictures and their tests all
// address entries through these. An entry's number is stored with MIDI
// learn assignments, host automation and programs: no entry ever moves, and
// a new one can only go at the end.
namespace VekEntry {

enum : int {
    // 0 to 48: what the host sees.
    InFilterFreq = 0,
    InFilterLeak,
    InGain,
    InStereoWidth,
    DelayLeft,
    DelayRight,
    DelayStereo,
    DelayFeedback,
    DelayWet,
    CompressRatio,
    CutFilterHigh,
    CutFilterLow,
    PitchMode,
    PitchPitch,
    PitchFix,
    PitchNote,
    PitchTrack,
    PitchSpeedUp,
    PitchSpeedDown,
    WaveRepeat,
    WaveWaveform,
    WaveReplace,
    EqLowFrequency,
    EqLowGain,
    EqHighFrequency,
    EqHighGain,
    HpFilterCutoff,
    HpFilterResonance,
    LpFilterCutoff,
    LpFilterResonance,
    ChorusWet,
    ChorusTime,
    ChorusSpeed,
    ChorusFeedback,
    OutputVolume,
    OutputAmount,
    OutputWet,
    Lfo1Wave,
    Lfo1Sync,
    Lfo2Wave,
    Lfo2Sync,
    // One amount per row of the modulation matrix.
    ModAmount1,
    ModAmount2,
    ModAmount3,
    ModAmount4,
    ModAmount5,
    ModAmount6,
    ModAmount7,
    LoadActivity,
    // 49 onwards: the editor's.
    Unused49,
    MainInformation,
    LearnMenu,
    GlobalDisplay,
    PitchDisplay,
    NoteDisplay,
    WaveDisplay,
    PreviousWave,
    NextWave,
    // The lamps of the visible entries.
    InFilterLamp,
    DelayWetLamp,
    CompressLamp,
    CutterLamp,
    PitchLamp,
    FixLamp,
    RepeatLamp,
    ReplaceLamp,
    EqLowGainLamp,
    EqHighGainLamp,
    ChorusWetLamp,
    HpCutoffLamp,
    LpCutoffLamp,
    // One source and one destination per row of the matrix.
    ModSource1,
    ModSource2,
    ModSource3,
    ModSource4,
    ModSource5,
    ModSource6,
    ModSource7,
    ModDestination1,
    ModDestination2,
    ModDestination3,
    ModDestination4,
    ModDestination5,
    ModDestination6,
    ModDestination7,
    ImportProgram,
    ExportProgram,
    PreviousPreset,
    NextPreset,
    Snapshot,
    Bank,
    Program,
    OutputInformation,
    OptionsCorner,
    OptionsInformation,
    GuiResolution,
    Reserved96,
    InputMeter,
    OutputMeter,
    VersionText,
    Reserved100,
    StartupPresetPath,
    SetStartupPreset,
    // Each step modulator's file menu, step grid, resolution and length.
    StepMod1File,
    StepMod1Steps,
    StepMod1Resolution,
    StepMod1Length,
    StepMod2File,
    StepMod2Steps,
    StepMod2Resolution,
    StepMod2Length,
    Count
};

// The entries the host sees, load activity the last of them.
constexpr int Visible = LoadActivity + 1;
// Matrix rows, and the step modulators' entries apart.
constexpr int ModRows = ModAmount7 - ModAmount1 + 1;
constexpr int StepModStride = StepMod2File - StepMod1File;

static_assert(LoadActivity == 48 && Unused49 == 49 && InFilterLamp == 58 && ModSource1 == 71);
static_assert(ImportProgram == 85 && OutputInformation == 92 && VersionText == 99);
static_assert(StepMod1File == 103 && Count == 111);

} // namespace VekEntry
