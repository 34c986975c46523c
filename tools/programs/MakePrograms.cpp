// vek-programs: writes the effect's programs as program files (.fxp), made
// at build time from the effect's own parts, so they follow the program
// format wherever it goes.
//
// Into FOLDER, the reference programs of the profile, the benchmark and the
// reference renders:
//
//   default.fxp     the program the effect starts with
//   worst-case.fxp  the most work per frame: the cycle shaper locked at an
//                   octave down, the delay at its highest feedback, high
//                   resonances, all seven matrix slots on followers and LFOs
//   filled.fxp      the cycle shaper filling a fifth up, chorus and filters
//                   in the path, two slots on the LFOs
//
// Into FOLDER/Factory Presets, the factory bank: the programs a musician
// starts from, each named for what it does. Echo times are note values of the
// host's tempo; the figures in the comments are at 120 bpm.

#include "effect/Vek.h"
#include "effect/WaveROM3C2.h"
#include "framework/FxpFile.h"
#include "framework/SysGlo.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

VstIntPtr VSTCALLBACK noHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

struct Slot {
    int source;
    int amount; // raw: 10000 is 1
    int destination; // row of the destination list, 0 for none
};

void setSlots(VekGlo_c& glo, std::initializer_list<Slot> slots)
{
    int s = 0;
    for (const Slot& slot : slots) {
        glo.setParaVal(0, VekGlo_c::ModSource + s, slot.source);
        glo.setParaVal(0, VekGlo_c::ModAmount + s, slot.amount);
        glo.setParaVal(0, VekGlo_c::ModDest + s, slot.destination - 1);
        ++s;
    }
}

// Destination rows of the matrix.
enum Destination {
    InFilterFreq = 2,
    InFilterLeak = 3,
    HighCut = 4,
    PitchPitch = 6,
    WaveRepeat = 12,
    EqLowGain = 15,
    HpCutoff = 18,
    LpCutoff = 20,
    LpResonance = 21,
    OutputVolume = 22,
    OutputWet = 23,
};

// Note values of the delay's and the LFOs' lists (their quarter-note
// multiples, as the delay reads them).
enum NoteValue {
    Quarter = 7,
    DottedEighth = 9,
    Eighth = 10,
    DottedSixteenth = 12,
    Sixteenth = 13,
    ThirtySecond = 16,
    SixtyFourth = 18,
};

// A program: its file name and what it sets on a fresh effect object.
struct Program {
    const char* name;
    std::function<void(Vek_c&)> shape;
};

void worstCase(Vek_c& vek)
{
    VekInst_c& in = *vek.getVekInstrument(0);
    CycleShaper_c& shaper = in.getCycleShaper();
    shaper.setParaVal(0, CycleShaper_c::PlayMode, CycleShaperChannel_c::Locked);
    shaper.setParaVal(0, CycleShaper_c::Pitch, -1200);
    shaper.setParaVal(0, CycleShaper_c::DryWet, 127);
    shaper.setParaVal(0, CycleShaper_c::Compress, 100);
    shaper.setParaVal(0, CycleShaper_c::Repeat, 500);
    shaper.setParaVal(0, CycleShaper_c::EqLowGain, 50);
    shaper.setParaVal(0, CycleShaper_c::EqHighGain, -50);
    shaper.setParaVal(0, CycleShaper_c::LowCut, 200);
    shaper.setParaVal(0, CycleShaper_c::HighCut, 800);
    DelayVek_c& delay = in.getDelay();
    delay.setParaVal(0, DelayVek_c::Feedback, 99);
    delay.setParaVal(0, DelayVek_c::Wet, 100);
    delay.setParaVal(0, DelayVek_c::Stereo, 50);
    ChorusM_c& chorus = in.getChorus();
    chorus.setParaVal(0, ChorusM_c::WetA, 100);
    chorus.setParaVal(0, ChorusM_c::WetB, 100);
    chorus.setParaVal(0, ChorusM_c::FeedbackA, 900);
    chorus.setParaVal(0, ChorusM_c::FeedbackB, 900);
    GloFil2_c& filter = in.getOutputFilter();
    filter.setParaVal(0, GloFil2_c::HPCutoff, 250);
    filter.setParaVal(0, GloFil2_c::HPResonance, 950);
    filter.setParaVal(0, GloFil2_c::LPCutoff, 700);
    filter.setParaVal(0, GloFil2_c::LPResonance, 950);
    SplitDelay_c& splitter = in.getSplitter();
    splitter.setParaVal(0, SplitDelay_c::Cutoff, 600);
    splitter.setParaVal(0, SplitDelay_c::Leak, 300);
    setSlots(vek.getGlo(),
        { { VekGlo_c::PitchFollow, 3000, InFilterFreq }, { VekGlo_c::VolumeFollow, 5000, HighCut },
            { VekGlo_c::Lfo1, 2000, PitchPitch }, { VekGlo_c::Lfo2, 4000, LpCutoff },
            { VekGlo_c::VolumeFollow, -3000, WaveRepeat }, { VekGlo_c::Lfo1, 5000, HpCutoff },
            { VekGlo_c::PitchFollow, 2000, LpResonance } });
}

void filled(Vek_c& vek)
{
    VekInst_c& in = *vek.getVekInstrument(0);
    CycleShaper_c& shaper = in.getCycleShaper();
    shaper.setParaVal(0, CycleShaper_c::PlayMode, CycleShaperChannel_c::Filled);
    shaper.setParaVal(0, CycleShaper_c::Pitch, 700);
    shaper.setParaVal(0, CycleShaper_c::DryWet, 90);
    shaper.setParaVal(0, CycleShaper_c::HighCut, 600);
    ChorusM_c& chorus = in.getChorus();
    chorus.setParaVal(0, ChorusM_c::WetA, 60);
    chorus.setParaVal(0, ChorusM_c::FeedbackA, 400);
    GloFil2_c& filter = in.getOutputFilter();
    filter.setParaVal(0, GloFil2_c::LPCutoff, 800);
    filter.setParaVal(0, GloFil2_c::LPResonance, 500);
    in.getDelay().setParaVal(0, DelayVek_c::Feedback, 50);
    in.getDelay().setParaVal(0, DelayVek_c::Wet, 40);
    setSlots(vek.getGlo(), { { VekGlo_c::Lfo1, 3000, EqLowGain }, { VekGlo_c::Lfo2, 2000, OutputWet } });
}

// ---- The factory bank ----

void echo(Vek_c& vek, int left, int right, int stereo, int feedback, int wet)
{
    DelayVek_c& delay = vek.getVekInstrument(0)->getDelay();
    delay.setParaVal(0, DelayVek_c::SyncLeft, left);
    delay.setParaVal(0, DelayVek_c::SyncRight, right);
    delay.setParaVal(0, DelayVek_c::Stereo, stereo);
    delay.setParaVal(0, DelayVek_c::Feedback, feedback);
    delay.setParaVal(0, DelayVek_c::Wet, wet);
}

// The chorus's voice B, which the effect's amount fades in.
void chorus(Vek_c& vek, int wet, int timeHundredthsMs, int speedHundredthsHz, int feedback)
{
    ChorusM_c& c = vek.getVekInstrument(0)->getChorus();
    c.setParaVal(0, ChorusM_c::WetB, wet);
    c.setParaVal(0, ChorusM_c::TimeB, timeHundredthsMs);
    c.setParaVal(0, ChorusM_c::FreqB, speedHundredthsHz);
    c.setParaVal(0, ChorusM_c::FeedbackB, feedback);
}

void pitch(Vek_c& vek, int mode, int cents)
{
    CycleShaper_c& shaper = vek.getVekInstrument(0)->getCycleShaper();
    shaper.setParaVal(0, CycleShaper_c::PlayMode, mode);
    shaper.setParaVal(0, CycleShaper_c::Pitch, cents);
}

void outputFilter(Vek_c& vek, int hpCutoff, int hpResonance, int lpCutoff, int lpResonance)
{
    GloFil2_c& filter = vek.getVekInstrument(0)->getOutputFilter();
    filter.setParaVal(0, GloFil2_c::HPCutoff, hpCutoff);
    filter.setParaVal(0, GloFil2_c::HPResonance, hpResonance);
    filter.setParaVal(0, GloFil2_c::LPCutoff, lpCutoff);
    filter.setParaVal(0, GloFil2_c::LPResonance, lpResonance);
}

// The share of the raw input that skips the chain, in thousandths.
void dryShare(Vek_c& vek, int share)
{
    vek.getVekInstrument(0)->getSplitter().setParaVal(0, SplitDelay_c::Bypass, share);
}

void lfo(Vek_c& vek, int i, int shape, int noteValue)
{
    LFOSimp_c& l = vek.getModVoice().getLfo(i);
    l.setParaVal(0, LFOSimp_c::Waveform, shape);
    l.setParaVal(0, LFOSimp_c::SyncFrequency, noteValue);
}

// The chain's gain, in fifths of a decibel: echoes and resonances add to
// the level, so those programs give some of it back.
void outputVolume(Vek_c& vek, int fifthsOfDb)
{
    vek.getGlo().setParaVal(0, VekGlo_c::OutputVol, fifthsOfDb);
}

// The splitter's low-pass on the chain path (in thousandths of its range):
// what it removes skips the delay, the cycle shaper and the chorus.
void chainLowPass(Vek_c& vek, int cutoff)
{
    vek.getVekInstrument(0)->getSplitter().setParaVal(0, SplitDelay_c::Cutoff, cutoff);
}

const std::vector<Program>& factoryBank()
{
    using Mode = CycleShaperChannel_c;
    static const std::vector<Program> bank {
        // The effect as it starts, and the program a new instance loads:
        // every module at its neutral setting, the signal one latency later.
        // Not a clean path: the cycle shaper still plays the signal back cycle
        // by cycle and the chorus still saturates it.
        { SysGlo_c::FactoryStartupProgram, [](Vek_c&) {} },
        // Echoes a dotted eighth apart (375 ms), fading over a bar.
        { "Dotted Echo",
            [](Vek_c& v) {
                echo(v, DottedEighth, DottedEighth, 0, 35, 28);
                outputVolume(v, -10);
            } },
        // Eighth-note echoes (250 ms) that alternate left and right.
        { "Ping-Pong Eighths",
            [](Vek_c& v) {
                echo(v, Eighth, Eighth, 100, 40, 40);
                outputVolume(v, -10);
            } },
        // One short echo each side, no repeats: a sixteenth (125 ms) on the
        // left, a sixty-fourth later (156 ms) on the right.
        { "Slapback", [](Vek_c& v) { echo(v, Sixteenth, SixtyFourth, 100, 0, 45); } },
        // Quarter-note echoes (500 ms) of the input below about 700 Hz: the
        // highs skip the delay, so the repeats sit behind the sound, yet
        // loud enough to be heard on a full mix, whose lows carry most of
        // its level. The echoes add to the sound, so the output gives 6 dB
        // back.
        { "Dark Quarter Echo",
            [](Vek_c& v) {
                chainLowPass(v, 600);
                echo(v, Quarter, Quarter, 0, 40, 65);
                outputVolume(v, -30);
            } },
        // The input played a fifth higher. The cycle shaper follows one voice:
        // a chord comes out as inharmonic lines.
        { "Fifth Up", [](Vek_c& v) { pitch(v, Mode::Blended, 700); } },
        // The input an octave lower, under the raw input; one voice, as above.
        { "Octave Down",
            [](Vek_c& v) {
                pitch(v, Mode::Blended, -1200);
                dryShare(v, 350);
            } },
        // An octave up, its eighth-note echoes spread across the sides, beside
        // the raw input.
        { "Octave Up Echo",
            [](Vek_c& v) {
                pitch(v, Mode::Blended, 1200);
                echo(v, Eighth, Eighth, 60, 35, 30);
                dryShare(v, 450);
            } },
        // A slow, deep chorus (8 ms, 0.6 Hz) that spreads a mono sound across
        // the stereo field.
        { "Wide Chorus",
            [](Vek_c& v) {
                chorus(v, 100, 800, 60, 730);
                outputVolume(v, -10);
            } },
        // The resonant low-pass swept by a sine in quarter notes.
        { "Tempo Wobble",
            [](Vek_c& v) {
                outputFilter(v, 0, 0, 450, 400);
                lfo(v, 0, LFOSimp_c::Sine, Quarter);
                setSlots(v.getGlo(), { { VekGlo_c::Lfo1, 6000, LpCutoff } });
                outputVolume(v, -20);
            } },
        // The resonant low-pass opened by the input's level: louder notes
        // sound brighter, as a wah under a player's foot would make them.
        // The follower of a track at an ordinary level moves by a few tenths
        // at most, so four slots add it up: it then sweeps the cutoff from
        // below 100 Hz to the top within a track's range of levels.
        { "Envelope Wah",
            [](Vek_c& v) {
                outputFilter(v, 0, 0, 250, 400);
                setSlots(v.getGlo(),
                    { { VekGlo_c::VolumeFollow, 10000, LpCutoff },
                        { VekGlo_c::VolumeFollow, 10000, LpCutoff },
                        { VekGlo_c::VolumeFollow, 10000, LpCutoff },
                        { VekGlo_c::VolumeFollow, 10000, LpCutoff } });
                outputVolume(v, -20);
            } },
        // Only the band a telephone carries, about 300 Hz to 3 kHz.
        { "Telephone Band", [](Vek_c& v) { outputFilter(v, 400, 200, 690, 200); } },
        // The sound switched on and off in eighth notes by a square LFO. The
        // gate works on the chain, so nothing may leak past it.
        { "Eighth Gate",
            [](Vek_c& v) {
                v.getVekInstrument(0)->getSplitter().setParaVal(0, SplitDelay_c::Leak, 0);
                lfo(v, 1, LFOSimp_c::Square, Eighth);
                // Half the gain, swung by the whole square: 0 to 1.
                outputVolume(v, -30);
                setSlots(v.getGlo(), { { VekGlo_c::Lfo2, 10000, OutputVolume } });
            } },
        // Every cycle played at one pitch, C3: a monotone robot voice.
        { "Monotone Robot",
            [](Vek_c& v) {
                CycleShaper_c& shaper = v.getVekInstrument(0)->getCycleShaper();
                shaper.setParaVal(0, CycleShaper_c::Fix, 127);
                shaper.setParaVal(0, CycleShaper_c::FixNote, 48);
            } },
    };
    return bank;
}

bool write(const std::string& folder, const char* name, const std::function<void(Vek_c&)>& shape)
{
    // A fresh object per program: each starts from the effect's own start.
    // Closing it deletes it, as a host's close does.
    Vek_c* vek = new Vek_c(noHost);
    AEffect* e = vek->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    e->dispatcher(e, effSetBlockSize, 0, 64, nullptr, 0.0f);
    shape(*vek);
    char programName[24] = {};
    std::snprintf(programName, sizeof(programName), "%s", name);
    e->dispatcher(e, effSetProgramName, 0, 0, programName, 0.0f);
    void* chunk = nullptr;
    const auto size = e->dispatcher(e, effGetChunk, 1, 0, &chunk, 0.0f);
    const std::string path = folder + "/" + name + ".fxp";
    const bool written = chunk != nullptr && size > 0
        && FxpFile_c::writeFile(
            Tool::Disk::Path_c(path), e->uniqueID, programName, chunk, static_cast<int>(size));
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    if (!written) {
        std::fprintf(stderr, "vek-programs: cannot write %s\n", path.c_str());
    }
    return written;
}

bool makeFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error)
        return true;
    std::fprintf(stderr, "vek-programs: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: vek-programs FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool done = write(folder, "default", [](Vek_c&) {}) && write(folder, "worst-case", worstCase)
        && write(folder, "filled", filled);
    const std::string bank = folder + "/" + SysGlo_c::FactoryBank;
    done = done && makeFolder(bank);
    for (const Program& program : factoryBank()) {
        done = done && write(bank, program.name, program.shape);
    }
    return done ? 0 : 1;
}
