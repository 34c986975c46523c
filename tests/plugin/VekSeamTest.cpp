// Where the sound meets a host's action while audio plays: a program change,
// a switch off and on, the output volume at its bottom step. Measured on
// the signal, through the built plug-in.
#include "tests/plugin/VekHost.h"
#include "tests/support/Signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace vek_test;

constexpr float Rate = 44100.0f;
constexpr int Block = 64;
// Host parameters.
constexpr int InFilterFreq = 0;
constexpr int DelayWet = 8;
constexpr int ChorusWet = 30;
constexpr int OutputVolume = 34;
constexpr int OutputWet = 36;

std::vector<float> sine(int frames, double hz, int from = 0, double level = 0.5)
{
    std::vector<float> x(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n)
        x[static_cast<size_t>(n)]
            = static_cast<float>(level * std::sin(2.0 * std::numbers::pi * hz * (from + n) / Rate));
    return x;
}

struct VekSeam : VekPlugin {
    std::vector<char> chunkOf(AEffect* e)
    {
        void* data = nullptr;
        const VstIntPtr size = call(e, effGetChunk, 1, 0, &data);
        const char* bytes = static_cast<const char*>(data);
        return size > 0 && bytes != nullptr ? std::vector<char>(bytes, bytes + size) : std::vector<char>();
    }
    void load(AEffect* e, std::vector<char> chunk)
    {
        ASSERT_GT(call(e, effSetChunk, 1, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 0);
    }
    // The left output of a mono input.
    static std::vector<float> play(AEffect* e, const std::vector<float>& in)
    {
        std::vector<float> out = run(e, in, in, Block);
        out.resize(in.size());
        return out;
    }
};

// A program change while a tone plays, from a program whose splitter sends
// the highs past the chain (its low-pass low) to one that sends everything
// through the chain, and back: the tone neither drops out nor steps. The
// change comes between two blocks, as from a host that sets programs on its
// audio thread.
TEST_F(VekSeam, AProgramChangeKeepsTheLeakPathSounding)
{
    AEffect* e = start(Rate, Block);
    ASSERT_NE(e, nullptr);
    const std::vector<char> through = chunkOf(e);
    e->setParameter(e, InFilterFreq, 0.45f);
    const std::vector<char> leaking = chunkOf(e);
    ASSERT_FALSE(through.empty());
    ASSERT_FALSE(leaking.empty());
    const int half = static_cast<int>(0.25f * Rate);
    const size_t settled = static_cast<size_t>(0.1f * Rate);
    for (double hz : { 220.0, 3000.0 }) {
        for (bool toLeaking : { false, true }) {
            AEffect* f = start(Rate, Block);
            load(f, toLeaking ? through : leaking);
            std::vector<float> out = play(f, sine(half, hz));
            load(f, toLeaking ? leaking : through);
            const std::vector<float> after = play(f, sine(half, hz, half));
            out.insert(out.end(), after.begin(), after.end());
            const size_t change = static_cast<size_t>(half), end = out.size();
            // The tone's own: its largest step and its level, settled, on
            // both sides of the change.
            const double own
                = std::max(audio::largestStep(out, settled, change), audio::largestStep(out, end - settled, end));
            const double level = std::min(audio::peak(out, settled, change), audio::peak(out, end - settled, end));
            ASSERT_GT(level, 0.05) << hz << " Hz";
            const size_t window = static_cast<size_t>(0.005f * Rate);
            EXPECT_LT(audio::largestStep(out, change, end), 3.0 * own)
                << hz << " Hz, to the leaking program " << toLeaking;
            EXPECT_GT(audio::lowestWindowPeak(out, change, end, window), 0.5 * level)
                << hz << " Hz, to the leaking program " << toLeaking;
        }
    }
}

// Switched on, the plug-in plays nothing of what came before: after a tone,
// silence in gives silence out, every sample 0, whatever part of the chain
// held the tone (the chain, the leak path, the echoes, the chorus), and
// whether the host gave the tone while the plug-in was on, while it was off
// (hosts may go on calling processReplacing) or before its first switch-on.
TEST_F(VekSeam, SwitchedOnItStartsFromSilence)
{
    const int frames = static_cast<int>(0.3f * Rate);
    const std::vector<float> tone = sine(frames, 3000.0);
    const std::vector<float> quiet(static_cast<size_t>(0.15f * Rate), 0.0f);
    const struct {
        const char* order;
        void (*before)(AEffect* e, const std::vector<float>& tone);
    } orders[] = {
        { "played while on, off, on",
            [](AEffect* e, const std::vector<float>& t) {
                call(e, effMainsChanged, 0, 1);
                play(e, t);
                call(e, effMainsChanged, 0, 0);
            } },
        { "on, silence, off, played while off, on",
            [](AEffect* e, const std::vector<float>& t) {
                call(e, effMainsChanged, 0, 1);
                play(e, std::vector<float>(t.size(), 0.0f));
                call(e, effMainsChanged, 0, 0);
                play(e, t);
            } },
        { "played before the first switch-on, on", [](AEffect* e, const std::vector<float>& t) { play(e, t); } },
    };
    for (const auto& o : orders) {
        AEffect* e = make();
        ASSERT_NE(e, nullptr);
        call(e, effOpen);
        call(e, effSetSampleRate, 0, 0, nullptr, Rate);
        call(e, effSetBlockSize, 0, Block);
        e->setParameter(e, InFilterFreq, 0.45f);
        e->setParameter(e, DelayWet, 0.5f);
        e->setParameter(e, ChorusWet, 0.5f);
        o.before(e, tone);
        call(e, effMainsChanged, 0, 1);
        const std::vector<float> after = play(e, quiet);
        EXPECT_EQ(audio::peak(after, 0, after.size()), 0.0) << o.order;
    }
}

// "Output Volume" at its bottom step, "-oo dB", silences everything but the
// dry share, the leak past the chain too.
TEST_F(VekSeam, TheBottomOutputVolumeLeavesOnlyTheDryShare)
{
    for (float wet : { 0.0f, 0.3f }) {
        AEffect* e = start(Rate, Block);
        ASSERT_NE(e, nullptr);
        e->setParameter(e, InFilterFreq, 0.45f);
        e->setParameter(e, OutputVolume, 0.0f);
        e->setParameter(e, OutputWet, wet);
        EXPECT_NE(display(e, OutputVolume).find("oo"), std::string::npos) << display(e, OutputVolume);
        const int frames = static_cast<int>(0.3f * Rate);
        for (double hz : { 440.0, 3000.0 }) {
            const std::vector<float> out = play(e, sine(frames, hz));
            const double peak = audio::peak(out, static_cast<size_t>(0.2f * Rate), out.size());
            // The dry share of the tone's 0.5, or nothing.
            EXPECT_NEAR(peak, 0.5 * wet, 1e-3) << hz << " Hz, dry share " << wet;
        }
    }
}

} // namespace
