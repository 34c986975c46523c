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
#include "tests/render/FactoryBank.h"
#include "tests/support/Fft.h"
#include "tools/host/HostedPlugin.h"
#include "tools/host/Noise.h"
#include "tools/host/Signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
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

INSTANTIATE_TEST_SUITE_P(Factory, FactoryProgram,
    ::testing::ValuesIn(factoryProgramFiles(MIRANDEL_FACTORY_BANK_DIR)),
    [](const auto& info) { return programTestName(info.param); });

// ---- The programs on an ordinary mix ----

constexpr int kBar = 96000; // frames of a 4/4 bar at 120 bpm
constexpr int kQuarter = kBar / 4;

// One bar of a mix as a track brings it: a kick on beats 1 and 3, a snare on
// the off-beats after 2 and 4, a closed hi-hat on every eighth, a plucked
// bass on every beat and a held pad chord, together peaking at -3 dBFS.
// Neither kick nor snare strikes on beats 2 and 4, where the quarter-note
// echoes of the kick land. Interleaved stereo.
std::vector<float> mixLoop()
{
    constexpr double Pi = std::numbers::pi;
    std::vector<double> mix(2 * kBar);
    std::uint32_t hiss = 12345u;
    double lastNoise = 0.0;
    for (int frame = 0; frame < kBar; ++frame) {
        const double t = frame / static_cast<double>(kRate);
        const double beat = t * 2.0;
        const double inBeat = (beat - std::floor(beat)) * 0.5;
        double drums = 0.0;
        for (double at : { 0.0, 1.0 }) {
            const double k = t - at;
            if (k >= 0.0 && k < 0.5) {
                // The kick's pitch falls from 150 to 50 Hz.
                const double phase = 2.0 * Pi * (50.0 * k + 100.0 * (1.0 - std::exp(-30.0 * k)) / 30.0);
                drums += 0.6 * std::exp(-9.0 * k) * std::sin(phase);
            }
        }
        hiss = hiss * 1664525u + 1013904223u;
        const double noise = static_cast<double>(hiss >> 8) / 8388608.0 - 1.0;
        for (double at : { 0.75, 1.75 }) {
            const double k = t - at;
            if (k >= 0.0 && k < 0.4) {
                drums += std::exp(-22.0 * k) * (0.6 * noise + 0.3 * std::sin(2.0 * Pi * 190.0 * k));
            }
        }
        // A closed hi-hat on every eighth: the hiss's steps, its highs.
        const double eighth = t * 4.0, inEighth = (eighth - std::floor(eighth)) * 0.25;
        drums += 0.8 * std::exp(-40.0 * inEighth) * (noise - lastNoise);
        lastNoise = noise;
        // A1, A1, C2, G1: harmonics falling as a sawtooth's, plucked.
        const double bassHz[] = { 55.0, 55.0, 65.41, 49.0 };
        const double hz = bassHz[static_cast<int>(beat) % 4];
        double bass = 0.0;
        for (int h = 1; h <= 8; ++h) {
            bass += std::sin(2.0 * Pi * hz * h * inBeat) / h;
        }
        bass *= 0.22 * std::exp(-3.0 * inBeat);
        for (int ch = 0; ch < 2; ++ch) {
            // A minor, each side a little detuned against the other.
            double pad = 0.0;
            for (double note : { 220.0, 261.63, 329.63 }) {
                const double f = note * (ch == 0 ? 0.998 : 1.002);
                for (int h = 1; h <= 6; ++h) {
                    pad += std::sin(2.0 * Pi * f * h * t) / h;
                }
            }
            mix[static_cast<std::size_t>(2 * frame + ch)] = drums + bass + 0.03 * pad;
        }
    }
    double peak = 0.0;
    for (double sample : mix) {
        peak = std::max(peak, std::fabs(sample));
    }
    const double gain = std::pow(10.0, -3.0 / 20.0) / peak;
    std::vector<float> loop(mix.size());
    std::transform(
        mix.begin(), mix.end(), loop.begin(), [gain](double x) { return static_cast<float>(x * gain); });
    return loop;
}

// Two bars of the loop through a factory program: the output's mean of both
// sides, every frame.
std::vector<double> renderLoop(const std::string& program)
{
    static const std::vector<float> loop = mixLoop();
    HostedPlugin host;
    std::string error;
    std::vector<double> out;
    if (!prepare(host,
            { "", MIRANDEL_VEK, std::string(MIRANDEL_FACTORY_BANK_DIR) + "/" + program + ".fxp", {} },
            error)) {
        ADD_FAILURE() << program << ": " << error;
        return out;
    }
    out.reserve(2 * kBar);
    renderFrames(
        host, 2 * kBar,
        [](int ch, int frame) { return loop[static_cast<std::size_t>(2 * (frame % kBar) + ch)]; },
        [&out](int, float left, float right) { out.push_back(0.5 * (static_cast<double>(left) + right)); });
    return out;
}

// Power per bin of `size` frames from `from`, under a Hann window.
std::vector<double> powerSpectrum(const std::vector<double>& x, std::size_t from, std::size_t size)
{
    std::vector<std::complex<double>> bins(size);
    for (std::size_t i = 0; i < size; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / size);
        bins[i] = w * x[from + i];
    }
    fftInPlace(bins);
    std::vector<double> power(size / 2);
    for (std::size_t i = 0; i < power.size(); ++i) {
        power[i] = std::norm(bins[i]);
    }
    return power;
}

double binHz(std::size_t bin, std::size_t size)
{
    return static_cast<double>(bin) * kRate / static_cast<double>(size);
}

// The power-weighted mean frequency.
double centroidHz(const std::vector<double>& power)
{
    double weighted = 0.0, sum = 0.0;
    for (std::size_t i = 1; i < power.size(); ++i) {
        weighted += binHz(i, 2 * power.size()) * power[i];
        sum += power[i];
    }
    return sum > 0.0 ? weighted / sum : 0.0;
}

// The power of the bins from lowHz up to highHz.
double bandPower(const std::vector<double>& power, double lowHz, double highHz)
{
    double sum = 1e-30;
    for (std::size_t i = 1; i < power.size(); ++i) {
        const double hz = binHz(i, 2 * power.size());
        sum += hz >= lowHz && hz < highHz ? power[i] : 0.0;
    }
    return sum;
}

// The long-term spectrum of the last bar: the mean of frames of 4096.
std::vector<double> lastBarSpectrum(const std::vector<double>& x)
{
    constexpr std::size_t Size = 4096;
    std::vector<double> mean(Size / 2);
    int frames = 0;
    for (std::size_t from = kBar; from + Size <= x.size(); from += Size / 2, ++frames) {
        const std::vector<double> p = powerSpectrum(x, from, Size);
        for (std::size_t i = 0; i < mean.size(); ++i) {
            mean[i] += p[i];
        }
    }
    for (double& p : mean) {
        p /= frames;
    }
    return mean;
}

std::string hz(double value)
{
    return std::to_string(static_cast<int>(std::lround(value))) + " Hz";
}

struct ProgramsOnAMix : ::testing::Test {
    static void SetUpTestSuite() { start = renderLoop("Init"); }
    static void TearDownTestSuite() { start.clear(); }
    static std::vector<double> start; // the startup program's render
};

std::vector<double> ProgramsOnAMix::start;

// The wah's filter follows the mix's level: open after the hits, where the
// highs keep much of their share of the sound, and closed in between, where
// it falls far below the start program's. Above the kick's and the bass's
// fundamentals, the wah's centroid moves with the level by octaves.
TEST_F(ProgramsOnAMix, TheEnvelopeWahOpensOnTheHitsAndClosesBetween)
{
    const std::vector<double> wah = renderLoop("Envelope Wah");
    ASSERT_EQ(wah.size(), start.size());
    ASSERT_EQ(start.size(), static_cast<std::size_t>(2 * kBar));
    constexpr std::size_t Size = 1024;
    struct Frame {
        double envelope; // the start program's level just before
        double centroid; // the wah's above 150 Hz
        double highs; // the share above 1 kHz, the wah's against the start program's, in dB
    };
    // A follower answers a level a little after it: the envelope of a frame
    // is the louder of the start program's two frames (21 ms each) before.
    std::vector<Frame> frames;
    for (std::size_t from = kBar; from + Size <= wah.size(); from += Size) {
        const std::vector<double> s = powerSpectrum(start, from, Size), w = powerSpectrum(wah, from, Size);
        const double envelope = std::max(bandPower(powerSpectrum(start, from - Size, Size), 0.0, kRate),
            bandPower(powerSpectrum(start, from - 2 * Size, Size), 0.0, kRate));
        std::vector<double> upper = w;
        std::fill(upper.begin(), upper.begin() + static_cast<long>(150.0 * Size / kRate), 0.0);
        frames.push_back({ envelope, centroidHz(upper),
            10.0
                * std::log10(bandPower(w, 1000.0, kRate) / bandPower(w, 0.0, kRate) * bandPower(s, 0.0, kRate)
                    / bandPower(s, 1000.0, kRate)) });
    }
    std::sort(
        frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.envelope > b.envelope; });
    // The loudest sixth (after the hits) and the quietest third (the pad and
    // the bass's tails).
    const auto mean = [&frames](std::size_t from, std::size_t to, double Frame::*field) {
        double sum = 0.0;
        for (std::size_t i = from; i < to; ++i) {
            sum += frames[i].*field;
        }
        return sum / static_cast<double>(to - from);
    };
    const std::size_t loud = frames.size() / 6, quiet = frames.size() - frames.size() / 3;
    const double loudCentroid = mean(0, loud, &Frame::centroid);
    const double quietCentroid = mean(quiet, frames.size(), &Frame::centroid);
    const double loudHighs = mean(0, loud, &Frame::highs),
                 quietHighs = mean(quiet, frames.size(), &Frame::highs);
    const double whole = centroidHz(lastBarSpectrum(wah)), startWhole = centroidHz(lastBarSpectrum(start));
    std::printf("Envelope Wah: centroid %s (start program %s); above 150 Hz %s after the hits, highs %.1f dB "
                "against the start program's; between them %s, highs %.1f dB\n",
        hz(whole).c_str(), hz(startWhole).c_str(), hz(loudCentroid).c_str(), loudHighs,
        hz(quietCentroid).c_str(), quietHighs);
    // The snare and the hi-hat, noise with no cycles to follow, leave it
    // closed: the hits' mean stays below the start program's.
    EXPECT_GT(loudHighs, -12.0);
    EXPECT_LT(quietHighs, -18.0);
    EXPECT_GT(loudHighs - quietHighs, 10.0);
    EXPECT_GT(loudCentroid, 4.0 * quietCentroid);
    // Closed for most of the bar, the wah still lets through a share of
    // the mix's brightness over the whole of it.
    EXPECT_GT(whole, 0.1 * startWhole);
}

// The dark echo sounds apart from the start program: beside the mix, its
// lows come again a quarter note (500 ms) later, loud enough to be heard.
// The mix's long-term spectrum hardly tells them apart (the echo of a loop
// is the loop), so the echo is measured as what it adds.
TEST_F(ProgramsOnAMix, TheDarkQuarterEchoRepeatsTheLowsAQuarterNoteLater)
{
    const std::vector<double> echo = renderLoop("Dark Quarter Echo");
    ASSERT_EQ(echo.size(), start.size());
    ASSERT_EQ(start.size(), static_cast<std::size_t>(2 * kBar));
    // What the echo adds: the last bar less the start program's at the gain
    // that fits it best.
    double cross = 0.0, own = 0.0;
    for (std::size_t i = kBar; i < echo.size(); ++i) {
        cross += echo[i] * start[i];
        own += start[i] * start[i];
    }
    const double gain = cross / own;
    std::vector<std::complex<double>> added(1 << 18), heard(1 << 18);
    double addedPower = 0.0;
    for (std::size_t i = 0; i < start.size(); ++i) {
        heard[i] = start[i];
        if (i >= kBar) {
            added[i] = echo[i] - gain * start[i];
            addedPower += std::norm(added[i]);
        }
    }
    const double addedDb = 10.0 * std::log10(addedPower / (gain * gain * own));
    // Where the addition matches the start program's render best, from 50 ms
    // to 900 ms later: the correlation by way of the spectra.
    fftInPlace(added);
    fftInPlace(heard);
    for (std::size_t i = 0; i < added.size(); ++i) {
        added[i] = std::conj(added[i] * std::conj(heard[i]));
    }
    fftInPlace(added);
    std::size_t lag = 2400;
    for (std::size_t l = 2400; l < 43200; ++l) {
        lag = added[l].real() > added[lag].real() ? l : lag;
    }
    const double match = added[lag].real() / std::sqrt(addedPower * own) / static_cast<double>(added.size());
    std::printf("Dark Quarter Echo: what it adds, %.1f dB below the mix, matches it best %.1f ms later "
                "(correlation %.2f)\n",
        addedDb, lag / 48.0, match);
    EXPECT_GT(addedDb, -7.0);
    EXPECT_NEAR(static_cast<double>(lag), kQuarter, 240.0);
    EXPECT_GT(match, 0.5);
}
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
