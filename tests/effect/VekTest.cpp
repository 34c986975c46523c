// The effect object driven as a host drives it, through its AEffect record:
// opening, the reported latency against the measured one, the dry path,
// silence, odd block sizes and sample rates, closing and opening again.
#include "ModuleRig.h"

#include "effect/Vek.h"
#include "effect/VekEntries.h"
#include "effect/VekGlo.h"
#include "effect/WaveROM3C2.h"
#include "framework/AudioThreadMark.h"
#include "framework/ECS2.h"
#include "framework/Parameter.h"

#include "platform/vst2/VstRecords.h"
#include "tests/effect/HostAutomation.h"
#include "tests/support/Fft.h"
#include "tests/support/HostAnswers.h"
#include "tests/support/Sanitized.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The host's transport, for the blocks that ask.
VstTimeInfo hostTime {};

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    return answerHostQuery(opcode, ptr, &hostTime);
}

VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
    float opt = 0.0f)
{
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// One effect object, opened and resumed at a rate; closed (and so deleted)
// through its record at the end.
struct VekRun {
    AEffect* e = nullptr;
    Vek_c* vek = nullptr;

    explicit VekRun(float rate, int blockSize = 4096)
    {
        vek = new Vek_c(hostCallback);
        e = vek->getAeffect();
        call(e, effOpen);
        call(e, effSetSampleRate, 0, 0, nullptr, rate);
        call(e, effSetBlockSize, 0, blockSize);
        call(e, effMainsChanged, 0, 1);
    }
    ~VekRun()
    {
        if (e != nullptr) {
            call(e, effMainsChanged, 0, 0);
            call(e, effClose);
        }
    }
    VekRun(const VekRun&) = delete;
    VekRun& operator=(const VekRun&) = delete;

    // Runs the input through in blocks of the given size; the stereo output.
    std::vector<float> run(const std::vector<float>& left, const std::vector<float>& right, int blockFrames)
    {
        const int total = static_cast<int>(left.size());
        std::vector<float> outL(left.size(), 9.0f), outR(right.size(), 9.0f);
        for (int pos = 0; pos < total; pos += blockFrames) {
            const int n = std::min(blockFrames, total - pos);
            float* ins[2] = { const_cast<float*>(left.data()) + pos, const_cast<float*>(right.data()) + pos };
            float* outs[2] = { outL.data() + pos, outR.data() + pos };
            e->processReplacing(e, ins, outs, n);
        }
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    }
};

} // namespace

namespace {

std::vector<float> impulse(int frames, int at)
{
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    x[static_cast<size_t>(at)] = 1.0f;
    return x;
}

// Where the largest magnitude of the first `frames` outputs lies.
int peakAt(const std::vector<float>& out, int frames)
{
    int at = 0;
    for (int n = 1; n < frames; ++n)
        if (std::fabs(out[static_cast<size_t>(n)]) > std::fabs(out[static_cast<size_t>(at)]))
            at = n;
    return at;
}

} // namespace

class VekRate : public testing::TestWithParam<float> { };

// The latency reported to the host is where an impulse comes out, through
// the chain and through the dry path alike.
TEST_P(VekRate, ReportsTheLatencyItHas)
{
    const float rate = GetParam();
    const int latency = static_cast<int>(rate * 0.05f);
    for (bool dry : { false, true }) {
        VekRun v(rate);
        ASSERT_TRUE(v.vek->isReady());
        EXPECT_EQ(v.e->initialDelay, latency);
        if (dry)
            v.vek->getVekInstrument(0)->getSplitter().setParaVal(0, SplitDelay_c::Bypass, 1000);
        // An impulse after a while of silence.
        const int at = 3000;
        const int frames = at + latency + 1000;
        const std::vector<float> in = impulse(frames, at);
        const std::vector<float> out = v.run(in, in, 64);
        // The chain's low-pass spreads the impulse over the next frame too.
        const int peak = peakAt(out, frames);
        EXPECT_GE(peak, at + latency) << rate << (dry ? " dry" : " chain");
        EXPECT_LE(peak, at + latency + (dry ? 0 : 1)) << rate << (dry ? " dry" : " chain");
        EXPECT_GT(std::fabs(out[static_cast<size_t>(at + latency)]), 0.2f);
        for (int n = 0; n < at + latency - 8; ++n)
            ASSERT_LT(std::fabs(out[static_cast<size_t>(n)]), 1e-6f) << "early sound at " << n;
    }
}

// A sine through the dry path comes out as it went in, one latency later.
TEST_P(VekRate, DryPathPassesTheSignal)
{
    const float rate = GetParam();
    const int latency = static_cast<int>(rate * 0.05f);
    VekRun v(rate);
    SplitDelay_c& split = v.vek->getVekInstrument(0)->getSplitter();
    split.setParaVal(0, SplitDelay_c::Bypass, 1000);
    const int frames = 3 * latency + 4000;
    const std::vector<float> in = sine(440.0, rate, frames, 0.5, 0.0);
    const std::vector<float> out = v.run(in, in, 64);
    double err = 0.0;
    double level = 0.0;
    for (int n = 2 * latency; n < frames; ++n) {
        const double x = in[static_cast<size_t>(n - latency)];
        for (int c = 0; c < 2; ++c)
            err = std::max(err, std::fabs(out[static_cast<size_t>(c * frames + n)] - x));
        level = std::max(level, std::fabs(static_cast<double>(out[static_cast<size_t>(n)])));
    }
    EXPECT_NEAR(level, 0.5, 0.005) << rate;
    EXPECT_LT(err, 0.005) << rate;
}

// Silence in, silence out; any block size gives finite output, the same
// as blocks of 64 once the paths have settled.
TEST_P(VekRate, BlockSizesDoNotChangeTheSound)
{
    const float rate = GetParam();
    const int frames = 12000;
    // Open throughout, so the wave tables every object shares at the rate
    // are built once rather than for each render after the last closed.
    const VekRun keeper(rate);
    {
        VekRun v(rate);
        const std::vector<float> zero(static_cast<size_t>(frames), 0.0f);
        const std::vector<float> out = v.run(zero, zero, 37);
        for (float x : out)
            ASSERT_EQ(x, 0.0f);
    }
    const std::vector<float> left = sine(0.031 / (2 * Pi), 1.0, frames, 0.7, 0.0);
    const std::vector<float> right = sine(0.017 / (2 * Pi), 1.0, frames, -0.4, 0.0);
    for (bool dry : { true, false }) {
        const auto render = [&](int block) {
            VekRun v(rate, 4096);
            if (dry)
                v.vek->getVekInstrument(0)->getSplitter().setParaVal(0, SplitDelay_c::Bypass, 1000);
            return v.run(left, right, block);
        };
        const std::vector<float> reference = render(64);
        // The glides that start the paths step once per sub-block, so the
        // onset follows the blocks; the settled sound may not.
        const int settled = static_cast<int>(rate * 0.1f) + 2000;
        for (int block : { 1, 13, 63, 65, 100, 511, 4096 }) {
            const std::vector<float> out = render(block);
            double err = 0.0;
            for (size_t n = 0; n < out.size(); ++n) {
                ASSERT_TRUE(std::isfinite(out[n])) << block;
                if (static_cast<int>(n % frames) < settled)
                    continue;
                err = std::max(err, std::fabs(static_cast<double>(out[n] - reference[n])));
            }
            EXPECT_LT(err, 1e-3) << "block " << block << " at " << rate << (dry ? " dry" : "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, VekRate, testing::Values(44100.0f, 48000.0f, 96000.0f));

// ---- Level ramps ----

namespace {

// The window of the sideband measure: about 0.7 s, 32768 frames up to
// 48 kHz and twice as many above.
int sidebandWindow(double rate)
{
    return rate > 50000.0 ? 65536 : 32768;
}

// The loudest line 20 to 400 Hz either side of a tone of hz, in dB under
// the tone's own line, over sidebandWindow frames. The Blackman-Harris
// window keeps its side lobes under -92 dB and its main lobe within 6 Hz
// of the tone at 48 kHz, and a smooth level ramp over the window stays
// within a few hertz of it too: what rises 20 Hz and more away is the
// ripple of a level that moves in steps.
double sidebandsUnderTone(const float* x, double hz, double rate)
{
    const int size = sidebandWindow(rate);
    std::vector<std::complex<double>> bins(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) {
        const double t = 2.0 * Pi * i / size;
        const double w
            = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2.0 * t) - 0.01168 * std::cos(3.0 * t);
        bins[static_cast<size_t>(i)] = w * static_cast<double>(x[i]);
    }
    fftInPlace(bins);
    const double perBin = rate / size;
    const long at = std::lround(hz / perBin);
    double tone = 0.0;
    for (long k = at - 2; k <= at + 2; ++k)
        tone = std::max(tone, std::abs(bins[static_cast<size_t>(k)]));
    double side = 0.0;
    for (long k = std::lround(20.0 / perBin); k <= std::lround(400.0 / perBin); ++k)
        side = std::max({ side, std::abs(bins[static_cast<size_t>(at - k)]),
            std::abs(bins[static_cast<size_t>(at + k)]) });
    return 20.0 * std::log10(side / tone);
}

double rmsDb(const float* x, int frames)
{
    double s = 0.0;
    for (int i = 0; i < frames; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(s / frames);
}

// A level the host ramps, and the level change it makes from end to end.
struct LevelRamp {
    int entry;
    const char* name;
    float from; // host values, one more step of the way before each block
    float to;
    double changeDb;
    int opens; // an entry that lets the level be heard, set to 1 first; -1 for none
};

} // namespace

// A level the host ramps, writing a new value before every block from its
// automation thread, moves the sound as smoothly as the ramp, although the
// parameter itself moves in steps of about 0.2 dB (60 of them a second here)
// and the values come a block apart: each moves across the block from the
// one before. A sine through the chain keeps its sidebands at least 85 dB
// under it at blocks of up to 1000 frames and 75 dB at 4096, where the same
// ramp applied smoothly leaves about -107 dB (held in steps, the level left
// them at -47 dB at blocks of 64, -40 dB at 4096). The EQ's gains are heard
// on the 1 kHz tone with the low band set to the top, 1600 Hz, and the high
// band to the bottom, 400 Hz.
TEST(VekLevel, HostRampsMoveTheLevelSmoothly)
{
    const double hz = 1000.0;
    struct Run {
        float rate;
        int block;
        double bound; // dB under the tone
    };
    // The sanitizer builds take the first and the last.
    std::vector<Run> runs = { { 48000.0f, 64, -85.0 }, { 44100.0f, 64, -85.0 }, { 44100.0f, 256, -85.0 },
        { 44100.0f, 1000, -85.0 }, { 44100.0f, 4096, -75.0 }, { 96000.0f, 64, -85.0 },
        { 96000.0f, 256, -85.0 }, { 96000.0f, 1000, -85.0 }, { 96000.0f, 4096, -75.0 } };
    if (SanitizedBuild)
        runs = { runs.front(), runs.back() };
    // 72 steps of the volumes' 241 (-14.4 dB to 0 dB) and of the EQ gains'
    // 200, over 1.2 s.
    const LevelRamp ramps[] = {
        { VekEntry::OutputVolume, "Output Volume", 49.0f / 241.0f, 121.0f / 241.0f, 14.4, -1 },
        { VekEntry::InGain, "In Gain", 49.0f / 241.0f, 121.0f / 241.0f, 14.4, -1 },
        { VekEntry::EqLowGain, "EQ Low Gain", 0.14f, 0.5f, 17.3, VekEntry::EqLowFrequency },
        { VekEntry::EqHighGain, "EQ High Gain", 0.14f, 0.5f, 17.3, -1 },
    };
    for (const auto& run : runs) {
        const float rate = run.rate;
        const int block = run.block;
        const int latency = static_cast<int>(rate * 0.05f);
        const int lead = static_cast<int>(rate * 0.3f); // the start value settles first
        const int rampFrames = static_cast<int>(rate * 1.2f);
        const int frames
            = (lead + rampFrames + latency + static_cast<int>(rate * 0.2f)) / block * block + block;
        const std::vector<float> in = sine(hz, rate, frames, 0.25, 0.0);
        // The ramp as a level moving smoothly, at the volumes' slope: the
        // measure itself reaches well under the bound.
        std::vector<float> smooth(in);
        for (int i = 0; i < frames; ++i)
            smooth[static_cast<size_t>(i)]
                *= static_cast<float>(std::pow(10.0, (14.4 / rampFrames) * i / 20.0));
        const double smoothFigure = sidebandsUnderTone(smooth.data() + lead, hz, rate);
        EXPECT_LT(smoothFigure, -95.0) << rate;
        for (const LevelRamp& r : ramps) {
            VekRun v(rate, block);
            HostAutomation automation(v.vek);
            if (r.opens >= 0)
                automation.write(r.opens, 1.0f);
            if (r.entry == VekEntry::EqHighGain)
                automation.write(VekEntry::EqHighFrequency, 0.0f);
            automation.write(r.entry, r.from);
            std::vector<float> out(static_cast<size_t>(frames));
            std::vector<float> right(static_cast<size_t>(block));
            for (int pos = 0; pos < frames; pos += block) {
                if (pos >= lead) {
                    const float t
                        = std::min(static_cast<float>(pos - lead) / static_cast<float>(rampFrames), 1.0f);
                    automation.write(r.entry, r.from + (r.to - r.from) * t);
                }
                float* ins[2] = { const_cast<float*>(in.data()) + pos, const_cast<float*>(in.data()) + pos };
                float* outs[2] = { out.data() + pos, right.data() };
                v.e->processReplacing(v.e, ins, outs, block);
            }
            // Heard, and moved as far as the ramp goes.
            const int tenth = static_cast<int>(rate * 0.1f);
            const float* before = out.data() + lead + latency - tenth;
            const float* after = out.data() + lead + rampFrames + latency + tenth / 2;
            EXPECT_NEAR(rmsDb(after, tenth) - rmsDb(before, tenth), r.changeDb, 1.0) << r.name;
            EXPECT_GT(rmsDb(after, tenth), -30.0) << r.name;
            const double figure = sidebandsUnderTone(out.data() + lead + latency + tenth, hz, rate);
            std::printf("%-14s %6.0f Hz, blocks of %4d: %6.1f dB\n", r.name, rate, block, figure);
            EXPECT_LT(figure, run.bound) << r.name << " at " << rate << " Hz, blocks of " << block
                                         << ", where the smooth ramp leaves " << smoothFigure << " dB";
        }
    }
}

// A controller reaches the sound at the same frame whatever the host's
// blocks: the modulation wheel, through the matrix onto the dry share,
// moves the output the same at blocks of 1, 7, 64 and 4096 frames, its
// changes arriving at their frames inside whichever block holds them.
TEST(Vek, ControllersReachTheSoundAtTheSameFrameAtAnyBlockSize)
{
    const float rate = 44100.0f;
    const int frames = 18000;
    // Sound from the first frame: the chain switches on with the first
    // sub-block that holds any.
    const std::vector<float> left = sine(0.031 / (2 * Pi), 1.0, frames, 0.7, 0.3);
    const std::vector<float> right = sine(0.017 / (2 * Pi), 1.0, frames, -0.4, 0.3);
    // The matrix takes a slot's settings within 4000 frames: the wheel
    // moves after that.
    const struct {
        int frame;
        int value;
    } moves[] = { { 5000, 127 }, { 8101, 20 }, { 11003, 90 }, { 14500, 0 } };
    const auto render = [&](int block) {
        VekRun v(rate, block);
        VekGlo_c& glo = v.vek->getGlo();
        glo.setParaVal(0, VekGlo_c::ModSource, VekGlo_c::ModWheel);
        glo.setParaVal(0, VekGlo_c::ModAmount, 10000);
        glo.setParaVal(0, VekGlo_c::ModDest, 22); // "Output Wet"
        std::vector<float> outL(frames), outR(frames);
        constexpr int Moves = std::size(moves);
        VstMidiEvent midi[Moves] {};
        struct {
            VstInt32 numEvents;
            VstIntPtr reserved;
            VstEvent* events[Moves];
        } list {};
        for (int pos = 0; pos < frames; pos += block) {
            const int n = std::min(block, frames - pos);
            list.numEvents = 0;
            for (const auto& m : moves) {
                if (m.frame >= pos && m.frame < pos + n) {
                    VstMidiEvent& e = midi[list.numEvents];
                    e.type = kVstMidiType;
                    e.byteSize = sizeof(VstMidiEvent);
                    e.deltaFrames = m.frame - pos;
                    e.midiData[0] = static_cast<char>(0xB0);
                    e.midiData[1] = 1;
                    e.midiData[2] = static_cast<char>(m.value);
                    list.events[list.numEvents++] = reinterpret_cast<VstEvent*>(&e);
                }
            }
            if (list.numEvents > 0)
                call(v.e, effProcessEvents, 0, 0, &list);
            float* ins[2] = { const_cast<float*>(left.data()) + pos, const_cast<float*>(right.data()) + pos };
            float* outs[2] = { outL.data() + pos, outR.data() + pos };
            v.e->processReplacing(v.e, ins, outs, n);
        }
        outL.insert(outL.end(), outR.begin(), outR.end());
        return outL;
    };
    const std::vector<float> reference = render(4096);
    // The wheel is heard: the output moves with it.
    const std::vector<float> still = [&] {
        VekRun v(rate, 4096);
        return v.run(left, right, 4096);
    }();
    double moved = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
        moved = std::max(moved, std::fabs(static_cast<double>(reference[i] - still[i])));
    ASSERT_GT(moved, 0.05);
    for (int block : { 1, 7, 64 }) {
        const std::vector<float> out = render(block);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], reference[i]) << "blocks of " << block << ", frame " << i % frames;
    }
}

// A host that hands the same arrays in and out gets what separate arrays give.
TEST(Vek, InPlaceBlocksReadTheInputBeforeTheOutputIsCleared)
{
    const int frames = 6000;
    const std::vector<float> left = sine(0.02 / (2 * Pi), 1.0, frames, 0.5, 0.0);
    const std::vector<float> right = sine(0.03 / (2 * Pi), 1.0, frames, 0.25, 0.0);
    std::vector<float> reference;
    {
        VekRun v(44100.0f);
        v.vek->getVekInstrument(0)->getSplitter().setParaVal(0, SplitDelay_c::Bypass, 500);
        reference = v.run(left, right, 128);
    }
    VekRun v(44100.0f);
    v.vek->getVekInstrument(0)->getSplitter().setParaVal(0, SplitDelay_c::Bypass, 500);
    std::vector<float> l = left, r = right;
    for (int pos = 0; pos < frames; pos += 128) {
        float* io[2] = { l.data() + pos, r.data() + pos };
        v.e->processReplacing(v.e, io, io, std::min(128, frames - pos));
    }
    for (int n = 0; n < frames; ++n) {
        ASSERT_EQ(l[static_cast<size_t>(n)], reference[static_cast<size_t>(n)]) << n;
        ASSERT_EQ(r[static_cast<size_t>(n)], reference[static_cast<size_t>(frames + n)]) << n;
    }
}

// Closing and opening the same object, and a new object after one was
// closed, render as the first did.
TEST(Vek, ClosesAndOpensAgain)
{
    const int frames = 5000;
    const std::vector<float> in = impulse(frames, 500);
    std::vector<float> first;
    {
        VekRun v(48000.0f);
        first = v.run(in, in, 64);
        call(v.e, effMainsChanged, 0, 0);
        v.vek->close();
        call(v.e, effOpen);
        call(v.e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        call(v.e, effMainsChanged, 0, 1);
        EXPECT_TRUE(v.vek->isReady());
        EXPECT_EQ(v.e->initialDelay, 2400);
        const std::vector<float> again = v.run(in, in, 64);
        EXPECT_EQ(peakAt(again, frames), peakAt(first, frames));
        // The glides stay where the first run left them, so the level
        // differs a little.
        const size_t peak = static_cast<size_t>(peakAt(first, frames));
        EXPECT_NEAR(again[peak], first[peak], 0.05f);
    }
    VekRun v(48000.0f);
    EXPECT_EQ(v.run(in, in, 64), first);
}

TEST(Vek, AnswersAsAnEffect)
{
    VekRun v(44100.0f);
    EXPECT_EQ(call(v.e, effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(v.e->uniqueID, vstFourCC("QmV0"));
    EXPECT_EQ(v.e->numInputs, 2);
    EXPECT_EQ(v.e->numOutputs, 2);
    // The older chunk kind is skipped, every other one read.
    EXPECT_TRUE(v.vek->shouldWeIgnore(vstFourCC("VDM1"), 0));
    EXPECT_FALSE(v.vek->shouldWeIgnore(vstFourCC("VDV1"), 0));
    // The tail: the five modules' run-on times one after the other.
    VekInst_c& ins = *v.vek->getVekInstrument(0);
    EXPECT_FLOAT_EQ(v.vek->getFadeTime(),
        ins.getDelay().getFadeTime() + 0.055f + 1.0f + 0.5f + ins.getOutputFilter().getFadeTime());
    EXPECT_EQ(v.vek->getVekInstrument(1), nullptr);
    // The effect's instrument holds its internal note while it runs.
    EXPECT_EQ(ins.getHeldNotes(), 1);
    call(v.e, effMainsChanged, 0, 0);
    EXPECT_EQ(ins.getHeldNotes(), 0);
    call(v.e, effMainsChanged, 0, 1);
    EXPECT_EQ(ins.getHeldNotes(), 1);
}

// The editor's wave buttons step the wave of their control, within the
// range, and the wave display follows the first wave.
namespace {

// Whether the editor's wave display draws what the blend's display table
// holds.
bool showsTheBlend(const Vek_c& vek, const WaveROM3C2_c& waves)
{
    const float* shown = vek.getWaveDisplay();
    const float* table = waves.getDisplayTable(0);
    return shown != nullptr && table != nullptr
        && std::memcmp(shown, table, Vek_c::WaveDisplayLength * sizeof(float)) == 0;
}

} // namespace

TEST(VekGui, WaveButtonsStepTheirWave)
{
    VekRun v(44100.0f);
    Vek_c& vek = *v.vek;
    WaveROM3C2_c& waves = *vek.getWaveROM();
    const int wave1 = waves.getParaVal(0, WaveROM3C2_c::Wave1);
    const int wave2 = waves.getParaVal(0, WaveROM3C2_c::Wave2);
    ASSERT_LT(wave2, 47);
    EXPECT_TRUE(vek.processGUICmd(2, -1, 5, nullptr));
    EXPECT_EQ(waves.getParaVal(0, WaveROM3C2_c::Wave2), wave2 + 1);
    EXPECT_EQ(waves.getParaVal(0, WaveROM3C2_c::Wave1), wave1);
    // The display shows the first wave from the opening on.
    EXPECT_TRUE(showsTheBlend(vek, waves));

    const struct {
        int start, command, expected;
    } steps[] = { { 10, 2, 11 }, { 10, 3, 9 }, { 0, 3, 0 }, { 47, 2, 47 } };
    for (const auto& s : steps) {
        waves.setParaVal(0, WaveROM3C2_c::Wave1, s.start);
        EXPECT_TRUE(vek.processGUICmd(s.command, 0, 3, nullptr));
        EXPECT_EQ(waves.getParaVal(0, WaveROM3C2_c::Wave1), s.expected) << s.start << " " << s.command;
        EXPECT_TRUE(showsTheBlend(vek, waves)) << s.start << " " << s.command;
    }
    EXPECT_EQ(vek.getHostCallCounter(), 0);
}

// Reaches the lock that guards the shared wave tables, as another instance
// building them holds it.
struct SharedWaveTables : WaveROM3C2_c {
    static Lock_c& lock() { return sSharedLock; }
};

// A wave changed on the audio thread while another instance built the
// shared tables is left unblended; with no lookup after it (the host
// stopped the audio), the idle routine blends it, and the display shows it.
TEST(VekGui, IdleFinishesAWaveBlendTheAudioThreadLeft)
{
    VekRun v(44100.0f);
    Vek_c& vek = *v.vek;
    WaveROM3C2_c& waves = *vek.getWaveROM();
    waves.setParaVal(0, WaveROM3C2_c::Balance, 0); // "Wave 1" alone
    waves.setParaVal(0, WaveROM3C2_c::Wave1, WaveROM3C2_c::Sine);
    const auto showsSawtooth = [&] {
        return std::memcmp(waves.getInsNoteWave(0, 60), waves.getNoteWaveData(60, WaveROM3C2_c::Sawtooth),
                   WaveROM3C2_c::TableSize * sizeof(float))
            == 0;
    };
    ASSERT_TRUE(SharedWaveTables::lock().getPermission());
    std::thread([&] {
        AudioThreadMark_c mark;
        waves.setParaVal(0, WaveROM3C2_c::Wave1, WaveROM3C2_c::Sawtooth);
    }).join();
    const bool blendedWhileHeld = showsSawtooth();
    SharedWaveTables::lock().releasePermission();
    EXPECT_FALSE(blendedWhileHeld);
    // As the host's idle call: in turn with the plug-in's own timer.
    call(v.e, effIdle);
    EXPECT_TRUE(showsSawtooth());
    EXPECT_TRUE(showsTheBlend(vek, waves));
}

// A preset load leaves the resynchronisation to the audio thread, once
// however many loads came before the ring was drained.
TEST(VekGui, PresetLoadsQueueOneResync)
{
    VekRun v(44100.0f);
    Vek_c& vek = *v.vek;
    char junk[16] = "not a program";
    vek.setChunkPreset(0, junk, sizeof(junk), Tool::Disk::Path_c());
    vek.setChunkPreset(0, junk, sizeof(junk), Tool::Disk::Path_c());
    int resyncs = 0;
    HoldData_c cmd;
    while (vek.getRTCmdBuffer()->unholdEvent(&cmd))
        resyncs += cmd.command == Vek_c::SyncCommand ? 1 : 0;
    EXPECT_EQ(resyncs, 1);
}

// Blocks longer than the host announced are read from the host's arrays,
// not from past the end of the object's own input copies.
TEST(Vek, BlocksLongerThanAnnouncedReadTheHostArrays)
{
    const int frames = 8000;
    const std::vector<float> left = sine(0.02 / (2 * Pi), 1.0, frames, 0.5, 0.0);
    const std::vector<float> right = sine(0.05 / (2 * Pi), 1.0, frames, 0.3, 0.0);
    std::vector<float> reference;
    {
        VekRun v(44100.0f, 64);
        reference = v.run(left, right, 64);
    }
    VekRun v(44100.0f, 64);
    const std::vector<float> out = v.run(left, right, 700);
    double err = 0.0;
    for (size_t n = 0; n < out.size(); ++n)
        if (static_cast<int>(n % frames) >= 6000)
            err = std::max(err, std::fabs(static_cast<double>(out[n] - reference[n])));
    EXPECT_LT(err, 1e-3);
}

// A preset load has the audio thread stop the internal note that keeps the
// sequencers and the modulation voice going, and start it again in time
// with the song: the loading thread leaves the note table alone.
TEST(VekGui, PresetLoadsRestartTheSequencersWithTheSong)
{
    for (bool playing : { true, false }) {
        hostTime = {};
        hostTime.sampleRate = 44100.0;
        hostTime.tempo = 120.0;
        hostTime.ppqPos = 6.5;
        hostTime.timeSigNumerator = 4;
        hostTime.timeSigDenominator = 4;
        hostTime.flags
            = kVstTempoValid | kVstPpqPosValid | kVstTimeSigValid | (playing ? kVstTransportPlaying : 0);
        VekRun v(44100.0f);
        VekInst_c& ins = *v.vek->getVekInstrument(0);
        const std::vector<float> in(256, 0.0f);
        v.run(in, in, 64);
        EXPECT_EQ(ins.getHeldNotes(), 1);
        char junk[16] = "not a program";
        v.vek->setChunkPreset(0, junk, sizeof(junk), Tool::Disk::Path_c());
        EXPECT_EQ(ins.getHeldNotes(), 1) << "before the next block";
        v.run(in, in, 64);
        EXPECT_EQ(ins.getHeldNotes(), 1) << (playing ? "playing" : "stopped");
    }
    hostTime = {};
}

// Automation steps "Wave 1" on the audio thread while the editor draws the
// wave display in its idle calls (as the host's exclusion lets it): the
// display is copied on the idle side, never written by the audio thread
// under the editor's reading, and shows the last wave once idle has run.
TEST(VekConcurrency, TheWaveDisplayIsWrittenOnTheIdleSideOnly)
{
    VekRun v(44100.0f, 64);
    Vek_c& vek = *v.vek;
    WaveROM3C2_c& waves = *vek.getWaveROM();
    std::atomic<bool> done { false };
    std::thread audio([&] {
        const std::vector<float> in = sine(0.05 / (2 * Pi), 1.0, 64, 0.5, 0.0);
        std::vector<float> l(64), r(64);
        for (int i = 0; i < 300; ++i) {
            v.e->setParameter(v.e, VekEntry::WaveWaveform, static_cast<float>(i % 48) / 47.0f);
            float* ins2[2] = { const_cast<float*>(in.data()), const_cast<float*>(in.data()) };
            float* outs[2] = { l.data(), r.data() };
            v.e->processReplacing(v.e, ins2, outs, 64);
        }
        done.store(true);
    });
    const float* const* table = vek.getWaveDisplayTable();
    double drawn = 0.0;
    while (!done.load()) {
        call(v.e, effIdle);
        // The editor's draw, inside one of its calls.
        Synth::HostExclusion editorCall(&vek, true);
        if (*table != nullptr)
            for (int i = 0; i < vek.getWaveDisplayLength(); ++i)
                drawn += std::fabs((*table)[i]);
    }
    audio.join();
    call(v.e, effIdle);
    EXPECT_TRUE(std::isfinite(drawn));
    EXPECT_TRUE(showsTheBlend(vek, waves));
}

// A MIDI system reset ends every note, the internal one too that keeps the
// modulation voice and its LFOs going: the factory program "Eighth Gate",
// whose LFO swings the output level, goes on gating at its level, as after a
// program load, rather than standing at the bottom of its swing.
TEST(Vek, SystemResetKeepsTheGateProgramGating)
{
    hostTime = {};
    const float rate = 44100.0f;
    const int block = 64;
    VekRun v(rate, block);
    // As the factory program sets it: LFO 2 a square at an eighth note,
    // swinging the output volume, set to half its gain, over the whole
    // range; nothing leaks past the gate.
    Vek_c& vek = *v.vek;
    vek.getVekInstrument(0)->getSplitter().setParaVal(0, SplitDelay_c::Leak, 0);
    LFOSimp_c& lfo = vek.getModVoice().getLfo(1);
    lfo.setParaVal(0, LFOSimp_c::Waveform, LFOSimp_c::Square);
    lfo.setParaVal(0, LFOSimp_c::SyncFrequency, 10); // an eighth
    VekGlo_c& glo = vek.getGlo();
    glo.setParaVal(0, VekGlo_c::OutputVol, -30);
    glo.setParaVal(0, VekGlo_c::ModSource, VekGlo_c::Lfo2);
    glo.setParaVal(0, VekGlo_c::ModAmount, 10000);
    glo.setParaVal(0, VekGlo_c::ModDest, 21); // "Output Volume"
    // A second of the sine on both sides: eight eighths at 120 bpm, the
    // gate open in half of them. Its level in dB.
    const int second = static_cast<int>(rate);
    const std::vector<float> in = sine(440.0 / rate, 1.0, second, 0.5, 0.0);
    const auto level = [&] {
        const std::vector<float> out = v.run(in, in, block);
        double sum = 0.0;
        for (float x : out)
            sum += static_cast<double>(x) * x;
        return 10.0 * std::log10(sum / static_cast<double>(out.size()) + 1e-30);
    };
    level();
    const double before = level();
    VstMidiEvent reset {};
    reset.type = kVstMidiType;
    reset.byteSize = sizeof(VstMidiEvent);
    reset.midiData[0] = static_cast<char>(0xFF);
    VstEvents list {};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&reset);
    call(v.e, effProcessEvents, 0, 0, &list);
    level();
    const double after = level();
    EXPECT_GT(before, -30.0);
    EXPECT_NEAR(after, before, 3.0) << "before the reset " << before << " dB";
}

// The meters' readings reach the idle side while the audio thread goes on
// measuring: each command carries its reading, so the idle side never reads
// a value the audio thread is writing.
TEST(VekConcurrency, MeterReadingsReachTheIdleSide)
{
    VekRun v(44100.0f, 64);
    Vek_c& vek = *v.vek;
    VekInst_c& ins = *vek.getVekInstrument(0);
    std::atomic<bool> done { false };
    std::thread audio([&] {
        const std::vector<float> in = sine(0.05 / (2 * Pi), 1.0, 64, 0.9, 0.0);
        std::vector<float> l(64), r(64);
        for (int i = 0; i < 3000; ++i) {
            float* ins2[2] = { const_cast<float*>(in.data()), const_cast<float*>(in.data()) };
            float* outs[2] = { l.data(), r.data() };
            v.e->processReplacing(v.e, ins2, outs, 64);
        }
        done = true;
    });
    while (!done)
        call(v.e, effIdle);
    audio.join();
    call(v.e, effIdle);
    EXPECT_GT(ins.getSplitter().getPara01(0, SplitDelay_c::VUMeter), 0.5f);
}

// ---- Host parameter table and coupling ----

namespace {

// The effect's object-level state behind the host's entries.
struct Coupled {
    VekRun run;
    Vek_c& vek;
    VekInst_c& ins;

    explicit Coupled(float rate = 44100.0f)
        : run(rate)
        , vek(*run.vek)
        , ins(*run.vek->getVekInstrument(0))
    {
    }
    // A host write of any entry, visible or not.
    void write(int entry, float v) { vek.setParameter(entry, v); }
    float read(int entry) { return vek.getParameter(entry); }
};

} // namespace

TEST(VekTable, EntriesReachTheirPartsAndLinks)
{
    Coupled c;
    Vek_c& vek = c.vek;
    const struct {
        int entry;
        Part_c* part;
        int parameter;
    } entries[] = { { 0, &c.ins.getSplitter(), SplitDelay_c::Cutoff }, { 10, &c.ins.getCycleShaper(), 17 },
        { 11, &c.ins.getCycleShaper(), 16 }, { 20, vek.getWaveROM(), WaveROM3C2_c::Wave1 },
        { 32, &c.ins.getChorus(), ChorusM_c::FreqB }, { 35, &vek.getGlo(), VekGlo_c::FxAmount },
        { 36, &c.ins.getSplitter(), SplitDelay_c::Bypass }, { 38, &vek.getModVoice().getLfo(0), 5 },
        { 40, &vek.getModVoice().getLfo(1), 5 }, { 47, &vek.getGlo(), VekGlo_c::ModAmount + 6 },
        { 48, vek.getSynGlo(), SynGlo_c::SavedOrLoaded }, { 61, &vek.getGlo(), VekGlo_c::CutterOnIndicator },
        { 98, &c.ins.getOutputFilter(), GloFil2_c::VUMeter }, { 104, c.ins.getSeq(1), StepSeq_c::StepData },
        { 110, c.ins.getSeq(2), StepSeq_c::Length } };
    for (const auto& e : entries) {
        Part_c* part = nullptr;
        int parameter = -1;
        int instrument = -1;
        vek.getPartParaIdx(e.entry, &part, &parameter, &instrument);
        EXPECT_EQ(part, e.part) << e.entry;
        EXPECT_EQ(parameter, e.parameter) << e.entry;
    }
    for (int unbound : { 49, 50, 56, 57, 87, 88, 89, 92, 93, 94, 96, 100 }) {
        Part_c* part = nullptr;
        int parameter = -1;
        int instrument = -1;
        vek.getPartParaIdx(unbound, &part, &parameter, &instrument);
        EXPECT_EQ(part, nullptr) << unbound;
    }
    // Lamps and value displays are redrawn with their controls.
    EPASTable_c& table = *vek.getEPASTable();
    const struct {
        int entry;
        std::vector<int> links;
    } links[] = { { 13, { 62, 53 } }, { 53, { 13, 62 } }, { 10, { 61 } }, { 11, { 61 } }, { 102, { 101 } },
        { 106, { 104 } }, { 28, { 70 } }, { 35, {} }, { 61, {} } };
    for (const auto& l : links) {
        const auto got = table.getLinks(l.entry);
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), l.links) << l.entry;
    }
    // Read-only entries show a value only.
    for (int entry : { 55, 58, 61, 70, 97, 98, 99, 101 })
        EXPECT_TRUE(vek.isParameterReadOnly(entry)) << entry;
    for (int entry : { 0, 35, 48, 102 })
        EXPECT_FALSE(vek.isParameterReadOnly(entry)) << entry;
    // The learn menu is never learned, the load-activity entry never written.
    EXPECT_TRUE(vek.learnExcluded(51));
    EXPECT_FALSE(vek.learnExcluded(50));
    const float before = c.read(48);
    c.write(48, 1.0f - before);
    EXPECT_EQ(c.read(48), before);
}

// A visible entry with the display mark shows its name, value and unit on
// the global display; one without the mark does not.
TEST(VekTable, GlobalDisplayShowsNameValueAndUnit)
{
    Coupled c;
    c.vek.setParameterAutomated(8, 0.5f);
    char shown[128] = {};
    c.vek.getSynGloIns()->getParaCharPtr(0, SynGloIns_c::GlobalDisplay, shown, sizeof(shown));
    EXPECT_EQ(std::string(shown).rfind("Delay Wet ", 0), 0u) << shown;
    c.vek.setParameterAutomated(4, 0.5f);
    char after[128] = {};
    c.vek.getSynGloIns()->getParaCharPtr(0, SynGloIns_c::GlobalDisplay, after, sizeof(after));
    EXPECT_STREQ(after, shown);
}

// The cutter lamp is dark only with both cut filters wide open.
TEST(VekCoupling, CutterLampFollowsBothCutFilters)
{
    Coupled c;
    const struct {
        float low, high, lamp;
    } pairs[] = { { 0.0f, 1.0f, 0.0f }, { 0.5f, 1.0f, 1.0f }, { 0.0f, 0.5f, 1.0f }, { 0.3f, 0.6f, 1.0f },
        { 1.0f, 0.0f, 1.0f }, { 0.0f, 0.9995f, 1.0f }, { 0.0f, 1.0f, 0.0f } };
    for (const auto& p : pairs) {
        c.write(11, p.low);
        c.write(10, p.high);
        EXPECT_EQ(c.read(61), p.lamp) << p.low << " " << p.high;
    }
}

// The chorus's voice A takes voice B's time, speed and feedback; a change
// of voice A is not copied back.
TEST(VekCoupling, ChorusVoiceAFollowsVoiceBOneWayOnly)
{
    Coupled c;
    ChorusM_c& chorus = c.ins.getChorus();
    const struct {
        int entry, b, a;
    } pairs[] = { { 31, ChorusM_c::TimeB, ChorusM_c::TimeA }, { 32, ChorusM_c::FreqB, ChorusM_c::FreqA },
        { 33, ChorusM_c::FeedbackB, ChorusM_c::FeedbackA } };
    for (const auto& p : pairs) {
        for (float v : { 0.2f, 0.9f }) {
            c.write(p.entry, v);
            EXPECT_EQ(chorus.getParaVal(0, p.a), chorus.getParaVal(0, p.b)) << p.entry << " at " << v;
        }
        const int b = chorus.getParaVal(0, p.b);
        chorus.setParaVal(0, p.a, chorus.getParaVal(0, p.a) - 1);
        c.vek.postprocessParaChange(0, &chorus, p.a);
        EXPECT_EQ(chorus.getParaVal(0, p.b), b) << p.entry;
        EXPECT_EQ(chorus.getParaVal(0, p.a), b - 1) << p.entry;
    }
}

// "Output Amount" reaches every module that scales by it.
TEST(VekCoupling, OutputAmountReachesTheModules)
{
    Coupled c;
    for (float a : { 0.25f, 1.0f, 0.0f }) {
        c.write(35, a);
        EXPECT_FLOAT_EQ(c.ins.getEffectAmount(), a);
        EXPECT_FLOAT_EQ(c.ins.getCycleShaper().getFxAmount(), a);
        EXPECT_FLOAT_EQ(c.ins.getDelay().getFxAmount(), a);
    }
}

// After any program load the settings the effect relies on are back,
// whatever the program held.
TEST(VekCoupling, ProgramLoadsForceTheFixedSettings)
{
    Coupled c;
    Vek_c& vek = c.vek;
    StepSeq_c* mods[2] = { c.ins.getSeq(1), c.ins.getSeq(2) };
    for (StepSeq_c* s : mods) {
        s->setParaVal(0, StepSeq_c::OpMode, StepSeq_c::ModeUp);
        s->setParaVal(0, StepSeq_c::PlayedVeloc, 1);
        s->setParaVal(0, StepSeq_c::Restart, 1);
    }
    c.ins.getChorus().setParaVal(0, ChorusM_c::WetA, 70);
    vek.getWaveROM()->setParaVal(0, WaveROM3C2_c::Range1, 2);
    vek.getWaveROM()->setParaVal(0, WaveROM3C2_c::Balance, 40);
    void* data = nullptr;
    const int size = static_cast<int>(call(c.run.e, effGetChunk, 1, 0, &data));
    ASSERT_GT(size, 0);
    const std::vector<char> program(static_cast<char*>(data), static_cast<char*>(data) + size);
    // Loaded twice: the program's own values never survive a load.
    for (int load = 0; load < 2; ++load) {
        ASSERT_GT(call(c.run.e, effSetChunk, 1, size, const_cast<char*>(program.data())), 0);
        for (StepSeq_c* s : mods) {
            char mode[32] = {};
            s->getParaPtr(0, StepSeq_c::OpMode)->getEnuVal(mode, sizeof(mode));
            EXPECT_STREQ(mode, "Mod-Only");
            EXPECT_EQ(s->getParaPtr(0, StepSeq_c::Length)->getHighValue(), 16);
            EXPECT_EQ(s->getParaVal(0, StepSeq_c::PlayedVeloc), 0);
            EXPECT_EQ(s->getParaVal(0, StepSeq_c::Restart), 0);
        }
        EXPECT_EQ(c.ins.getChorus().getParaVal(0, ChorusM_c::WetA), 0);
        EXPECT_EQ(vek.getWaveROM()->getParaVal(0, WaveROM3C2_c::Range1), 0);
        EXPECT_EQ(vek.getWaveROM()->getParaVal(0, WaveROM3C2_c::Balance), 0);
        for (int i = 0; i < 2; ++i) {
            LFOSimp_c& lfo = vek.getModVoice().getLfo(i);
            lfo.setParaVal(0, LFOSimp_c::SyncFrequency, -1000);
            char first[32] = {};
            lfo.getParaPtr(0, LFOSimp_c::SyncFrequency)->getEnuVal(first, sizeof(first));
            EXPECT_STRNE(first, "Off") << "LFO " << i + 1;
        }
        EXPECT_EQ(vek.getSynGlo()->getParaPtr(0, SynGlo_c::EditIns)->getHighValue(), 0);
        EXPECT_EQ(vek.getECS2()->getParaPtr(0, ECS2_c::Mode)->getHighValue(), ECS2_c::ModeSave);
    }
}

// Below 10 kHz the LFOs run free: their note values leave the instrument's
// sync steps alone; above, the steps follow at the LFOs' rate per frame.
TEST(VekCoupling, LfoNoteValuesSetTheSyncStepsAbove10kHzOnly)
{
    for (float rate : { 8000.0f, 10000.0f, 44100.0f }) {
        Coupled c(rate);
        const double before[2] = { c.ins.getSyncStepUp(0), c.ins.getSyncStepUp(1) };
        c.write(38, 0.6f);
        c.write(40, 0.3f);
        for (int i = 0; i < 2; ++i) {
            const double step = c.vek.getModVoice().getLfo(i).getSyncStepUp(0) * 0.125;
            if (rate > 10000.0f) {
                EXPECT_DOUBLE_EQ(c.ins.getSyncStepUp(i), step) << rate;
                EXPECT_TRUE(c.ins.getSyncToSong(i));
            } else {
                EXPECT_EQ(c.ins.getSyncStepUp(i), before[i]) << rate;
            }
        }
    }
}

namespace {

// The parameters the snapshot bakes the amount into, 0..1 values.
struct Baked {
    Part_c* part;
    int column;
    float atZero; // the value at "Fx Amount" 0, whatever it was
};

std::vector<Baked> bakedParameters(Vek_c& vek, VekInst_c& ins)
{
    std::vector<Baked> list;
    for (int s = 0; s < 7; ++s)
        list.push_back({ &vek.getGlo(), VekGlo_c::ModAmount + s, 0.5f });
    list.push_back({ &ins.getOutputFilter(), GloFil2_c::HPCutoff, 0.0f });
    list.push_back({ &ins.getOutputFilter(), GloFil2_c::HPResonance, 0.0f });
    list.push_back({ &ins.getOutputFilter(), GloFil2_c::LPCutoff, 1.0f });
    list.push_back({ &ins.getOutputFilter(), GloFil2_c::LPResonance, 0.0f });
    list.push_back({ &ins.getSplitter(), SplitDelay_c::Cutoff, 1.0f });
    list.push_back({ &ins.getSplitter(), SplitDelay_c::Leak, 1.0f });
    for (int col : { CycleShaper_c::Compress, CycleShaper_c::Pitch, CycleShaper_c::EqLowGain,
             CycleShaper_c::EqHighGain })
        list.push_back({ &ins.getCycleShaper(), col, 0.5f });
    for (int col : { CycleShaper_c::Fix, CycleShaper_c::Repeat, CycleShaper_c::WaveReplace })
        list.push_back({ &ins.getCycleShaper(), col, 0.0f });
    list.push_back({ &ins.getCycleShaper(), CycleShaper_c::LowCut, 0.0f });
    list.push_back({ &ins.getCycleShaper(), CycleShaper_c::HighCut, 1.0f });
    list.push_back({ &ins.getChorus(), ChorusM_c::WetB, 0.0f });
    list.push_back({ &ins.getDelay(), DelayVek_c::Wet, 0.0f });
    return list;
}

} // namespace

// The snapshot keeps the sound and sets "Fx Amount" to 1: at amount 1 it
// changes nothing, at 0 it sets every scaled parameter to where amount 0
// left it.
TEST(VekCoupling, SnapshotBakesTheAmountIn)
{
    for (float amount : { 1.0f, 0.0f }) {
        Coupled c;
        std::vector<Baked> list = bakedParameters(c.vek, c.ins);
        // Values away from every rest position.
        for (size_t i = 0; i < list.size(); ++i)
            list[i].part->setPara01(0, list[i].column, 0.2f + 0.03f * static_cast<float>(i % 7));
        c.vek.getGlo().setParaVal(0, VekGlo_c::OutputVol, 10);
        c.write(35, amount);
        std::vector<float> before;
        for (const Baked& b : list)
            before.push_back(b.part->getPara01(0, b.column));
        EXPECT_TRUE(c.vek.processGUICmd(VekCommand::Snapshot, -1, 0, nullptr));
        for (size_t i = 0; i < list.size(); ++i) {
            const float expected = amount == 1.0f ? before[i] : list[i].atZero;
            EXPECT_NEAR(list[i].part->getPara01(0, list[i].column), expected, 0.002f)
                << "amount " << amount << " column " << list[i].column;
        }
        EXPECT_EQ(c.vek.getGlo().getParaVal(0, VekGlo_c::OutputVol), amount == 1.0f ? 10 : 0);
        EXPECT_EQ(c.read(35), 1.0f);
        EXPECT_FLOAT_EQ(c.ins.getEffectAmount(), 1.0f);
    }
}

// Cut filters crossed within 0.001 open up; crossed wider they keep their
// band, narrowed by the amount.
TEST(VekCoupling, SnapshotOpensCutFiltersThatWouldMeet)
{
    const struct {
        float h, l, amount, newH, newL;
    } cases[] = { { 0.6f, 0.4f, 0.5f, 0.55f, 0.45f }, { 0.5004f, 0.5f, 1.0f, 0.0f, 1.0f },
        { 0.6f, 0.4f, 0.0f, 0.0f, 1.0f }, { 0.2f, 0.8f, 0.5f, 0.1f, 0.9f } };
    for (const auto& k : cases) {
        Coupled c;
        CycleShaper_c& shaper = c.ins.getCycleShaper();
        shaper.setPara01(0, CycleShaper_c::LowCut, k.h);
        shaper.setPara01(0, CycleShaper_c::HighCut, k.l);
        const float h = shaper.getPara01(0, CycleShaper_c::LowCut);
        const float l = shaper.getPara01(0, CycleShaper_c::HighCut);
        c.write(35, k.amount);
        c.vek.snapshot();
        EXPECT_NEAR(shaper.getPara01(0, CycleShaper_c::LowCut), k.newH, 0.002f) << h << " " << l;
        EXPECT_NEAR(shaper.getPara01(0, CycleShaper_c::HighCut), k.newL, 0.002f) << h << " " << l;
    }
}

// Preset loads on the host's thread while the audio thread starts the
// internal note again after each: the note is stopped and started by one
// thread at a time, and after the last load it sounds again.
TEST(VekConcurrency, PresetLoadsMeetTheRestartWhole)
{
    hostTime = {};
    VekRun v(44100.0f, 64);
    VekInst_c& ins = *v.vek->getVekInstrument(0);
    void* data = nullptr;
    const int size = static_cast<int>(call(v.e, effGetChunk, 1, 0, &data));
    ASSERT_GT(size, 0);
    std::vector<char> program(static_cast<char*>(data), static_cast<char*>(data) + size);
    std::atomic<bool> done { false };
    std::thread audio([&] {
        const std::vector<float> in = sine(0.05 / (2 * Pi), 1.0, 64, 0.5, 0.0);
        std::vector<float> l(64), r(64);
        while (!done.load()) {
            float* ins2[2] = { const_cast<float*>(in.data()), const_cast<float*>(in.data()) };
            float* outs[2] = { l.data(), r.data() };
            v.e->processReplacing(v.e, ins2, outs, 64);
        }
    });
    for (int i = 0; i < 200; ++i)
        v.vek->setChunkPreset(0, program.data(), size, Tool::Disk::Path_c());
    done = true;
    audio.join();
    const std::vector<float> in(256, 0.0f);
    v.run(in, in, 64);
    EXPECT_EQ(ins.getHeldNotes(), 1);
}
