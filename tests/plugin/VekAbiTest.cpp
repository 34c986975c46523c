// The effect as a host meets it: the Vek plug-in loaded from its shared
// library and driven only through its AEffect record.
#include "tests/plugin/VekHost.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace vek_test;

TEST_F(VekPlugin, ReportsItsLatencyBeforeAndAfterEveryRate)
{
    AEffect* e = make();
    ASSERT_NE(e, nullptr);
    call(e, effOpen);
    // No rate yet: 50 ms at 44.1 kHz.
    EXPECT_EQ(e->initialDelay, 2205);
    const struct {
        float rate;
        int latency;
    } rates[] = { { 48000.0f, 2400 }, { 44100.0f, 2205 }, { 96000.0f, 4800 }, { 22050.0f, 1102 } };
    for (const auto& r : rates) {
        call(e, effMainsChanged, 0, 0);
        call(e, effSetSampleRate, 0, 0, nullptr, r.rate);
        call(e, effMainsChanged, 0, 1);
        EXPECT_EQ(e->initialDelay, r.latency) << r.rate;
    }
}

TEST_F(VekPlugin, ShowsTheHostItsFortyNineParameters)
{
    AEffect* e = start(44100.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->numParams, VekEntry::Visible);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(call(e, effGetPlugCategory), kPlugCategEffect);
    const char* names[] = { "In Filter Freq", "In Filter Leak", "In Gain", "In Stereo Width", "Delay Left",
        "Delay Right", "Delay Stereo", "Delay Feedback", "Delay Wet", "Compress Ratio", "Cut Filter High",
        "Cut Filter Low", "Pitch Mode", "Pitch Pitch", "Pitch Fix", "Pitch Note", "Pitch Track",
        "Pitch Speed Up", "Pitch Speed Down", "Wave Repeat", "Wave Waveform", "Wave Replace",
        "EQ Low Frequency", "EQ Low Gain", "EQ High Frequency", "EQ High Gain", "HP Filter Cutoff",
        "HP Filter Reson.", "LP Filter Cutoff", "LP Filter Reson.", "Chorus Wet", "Chorus Time",
        "Chorus Speed", "Chorus Feedback", "Output Volume", "Output Amount", "Output Wet", "LFO 1 Wave",
        "LFO 1 Sync", "LFO 2 Wave", "LFO 2 Sync", "Mod Amount 1", "Mod Amount 2", "Mod Amount 3",
        "Mod Amount 4", "Mod Amount 5", "Mod Amount 6", "Mod Amount 7", "hidden/reserved" };
    static_assert(std::size(names) == VekEntry::Visible);
    for (int i = 0; i < VekEntry::Visible; ++i) {
        EXPECT_EQ(name(e, i), names[i]) << "entry " << i;
        // Within 0..1, and never -0, which hosts show as "-0.000000".
        const float value = e->getParameter(e, i);
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f && !std::signbit(value)) << names[i] << ": " << value;
    }
}

TEST_F(VekPlugin, ASecondOpenChangesNothing)
{
    AEffect* e = start(48000.0f);
    ASSERT_NE(e, nullptr);
    e->setParameter(e, 7, 0.75f);
    const float value = e->getParameter(e, 7);
    const std::string shown = display(e, 7);
    call(e, effOpen);
    EXPECT_EQ(e->initialDelay, 2400);
    EXPECT_EQ(e->getParameter(e, 7), value);
    EXPECT_EQ(display(e, 7), shown);
}

class VekPluginRate : public VekPlugin, public ::testing::WithParamInterface<float> { };

// With "Output Wet" at 1 only the raw input comes out, exactly the reported
// latency later, from the first frame on and after silence, at every rate a
// host may run: the dry share starts where it is set, not on its way there.
TEST_P(VekPluginRate, AnImpulseComesOutOneLatencyLater)
{
    const float rate = GetParam();
    AEffect* e = start(rate);
    ASSERT_NE(e, nullptr);
    e->setParameter(e, VekEntry::OutputWet, 1.0f);
    const int latency = e->initialDelay;
    EXPECT_EQ(latency, static_cast<int>(rate * 0.05f));
    // One at the first frame; the next after the chain has fallen silent
    // (0.055 s after the last sound); then a loud sine.
    const int again = latency + static_cast<int>(rate * 0.1f);
    const int sineAt = again + latency + static_cast<int>(rate * 0.1f);
    const int frames = sineAt + 3 * latency;
    std::vector<float> left(static_cast<size_t>(frames), 0.0f), right = left;
    left[0] = 0.9f;
    right[0] = -0.5f;
    left[static_cast<size_t>(again)] = 0.9f;
    right[static_cast<size_t>(again)] = 0.25f;
    for (int n = sineAt; n < frames; ++n) {
        left[static_cast<size_t>(n)] = static_cast<float>(0.9 * std::sin(0.05 * n));
        right[static_cast<size_t>(n)] = -left[static_cast<size_t>(n)];
    }
    const std::vector<float> out = run(e, left, right);
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& in = c == 0 ? left : right;
        for (int n = 0; n < frames; ++n) {
            const float expected = n < latency ? 0.0f : in[static_cast<size_t>(n - latency)];
            ASSERT_EQ(out[static_cast<size_t>(c * frames + n)], expected)
                << "channel " << c << " frame " << n << " at " << rate;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, VekPluginRate,
    ::testing::Values(8000.0f, 11025.0f, 16000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 384000.0f));

// Every host parameter does something: swept from 0 to 1 it changes the
// sound of a rhythmic signal with the transport running, or at least what
// it shows.
TEST_F(VekPlugin, EveryParameterChangesTheSoundOrItsDisplay)
{
    const float rate = 44100.0f;
    const int frames = static_cast<int>(rate * 2.0f);
    const std::vector<float> left = chirps(frames, rate, 220.0f);
    const std::vector<float> right = chirps(frames, rate, 330.0f);
    // Every module at work: echoes, cut filters, equaliser, wave replacement,
    // chorus, and the output filters closed in a little.
    const float busy[][2] = { { 8, 0.6f }, { 7, 0.5f }, { 10, 0.8f }, { 11, 0.2f }, { 14, 0.5f },
        { 21, 0.5f }, { 23, 0.8f }, { 25, 0.2f }, { 30, 0.6f }, { 26, 0.2f }, { 28, 0.8f }, { 36, 0.3f } };
    // What every signal hears: the input stage, the echoes, the shaper's
    // compression, pitch, repeat, replacement and equaliser, the output
    // filters, the chorus and the output. The rest depend on the signal, on
    // other settings or on the modulation matrix.
    const int heard[] = { 0, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
        31, 32, 33, 34, 35, 36 };
    const auto render = [&](int entry, float v, std::string* shown) {
        Host::playAt120(rate);
        AEffect* e = start(rate);
        for (const auto& b : busy)
            e->setParameter(e, b[0], b[1]);
        e->setParameter(e, entry, v);
        *shown = display(e, entry);
        return run(e, left, right);
    };
    // Kept open throughout: the wave tables that every object shares at a
    // rate are built once, not again for every entry after its objects close.
    AEffect* const keeper = start(rate);
    ASSERT_NE(keeper, nullptr);
    for (int entry = 0; entry < VekEntry::Visible - 1; ++entry) {
        std::string at0, at1;
        const std::vector<float> out0 = render(entry, 0.0f, &at0);
        const std::vector<float> out1 = render(entry, 1.0f, &at1);
        double diff = 0.0;
        for (size_t n = 0; n < out0.size(); ++n) {
            ASSERT_TRUE(std::isfinite(out0[n]) && std::isfinite(out1[n])) << name(made.back(), entry);
            diff = std::max(diff, std::fabs(static_cast<double>(out0[n] - out1[n])));
        }
        const std::string what = name(made.back(), entry);
        EXPECT_TRUE(diff > 1e-4 || at0 != at1) << what;
        if (std::find(std::begin(heard), std::end(heard), entry) != std::end(heard)) {
            EXPECT_GT(diff, 1e-3) << what << " is not heard";
        }
        for (AEffect* e : made) {
            if (e == keeper)
                continue;
            call(e, effMainsChanged, 0, 0);
            call(e, effClose);
        }
        made.assign(1, keeper);
    }
}

} // namespace
