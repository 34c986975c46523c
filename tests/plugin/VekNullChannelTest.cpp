// Hosts hand a null pointer for a channel they do not use, in or out. A null
// output is written nowhere, every output the host gives is written, and no
// array of an earlier block is touched again: each block's arrays here are
// the block's own and freed after it, so AddressSanitizer reports any later
// use.
#include "tests/plugin/VekHost.h"
#include "tests/support/Sanitized.h"
#include "tests/support/Signal.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the test program's files are compiled together.
namespace vek_null_channels {

using namespace vek_test;

constexpr float Rate = 44100.0f;
// What a given output holds before the block: process adds to it.
constexpr float Before = 0.25f;
// Where a run's output channel was left out.
constexpr float LeftOut = std::numeric_limits<float>::quiet_NaN();

enum class Switch { NeverOn, On, OffAfterOn };

// Which channels the host leaves out in block k (bit 0 the left, bit 1 the
// right): every combination of inputs and outputs in turn, after a first
// block that gives every array.
struct Pattern {
    int nullIns = 0;
    int nullOuts = 0;
    explicit Pattern(int k)
    {
        if (k == 0)
            return;
        const int combination = (k - 1) % 16;
        nullIns = combination % 4;
        nullOuts = combination / 4;
    }
    static bool left(int mask, int channel) { return (mask >> channel & 1) != 0; }
};

struct HostRun {
    bool replacing = true;
    Switch state = Switch::On;
    int block = 512;

    std::string name() const
    {
        const char* states[] = { "never switched on", "switched on", "switched off" };
        return std::string(replacing ? "processReplacing" : "process") + ", "
            + states[static_cast<int>(state)] + ", blocks of " + std::to_string(block);
    }
    // Past the latency (2205 frames), then every combination twice.
    int frames() const { return 4096 + 2 * 16 * block; }
};

struct VekNullChannels : VekPlugin {
    audio::Channel material[2];

    // The run's blocks on arrays allocated for each block alone. With
    // `asGiven` every array is given, and an input the pattern leaves out
    // is silence: what the plug-in must render from the run's own blocks.
    // The outputs, LeftOut where the host gave no array.
    std::array<std::vector<float>, 2> render(const HostRun& r, bool asGiven)
    {
        const int total = r.frames();
        for (int c = 0; c < 2; ++c)
            material[c] = c == 0 ? audio::chord(Rate, static_cast<size_t>(total))
                                 : audio::noise(static_cast<size_t>(total), 7);
        std::array<std::vector<float>, 2> out;
        AEffect* e = make();
        if (e == nullptr)
            return out;
        call(e, effOpen);
        call(e, effSetSampleRate, 0, 0, nullptr, Rate);
        call(e, effSetBlockSize, 0, r.block);
        if (r.state != Switch::NeverOn)
            call(e, effMainsChanged, 0, 1);
        for (int k = 0, at = 0; at < total; ++k, at += r.block) {
            const int n = std::min(r.block, total - at);
            if (k == 1 && r.state == Switch::OffAfterOn)
                call(e, effMainsChanged, 0, 0);
            const Pattern p(k);
            std::array<std::unique_ptr<float[]>, 2> ins, outs;
            float* inputs[2] = {};
            float* outputs[2] = {};
            for (int c = 0; c < 2; ++c) {
                const bool inLeftOut = Pattern::left(p.nullIns, c);
                if (asGiven || !inLeftOut) {
                    ins[c] = std::make_unique<float[]>(static_cast<size_t>(n));
                    for (int i = 0; i < n; ++i)
                        ins[c][i]
                            = inLeftOut ? 0.0f : static_cast<float>(material[c][static_cast<size_t>(at + i)]);
                    inputs[c] = ins[c].get();
                }
                if (asGiven || !Pattern::left(p.nullOuts, c)) {
                    outs[c] = std::make_unique<float[]>(static_cast<size_t>(n));
                    std::fill(outs[c].get(), outs[c].get() + n, Before);
                    outputs[c] = outs[c].get();
                }
            }
            if (r.replacing)
                e->processReplacing(e, inputs, outputs, n);
            else
                e->process(e, inputs, outputs, n);
            for (int c = 0; c < 2; ++c) {
                if (outputs[c] != nullptr)
                    out[c].insert(out[c].end(), outputs[c], outputs[c] + n);
                else
                    out[c].insert(out[c].end(), static_cast<size_t>(n), LeftOut);
            }
        }
        return out;
    }
};

// Every combination of null inputs and outputs, block by block, through
// both processing calls, before the first switch-on, switched on and
// switched off again. Switched on or off, the channel the host gives holds
// what it holds when the host gives every array and the inputs it leaves
// out are silent.
TEST_F(VekNullChannels, ANullChannelIsNeverWrittenAndEveryGivenOutputIs)
{
    // A memory test: the thread sanitizer build, which builds it for the
    // plug-in's idle thread, leaves it to the address sanitizer build.
    if (ThreadSanitizedBuild)
        GTEST_SKIP() << "a memory test: the address sanitizer build runs it";
    for (const bool replacing : { true, false }) {
        for (const Switch state : { Switch::NeverOn, Switch::On, Switch::OffAfterOn }) {
            for (const int block : { 512, 37 }) {
                const HostRun r { replacing, state, block };
                const std::array<std::vector<float>, 2> got = render(r, false);
                const std::array<std::vector<float>, 2> want = render(r, true);
                for (int c = 0; c < 2; ++c) {
                    ASSERT_EQ(got[c].size(), static_cast<size_t>(r.frames())) << r.name();
                    ASSERT_EQ(want[c].size(), got[c].size()) << r.name();
                    int given = 0, unwritten = 0, apart = 0, firstApart = -1;
                    for (size_t i = 0; i < got[c].size(); ++i) {
                        const float v = got[c][i];
                        if (std::isnan(v))
                            continue;
                        ++given;
                        ASSERT_TRUE(std::isfinite(v)) << r.name() << ", channel " << c << ", frame " << i;
                        if (replacing && v == Before)
                            ++unwritten;
                        if (state != Switch::NeverOn && std::fabs(v - want[c][i]) > 1e-6f && apart++ == 0)
                            firstApart = static_cast<int>(i);
                    }
                    EXPECT_GT(given, r.frames() / 3) << r.name();
                    EXPECT_EQ(unwritten, 0) << r.name() << ", channel " << c;
                    EXPECT_EQ(apart, 0) << r.name() << ", channel " << c << ", first at frame " << firstApart
                                        << " (block " << firstApart / block << ")";
                    // The comparison says something: the effect's sound is there.
                    if (state != Switch::NeverOn) {
                        double sound = 0.0;
                        for (const float v : want[c])
                            sound = std::max(
                                sound, std::fabs(static_cast<double>(v) - (replacing ? 0.0 : Before)));
                        EXPECT_GT(sound, 0.01) << r.name() << ", channel " << c;
                    }
                }
            }
        }
    }
}

// A host may hand no input array at all rather than a null channel. That is
// silence in: every output the host gives is written, as it is for the same
// blocks with every input left out one by one, in every switch state and
// through both processing calls; with no output array either, nothing is
// written anywhere.
enum class Stage { BeforeOpen, BeforeSwitchOn, On, SwitchedOff };

struct NoInputArray {
    Stage stage;
    bool replacing;

    std::string name() const
    {
        const char* stages[] = { "before open", "before switch-on", "on", "after switch-off" };
        return std::string(replacing ? "processReplacing" : "process") + ", " + stages[static_cast<int>(stage)];
    }
};

// The blocks each case plays in turn, as frame counts.
constexpr int BlockFrames[] = { 0, 1, 37, 4099 };

struct VekNoInputArray : VekNullChannels {
    // The outputs of each block, after a chord into the chain when it is
    // on; the blocks' inputs are no array at all, or two left out. Each
    // block's outputs hold one more frame than the block, which the plug-in
    // must leave alone.
    std::vector<std::array<std::vector<float>, 2>> render(const NoInputArray& r, bool noArray)
    {
        std::vector<std::array<std::vector<float>, 2>> blocks;
        AEffect* e = make();
        if (e == nullptr)
            return blocks;
        if (r.stage != Stage::BeforeOpen) {
            call(e, effOpen);
            call(e, effSetSampleRate, 0, 0, nullptr, Rate);
            call(e, effSetBlockSize, 0, 4099);
        }
        if (r.stage == Stage::On || r.stage == Stage::SwitchedOff)
            call(e, effMainsChanged, 0, 1);
        if (r.stage == Stage::On) {
            // A chord still in the chain when the blocks come.
            std::array<audio::Channel, 2> chord, heard;
            float* sound[2] = {};
            float* heardOut[2] = {};
            for (int c = 0; c < 2; ++c) {
                chord[c] = audio::chord(Rate, 2048);
                heard[c].resize(2048);
                sound[c] = chord[c].data();
                heardOut[c] = heard[c].data();
            }
            e->processReplacing(e, sound, heardOut, 2048);
        }
        if (r.stage == Stage::SwitchedOff)
            call(e, effMainsChanged, 0, 0);
        for (const int frames : BlockFrames) {
            const size_t n = static_cast<size_t>(frames);
            std::array<std::vector<float>, 2> outs;
            float* outputs[2] = {};
            for (int c = 0; c < 2; ++c) {
                outs[c].assign(n + 1, Before);
                outputs[c] = outs[c].data();
            }
            float* leftOut[2] = {};
            float** inputs = noArray ? nullptr : leftOut;
            if (r.replacing) {
                e->processReplacing(e, inputs, outputs, frames);
                e->processReplacing(e, nullptr, nullptr, frames);
            } else {
                e->process(e, inputs, outputs, frames);
                e->process(e, nullptr, nullptr, frames);
            }
            blocks.push_back(std::move(outs));
        }
        return blocks;
    }
};

TEST_F(VekNoInputArray, IsSilenceInAndEveryGivenOutputIsWritten)
{
    if (ThreadSanitizedBuild)
        GTEST_SKIP() << "a memory test: the address sanitizer build runs it";
    for (const Stage stage : { Stage::BeforeOpen, Stage::BeforeSwitchOn, Stage::On, Stage::SwitchedOff }) {
        for (const bool replacing : { true, false }) {
            const NoInputArray r { stage, replacing };
            const auto got = render(r, true);
            const auto want = render(r, false);
            ASSERT_EQ(got.size(), std::size(BlockFrames)) << r.name();
            ASSERT_EQ(want.size(), got.size()) << r.name();
            double sound = 0.0;
            for (size_t k = 0; k < got.size(); ++k) {
                const int frames = BlockFrames[k];
                for (int c = 0; c < 2; ++c) {
                    const std::vector<float>& g = got[k][static_cast<size_t>(c)];
                    const std::vector<float>& w = want[k][static_cast<size_t>(c)];
                    int unwritten = 0, apart = 0;
                    for (int i = 0; i < frames; ++i) {
                        const float v = g[static_cast<size_t>(i)];
                        ASSERT_TRUE(std::isfinite(v)) << r.name() << ", channel " << c << ", frame " << i;
                        if (replacing && v == Before)
                            ++unwritten;
                        if (std::fabs(v - w[static_cast<size_t>(i)]) > 1e-6f)
                            ++apart;
                        sound = std::max(sound, std::fabs(static_cast<double>(v) - (replacing ? 0.0 : Before)));
                    }
                    EXPECT_EQ(unwritten, 0) << r.name() << ", " << frames << " frames, channel " << c;
                    EXPECT_EQ(apart, 0) << r.name() << ", " << frames << " frames, channel " << c;
                    EXPECT_EQ(g[static_cast<size_t>(frames)], Before)
                        << r.name() << ", " << frames << " frames, channel " << c << ": written past the block";
                }
            }
            // The chord before the blocks still sounds in them.
            if (stage == Stage::On) {
                EXPECT_GT(sound, 0.01) << r.name();
            }
        }
    }
}

} // namespace vek_null_channels
