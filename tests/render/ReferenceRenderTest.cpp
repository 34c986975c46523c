// Reference renders: a few programs rendered over a fixed signal through the
// plug-in as a host loads it, against the renders kept in reference/. Work on
// speed must leave the sound alone: a render may differ from its reference
// only by what rounding in another order explains.
//
// The bound: no sample may differ by more than 1e-5 (-100 dB) of full scale
// or of the reference's peak, whichever is larger. Programs with feedback
// near 1 grow louder than full scale, and their loops carry a rounding
// difference round many times: building the whole effect with fused
// multiply-adds (another rounding at every multiply-add of the chain)
// changed the worst-case program by 3e-6 of its peak, the others by at most
// 1.2e-7 of full scale. A change of an algorithm, a coefficient or an order
// of processing shows as far more; a hundredth of a decibel is 1.2e-3.
//
// The factory bank's programs are rendered here too, over the host's
// reference signals, and must stay finite and below full scale.
//
// To take a deliberate change of sound into the references, run the suite
// with MIRANDEL_WRITE_REFERENCES=1: it writes the renders into reference/
// (in the sources) instead of comparing, and says so.
#include "tools/host/HostedPlugin.h"
#include "tools/host/Noise.h"
#include "tools/host/Signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 64;
constexpr int kFrames = 2 * 48000;
// Every 16th frame is kept: a change of sound shows all along a render, and
// the references stay small.
constexpr int kStep = 16;
constexpr float kBound = 1e-5f; // of full scale or of the reference's peak

struct RenderCase {
    const char* name;
    std::string plugin;
    std::string program; // a program file, or none
    std::vector<std::pair<int, float>> sets; // parameter index and value, after the program
};

// Loads the case's plug-in and program at a rate and block size and sets
// its parameters; on failure says why in error.
bool prepare(HostedPlugin& host, const RenderCase& c, std::string& error, float rate = kRate, int block = kBlock)
{
    if (!host.load(c.plugin, rate, block, error)) {
        return false;
    }
    AEffect* e = host.effect();
    if (e->numInputs != 2 || e->numOutputs != 2) {
        error = "not a stereo effect";
        return false;
    }
    if (!c.program.empty() && !host.loadProgramFile(c.program, error)) {
        return false;
    }
    for (const auto& [index, value] : c.sets) {
        e->setParameter(e, index, value);
    }
    return true;
}

// Renders frames of input(channel, frame) through the prepared plug-in in
// blocks of `block` frames, the host's transport playing from 0 at 120 bpm
// in 4/4, and hands every output frame to keep(frame, left, right).
template <class Input, class Keep>
void renderFrames(HostedPlugin& host, int frames, Input input, Keep keep, int block = kBlock)
{
    std::vector<float> in[2] = { std::vector<float>(block), std::vector<float>(block) };
    std::vector<float> out[2] = { std::vector<float>(block), std::vector<float>(block) };
    float* inputs[2] = { in[0].data(), in[1].data() };
    float* outputs[2] = { out[0].data(), out[1].data() };
    host.setTransport(120.0, 4, 4, true);
    host.switchOn();
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < n; ++i) {
                in[ch][static_cast<std::size_t>(i)] = input(ch, done + i);
            }
        }
        host.process(inputs, outputs, n, done);
        for (int i = 0; i < n; ++i) {
            keep(done + i, out[0][static_cast<std::size_t>(i)], out[1][static_cast<std::size_t>(i)]);
        }
    }
    host.switchOff();
}

// Interleaved stereo, every kStep-th frame.
std::vector<float> render(const RenderCase& c, std::string& error)
{
    HostedPlugin host;
    if (!prepare(host, c, error)) {
        return {};
    }
    Noise noise[2] = { Noise(0), Noise(1) };
    std::vector<float> kept;
    kept.reserve(2 * kFrames / kStep);
    renderFrames(host, kFrames, [&noise](int ch, int) { return noise[ch].next(); },
        [&kept](int frame, float left, float right) {
            if (frame % kStep == 0) {
                kept.push_back(left);
                kept.push_back(right);
            }
        });
    return kept;
}

std::string referencePath(const RenderCase& c)
{
    return std::string(MIRANDEL_REFERENCE_DIR) + "/" + c.name + ".wav";
}

// As 32-bit float WAV at the kept frames' rate, so any sound tool opens it.
bool writeWav(const std::string& path, const std::vector<float>& samples)
{
    SF_INFO info {};
    info.samplerate = static_cast<int>(kRate) / kStep;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    // Without the peak chunk and its time stamp, the same render writes the
    // same file.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / 2);
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

std::vector<float> readWav(const std::string& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return {};
    }
    std::vector<float> samples;
    if (info.channels == 2 && info.frames > 0 && info.frames <= kFrames) {
        samples.resize(static_cast<std::size_t>(info.frames) * 2);
        samples.resize(static_cast<std::size_t>(sf_readf_float(file, samples.data(), info.frames)) * 2);
    }
    sf_close(file);
    return samples;
}

struct Difference {
    float largest = 0.0f;
    std::size_t at = 0; // sample index, interleaved
};

Difference largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    Difference d;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // A sample that is not a number is as far off as can be.
        const float off = std::isfinite(a[i]) && std::isfinite(b[i]) ? std::fabs(a[i] - b[i]) : INFINITY;
        if (off > d.largest) {
            d = { off, i };
        }
    }
    return d;
}

std::vector<RenderCase> cases()
{
    // The test product: volume (0) and balance (1) over its pass-through.
    std::vector<RenderCase> list {
        { "TestProduct-volume", MIRANDEL_TEST_PRODUCT, "", { { 0, 0.3f } } },
        { "TestProduct-balance", MIRANDEL_TEST_PRODUCT, "", { { 0, 0.8f }, { 1, 0.2f } } },
    };
#ifdef MIRANDEL_VEK
    // The effect's reference programs (tools/programs/).
    const std::string programs = std::string(MIRANDEL_PROGRAMS_DIR) + "/";
    list.push_back({ "Vek-default", MIRANDEL_VEK, programs + "default.fxp", {} });
    list.push_back({ "Vek-worst-case", MIRANDEL_VEK, programs + "worst-case.fxp", {} });
    list.push_back({ "Vek-filled", MIRANDEL_VEK, programs + "filled.fxp", {} });
#endif
    return list;
}

void PrintTo(const RenderCase& c, std::ostream* out)
{
    *out << c.name;
}

struct ReferenceRender : ::testing::TestWithParam<RenderCase> { };

TEST_P(ReferenceRender, DiffersFromItsReferenceOnlyByRounding)
{
    const RenderCase& c = GetParam();
    std::string error;
    const std::vector<float> rendered = render(c, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(rendered.size(), static_cast<std::size_t>(2 * kFrames / kStep));
    if (std::getenv("MIRANDEL_WRITE_REFERENCES") != nullptr) {
        ASSERT_TRUE(writeWav(referencePath(c), rendered)) << referencePath(c);
        GTEST_SKIP() << "written: " << referencePath(c);
    }
    const std::vector<float> reference = readWav(referencePath(c));
    ASSERT_EQ(reference.size(), rendered.size()) << "no whole reference in " << referencePath(c);
    float peak = 1.0f;
    for (float sample : reference) {
        peak = std::max(peak, std::fabs(sample));
    }
    const Difference d = largestDifference(rendered, reference);
    EXPECT_LE(d.largest, kBound * peak)
        << "frame " << d.at / 2 * kStep << ", channel " << d.at % 2 << ": rendered " << rendered[d.at]
        << ", reference " << reference[d.at];
}

INSTANTIATE_TEST_SUITE_P(Render, ReferenceRender, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        ch = ch == '-' ? '_' : ch;
    }
    return name;
});

#ifdef MIRANDEL_FACTORY_BANK_DIR
// The factory bank's programs over the host's reference signals: whatever a
// program does to them, it stays a number and below full scale.
std::vector<std::string> factoryPrograms()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(MIRANDEL_FACTORY_BANK_DIR)) {
        if (entry.path().extension() == ".fxp") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct FactoryProgram : ::testing::TestWithParam<std::string> { };

TEST_P(FactoryProgram, StaysFiniteAndBelowFullScaleOnTheReferenceSignals)
{
    struct Signal {
        const char* name;
        int frames;
        std::function<float(int, int)> sample; // (channel, frame)
    };
    Noise noise[2] = { Noise(0), Noise(1) };
    // The rhythm long enough for echoes and their feedback to pile up.
    const Signal signals[] = {
        { "test tone", 48000, [](int, int frame) { return testToneSample(frame, kRate); } },
        { "beat", 4 * 48000, [](int ch, int frame) { return beatSample(frame, ch, kRate, 120.0, 4); } },
        { "noise", 48000, [&noise](int ch, int) { return noise[ch].next(); } },
    };
    for (const Signal& signal : signals) {
        HostedPlugin host;
        std::string error;
        ASSERT_TRUE(prepare(host, { "", MIRANDEL_VEK, GetParam(), {} }, error)) << error;
        float peak = 0.0f;
        int nonFinite = 0;
        renderFrames(host, signal.frames, signal.sample, [&](int, float left, float right) {
            for (float sample : { left, right }) {
                nonFinite += std::isfinite(sample) ? 0 : 1;
                peak = std::isfinite(sample) ? std::max(peak, std::fabs(sample)) : peak;
            }
        });
        EXPECT_EQ(nonFinite, 0) << signal.name;
        EXPECT_LT(peak, 1.0f) << signal.name << ": " << 20.0f * std::log10(peak) << " dBFS";
    }
}

INSTANTIATE_TEST_SUITE_P(Factory, FactoryProgram, ::testing::ValuesIn(factoryPrograms()), [](const auto& info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
});
#endif

#ifdef MIRANDEL_VEK
// The host's block size changes nothing of the sound: the modulation keeps
// its steps of 8 frames, and everything that moves with it (the glides, the
// LFOs, the delayed modulation of the later modules), on one grid from the
// start wherever the blocks end, and the cycle shaper's voices start and end
// at their own frames. Blocks of 1, 7, 64 and 4096 frames render the same,
// after the first 50 ms, within the references' bound; the last case has
// LFO 2 sweep the dry share, where a modulation that slid against the audio
// would show at once.
struct BlockSizeCase {
    const char* name;
    std::string program;
    std::vector<std::pair<int, float>> sets;
};

void PrintTo(const BlockSizeCase& c, std::ostream* out)
{
    *out << c.name;
}

struct BlockSizes : ::testing::TestWithParam<BlockSizeCase> { };

TEST_P(BlockSizes, RenderTheSameAtAnyBlockSize)
{
    const BlockSizeCase& param = GetParam();
    const RenderCase c { param.name, MIRANDEL_VEK, param.program, param.sets };
    // 0.3 s at 44.1 kHz, every frame: long enough for LFO 2 at 2 Hz to sweep
    // the dry share through half its range, short enough for blocks of one
    // frame under the sanitizers.
    constexpr float Rate = 44100.0f;
    constexpr int Frames = 13230;
    const auto render = [&](int block, std::string& error) {
        HostedPlugin host;
        std::vector<float> kept;
        if (!prepare(host, c, error, Rate, block)) {
            return kept;
        }
        Noise noise[2] = { Noise(0), Noise(1) };
        kept.reserve(2 * Frames);
        renderFrames(
            host, Frames, [&noise](int ch, int) { return noise[ch].next(); },
            [&kept](int, float left, float right) {
                kept.push_back(left);
                kept.push_back(right);
            },
            block);
        return kept;
    };
    std::string error;
    const std::vector<float> reference = render(4096, error);
    ASSERT_TRUE(error.empty()) << error;
    float peak = 1.0f;
    for (float sample : reference) {
        peak = std::max(peak, std::fabs(sample));
    }
    const std::size_t settled = 2 * static_cast<std::size_t>(0.05 * Rate);
    for (int block : { 1, 7, 64 }) {
        const std::vector<float> rendered = render(block, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_EQ(rendered.size(), reference.size());
        const Difference d = largestDifference(
            std::vector<float>(rendered.begin() + static_cast<long>(settled), rendered.end()),
            std::vector<float>(reference.begin() + static_cast<long>(settled), reference.end()));
        EXPECT_LE(d.largest, kBound * peak)
            << "blocks of " << block << ", frame " << (settled + d.at) / 2 << ", channel " << d.at % 2;
    }
}

INSTANTIATE_TEST_SUITE_P(Render, BlockSizes,
    ::testing::Values(BlockSizeCase { "default", std::string(MIRANDEL_PROGRAMS_DIR) + "/default.fxp", {} },
        BlockSizeCase { "filled", std::string(MIRANDEL_PROGRAMS_DIR) + "/filled.fxp", {} },
        BlockSizeCase { "worst_case", std::string(MIRANDEL_PROGRAMS_DIR) + "/worst-case.fxp", {} },
        // LFO 2 a sine at a quarter note (2 Hz at 120 bpm), at full depth
        // on the dry share.
        BlockSizeCase { "filled_lfo_on_dry_share", std::string(MIRANDEL_PROGRAMS_DIR) + "/filled.fxp",
            { { 40, 0.5f }, { 39, 0.0f }, { 42, 1.0f } } }),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// The bound must catch the smallest change a person could mean: the test
// product's volume a hundredth of a decibel off.
TEST(ReferenceRenderBound, CatchesAHundredthOfADecibel)
{
    RenderCase c { "", MIRANDEL_TEST_PRODUCT, "", { { 0, 0.3f } } };
    std::string error;
    const std::vector<float> base = render(c, error);
    ASSERT_TRUE(error.empty()) << error;
    std::vector<float> louder = base;
    for (float& sample : louder) {
        sample *= std::pow(10.0f, 0.01f / 20.0f);
    }
    EXPECT_GT(largestDifference(base, louder).largest, kBound);
    EXPECT_EQ(largestDifference(base, render(c, error)).largest, 0.0f) << "the same render twice differs";
}

} // namespace
