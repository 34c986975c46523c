// Silence at the input switches the chain off, module by module, and sound
// switches it on again. Measured on the whole effect as a host drives it:
// where that happens does not depend on the host's blocks (a bounce at one
// block size gives the samples a playback at another gives), and what
// counts as silence (every sample at most 0.001, -60 dBFS, for the
// splitter's 55 ms) is heard as such.
#if !defined(_WIN32) && defined(MIRANDEL_FACTORY_BANK_DIR)

#include "tests/effect/FactoryBank.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vek_silence_test {

using Stereo = VekEffect::Channels;

// The effect object opened at a rate and switched on, with program
// `program` of the factory bank set as a host sets it: the request, then
// the idle calls that make it.
struct Effect : VekEffect {
    Effect(float rate, int block, int program)
        : VekEffect(plainHost, rate, block)
    {
        call(effMainsChanged, 0, 1);
        loaded = setProgram(program);
    }
    bool loaded = false;
};

using VekSilence = FactoryBankTest;

class VekSilenceAtRate : public FactoryBankTest, public ::testing::WithParamInterface<float> { };

// The loop (two silences, then a fade from -30 to -80 dBFS) on the left; on
// the right the same 23 frames later and 3 dB quieter, so that the two
// sides fall silent and sound again at frames of their own. The sanitizer
// builds play it up to its return after the first silence: the switching
// there is that of the second silence and the fade.
Stereo loopInput(float rate)
{
    audio::Channel left = audio::loop(rate);
    if (SanitizedBuild)
        left.resize(static_cast<size_t>(2.8 * rate));
    audio::Channel right(left.size(), 0.0f);
    constexpr size_t Later = 23;
    for (size_t n = Later; n < left.size(); ++n)
        right[n] = 0.7f * left[n - Later];
    return { { std::move(left), std::move(right) } };
}

std::string decibels(double db)
{
    if (db <= audio::db(0.0))
        return "silence";
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f dB", db);
    return text;
}

// Every factory program over the loop, in host blocks of 1, 37 and 4096
// frames: the same samples, through the silences, where the chain switches
// off and on again, and through the fade, where it switches off for good.
TEST_P(VekSilenceAtRate, EveryFactoryProgramRendersTheSameSamplesAtEveryBlockSize)
{
    const float rate = GetParam();
    // The sanitizer builds play every third program at 48 kHz.
    if (SanitizedBuild && rate != 48000.0f)
        GTEST_SKIP() << "the default build plays this rate";
    const Stereo in = loopInput(rate);
    // Open throughout: the wave tables the objects share at the rate are
    // built once.
    VekEffect keeper(plainHost, rate, 4096);
    const std::vector<std::string> names = keeper.programNames();
    ASSERT_GE(names.size(), 12u) << "the factory bank's programs";
    std::ostringstream figures;
    int differing = 0;
    for (int p = 0; p < static_cast<int>(names.size()); p += SanitizedBuild ? 3 : 1) {
        const auto render = [&](int block) {
            Effect fx(rate, block, p);
            EXPECT_TRUE(fx.loaded) << names[p];
            return fx.play(in, block);
        };
        const Stereo reference = render(4096);
        ASSERT_GT(audio::peak(reference.ch[0]), 0.01) << names[p];
        for (int block : { 1, 37 }) {
            const Stereo out = render(block);
            for (int c = 0; c < 2; ++c) {
                const double db = audio::differenceDb(reference.ch[c], out.ch[c]);
                if (std::isinf(db) && db < 0.0)
                    continue;
                ++differing;
                size_t first = 0;
                while (first < out.ch[c].size() && out.ch[c][first] == reference.ch[c][first])
                    ++first;
                figures << "\n  \"" << names[p] << "\", blocks of " << block << ", channel " << c << ": "
                        << decibels(db) << " of the peak, from " << static_cast<double>(first) / rate << " s";
            }
        }
    }
    EXPECT_EQ(differing, 0) << "renders at blocks of 1 and 37 frames against blocks of 4096:"
                            << figures.str();
}

INSTANTIATE_TEST_SUITE_P(Rates, VekSilenceAtRate, ::testing::Values(48000.0f, 44100.0f),
    [](const auto& info) { return std::to_string(static_cast<int>(info.param)); });

// Material that never exceeds 0.001 (-60 dBFS) leaves the chain off and
// the output silent; a little louder, it plays. What falls below it for
// the splitter's 55 ms is cut off there: a fade-out plays on for those
// 55 ms and then stops dead, one latency later, what the later modules'
// run-ons still play out lying 25 dB and more below it within 10 ms.
// Through "Init" at 48 kHz, blocks of 512.
TEST_F(VekSilence, QuietMaterialSwitchesTheChainOff)
{
    constexpr float Rate = 48000.0f;
    constexpr size_t Second = 48000;
    constexpr int Block = 512;
    VekEffect keeper(plainHost, Rate, Block);
    const std::vector<std::string> names = keeper.programNames();
    const int init = static_cast<int>(std::find(names.begin(), names.end(), "Init") - names.begin());
    const auto play = [&](const audio::Channel& x) {
        Effect fx(Rate, Block, init);
        EXPECT_TRUE(fx.loaded);
        return fx.play({ { x, x } }, Block).ch[0];
    };
    const auto scaled = [](audio::Channel x, double peakDb) {
        const double g = std::pow(10.0, peakDb / 20.0) / audio::peak(x);
        for (float& v : x)
            v = static_cast<float>(v * g);
        return x;
    };
    const struct {
        const char* name;
        std::function<audio::Channel()> make;
        bool steady; // its peaks pass 0.001 in every period: the chain stays on at -58 dBFS
    } materials[] = {
        { "a 440 Hz sine", [] { return audio::sine(440.0, Rate, Second); }, true },
        { "a chord", [] { return audio::chord(Rate, Second); }, true },
        { "pink noise", [] { return audio::pinkNoise(Second, 3); }, false },
    };
    for (const auto& m : materials) {
        const audio::Channel below = play(scaled(m.make(), -62.0));
        EXPECT_EQ(audio::peak(below), 0.0) << m.name << " at -62 dBFS";
        const audio::Channel x = scaled(m.make(), -58.0);
        const audio::Channel above = play(x);
        const size_t from = Second / 10;
        std::printf("%s, peak -62 dBFS: output peak %s; peak -58 dBFS (rms %s): output rms %s\n", m.name,
            decibels(audio::db(audio::peak(below))).c_str(), decibels(audio::db(audio::rms(x, from))).c_str(),
            decibels(audio::db(audio::rms(above, from))).c_str());
        if (m.steady)
            EXPECT_NEAR(audio::db(audio::rms(above, from)), audio::db(audio::rms(x, from)), 0.5) << m.name;
        else
            EXPECT_GT(audio::rms(above, from), 0.1 * audio::rms(x, from)) << m.name;
    }

    // A 440 Hz sine fading by 20 dB a second from -30 dBFS, then silence.
    audio::Channel fade = audio::sine(440.0, Rate, 4 * Second, 1.0);
    for (size_t n = 0; n < fade.size(); ++n) {
        const double t = static_cast<double>(n) / Rate;
        fade[n] = t < 3.0 ? static_cast<float>(fade[n] * std::pow(10.0, (-30.0 - 20.0 * t) / 20.0)) : 0.0f;
    }
    size_t last = 0; // the input's last sample above 0.001
    for (size_t n = 0; n < fade.size(); ++n)
        last = std::fabs(fade[n]) > 0.001f ? n : last;
    const audio::Channel out = play(fade);
    // The splitter renders 2640 frames (55 ms) past it, and what it took in
    // comes out one latency (2400 frames) later.
    const size_t stop = last + 1 + 2640 + 2400;
    const double before = audio::db(audio::peak(out, stop - 480, stop));
    const double after = audio::db(audio::peak(out, stop + 480, stop + 480 + 2400));
    const double tail = audio::db(audio::peak(out, 3 * Second));
    std::printf("fade-out: last above -60 dBFS at %.3f s; the 10 ms before the stop peak at %.1f dBFS, "
                "from 10 ms after it %.1f dBFS; the last second %.1f dBFS\n",
        static_cast<double>(last) / Rate, before, after, tail);
    EXPECT_GT(before, -62.0);
    EXPECT_LT(before, -59.0);
    EXPECT_LT(after, -85.0);
    EXPECT_LT(tail, -180.0);
}

} // namespace vek_silence_test

#endif
