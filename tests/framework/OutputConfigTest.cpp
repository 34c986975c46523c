/*
 * Drives OutputConfig_c through a fake host to fix how it shrinks a layout of stereo pairs and
 * mono outputs to the channels the host reports connected, and how it serves the audio thread.
 * FakeOutputHost records every call the configuration makes, so the tests read back output counts,
 * instrument selections, instrument channels, and how often the host was asked or told. On the
 * audio side, clearOut and makeOptOut only request a validation; validateOutputs then does the
 * asking on the user-interface side. Every test calls initOutputConfiguration before anything
 * else, and the tests also cover pin properties and the scrubbing of input blocks.
 */
#include "framework/OutputConfig.h"

#include "platform/vst2/VstRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

class FakeOutputHost : public OutputHost_i {
public:
    // Host id 20 is one that validation asks; the cases for ids 0 and 5 show that those hosts are
    // not asked.
    int hostId = 20;
    bool callback = true;
    std::set<int> connected;
    std::vector<int> selection;
    std::vector<int> outIdx;
    // These counters are atomic because the concurrency test bumps them from the audio thread
    // while the main thread validates.
    std::atomic<int> connectedQueries { 0 };
    std::atomic<int> validationRequests { 0 };
    std::atomic<int> outBufUpdates { 0 };
    // A value of -1 means the configuration never called the setter, which lets tests tell "not
    // told" apart from any real count.
    int numOutputs = -1;
    int numInputs = -1;
    int editorUpdates = 0;
    int displayUpdates = 0;

    explicit FakeOutputHost(int instruments = 2)
        : selection(instruments, 0)
        , outIdx(instruments, -1)
    {
    }
    int getHost() override { return hostId; }
    bool hasHostCallback() override { return callback; }
    void setNumOutputs(int n) override { numOutputs = n; }
    void setNumInputs(int n) override { numInputs = n; }
    bool isOutputConnected(int channel) override
    {
        ++connectedQueries;
        return connected.count(channel) != 0;
    }
    int getInstrumentCount() override { return static_cast<int>(selection.size()); }
    int getOutputSelection(int i) override { return selection[i]; }
    void setOutputSelection(int i, int v) override { selection[i] = v; }
    void setInstrumentOutIdx(int i, int channel) override { outIdx[i] = channel; }
    void updateEditor() override { ++editorUpdates; }
    void updateHostDisplay() override { ++displayUpdates; }
    void updateOutBuf() override { ++outBufUpdates; }
    void requestOutputValidation() override { ++validationRequests; }
};

struct ValidationCase {
    const char* name;
    int hostId;
    int stereo, mono;
    std::set<int> connected;
    std::vector<int> selectionBefore;
    int wantStereo, wantMono;
    std::vector<int> wantSelection;
    std::vector<int> wantOutIdx;
};

class Validation : public testing::TestWithParam<ValidationCase> { };

TEST_P(Validation, ShrinksToWhatTheHostConnected)
{
    const ValidationCase& c = GetParam();
    FakeOutputHost host(static_cast<int>(c.selectionBefore.size()));
    host.hostId = c.hostId;
    host.connected = c.connected;
    host.selection = c.selectionBefore;
    // For every case the layout is set up with 2 inputs, so after validation numInputs is 2 and
    // numOutputs is twice the remaining pairs plus the remaining monos.
    OutputConfig_c out(&host, "mirandel");
    out.initOutputConfiguration(c.stereo, c.mono, 2);
    out.validateOutputs();
    EXPECT_TRUE(out.areOutputsValidated());
    EXPECT_EQ(out.getStereoCount(), c.wantStereo);
    EXPECT_EQ(out.getMonoCount(), c.wantMono);
    EXPECT_EQ(host.numOutputs, 2 * c.wantStereo + c.wantMono);
    EXPECT_EQ(host.numInputs, 2);
    EXPECT_EQ(host.selection, c.wantSelection);
    EXPECT_EQ(host.outIdx, c.wantOutIdx);
}

INSTANTIATE_TEST_SUITE_P(Hosts, Validation,
    testing::Values(
        // Two pairs, the host connects the first only: one pair is left, and
        // the instrument on the second pair moves to the first.
        ValidationCase { "first_pair_only", 20, 2, 0, { 0, 1 }, { 0, 1 }, 1, 0, { 0, 0 }, { 0, 0 } },
        ValidationCase { "all_connected", 20, 2, 1, { 0, 1, 2, 3, 4 }, { 1, 2 }, 2, 1, { 1, 2 }, { 2, 4 } },
        // A pair with one channel missing ends the pairs; mono outputs after
        // all pairs are asked in order. A mono selection's channel follows
        // the pairs before it.
        ValidationCase { "half_pair", 20, 2, 2, { 0, 1, 2, 4, 5 }, { 2, 3 }, 1, 2, { 2, 0 }, { 3, 0 } },
        ValidationCase { "mono_gap", 20, 1, 3, { 0, 1, 2, 4 }, { 3, 1 }, 1, 1, { 0, 1 }, { 0, 2 } },
        // Fewer than 2 channels left: one pair stays.
        ValidationCase { "nothing_connected", 20, 2, 1, {}, { 2, 1 }, 1, 0, { 0, 0 }, { 0, 0 } },
        // Hosts 0 and 5 are not asked: the configuration stays.
        ValidationCase { "host_0", 0, 2, 1, {}, { 2, 1 }, 2, 1, { 2, 1 }, { -1, -1 } },
        ValidationCase { "host_5", 5, 2, 1, {}, { 2, 1 }, 2, 1, { 2, 1 }, { -1, -1 } }),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// Asked again (after a bank load), the host answers as before: the host and
// the editor hear of the configuration only when it changed, while every
// instrument finds its output again from its selection.
TEST(OutputConfig, ValidatingAgainTellsOnlyOfAChange)
{
    FakeOutputHost host;
    host.connected = { 0, 1 };
    host.selection = { 0, 1 };
    OutputConfig_c out(&host, "mirandel");
    out.initOutputConfiguration(2, 0, 2);
    out.validateOutputs();
    EXPECT_EQ(out.getStereoCount(), 1);
    EXPECT_EQ(host.displayUpdates, 1);
    EXPECT_EQ(host.editorUpdates, 1);
    host.numOutputs = -1;
    // The host's selections and channels are scrambled before the second run, so the expectations
    // show that validation rewrites them even when the layout is unchanged. numOutputs is reset to
    // -1 to prove setNumOutputs is not called again.
    host.selection = { 1, 0 };
    host.outIdx = { -1, -1 };
    out.validateOutputs();
    EXPECT_EQ(host.displayUpdates, 1);
    EXPECT_EQ(host.editorUpdates, 1);
    EXPECT_EQ(host.numOutputs, -1);
    EXPECT_EQ(host.selection, (std::vector<int> { 0, 0 }));
    EXPECT_EQ(host.outIdx, (std::vector<int> { 0, 0 }));
}

TEST(OutputConfig, AudioThreadNeverAsksTheHost)
{
    FakeOutputHost host;
    host.connected = { 0, 1 };
    OutputConfig_c out(&host, "mirandel");
    out.initOutputConfiguration(2, 0, 2);
    float a[8], b[8], c[8], d[8];
    float* outs[4] = { a, b, c, d };
    // Three blocks on the audio side raise a single validation request and never query
    // connections, so the configuration is still unvalidated afterwards.
    for (int block = 0; block < 3; ++block) {
        out.clearOut(outs, 8);
        out.makeOptOut(outs);
    }
    EXPECT_EQ(host.connectedQueries.load(), 0);
    EXPECT_EQ(host.validationRequests.load(), 1);
    EXPECT_FALSE(out.areOutputsValidated());
    // The user-interface side runs the requested validation.
    out.validateOutputs();
    EXPECT_GT(host.connectedQueries.load(), 0);
    EXPECT_EQ(out.getOutputChannels(), 2);
    // A bank load asks for it again.
    out.clearValidated();
    out.makeOptOut(outs);
    EXPECT_EQ(host.validationRequests.load(), 2);

    FakeOutputHost host0;
    host0.hostId = 0;
    OutputConfig_c out0(&host0, "mirandel");
    out0.initOutputConfiguration(1, 0, 2);
    // For host id 0 the first clearOut marks the outputs validated without ever requesting a
    // validation.
    out0.clearOut(outs, 8);
    EXPECT_TRUE(out0.areOutputsValidated());
    EXPECT_EQ(host0.validationRequests.load(), 0);
}

// A host may leave out any channel, the first too.
TEST(OutputConfig, ClearOutZeroesEveryChannelTheHostGives)
{
    FakeOutputHost host;
    host.hostId = 0;
    OutputConfig_c out(&host, "mirandel");
    out.initOutputConfiguration(2, 0, 2);
    // Each pass leaves out a different one of the four channels, the first one included.
    for (int leftOut = 0; leftOut < 4; ++leftOut) {
        std::vector<float> ch[4];
        float* outs[4] = {};
        for (int k = 0; k < 4; ++k) {
            // Ten frames are filled with 1 but only 8 are cleared. Element 8 still reads 1
            // afterwards, so clearing stops at the block length, and the channel passed as null is
            // left untouched.
            ch[k].assign(10, 1.0f);
            outs[k] = k == leftOut ? nullptr : ch[k].data();
        }
        out.clearOut(outs, 8);
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(ch[k][i], k == leftOut ? 1.0f : 0.0f) << "channel " << leftOut << " left out";
            EXPECT_EQ(ch[k][8], 1.0f);
        }
    }
}

TEST(OutputConfig, MakeOptOutNoticesChangedArrays)
{
    FakeOutputHost host;
    host.hostId = 5;
    OutputConfig_c out(&host, "mirandel");
    out.initOutputConfiguration(1, 0, 2);
    float a[4], b[4], c[4];
    float* first[2] = { a, b };
    // The first call counts as a change, so updateOutBuf fires once; passing the same arrays again
    // does not fire it.
    out.makeOptOut(first);
    EXPECT_EQ(host.outBufUpdates.load(), 1);
    EXPECT_EQ(out.getOutput(0), a);
    out.makeOptOut(first);
    EXPECT_EQ(host.outBufUpdates.load(), 1);
    EXPECT_TRUE(out.isOutputSame(0));
    float* moved[2] = { a, c };
    // Only the right array moved, and updateOutBuf fires again. isOutputSame reports per channel:
    // the unchanged left channel is still the same and the moved right channel is not.
    out.makeOptOut(moved);
    EXPECT_EQ(host.outBufUpdates.load(), 2);
    EXPECT_TRUE(out.isOutputSame(0));
    EXPECT_FALSE(out.isOutputSame(1));
    EXPECT_EQ(out.getOutput(1), c);
}

// A channel the host leaves out is rendered into a stand-in of the block's
// length, cleared for each block, never into the host's array of the block
// before; the array list left out whole likewise.
TEST(OutputConfig, AChannelLeftOutGetsAClearedStandIn)
{
    FakeOutputHost host;
    host.hostId = 5;
    OutputConfig_c out(&host, "mirandel");
    out.initOutputConfiguration(1, 0, 2);
    // setBlockFrames sizes the internal buffers that replace missing channels. The test needs it
    // to succeed before a null channel can be served.
    ASSERT_TRUE(out.setBlockFrames(16));
    float a[16], b[16];
    float* both[2] = { a, b };
    out.makeOptOut(both);
    float* rightOnly[2] = { nullptr, b };
    out.makeOptOut(rightOnly);
    float* standIn = out.getOutput(0);
    ASSERT_NE(standIn, nullptr);
    EXPECT_NE(standIn, a);
    EXPECT_FALSE(out.isOutputSame(0));
    EXPECT_EQ(out.getOutput(1), b);
    // The internal buffer is filled with 3 so that the next makeOptOut can be seen to clear it:
    // the same pointer comes back with zeros.
    std::fill(standIn, standIn + 16, 3.0f);
    out.makeOptOut(rightOnly);
    EXPECT_EQ(out.getOutput(0), standIn);
    EXPECT_EQ(standIn[15], 0.0f);
    // A null array list gives every channel an internal buffer, each distinct from the others and
    // from the host's earlier array b.
    out.makeOptOut(nullptr);
    EXPECT_NE(out.getOutput(1), b);
    EXPECT_NE(out.getOutput(1), nullptr);
    EXPECT_NE(out.getOutput(0), out.getOutput(1));
}

struct PinCase {
    int stereo, mono, index;
    const char* label;
    int flags;
};

class Pins : public testing::TestWithParam<PinCase> { };

TEST_P(Pins, LabelAndFlags)
{
    const PinCase& c = GetParam();
    FakeOutputHost host;
    OutputConfig_c out(&host, "mirandel");
    out.initOutputConfiguration(c.stereo, c.mono, 2);
    VstPinProperties props;
    // The record is prefilled with 0x55 bytes, so the label comparison only passes if the call
    // writes a terminated label and fully sets the flags.
    std::memset(&props, 0x55, sizeof props);
    EXPECT_EQ(out.getOutputProperties(c.index, &props), 1);
    EXPECT_STREQ(props.label, c.label);
    EXPECT_EQ(props.flags, c.flags);
}

// With one pair and no monos the label is the first six characters of the name. Otherwise it is
// the first two characters, then S or M and a two-digit number. Stereo pins have flags 3 and mono
// pins flags 1. Index 99 is clamped to the last pin and -5 to the first; for example, with 2 pairs
// and 1 mono, pins 0 to 3 are the pairs and pin 4 is M01.
INSTANTIATE_TEST_SUITE_P(Table, Pins,
    testing::Values(PinCase { 1, 0, 0, "mirand", 3 }, PinCase { 1, 0, 1, "mirand", 3 },
        PinCase { 2, 1, 0, "mi S01", 3 }, PinCase { 2, 1, 3, "mi S02", 3 }, PinCase { 2, 1, 4, "mi M01", 1 },
        PinCase { 2, 1, 99, "mi M01", 1 }, PinCase { 2, 1, -5, "mi S01", 3 },
        PinCase { 1, 2, 3, "mi M02", 1 }));

TEST(OutputConfig, PropertiesRefuseANullRecord)
{
    FakeOutputHost host;
    OutputConfig_c out(&host, "mirandel");
    out.initOutputConfiguration(1, 0, 2);
    EXPECT_EQ(out.getOutputProperties(0, nullptr), 0);
}

// One stereo pair for a host of the given id, with input copies of 16
// frames.
struct CopyingConfig {
    FakeOutputHost host;
    // The member initializer builds the configuration on host before the constructor body sets the
    // host id. initOutputConfiguration runs after that, so it sees the chosen id.
    OutputConfig_c out { &host, "mirandel" };
    explicit CopyingConfig(int id)
    {
        host.hostId = id;
        out.initOutputConfiguration(1, 0, 2);
        EXPECT_TRUE(out.setBlockFrames(16));
    }
};

TEST(OutputConfig, PrepareInputReadsTheCopiesOnlyForHost18)
{
    float l[32], r[32];
    for (int i = 0; i < 32; ++i) {
        l[i] = static_cast<float>(i);
        r[i] = static_cast<float>(-i);
    }
    float* ins[2] = { l, r };
    // Host 18 reads the inputs through internal copies, while host 3 hands back the host's own
    // arrays.
    for (int id : { 18, 3 }) {
        CopyingConfig config(id);
        OutputConfig_c& out = config.out;
        out.prepareInput(ins, 16);
        if (id == 18) {
            ASSERT_EQ(out.getInputLeft(), out.getInputCopy(0));
            EXPECT_EQ(out.getInputLeft()[15], 15.0f);
            EXPECT_EQ(out.getInputRight()[15], -15.0f);
            // A block longer than the copies reads the host's arrays.
            out.prepareInput(ins, 32);
            EXPECT_EQ(out.getInputLeft(), l);
        } else {
            EXPECT_EQ(out.getInputLeft(), l);
            EXPECT_EQ(out.getInputRight(), r);
        }
        // A channel the host leaves out is silence, never an earlier
        // block's array.
        float* half[2] = { l, nullptr };
        out.prepareInput(half, 16);
        EXPECT_EQ(out.getInputLeft()[15], 15.0f);
        ASSERT_EQ(out.getInputRight(), out.getInputCopy(1));
        EXPECT_EQ(out.getInputRight()[15], 0.0f);
        // Zero frames is refused, and the copies keep their earlier length of 16.
        EXPECT_FALSE(out.setBlockFrames(0));
        EXPECT_EQ(out.getInputCopyFrames(), 16);
    }
}

// A block with samples that are not numbers reaches the rendering with
// those samples at 0, for every host; the host's arrays stay as they were.
TEST(OutputConfig, PrepareInputReplacesNonFiniteSamplesByZero)
{
    const float hostile[] = { std::nanf(""), INFINITY, -INFINITY };
    for (int id : { 18, 3 })
        for (const float h : hostile) {
            float l[16], r[16];
            for (int i = 0; i < 16; ++i) {
                l[i] = 0.25f;
                r[i] = -0.25f;
            }
            l[3] = h;
            r[15] = h;
            // A huge finite value such as 1e30 passes unchanged, so only NaN and the infinities
            // are replaced.
            l[7] = 1e30f; // finite: passes
            float* ins[2] = { l, r };
            CopyingConfig config(id);
            OutputConfig_c& out = config.out;
            out.prepareInput(ins, 16);
            for (int i = 0; i < 16; ++i) {
                EXPECT_EQ(out.getInputLeft()[i], i == 3 ? 0.0f : i == 7 ? 1e30f : 0.25f) << id << " " << h;
                EXPECT_EQ(out.getInputRight()[i], i == 15 ? 0.0f : -0.25f) << id << " " << h;
            }
            // The host's array still holds the non-finite sample while the rendering reads 0 at
            // that index. So, for host 3 as well, the scrubbed block cannot be the host's own
            // array.
            EXPECT_TRUE(std::isnan(l[3]) || std::isinf(l[3]));
        }
}

TEST(OutputConfig, WithoutAHostCallbackTheBaseIsNotTold)
{
    FakeOutputHost host;
    host.callback = false;
    OutputConfig_c out(&host, "mirandel");
    out.initOutputConfiguration(1, 0, 2);
    // Without a host callback, setNumOutputs is never called, yet getOutputs still reports one
    // output, the single pair that was configured.
    EXPECT_EQ(host.numOutputs, -1);
    EXPECT_EQ(out.getOutputs(), 1);
}

// A validation on the user-interface side while blocks run.
TEST(OutputConfigConcurrency, ValidationWhileBlocksRun)
{
    FakeOutputHost host;
    host.connected = { 0, 1, 4 };
    OutputConfig_c out(&host, "mirandel");
    // Two pairs and two monos start out. The main thread validates 200 times, and the expected
    // result is one pair and no mono.
    out.initOutputConfiguration(2, 2, 2);
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        std::vector<float> ch[6];
        for (auto& v : ch)
            v.assign(64, 1.0f);
        float* outs[6]
            = { ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data(), ch[4].data(), ch[5].data() };
        while (!stop.load()) {
            out.clearOut(outs, 64);
            out.makeOptOut(outs);
            // Swapping the first two arrays every block keeps makeOptOut seeing changed arrays
            // while validation runs at the same time.
            std::swap(outs[0], outs[1]);
        }
    });
    for (int i = 0; i < 200; ++i) {
        out.clearValidated();
        out.validateOutputs();
    }
    stop = true;
    audio.join();
    EXPECT_EQ(out.getStereoCount(), 1);
    EXPECT_EQ(out.getMonoCount(), 0);
}

} // namespace
