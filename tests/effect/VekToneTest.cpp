#include "AllocationCount.h"
#include "FakeVekPlugin.h"

#include "effect/VekGlo.h"
#include "effect/VekInst.h"
#include "effect/VekTone.h"
#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using T = VekTone_c;
using G = VekGlo_c;
constexpr float Sentinel = -777.0f;

// The voice bound as the effect object binds it, its arrays filled with a
// sentinel before every sub-block.
struct ToneRig {
    FakeVekPlugin host;
    VekGlo_c glo;
    VekInst_c ins;
    VekTone_c tone;
    VekTables tables;
    ParaSet_c* lfoTables[T::Lfos] = {};
    float arrays[T::ModArrays][T::ModArrayEntries] = {};

    explicit ToneRig(bool withInstrument = true, float rate = 44100.0f)
    {
        host.ins = withInstrument ? &ins : nullptr;
        tables.bind(host, glo, ins, rate);
        for (int i = 0; i < T::Lfos; ++i)
            bindVekPart(host, tone.getLfo(i), &lfoTables[i], rate);
        ins.setSampleRate(rate);
        ins.create(&host, 0, &glo);
        ins.setEffectAmount(1.0f);
        tone.setSampleRate(rate);
        tone.create(&host, &glo, 0);
        for (int a = 0; a < T::ModArrays; ++a)
            tone.setModArray(a, arrays[a]);
    }
    void set(Part_c& p, int column, int v) { p.getParaPtr(0, column)->setValue(v); }
    // Slot s (1..24) of the matrix; amount in -1..1.
    void route(int s, int source, float amount, int dest)
    {
        set(glo, G::ModSource + s - 1, source);
        set(glo, G::ModAmount + s - 1, static_cast<int>(std::lround(amount * 10000.0f)));
        set(glo, G::ModDest + s - 1, dest);
    }
    void start()
    {
        tone.prepProc(0, NoteC_c(VekInst_c::InternalNote, VekInst_c::InternalVelocity, 0), false, false);
    }
    void render(int n)
    {
        for (auto& a : arrays)
            std::fill(std::begin(a), std::end(a), Sentinel);
        tone.render(n);
        // As the instrument does after each sub-block: the modulation's grid
        // moves on by the frames rendered.
        ins.advanceModPhase(n);
    }
    // The destination's array (by its list number).
    const float* dest(int d) const { return arrays[T::DestArray[d]]; }
};

// Destination list numbers.
enum {
    InFreq = 1,
    InLeak = 2,
    HPCut = 17,
    HPRes = 18,
    LPCut = 19,
    LPRes = 20,
    OutVol = 21,
    OutWet = 22,
    Depth1 = 23
};

TEST(VekTone, BaseValuesFollowTheModulesAndTheEffectAmount)
{
    const struct {
        float amount;
        float inFreq, inLeak, hpCut, hpRes, lpCut, lpRes;
    } cases[] = {
        // cutoff 0.4, leak 0.3, high-pass 0.2 / 0.5, low-pass 0.6 / 0.5
        { 1.0f, 0.4f, 0.3f, 0.2f, 0.75f, 0.6f, 0.75f },
        { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f },
        { 0.5f, 0.7f, 0.65f, 0.1f, 0.4375f, 0.8f, 0.4375f },
    };
    for (const auto& c : cases) {
        ToneRig rig;
        SplitDelay_c& split = rig.ins.getSplitter();
        GloFil2_c& filter = rig.ins.getOutputFilter();
        split.setParaVal(0, SplitDelay_c::Cutoff, 400);
        split.setParaVal(0, SplitDelay_c::Leak, 300);
        split.setParaVal(0, SplitDelay_c::Bypass, 250);
        filter.setParaVal(0, GloFil2_c::HPCutoff, 200);
        filter.setParaVal(0, GloFil2_c::HPResonance, 500);
        filter.setParaVal(0, GloFil2_c::LPCutoff, 600);
        filter.setParaVal(0, GloFil2_c::LPResonance, 500);
        ASSERT_FLOAT_EQ(split.getCutoff(), 0.4);
        ASSERT_FLOAT_EQ(split.getDryShare(), 0.25);
        ASSERT_FLOAT_EQ(filter.getHPResonance(), 0.5);
        rig.ins.setEffectAmount(c.amount);
        rig.start();
        rig.render(64);
        const struct {
            int d;
            float want;
        } expect[] = { { InFreq, c.inFreq }, { InLeak, c.inLeak }, { HPCut, c.hpCut }, { HPRes, c.hpRes },
            { LPCut, c.lpCut }, { LPRes, c.lpRes }, { OutVol, 1.0f }, { OutWet, 0.25f }, { 0, 0.0f },
            { 5, 0.0f }, { 13, 0.0f }, { 14, 1.0f }, { 16, 1.0f } };
        for (const auto& e : expect)
            for (int j = 0; j < 8; ++j)
                EXPECT_NEAR(rig.dest(e.d)[j], e.want, 1e-6f)
                    << "A " << c.amount << " dest " << e.d << " step " << j;
    }
}

// "Output Vol." counts in 0.2 dB steps scaled by the effect amount, and
// reaches its array a quarter of the remaining way per step at 48 kHz.
TEST(VekTone, OutputVolumeIsScaledAndSmoothed)
{
    ToneRig rig(true, 48000.0f);
    rig.set(rig.glo, G::OutputVol, 30); // +6 dB
    rig.ins.setEffectAmount(0.5f);
    rig.start();
    rig.render(64);
    const double target = std::pow(1.0233738422393799, 15.0);
    EXPECT_NEAR(rig.tone.getBase(T::OutputVolumeArray), target, 1e-5);
    double smoothed = 1.0;
    for (int j = 0; j < 8; ++j) {
        smoothed = 0.75 * smoothed + 0.25 * target;
        EXPECT_NEAR(rig.dest(OutVol)[j], smoothed, 1e-5) << j;
    }
}

// The output volume's glide takes as long at every rate: a jump of it has
// 0.75^6 of its way left after 1 ms (six steps at 48 kHz), whatever the
// rate's steps. Counted per step, it would glide twice as fast at 96 kHz.
TEST(VekTone, OutputVolumeGlidesAsFastAtEveryRate)
{
    const double left = std::pow(0.75, 6.0);
    for (const float rate : { 48000.0f, 96000.0f, 192000.0f, 24000.0f }) {
        ToneRig rig(true, rate);
        rig.set(rig.glo, G::OutputVol, 30); // +6 dB
        rig.start();
        const double target = std::pow(1.0233738422393799, 30.0);
        // 1 ms of steps, in sub-blocks of up to 64 frames.
        const int steps = static_cast<int>(rate / 1000.0f) / T::StepFrames;
        float reached = 0.0f;
        for (int done = 0; done < steps; done += 8) {
            const int n = std::min(steps - done, 8);
            rig.render(n * T::StepFrames);
            reached = rig.dest(OutVol)[n - 1];
        }
        EXPECT_NEAR((target - reached) / (target - 1.0), left, 1e-4) << rate << " Hz";
    }
}

// One value per 8-frame step in entries 0 .. ceil(n / 8) - 1, nothing beyond.
TEST(VekTone, WritesOneValuePerStep)
{
    for (int n : { 64, 63, 57, 20, 9, 8, 1 }) {
        ToneRig rig;
        rig.start();
        rig.render(n);
        const int steps = (n + 7) / 8;
        for (int a = 0; a < T::ModArrays; ++a)
            for (int j = 0; j < T::ModArrayEntries; ++j)
                EXPECT_EQ(rig.arrays[a][j] == Sentinel, j >= steps)
                    << "n " << n << " array " << a << " entry " << j;
    }
}

// The modulation keeps one grid of 8-frame steps whatever the sub-blocks: a
// frame reads the same LFO value (and so the same step of its segment) when
// the host's blocks cut the sub-blocks into 64, 20, 7 or single frames, or
// mixed lengths.
TEST(VekTone, LfoMovesOneStepPerEightFramesWhateverTheSubBlocks)
{
    constexpr int frames = 6000;
    const auto perFrame = [](const std::vector<int>& pattern) {
        ToneRig rig;
        rig.set(rig.tone.getLfo(0), LFOSimp_c::Waveform, LFOSimp_c::Triangle);
        rig.set(rig.tone.getLfo(0), LFOSimp_c::Frequency, 1600); // fast: many segments in the render
        rig.route(1, G::Lfo1, 1.0f, HPCut);
        rig.start();
        std::vector<float> out;
        for (size_t b = 0; static_cast<int>(out.size()) < frames; ++b) {
            const int n = pattern[b % pattern.size()];
            const int phase = rig.ins.getModPhase();
            rig.render(n);
            for (int f = 0; f < n; ++f)
                out.push_back(rig.dest(HPCut)[(phase + f) / T::StepFrames]);
        }
        out.resize(frames);
        return out;
    };
    const std::vector<float> reference = perFrame({ 64 });
    const auto [lo, hi] = std::minmax_element(reference.begin(), reference.end());
    ASSERT_GT(*hi - *lo, 0.5f); // the LFO moves
    for (const std::vector<int>& pattern :
        { std::vector<int> { 20 }, { 7 }, { 1 }, { 13, 64, 3, 1, 40 }, { 9, 55 } }) {
        const std::vector<float> out = perFrame(pattern);
        for (int f = 0; f < frames; ++f)
            ASSERT_EQ(out[f], reference[f]) << "frame " << f << ", sub-blocks of " << pattern[0];
    }
}

// Sources reach the destination scaled by amount x effect amount, added
// (or, for the output volume, multiplied).
TEST(VekTone, RoutedSourcesReachTheirDestinations)
{
    const struct {
        int source;
        float amount;
        int dest;
        float fx;
        float want; // step 0 of the destination
    } cases[] = {
        { G::Constant, 0.5f, HPCut, 1.0f, 0.5f }, { G::Constant, -0.25f, InFreq, 1.0f, 0.75f },
        { G::Constant, 0.5f, HPCut, 0.5f, 0.25f },
        { G::Constant, -0.5f, OutVol, 1.0f, 0.5f * 0.25f + 0.75f }, // factor 0.5, smoothed at 48 kHz
        { G::NoteNumber, 1.0f, HPCut, 1.0f, 0.25f }, // note 72
        { G::PitchWheel, -1.0f, HPCut, 1.0f, 0.5f }, // wheel -0.5
        { G::ModWheel, 0.5f, HPCut, 1.0f, 0.2f }, // 0.4
        { G::Breath, 1.0f, HPCut, 1.0f, 0.3f }, { G::Foot, 1.0f, HPCut, 1.0f, 0.6f },
        { G::Expression, 1.0f, HPCut, 1.0f, 0.7f }, { G::StepMod1, 1.0f, HPCut, 1.0f, 0.125f },
        { G::StepMod2, -1.0f, HPCut, 1.0f, 0.25f }, // -0.25
        { G::Constant, 0.5f, 0, 1.0f, 0.5f }, // a cycle shaper offset
        { G::Constant, -0.5f, 14, 1.0f, 0.5f }, // an EQ gain
    };
    for (const auto& c : cases) {
        ToneRig rig(true, 48000.0f);
        MidiCCValues_t* cc = rig.ins.getMidiCCValues();
        cc->lastNote = 72.0f / 127.0f;
        cc->pitchWheel = -0.5f;
        cc->modWheel = 0.4f;
        cc->breath = 0.3f;
        cc->foot = 0.6f;
        cc->expression = 0.7f;
        rig.ins.setArpModSource(1, 66.0f / 127.0f, true); // (66 - 60) / 48
        rig.ins.setArpModSource(2, 48.0f / 127.0f, true);
        rig.ins.setEffectAmount(c.fx);
        rig.route(1, c.source, c.amount, c.dest);
        rig.start();
        rig.render(64);
        EXPECT_NEAR(rig.dest(c.dest)[0], c.want, 1e-5f) << "source " << c.source << " dest " << c.dest;
    }
}

// An LFO swings its destination around the base by the amount, the sign
// of the amount mirroring the swing.
TEST(VekTone, LfoSwingsItsDestinationByTheAmount)
{
    std::vector<float> swing[2];
    const float amounts[2] = { 0.5f, -0.5f };
    for (int k = 0; k < 2; ++k) {
        ToneRig rig;
        rig.set(rig.tone.getLfo(1), LFOSimp_c::Waveform, LFOSimp_c::Triangle);
        rig.route(1, G::Lfo2, amounts[k], HPCut);
        rig.start();
        for (int b = 0; b < 44100 / 64; ++b) {
            rig.render(64);
            swing[k].insert(swing[k].end(), rig.dest(HPCut), rig.dest(HPCut) + 8);
        }
    }
    const auto [lo, hi] = std::minmax_element(swing[0].begin(), swing[0].end());
    EXPECT_NEAR(*hi, 0.5f, 0.01f);
    EXPECT_NEAR(*lo, -0.5f, 0.01f);
    for (size_t i = 0; i < swing[0].size(); ++i)
        ASSERT_NEAR(swing[0][i], -swing[1][i], 1e-5f) << i;
}

// "ModMatrix$Depth 1" moves the amount of slot 1 for the step only: the
// change is undone before the next step, so it never piles up.
TEST(VekTone, DepthDestinationModulatesSlotOneEachStepAfresh)
{
    ToneRig rig;
    rig.route(1, G::Constant, 0.2f, HPCut);
    rig.route(2, G::Constant, 0.3f, Depth1);
    rig.start();
    for (int b = 0; b < 3; ++b) {
        rig.render(64);
        for (int j = 0; j < 8; ++j)
            EXPECT_NEAR(rig.dest(HPCut)[j], 0.5f, 1e-6f) << b << " " << j;
    }
}

// Slots past the seventh, slots off, and stored numbers outside the lists
// leave every array at its base value.
TEST(VekTone, UnusedSlotsAndForeignNumbersChangeNothing)
{
    const struct {
        int slot, source, dest;
    } cases[] = {
        { 8, G::Constant, HPCut },
        { 24, G::Constant, HPCut },
        { 1, G::NoSource, HPCut },
        { 1, G::Constant, -1 },
        { 1, 40, HPCut },
        { 1, -7, HPCut },
        { 1, G::Constant, 100 },
        { 1, G::Constant, -30 },
        { 1, 1 << 30, 1 << 30 },
    };
    ToneRig plain;
    plain.start();
    plain.render(64);
    for (const auto& c : cases) {
        ToneRig rig;
        rig.route(c.slot, c.source, 1.0f, c.dest);
        rig.start();
        rig.render(64);
        for (int a = 0; a < T::ModArrays; ++a)
            for (int j = 0; j < 8; ++j)
                ASSERT_EQ(rig.arrays[a][j], plain.arrays[a][j]) << "slot " << c.slot << " array " << a;
    }
}

TEST(VekTone, FollowersAreComputedOnlyWhenASlotUsesThem)
{
    const struct {
        int source;
        int slot;
        bool needed;
    } cases[] = { { G::PitchFollow, 1, true }, { G::VolumeFollow, 7, true }, { G::VolumeFollow, 8, false },
        { G::Constant, 1, false } };
    for (const auto& c : cases) {
        ToneRig rig;
        rig.route(c.slot, c.source, 1.0f, HPCut);
        rig.start();
        rig.render(64);
        EXPECT_EQ(rig.tone.getFollowNeeded(), c.needed) << c.source << " slot " << c.slot;
        for (int j = 0; j < 8; ++j)
            EXPECT_TRUE(std::isfinite(rig.dest(HPCut)[j]));
    }
}

// Before the cycle shaper has seen a complete cycle each channel reports a
// pitch of 0.25 and no volume: the follow sources carry their sum.
TEST(VekTone, FollowSourcesCarryTheCycleShapersChannelSum)
{
    const struct {
        int source;
        float amount;
        float want;
    } cases[] = { { G::PitchFollow, 1.0f, 0.5f }, { G::PitchFollow, -0.5f, -0.25f },
        { G::VolumeFollow, 1.0f, 0.0f } };
    for (const auto& c : cases) {
        ToneRig rig;
        rig.ins.getCycleShaper().resume();
        rig.route(1, c.source, c.amount, HPCut);
        rig.start();
        rig.render(64);
        for (int j = 0; j < 8; ++j)
            EXPECT_NEAR(rig.dest(HPCut)[j], c.want, 1e-6f) << c.source << " " << c.amount << " step " << j;
    }
}

// Matrix edits after the note start take effect in the sub-block whose
// frames cross the next multiple of 4000.
TEST(VekTone, MatrixEditsTakeEffectWithin4000Frames)
{
    ToneRig rig;
    rig.start();
    rig.route(1, G::Constant, 0.5f, HPCut);
    for (int b = 0; b < 70; ++b) {
        rig.render(64);
        EXPECT_EQ(rig.dest(HPCut)[0], b < 62 ? 0.0f : 0.5f) << b; // 62 x 64 = 3968
    }
}

// A resynchronisation request puts that LFO, and only that one, back to the
// instrument's sync phase at the next sub-block.
TEST(VekTone, LfoSyncRequestRestartsOnlyThatLfo)
{
    ToneRig rig;
    for (int i = 0; i < T::Lfos; ++i)
        rig.set(rig.tone.getLfo(i), LFOSimp_c::Waveform, LFOSimp_c::Triangle);
    rig.route(1, G::Lfo1, 1.0f, HPCut);
    rig.route(2, G::Lfo2, 1.0f, 0);
    rig.start();
    rig.render(64);
    const std::vector<float> first(rig.dest(HPCut), rig.dest(HPCut) + 8);
    for (int b = 0; b < 100; ++b)
        rig.render(64);
    const float lfo2Before = rig.dest(0)[7];
    rig.tone.requestLfoSync(0);
    rig.render(64);
    for (int j = 0; j < 8; ++j)
        EXPECT_FLOAT_EQ(rig.dest(HPCut)[j], first[j]) << j;
    EXPECT_GT(std::fabs(rig.dest(0)[0]), 0.05f); // LFO 2 went on
    EXPECT_NEAR(rig.dest(0)[0], lfo2Before, 0.05f);
    rig.render(64);
    EXPECT_NE(rig.dest(HPCut)[0], first[0]); // the request was used up
}

// Without instrument 0 the voice renders nothing and leaves the arrays alone.
TEST(VekTone, WithoutAnInstrumentNothingIsWritten)
{
    ToneRig rig(false);
    rig.start();
    rig.render(64);
    for (const auto& a : rig.arrays)
        for (float v : a)
            EXPECT_EQ(v, Sentinel);
}

TEST(VekTone, HostileValuesGiveFiniteOutput)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float fx : { nan, inf, -inf, 1e30f, -1.0f }) {
        ToneRig rig;
        rig.ins.setEffectAmount(fx);
        rig.ins.getMidiCCValues()->lastNote = nan;
        rig.set(rig.glo, G::OutputVol, 1 << 30);
        for (int s = 1; s <= 7; ++s)
            rig.route(s, s % 2 == 0 ? G::Lfo1 : G::Constant, 1.0f, s == 7 ? OutVol : Depth1 + s % 3);
        rig.set(rig.glo, G::ModAmount, 1 << 30);
        rig.start();
        for (int b = 0; b < 100; ++b) {
            rig.render(b % 2 == 0 ? 64 : 13);
            for (const auto& a : rig.arrays)
                for (float v : a)
                    ASSERT_TRUE(v == Sentinel || std::isfinite(v)) << fx;
        }
    }
}

TEST(VekTone, RenderingAllocatesNothing)
{
    ToneRig rig;
    rig.route(1, G::Lfo1, 0.5f, HPCut);
    rig.route(2, G::VolumeFollow, 0.5f, InFreq);
    rig.route(3, G::StepMod1, 0.5f, OutVol);
    rig.start();
    const long before = allocationCount();
    for (int b = 0; b < 1000; ++b)
        rig.render(b % 3 == 0 ? 20 : 64);
    EXPECT_EQ(allocationCount() - before, 0);
}

} // namespace
