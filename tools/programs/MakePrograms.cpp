// vek-programs: writes the effect's reference programs as program files
// (.fxp) into a folder, for the profile, the benchmark and the reference
// renders. Made at build time from the effect's own parts, so they follow
// the program format wherever it goes.
//
//   default.fxp     the program the effect starts with
//   worst-case.fxp  the most work per frame: the cycle shaper locked at an
//                   octave down, the delay at its highest feedback, high
//                   resonances, all seven matrix slots on followers and LFOs
//   filled.fxp      the cycle shaper filling a fifth up, chorus and filters
//                   in the path, two slots on the LFOs

#include "effect/Vek.h"
#include "effect/WaveROM3C2.h"
#include "framework/FxpFile.h"

#include <cstdio>
#include <functional>
#include <string>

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
    OutputWet = 23,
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: vek-programs FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool done = write(folder, "default", [](Vek_c&) {}) && write(folder, "worst-case", worstCase)
        && write(folder, "filled", filled);
    return done ? 0 : 1;
}
