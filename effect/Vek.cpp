#include "effect/Vek.h"

#include "editor/VekEditor.h"
#include "effect/Latency.h"
#include "effect/WaveROM3C2.h"
#include "foundation/BlockSize.h"
#include "foundation/Extension.h"
#include "foundation/FileList.h"
#include "framework/AudioThreadMark.h"
#include "framework/EPAS.h"
#include "framework/ModGrid.h"
#include "framework/Parameter.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>

Vek_c::Vek_c(audioMasterCallback audioMaster)
    : Synth(audioMaster,
        Shape {
            .instrumentMemories = 1,
            .fxMemories = 0,
            .programs = Programs,
            .tableEntries = VekEntry::Count,
            .visibleEntries = VekEntry::Visible,
            .stride = 128,
            .instruments = 1,
            .voices = 1,
            .fxObjects = 0,
            .stereoOuts = 1,
            .monoOuts = 0,
            .inputs = 2,
            .product = "mirandel",
            .uniqueIds = UniqueIdText,
            .version = Version,
            .exportParameters = true,
            .isSynth = false,
            // An effect that starts with the user's startup program.
            .startupProgram = true,
        })
{
    // Parameter reactions during construction know the object is being built.
    ++openingCounter;
    setUniqueID(UniqueId);
    if (presetList != nullptr && bankList != nullptr) {
        presetList[0].create(Tool::Disk::Extension_c(Qua::String_c("FXP")), Programs);
        bankList[0].create(Tool::Disk::Extension_c(), 128);
    }
    wavePart = new (std::nothrow) WaveROM3C2_c(1);
    openingCounter = 0;
    setEditor(new (std::nothrow) VekEditor_c(this));
}

Vek_c::~Vek_c()
{
    // The idle callback reaches the wave part (SynthIdle): it stops first.
    idleTimer.stopTimer();
    // The editor reads this object's tables while it closes.
    setEditor(nullptr);
    delete wavePart;
    wavePart = nullptr;
}

void Vek_c::open()
{
    if (opened)
        return;
    OpenScope scope(this);
    Synth::open();
    // Framework reactions stay quiet while the table is filled.
    ++openingCounter;
    if (wavePart != nullptr)
        wavePart->create();
    fillParameterTable();
    learnMenuEntry = VekEntry::LearnMenu;
    loadActivityEntry = VekEntry::LoadActivity;
    activeStepEntry[1] = VekEntry::StepMod1Steps;
    activeStepEntry[2] = VekEntry::StepMod2Steps;
    globalPart = &glo;
    defineGlobalDisplay(VekEntry::GlobalDisplay, 0, 1, 0, 3);
    if (insTab != nullptr)
        insTab[0] = &ins[0];
    setInitialDelay(isSampleRateKnown() ? latencyFrames(getSynthSampleRate()) : DefaultLatency);
    if (insTab != nullptr && voiceTab != nullptr)
        initProcess();
    MidiReset();
    tweakParameter(0, numIns);
    opened = getFlagInitialized();
    if (opened) {
        handlePrgChanged(0);
        validateOutputs();
    }
    suspend();
    openingCounter = 0;
}

namespace {

constexpr int AllChannels = 16; // "InsChIdx"
constexpr int NoteDisplayType = 3; // of the system settings
constexpr int LfoLowestNote = -12; // "16/1*", the longest note after "Off"

// Which part holds an entry's value.
enum class Holder {
    None,
    Split,
    Delay,
    Shaper,
    Chorus,
    Filter,
    Glo,
    Waves,
    Lfo1,
    Lfo2,
    Seq1,
    Seq2,
    SynGlo,
    SynGloIns,
    SysGlo,
    Ecs
};

// One entry of the host parameter table; set 0 is instrument 0 always, -1
// the caller's instrument.
struct EntryDef {
    int entry;
    const char* name;
    Holder holder;
    int param;
    int set;
    bool globalDisplay;
    bool readOnly;
};

constexpr int E = EPAS_c::CallerInstrument;
constexpr const char* Hidden = "-";

// The table's indexes are stored with controller assignments and host
// automation: an entry never moves.
constexpr EntryDef Entries[] = {
    // clang-format off
    // entry                          name                 holder             param                        set display read-only
    { VekEntry::InFilterFreq,         "In Filter Freq",    Holder::Split,     SplitDelay_c::Cutoff,        0,  true,  false },
    { VekEntry::InFilterLeak,         "In Filter Leak",    Holder::Split,     SplitDelay_c::Leak,          0,  true,  false },
    { VekEntry::InGain,               "In Gain",           Holder::Split,     SplitDelay_c::InputVol,      E,  true,  false },
    { VekEntry::InStereoWidth,        "In Stereo Width",   Holder::Split,     SplitDelay_c::StereoWidth,   E,  true,  false },
    { VekEntry::DelayLeft,            "Delay Left",        Holder::Delay,     DelayVek_c::SyncLeft,        E,  false, false },
    { VekEntry::DelayRight,           "Delay Right",       Holder::Delay,     DelayVek_c::SyncRight,       E,  false, false },
    { VekEntry::DelayStereo,          "Delay Stereo",      Holder::Delay,     DelayVek_c::Stereo,          E,  true,  false },
    { VekEntry::DelayFeedback,        "Delay Feedback",    Holder::Delay,     DelayVek_c::Feedback,        E,  true,  false },
    { VekEntry::DelayWet,             "Delay Wet",         Holder::Delay,     DelayVek_c::Wet,             E,  true,  false },
    { VekEntry::CompressRatio,        "Compress Ratio",    Holder::Shaper,    CycleShaper_c::Compress,     E,  true,  false },
    { VekEntry::CutFilterHigh,        "Cut Filter High",   Holder::Shaper,    CycleShaper_c::HighCut,      E,  true,  false },
    { VekEntry::CutFilterLow,         "Cut Filter Low",    Holder::Shaper,    CycleShaper_c::LowCut,       E,  true,  false },
    { VekEntry::PitchMode,            "Pitch Mode",        Holder::Shaper,    CycleShaper_c::PlayMode,     E,  true,  false },
    { VekEntry::PitchPitch,           "Pitch Pitch",       Holder::Shaper,    CycleShaper_c::Pitch,        E,  true,  false },
    { VekEntry::PitchFix,             "Pitch Fix",         Holder::Shaper,    CycleShaper_c::Fix,          E,  true,  false },
    { VekEntry::PitchNote,            "Pitch Note",        Holder::Shaper,    CycleShaper_c::FixNote,      E,  true,  false },
    { VekEntry::PitchTrack,           "Pitch Track",       Holder::Shaper,    CycleShaper_c::Track,        E,  true,  false },
    { VekEntry::PitchSpeedUp,         "Pitch Speed Up",    Holder::Shaper,    CycleShaper_c::SpeedUp,      E,  true,  false },
    { VekEntry::PitchSpeedDown,       "Pitch Speed Down",  Holder::Shaper,    CycleShaper_c::SpeedDown,    E,  true,  false },
    { VekEntry::WaveRepeat,           "Wave Repeat",       Holder::Shaper,    CycleShaper_c::Repeat,       E,  true,  false },
    { VekEntry::WaveWaveform,         "Wave Waveform",     Holder::Waves,     WaveROM3C2_c::Wave1,         E,  false, false },
    { VekEntry::WaveReplace,          "Wave Replace",      Holder::Shaper,    CycleShaper_c::WaveReplace,  E,  true,  false },
    { VekEntry::EqLowFrequency,       "EQ Low Frequency",  Holder::Shaper,    CycleShaper_c::EqLowFreq,    E,  true,  false },
    { VekEntry::EqLowGain,            "EQ Low Gain",       Holder::Shaper,    CycleShaper_c::EqLowGain,    E,  true,  false },
    { VekEntry::EqHighFrequency,      "EQ High Frequency", Holder::Shaper,    CycleShaper_c::EqHighFreq,   E,  true,  false },
    { VekEntry::EqHighGain,           "EQ High Gain",      Holder::Shaper,    CycleShaper_c::EqHighGain,   E,  true,  false },
    { VekEntry::HpFilterCutoff,       "HP Filter Cutoff",  Holder::Filter,    GloFil2_c::HPCutoff,         0,  true,  false },
    { VekEntry::HpFilterResonance,    "HP Filter Reson.",  Holder::Filter,    GloFil2_c::HPResonance,      0,  true,  false },
    { VekEntry::LpFilterCutoff,       "LP Filter Cutoff",  Holder::Filter,    GloFil2_c::LPCutoff,         0,  true,  false },
    { VekEntry::LpFilterResonance,    "LP Filter Reson.",  Holder::Filter,    GloFil2_c::LPResonance,      0,  true,  false },
    { VekEntry::ChorusWet,            "Chorus Wet",        Holder::Chorus,    ChorusM_c::WetB,             E,  true,  false },
    { VekEntry::ChorusTime,           "Chorus Time",       Holder::Chorus,    ChorusM_c::TimeB,            E,  true,  false },
    { VekEntry::ChorusSpeed,          "Chorus Speed",      Holder::Chorus,    ChorusM_c::FreqB,            E,  true,  false },
    { VekEntry::ChorusFeedback,       "Chorus Feedback",   Holder::Chorus,    ChorusM_c::FeedbackB,        E,  true,  false },
    { VekEntry::OutputVolume,         "Output Volume",     Holder::Glo,       VekGlo_c::OutputVol,         E,  true,  false },
    { VekEntry::OutputAmount,         "Output Amount",     Holder::Glo,       VekGlo_c::FxAmount,          0,  true,  false },
    { VekEntry::OutputWet,            "Output Wet",        Holder::Split,     SplitDelay_c::Bypass,        0,  true,  false },
    { VekEntry::Lfo1Wave,             "LFO 1 Wave",        Holder::Lfo1,      LFOSimp_c::Waveform,         E,  false, false },
    { VekEntry::Lfo1Sync,             "LFO 1 Sync",        Holder::Lfo1,      LFOSimp_c::SyncFrequency,    E,  false, false },
    { VekEntry::Lfo2Wave,             "LFO 2 Wave",        Holder::Lfo2,      LFOSimp_c::Waveform,         E,  false, false },
    { VekEntry::Lfo2Sync,             "LFO 2 Sync",        Holder::Lfo2,      LFOSimp_c::SyncFrequency,    E,  false, false },
    { VekEntry::ModAmount1,           "Mod Amount 1",      Holder::Glo,       VekGlo_c::ModAmount + 0,     E,  false, false },
    { VekEntry::ModAmount2,           "Mod Amount 2",      Holder::Glo,       VekGlo_c::ModAmount + 1,     E,  false, false },
    { VekEntry::ModAmount3,           "Mod Amount 3",      Holder::Glo,       VekGlo_c::ModAmount + 2,     E,  false, false },
    { VekEntry::ModAmount4,           "Mod Amount 4",      Holder::Glo,       VekGlo_c::ModAmount + 3,     E,  false, false },
    { VekEntry::ModAmount5,           "Mod Amount 5",      Holder::Glo,       VekGlo_c::ModAmount + 4,     E,  false, false },
    { VekEntry::ModAmount6,           "Mod Amount 6",      Holder::Glo,       VekGlo_c::ModAmount + 5,     E,  false, false },
    { VekEntry::ModAmount7,           "Mod Amount 7",      Holder::Glo,       VekGlo_c::ModAmount + 6,     E,  false, false },
    // 48 onwards: the editor's, never shown on the global display.
    { VekEntry::LoadActivity,         Hidden,              Holder::SynGlo,    SynGlo_c::SavedOrLoaded,     0,  false, false },
    { VekEntry::Unused49,             Hidden,              Holder::None,      -1,                          E,  false, false },
    { VekEntry::MainInformation,      Hidden,              Holder::None,      -1,                          E,  false, false },
    { VekEntry::LearnMenu,            Hidden,              Holder::Ecs,       ECS2_c::Mode,                0,  false, false },
    { VekEntry::GlobalDisplay,        Hidden,              Holder::SynGloIns, SynGloIns_c::GlobalDisplay,  0,  false, false },
    { VekEntry::PitchDisplay,         Hidden,              Holder::Shaper,    CycleShaper_c::Pitch,        E,  false, false },
    { VekEntry::NoteDisplay,          Hidden,              Holder::Shaper,    CycleShaper_c::FixNote,      E,  false, false },
    { VekEntry::WaveDisplay,          Hidden,              Holder::Glo,       VekGlo_c::Osc1Sym,           E,  false, true },
    { VekEntry::PreviousWave,         Hidden,              Holder::None,      -1,                          E,  false, false },
    { VekEntry::NextWave,             Hidden,              Holder::None,      -1,                          E,  false, false },
    // The lamps of the visible entries.
    { VekEntry::InFilterLamp,         Hidden,              Holder::Split,     SplitDelay_c::Cutoff,        E,  false, true },
    { VekEntry::DelayWetLamp,         Hidden,              Holder::Delay,     DelayVek_c::Wet,             E,  false, true },
    { VekEntry::CompressLamp,         Hidden,              Holder::Shaper,    CycleShaper_c::Compress,     E,  false, true },
    { VekEntry::CutterLamp,           Hidden,              Holder::Glo,       VekGlo_c::CutterOnIndicator, E,  false, true },
    { VekEntry::PitchLamp,            Hidden,              Holder::Shaper,    CycleShaper_c::Pitch,        E,  false, true },
    { VekEntry::FixLamp,              Hidden,              Holder::Shaper,    CycleShaper_c::Fix,          E,  false, true },
    { VekEntry::RepeatLamp,           Hidden,              Holder::Shaper,    CycleShaper_c::Repeat,       E,  false, true },
    { VekEntry::ReplaceLamp,          Hidden,              Holder::Shaper,    CycleShaper_c::WaveReplace,  E,  false, true },
    { VekEntry::EqLowGainLamp,        Hidden,              Holder::Shaper,    CycleShaper_c::EqLowGain,    E,  false, true },
    { VekEntry::EqHighGainLamp,       Hidden,              Holder::Shaper,    CycleShaper_c::EqHighGain,   E,  false, true },
    { VekEntry::ChorusWetLamp,        Hidden,              Holder::Chorus,    ChorusM_c::WetB,             E,  false, true },
    { VekEntry::HpCutoffLamp,         Hidden,              Holder::Filter,    GloFil2_c::HPCutoff,         E,  false, true },
    { VekEntry::LpCutoffLamp,         Hidden,              Holder::Filter,    GloFil2_c::LPCutoff,         E,  false, true },
    // The matrix's source menus, then its destination menus.
    { VekEntry::ModSource1,           Hidden,              Holder::Glo,       VekGlo_c::ModSource + 0,     E,  false, false },
    { VekEntry::ModSource2,           Hidden,              Holder::Glo,       VekGlo_c::ModSource + 1,     E,  false, false },
    { VekEntry::ModSource3,           Hidden,              Holder::Glo,       VekGlo_c::ModSource + 2,     E,  false, false },
    { VekEntry::ModSource4,           Hidden,              Holder::Glo,       VekGlo_c::ModSource + 3,     E,  false, false },
    { VekEntry::ModSource5,           Hidden,              Holder::Glo,       VekGlo_c::ModSource + 4,     E,  false, false },
    { VekEntry::ModSource6,           Hidden,              Holder::Glo,       VekGlo_c::ModSource + 5,     E,  false, false },
    { VekEntry::ModSource7,           Hidden,              Holder::Glo,       VekGlo_c::ModSource + 6,     E,  false, false },
    { VekEntry::ModDestination1,      Hidden,              Holder::Glo,       VekGlo_c::ModDest + 0,       E,  false, false },
    { VekEntry::ModDestination2,      Hidden,              Holder::Glo,       VekGlo_c::ModDest + 1,       E,  false, false },
    { VekEntry::ModDestination3,      Hidden,              Holder::Glo,       VekGlo_c::ModDest + 2,       E,  false, false },
    { VekEntry::ModDestination4,      Hidden,              Holder::Glo,       VekGlo_c::ModDest + 3,       E,  false, false },
    { VekEntry::ModDestination5,      Hidden,              Holder::Glo,       VekGlo_c::ModDest + 4,       E,  false, false },
    { VekEntry::ModDestination6,      Hidden,              Holder::Glo,       VekGlo_c::ModDest + 5,       E,  false, false },
    { VekEntry::ModDestination7,      Hidden,              Holder::Glo,       VekGlo_c::ModDest + 6,       E,  false, false },
    { VekEntry::ImportProgram,        Hidden,              Holder::SynGloIns, SynGloIns_c::PresetLoadPath, E,  false, false },
    { VekEntry::ExportProgram,        Hidden,              Holder::SynGloIns, SynGloIns_c::PresetSavePath, E,  false, false },
    { VekEntry::PreviousPreset,       Hidden,              Holder::None,      -1,                          E,  false, false },
    { VekEntry::NextPreset,           Hidden,              Holder::None,      -1,                          E,  false, false },
    { VekEntry::Snapshot,             Hidden,              Holder::None,      -1,                          E,  false, false },
    { VekEntry::Bank,                 Hidden,              Holder::SynGloIns, SynGloIns_c::Bank,           E,  false, false },
    { VekEntry::Program,              Hidden,              Holder::SynGloIns, SynGloIns_c::Program,        E,  false, false },
    { VekEntry::OutputInformation,    Hidden,              Holder::None,      -1,                          E,  false, false },
    { VekEntry::OptionsCorner,        Hidden,              Holder::None,      -1,                          E,  false, false },
    { VekEntry::OptionsInformation,   Hidden,              Holder::None,      -1,                          E,  false, false },
    { VekEntry::GuiResolution,        Hidden,              Holder::SysGlo,    SysGlo_c::GuiResolution,     0,  false, false },
    { VekEntry::Reserved96,           Hidden,              Holder::None,      -1,                          0,  false, false },
    { VekEntry::InputMeter,           Hidden,              Holder::Split,     SplitDelay_c::VUMeter,       0,  false, true },
    { VekEntry::OutputMeter,          Hidden,              Holder::Filter,    GloFil2_c::VUMeter,          0,  false, true },
    { VekEntry::VersionText,          Hidden,              Holder::SysGlo,    SysGlo_c::VersionText,       0,  false, true },
    { VekEntry::Reserved100,          Hidden,              Holder::None,      -1,                          0,  false, false },
    { VekEntry::StartupPresetPath,    Hidden,              Holder::SysGlo,    SysGlo_c::DefaultPresetPath, 0,  false, true },
    { VekEntry::SetStartupPreset,     Hidden,              Holder::SysGlo,    SysGlo_c::DefaultPresetPath, 0,  false, false },
    { VekEntry::StepMod1File,         Hidden,              Holder::Seq1,      StepSeq_c::FileIO,           0,  false, false },
    { VekEntry::StepMod1Steps,        Hidden,              Holder::Seq1,      StepSeq_c::StepData,         E,  false, false },
    { VekEntry::StepMod1Resolution,   Hidden,              Holder::Seq1,      StepSeq_c::Resolution,       E,  false, false },
    { VekEntry::StepMod1Length,       Hidden,              Holder::Seq1,      StepSeq_c::Length,           E,  false, false },
    { VekEntry::StepMod2File,         Hidden,              Holder::Seq2,      StepSeq_c::FileIO,           0,  false, false },
    { VekEntry::StepMod2Steps,        Hidden,              Holder::Seq2,      StepSeq_c::StepData,         E,  false, false },
    { VekEntry::StepMod2Resolution,   Hidden,              Holder::Seq2,      StepSeq_c::Resolution,       E,  false, false },
    { VekEntry::StepMod2Length,       Hidden,              Holder::Seq2,      StepSeq_c::Length,           E,  false, false },
    // clang-format on
};
static_assert(std::size(Entries) == VekEntry::Count);
static_assert([] {
    for (int i = 0; i < VekEntry::Count; ++i)
        if (Entries[i].entry != i)
            return false;
    return true;
}(), "each row of the table stands at its entry");

// Entries whose controls are redrawn with another's, in the order they are
// added: the lamps and value displays follow their controls, the startup
// preset display its button, the step grids their length displays.
constexpr int Links[][2] = {
    { VekEntry::SetStartupPreset, VekEntry::StartupPresetPath },
    { VekEntry::StepMod1Length, VekEntry::StepMod1Steps },
    { VekEntry::StepMod2Length, VekEntry::StepMod2Steps },
    { VekEntry::InFilterFreq, VekEntry::InFilterLamp },
    { VekEntry::DelayWet, VekEntry::DelayWetLamp },
    { VekEntry::CompressRatio, VekEntry::CompressLamp },
    { VekEntry::CutFilterLow, VekEntry::CutterLamp },
    { VekEntry::CutFilterHigh, VekEntry::CutterLamp },
    { VekEntry::PitchPitch, VekEntry::PitchLamp },
    { VekEntry::PitchPitch, VekEntry::PitchDisplay },
    { VekEntry::PitchDisplay, VekEntry::PitchPitch },
    { VekEntry::PitchDisplay, VekEntry::PitchLamp },
    { VekEntry::PitchFix, VekEntry::FixLamp },
    { VekEntry::PitchNote, VekEntry::NoteDisplay },
    { VekEntry::NoteDisplay, VekEntry::PitchNote },
    { VekEntry::WaveRepeat, VekEntry::RepeatLamp },
    { VekEntry::WaveReplace, VekEntry::ReplaceLamp },
    { VekEntry::EqLowGain, VekEntry::EqLowGainLamp },
    { VekEntry::EqHighGain, VekEntry::EqHighGainLamp },
    { VekEntry::ChorusWet, VekEntry::ChorusWetLamp },
    { VekEntry::HpFilterCutoff, VekEntry::HpCutoffLamp },
    { VekEntry::LpFilterCutoff, VekEntry::LpCutoffLamp },
};

} // namespace

void Vek_c::fillParameterTable()
{
    EPASTable_c* table = getEPASTable();
    if (table == nullptr || table->getCount() < VekEntry::Count)
        return;
    VekInst_c& in = ins[0];
    const auto holderPart = [&](Holder h) -> Part_c* {
        switch (h) {
        case Holder::Split:
            return &in.getSplitter();
        case Holder::Delay:
            return &in.getDelay();
        case Holder::Shaper:
            return &in.getCycleShaper();
        case Holder::Chorus:
            return &in.getChorus();
        case Holder::Filter:
            return &in.getOutputFilter();
        case Holder::Glo:
            return &glo;
        case Holder::Waves:
            return wavePart;
        case Holder::Lfo1:
            return &tone[0].getLfo(0);
        case Holder::Lfo2:
            return &tone[0].getLfo(1);
        case Holder::Seq1:
            return getStepMod(0);
        case Holder::Seq2:
            return getStepMod(1);
        case Holder::SynGlo:
            return &synGlo;
        case Holder::SynGloIns:
            return &synGloIns;
        case Holder::SysGlo:
            return &sysGlo;
        case Holder::Ecs:
            return &ecs2;
        case Holder::None:
            break;
        }
        return nullptr;
    };
    for (const EntryDef& d : Entries) {
        Part_c* part = holderPart(d.holder);
        table->getEntry(d.entry)->set(d.entry, d.name, d.globalDisplay, d.set, 0, part, part != nullptr ? d.param : -1,
            d.readOnly, -1, nullptr);
    }
    for (const auto& link : Links)
        storeInEPASAdd(link[0], link[1]);
}

namespace {

// One part as a record of its own, in the instrument memory's group.
template <class Part> void registerOne(Synth* synth, int* record, Part* part, int order)
{
    synth->registerModul(record, part, static_cast<int>(sizeof(Part)), order, 1, RMG_Instrument);
}

} // namespace

void Vek_c::initProcess()
{
    for (int a = 0; a < ModArrays; ++a)
        tone[0].setModArray(a, getModValues(a));
    tone[0].create(this, &glo, 0);
    if (voiceTab != nullptr)
        voiceTab[0] = &tone[0];

    // The order of the records is the order of the chunks in a program.
    VekInst_c& in = ins[0];
    int record = -1;
    int splitRecord = -1;
    int delayRecord = -1;
    int shaperRecord = -1;
    int chorusRecord = -1;
    int filterRecord = -1;
    registerOne(this, &record, &glo, 0);
    if (wavePart != nullptr)
        registerOne(this, &record, wavePart, 0);
    registerOne(this, &splitRecord, &in.getSplitter(), 0);
    registerOne(this, &delayRecord, &in.getDelay(), 0);
    registerOne(this, &shaperRecord, &in.getCycleShaper(), 0);
    registerOne(this, &chorusRecord, &in.getChorus(), 0);
    registerOne(this, &filterRecord, &in.getOutputFilter(), 0);
    registerOne(this, &record, &tone[0].getLfo(0), 0);
    registerOne(this, &record, &tone[0].getLfo(1), 1);
    const int seqOrder[InstrumentWithSeq_c::Slots] = { 2, 0, 1 };
    for (int slot = 0; slot < InstrumentWithSeq_c::Slots; ++slot)
        registerOne(this, &record, in.getSeq(slot), seqOrder[slot]);
    registerFirstModul(&record, &in.getChordMem(), 0, 1, RMG_Instrument, SaveMode_Always);

    // The buffers are made once; a reopened object routes them again.
    if (!buffersMade) {
        buffersMade = inBuf.create("InBuf", MaxBlockSize, 2, NullBuffer)
            && effBuf1.create("EffBuf1", MaxBlockSize, 2, NullBuffer, false, true)
            && effBuf2.create("EffBuf2", MaxBlockSize, 2, NullBuffer, false, true)
            && effBuf3.create("EffBuf3", MaxBlockSize, 2, NullBuffer, false, true)
            && outBuf.create("OutBuf", MaxBlockSize, 2, NullBuffer);
    }
    registerBuffer(splitRecord, &inBuf, false, -1);
    registerBuffer(delayRecord, &effBuf1, false, -1);
    registerBuffer(shaperRecord, &effBuf1, false, -1);
    registerBuffer(chorusRecord, &effBuf2, false, -1);
    registerBuffer(filterRecord, &effBuf3, false, -1);
    registerRoute("Splitter", splitRecord, &effBuf1, &effBuf3, nullptr, -1, 0);
    in.getSplitter().setOutBuf3(&outBuf);
    registerRoute("Delay", delayRecord, &effBuf1, nullptr, nullptr, -1, 0);
    registerRoute("CycleShaper", shaperRecord, &effBuf2, nullptr, nullptr, -1, 0);
    registerRoute("Chorus", chorusRecord, &effBuf3, nullptr, nullptr, -1, 0);
    registerRoute("Filter", filterRecord, &outBuf, nullptr, nullptr, -1, 0);

    in.create(this, 0, &glo);
    setInsPrg(0, 0);
}

void Vek_c::resume()
{
    Synth::resume();
    // The chain delays the sound by 50 ms; an object that could not open
    // has no rate to say it in.
    if (getSynthSampleRate() <= 0.0f)
        return;
    setInitialDelay(latencyFrames(getSynthSampleRate()));
    ioChanged();
}

bool Vek_c::shouldWeIgnore(int id, int /*order*/)
{
    // An older chunk kind that programs may still carry.
    return id == vstFourCC("VDM1");
}

int Vek_c::setChunkPreset(int instrument, void* data, int size, const Tool::Disk::Path_c& path)
{
    // The lock is taken as a load takes it, once the sound has faded out of
    // the way. The parameter lock keeps the other threads' parameter writes
    // out of the load.
    if (!ins[0].lockProgramForLoad())
        return 0;
    Lock_c& parameters = ins[0].getParameterLock();
    if (!parameters.getPermission()) {
        ins[0].unlockProgramForLoad();
        return 0;
    }
    const int result = Synth::setChunkPreset(instrument, data, size, path);
    // The internal note lives in the note table, which the audio thread's
    // MIDI intake reads and writes without the program lock: the audio
    // thread stops the note and starts it again, and the sequencers and LFOs
    // find the song position there. Asked while the lock is held, the
    // restart comes after the whole load.
    restartArps.store(true);
    parameters.releasePermission();
    ins[0].unlockProgramForLoad();
    holdCmdtoRT(SyncCommand, -1, -1, nullptr, nullptr, HD_RemoveEqual);
    return result;
}

void Vek_c::handlePrgChanged(int instrument)
{
    ins[0].getDelay().handlePrgChanged();
    Synth::handlePrgChanged(instrument);
}

void Vek_c::setSyncStepUp()
{
    // The LFOs tick once per modulation step; the sync records count per
    // frame.
    for (int i = 0; i < VekTone_c::Lfos; ++i)
        ins[0].setSyncStepUp(i, tone[0].getLfo(i).getSyncStepUp(0) * (1.0 / ModGrid::Frames));
}

// Every output channel has an array: the host's of this block, or the
// stand-in for one it leaves out (OutputConfig_c).
void Vek_c::updateOutBuf()
{
    float* out[2] = { outputConfig.getOutput(0), outputConfig.getOutput(1) };
    if (out[0] != nullptr && out[1] != nullptr)
        outBuf.setBufPtr(out);
}

void Vek_c::prepareInput(float** inputs, int frames)
{
    // A channel the host leaves out reads as silence from here on.
    Synth::prepareInput(inputs, frames);
    // The input is copied before the outputs are cleared: a host may hand
    // the same arrays in and out. A longer block is read where the host put
    // it rather than past the end of the copies.
    float* copy[2] = { outputConfig.getInputCopy(0), outputConfig.getInputCopy(1) };
    if (copy[0] == nullptr || copy[1] == nullptr || frames > getMaxHostBlockSize()
        || frames > outputConfig.getInputCopyFrames())
        return;
    for (int c = 0; c < 2; ++c) {
        if (inputReadPos[c] == nullptr)
            continue;
        if (inputReadPos[c] != copy[c])
            std::memcpy(copy[c], inputReadPos[c], sizeof(float) * static_cast<size_t>(frames));
        inputReadPos[c] = copy[c];
    }
}

void Vek_c::processRTCmd(HoldData_c cmd)
{
    raiseAudioEntry();
    if (cmd.command == SyncCommand)
        syncMod();
    else
        Synth::processRTCmd(cmd);
    lowerAudioEntry();
}

void Vek_c::PlaybackStarted()
{
    Synth::PlaybackStarted();
    syncMod();
}

void Vek_c::PlaybackFollowSong()
{
    Synth::PlaybackFollowSong();
    // The tempo-synchronised LFOs and the step modulators timed what they
    // run at the old tempo, or from where the host's clock stood before it
    // was corrected: they go on from where the song is now. On the song
    // already, they keep their values: only the rest of the segment or step
    // is timed anew.
    int barFrames = 0;
    int position = 0;
    int numerator = 0;
    int denominator = 0;
    int bar = 0;
    if (!getPosInBar(&barFrames, &position, &numerator, &denominator, &bar))
        return;
    unsigned synced = 0;
    for (int i = 0; i < VekTone_c::Lfos; ++i)
        if (tone[0].getLfo(i).followsTempo())
            synced |= 1u << i;
    ins[0].followSong(synced, barFrames, position, bar);
    for (int i = 0; i < VekTone_c::Lfos; ++i)
        if ((synced & (1u << i)) != 0)
            tone[0].getLfo(i).setSyncPhase(ins[0].getSyncPhase(i));
}

void Vek_c::MidiReset()
{
    if (!AudioThreadMark_c::isCurrent()) {
        Synth::MidiReset();
        return;
    }
    // The reset ends the internal note in the note table but not in the
    // sequencers, and nothing would start it again before the next load:
    // the modulation voice and its LFOs would stand still. It is stopped
    // first, while the table still counts it, and started again in time
    // with the song. A load under way restarts it itself.
    Lock_c& lock = ins[0].getProgramLock();
    const bool held = lock.getPermissionNow();
    if (held)
        ins[0].stopArps();
    Synth::MidiReset();
    if (held) {
        syncModLocked();
        lock.releasePermission();
    } else {
        restartArps.store(true);
        resyncPending.store(true);
    }
}

float Vek_c::getFadeTime()
{
    VekInst_c& in = ins[0];
    return in.getDelay().getFadeTime() + in.getSplitter().getFadeTime() + in.getCycleShaper().getFadeTime()
        + in.getChorus().getFadeTime() + in.getOutputFilter().getFadeTime();
}

void Vek_c::processAll(int frames)
{
    // A resynchronisation that found a load in progress runs before the
    // next block, counted as audio work as the block is.
    if (resyncPending.load() && frames > 0) {
        AudioThreadMark_c mark;
        raiseAudioEntry();
        if (!isLoading() && isReady() && resyncPending.exchange(false))
            syncMod();
        lowerAudioEntry();
    }
    Synth::processAll(frames);
}

void Vek_c::SynthIdle()
{
    Synth::SynthIdle();
    const bool blended = wavePart != nullptr && wavePart->finishBlends();
    if (waveDisplayStale.exchange(false) || blended)
        postprocessWaveDisplay(getEditIns(), wavePart, -1);
}

void Vek_c::syncMod()
{
    Lock_c& lock = ins[0].getProgramLock();
    if (!lock.getPermissionNow()) {
        resyncPending.store(true);
        return;
    }
    syncModLocked();
    lock.releasePermission();
}

void Vek_c::syncModLocked()
{
    int barFrames = 0;
    int position = 0;
    int numerator = 0;
    int denominator = 0;
    int bar = 0;
    VekInst_c& in = ins[0];
    // A load restarts the sequencers from their first step, with or without
    // a song to follow.
    if (restartArps.exchange(false))
        in.stopArps();
    if (!getPosInBar(&barFrames, &position, &numerator, &denominator, &bar)) {
        in.startArps();
        return;
    }
    in.stopArps();
    in.syncArps(barFrames, position, bar);
    in.startArps();
    for (int i = 0; i < VekTone_c::Lfos; ++i)
        tone[0].getLfo(i).setSyncPhase(in.getSyncPhase(i));
    songPlaced();
}

bool Vek_c::processGUICmd(int command, int a, int b, void* p)
{
    HostCall call(this);
    switch (command) {
    case VekCommand::NextWave:
        switchWaveform(a, b, 1);
        return true;
    case VekCommand::PreviousWave:
        switchWaveform(a, b, -1);
        return true;
    case VekCommand::Snapshot:
        snapshot();
        return true;
    default:
        return Synth::processGUICmd(command, a, b, p);
    }
}

void Vek_c::switchWaveform(int instrument, int control, int direction)
{
    // The second wave's entry would stand two further.
    constexpr int WaveEntry = VekEntry::WaveWaveform;
    const int which = control >= 4 ? 1 : 0;
    const int wave = which == 1 ? WaveROM3C2_c::Wave2 : WaveROM3C2_c::Wave1;
    const int set = instrument < 0 ? getEditIns() : instrument;
    if (wavePart != nullptr)
        wavePart->setParaVal(set, wave, wavePart->getParaVal(set, wave) + direction);
    updateEditor(WaveEntry + 2 * which, false, true);
    postprocessWaveDisplay(set, wavePart, wave);
}

void Vek_c::postprocessWaveDisplay(int instrument, Part_c* part, int param)
{
    const bool shown = (param == WaveROM3C2_c::Wave1 && part != nullptr && part == wavePart) || param == -1;
    // Every change of the blend changes what the display draws.
    const bool blended = shown || (part != nullptr && part == wavePart);
    if (!blended || wavePart == nullptr)
        return;
    // The editor draws a copy of its own, made on the idle side, where the
    // editor's calls take their turns: the audio thread (automation, a
    // learned controller) only asks for it.
    if (AudioThreadMark_c::isCurrent()) {
        waveDisplayStale.store(true);
        return;
    }
    if (wavePart->copyDisplayTable(instrument, waveShown, WaveDisplayLength))
        waveDisplay = waveShown;
    if (shown)
        updateEditor(VekEntry::WaveDisplay, false, true);
}

// ---- Parameter coupling ----

void Vek_c::postprocessParaChange(int set, Part_c* part, int param)
{
    Synth::postprocessParaChange(set, part, param);
    const bool all = param == -1;
    VekInst_c& in = ins[0];

    // The chorus's voice A plays what voice B does; the copies write columns
    // that are not copied from, so this never recurses.
    ChorusM_c& chorus = in.getChorus();
    if (all || part == &chorus) {
        static constexpr int Copies[][2] = { { ChorusM_c::TimeB, ChorusM_c::TimeA },
            { ChorusM_c::FreqB, ChorusM_c::FreqA }, { ChorusM_c::FeedbackB, ChorusM_c::FeedbackA } };
        for (const auto& c : Copies)
            if (all || param == c[0])
                chorus.setParaVal(0, c[1], chorus.getParaVal(0, c[0]));
    }

    // The cutter lamp is lit while either cut filter cuts at all.
    CycleShaper_c& shaper = in.getCycleShaper();
    if (all || (part == &shaper && (param == CycleShaper_c::LowCut || param == CycleShaper_c::HighCut))) {
        const bool on = shaper.getPara01(set, CycleShaper_c::LowCut) > 0.0001f
            || shaper.getPara01(set, CycleShaper_c::HighCut) < 0.9999f;
        glo.setParaVal(set, VekGlo_c::CutterOnIndicator, on ? 1 : 0);
    }

    if (all || (part == &glo && param == VekGlo_c::FxAmount)) {
        const float a = glo.getParaFl(0, VekGlo_c::FxAmount);
        in.setEffectAmount(a);
        // The shaper and the delay publish their whole set with the amount;
        // the chorus blends its two voices in cachePara.
        shaper.setFxAmount(a);
        in.getDelay().setFxAmount(a);
        chorus.setBlend(a);
        chorus.cachePara(CacheReason_t::EffectAmount, 0, -1);
    }

    for (int i = 0; i < VekTone_c::Lfos; ++i) {
        LFOSimp_c& lfo = tone[0].getLfo(i);
        // Below this rate the LFOs run free of the song.
        if (getSynthSampleRate() > LowestSyncRate
            && (all || (part == &lfo && param == LFOSimp_c::SyncFrequency))) {
            // The tempo belongs to the audio thread, which reads it before
            // every block; any other thread takes the last one read.
            if (AudioThreadMark_c::isCurrent())
                getHostTempoInfo();
            if (Instrument_c* instrument = getInstrumentObject(set)) {
                instrument->setSyncStepUp(i, lfo.getSyncStepUp(set) * (1.0 / ModGrid::Frames));
                instrument->setSyncToSong(i, true);
            }
        }
        if (all || (part == &lfo && param == LFOSimp_c::Waveform))
            tone[0].requestLfoSync(i);
    }

    postprocessWaveDisplay(set, part, param);
}

void Vek_c::makeSure(int instrument)
{
    // The learn menu's last item is not offered.
    ecs2.setParaHiVal(0, ECS2_c::Mode, ECS2_c::ModeSave);
    // One instrument hears every channel on the one output pair.
    Parameter_c* cells = synGloIns.getParaPtr(instrument, 0);
    if (cells == nullptr)
        return;
    cells[SynGloIns_c::InsChIdx].setVal(AllChannels);
    cells[SynGloIns_c::OutputSelection].setVal(0);
    cells[SynGloIns_c::Mute].setVal(0);
    cells[SynGloIns_c::Solo].setVal(0);
    synGlo.setParaHiVal(0, SynGlo_c::EditIns, 0);
    // The step modulators only modulate; they play no notes.
    for (int i = 0; i < 2; ++i) {
        StepSeq_c* seq = getStepMod(i);
        if (seq == nullptr)
            continue;
        seq->setParaVal(0, StepSeq_c::OpMode, StepSeq_c::ModeModOnly);
        seq->setParaHiVal(0, StepSeq_c::Length, 16);
        seq->setParaVal(0, StepSeq_c::PlayedVeloc, 0);
        seq->setParaVal(0, StepSeq_c::Restart, 0);
    }
    ins[0].getChorus().setParaVal(0, ChorusM_c::WetA, 0);
    if (wavePart != nullptr) {
        wavePart->setParaVal(instrument, WaveROM3C2_c::Range1, 0);
        wavePart->setParaVal(instrument, WaveROM3C2_c::Balance, 0);
    }
    // The LFO note lists start at the longest note: "Off" is not offered.
    for (int i = 0; i < VekTone_c::Lfos; ++i)
        tone[0].getLfo(i).setParaLoVal(instrument, LFOSimp_c::SyncFrequency, LfoLowestNote);
}

void Vek_c::makeSure(int from, int to)
{
    Synth::makeSure(from, to);
    synGlo.setParaHiVal(0, SynGlo_c::EditIns, 0);
    sysGlo.setParaVal(0, NoteDisplayType, 1);
}

void Vek_c::snapshot()
{
    const float a = glo.getPara01(0, VekGlo_c::FxAmount);
    VekInst_c& in = ins[0];
    // What the amount did to a parameter, written into it.
    const auto scaleAroundMiddle = [a](float v) { return (v - 0.5f) * a + 0.5f; };
    const auto scaleFromZero = [a](float v) { return v * a; };
    const auto scaleFromOne = [a](float v) { return v * a + (1.0f - a); };
    const auto bake = [](Part_c& part, std::initializer_list<int> columns, auto scale) {
        for (int c : columns)
            part.setPara01(0, c, scale(part.getPara01(0, c)));
    };
    for (int s = 0; s < VekGlo_c::UsedSlots; ++s)
        bake(glo, { VekGlo_c::ModAmount + s }, scaleAroundMiddle);
    GloFil2_c& filter = in.getOutputFilter();
    bake(filter, { GloFil2_c::HPCutoff }, scaleFromZero);
    bake(filter, { GloFil2_c::LPCutoff }, scaleFromOne);
    bake(filter, { GloFil2_c::HPResonance, GloFil2_c::LPResonance }, scaleFromZero);
    SplitDelay_c& split = in.getSplitter();
    bake(split, { SplitDelay_c::Cutoff }, scaleFromOne);
    bake(split, { SplitDelay_c::Leak }, [a](float v) { return 1.0f - (1.0f - v) * a; });
    glo.setParaVal(0, VekGlo_c::OutputVol,
        static_cast<int>(static_cast<float>(glo.getParaVal(0, VekGlo_c::OutputVol)) * a));
    CycleShaper_c& shaper = in.getCycleShaper();
    bake(shaper, { CycleShaper_c::Compress, CycleShaper_c::Pitch }, scaleAroundMiddle);
    bake(shaper, { CycleShaper_c::Fix, CycleShaper_c::Repeat, CycleShaper_c::WaveReplace }, scaleFromZero);
    bake(shaper, { CycleShaper_c::EqLowGain, CycleShaper_c::EqHighGain }, scaleAroundMiddle);
    // The cut filters close in on their middle; when they would cross, both open.
    float h = shaper.getPara01(0, CycleShaper_c::LowCut);
    float l = shaper.getPara01(0, CycleShaper_c::HighCut);
    if (l > h) {
        h = scaleFromZero(h);
        l = scaleFromOne(l);
    } else {
        const float m = (h + l) * 0.5f;
        const float h2 = m - (m - h) * a;
        const float l2 = m + (l - m) * a;
        const bool apart = h2 - l2 >= 0.001f;
        h = apart ? h2 : 0.0f;
        l = apart ? l2 : 1.0f;
    }
    shaper.setPara01(0, CycleShaper_c::LowCut, h);
    shaper.setPara01(0, CycleShaper_c::HighCut, l);
    bake(in.getChorus(), { ChorusM_c::WetB }, scaleFromZero);
    bake(in.getDelay(), { DelayVek_c::Wet }, scaleFromZero);

    glo.setPara01(0, VekGlo_c::FxAmount, 1.0f);
    postprocessParaChange(0, nullptr, -1);
    updateEditor();
}
