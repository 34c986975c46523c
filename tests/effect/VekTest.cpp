// The effect object driven as a host drives it, through its AEffect record:
// opening, the reported latency against the measured one, the dry path,
// silence, odd block sizes and sample rates, closing and opening again.
#include "effect/Vek.h"
#include "effect/WaveROM3C2.h"

#include "platform/vst2/VstRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The host's transport, for the blocks that ask.
VstTimeInfo hostTime {};

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    switch (opcode) {
    case audioMasterGetTime:
        return hostTime.flags != 0 ? reinterpret_cast<VstIntPtr>(&hostTime) : 0;
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetProductString:
        std::strcpy(static_cast<char*>(ptr), "mirandel test host");
        return 1;
    case audioMasterGetVendorString:
        std::strcpy(static_cast<char*>(ptr), "mirandel");
        return 1;
    default:
        return 0;
    }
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

std::vector<float> sine(int frames, float step, float level)
{
    std::vector<float> x(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n)
        x[static_cast<size_t>(n)] = level * std::sin(step * static_cast<float>(n));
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
        // The dry share glides in: the impulse comes once it has.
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
    const std::vector<float> in = sine(frames, 2.0f * 3.14159265f * 440.0f / rate, 0.5f);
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
    {
        VekRun v(rate);
        const std::vector<float> zero(static_cast<size_t>(frames), 0.0f);
        const std::vector<float> out = v.run(zero, zero, 37);
        for (float x : out)
            ASSERT_EQ(x, 0.0f);
    }
    const std::vector<float> left = sine(frames, 0.031f, 0.7f);
    const std::vector<float> right = sine(frames, 0.017f, -0.4f);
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

// A host that hands the same arrays in and out gets what separate arrays give.
TEST(Vek, InPlaceBlocksReadTheInputBeforeTheOutputIsCleared)
{
    const int frames = 6000;
    const std::vector<float> left = sine(frames, 0.02f, 0.5f);
    const std::vector<float> right = sine(frames, 0.03f, 0.25f);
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
    EXPECT_NE(vek.getWaveDisplay(), nullptr);
    EXPECT_EQ(vek.getWaveDisplay(), waves.getDisplayTable(0));

    const struct {
        int start, command, expected;
    } steps[] = { { 10, 2, 11 }, { 10, 3, 9 }, { 0, 3, 0 }, { 47, 2, 47 } };
    for (const auto& s : steps) {
        waves.setParaVal(0, WaveROM3C2_c::Wave1, s.start);
        EXPECT_TRUE(vek.processGUICmd(s.command, 0, 3, nullptr));
        EXPECT_EQ(waves.getParaVal(0, WaveROM3C2_c::Wave1), s.expected) << s.start << " " << s.command;
        EXPECT_EQ(vek.getWaveDisplay(), waves.getDisplayTable(0));
    }
    EXPECT_EQ(vek.getHostCallCounter(), 0);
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
    const std::vector<float> left = sine(frames, 0.02f, 0.5f);
    const std::vector<float> right = sine(frames, 0.05f, 0.3f);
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

// A preset load stops the internal note that keeps the sequencers and the
// modulation voice going; the audio thread starts it again in time with
// the song.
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
        EXPECT_EQ(ins.getHeldNotes(), 0);
        v.run(in, in, 64);
        EXPECT_EQ(ins.getHeldNotes(), 1) << (playing ? "playing" : "stopped");
    }
    hostTime = {};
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
        const std::vector<float> in = sine(64, 0.05f, 0.9f);
        std::vector<float> l(64), r(64);
        for (int i = 0; i < 3000; ++i) {
            float* ins2[2] = { const_cast<float*>(in.data()), const_cast<float*>(in.data()) };
            float* outs[2] = { l.data(), r.data() };
            v.e->processReplacing(v.e, ins2, outs, 64);
        }
        done = true;
    });
    while (!done)
        vek.SynthIdle();
    audio.join();
    vek.SynthIdle();
    EXPECT_GT(ins.getSplitter().getPara01(0, SplitDelay_c::VUMeter), 0.5f);
}
