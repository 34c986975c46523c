/*
 * Runs a plug-in object, with no audio of its own, against a host that reports only output
 * channels 0 and 1 as connected. It checks that output validation shrinks the outputs to that pair
 * and redraws the whole editor. It checks that the audio side's clear only requests validation,
 * which the idle side then carries out. It also checks that the block size sizes the input copies,
 * and that registered buffers and routes reach the registered part.
 */
#include "FakeModuleRecords.h"

#include "framework/InBuffer2.h"
#include "framework/Synth.h"
#include "platform/vst2/AEffect.h"
#include "platform/vst2/VstRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The plug-in object links the file chooser, whose Windows body is still to
// come; until then these run on the other builds only.
#if !defined(_WIN32)

namespace {

// The host connects output channels 0 and 1 only.
VstIntPtr hostConnectingFirstPair(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float)
{
    // Value 1 asks about an output pin, and an answer of 0 means connected, so indices 0 and 1 are
    // connected and every higher index is not.
    if (opcode == audioMasterPinConnected && value == 1)
        return index < 2 ? 0 : 1;
    if (opcode == audioMasterVersion)
        return 2400;
    return 0;
}

class BufferSynth : public Synth {
public:
    explicit BufferSynth(int stereo)
        : Synth(hostConnectingFirstPair,
            { .stride = 1,
                .stereoOuts = stereo,
                .product = "mirandel",
                .uniqueIds = "QmV0",
                .version = "1.0.3",
                .exportParameters = false })
    {
    }
    void initECS() override { }
    // The empty block keeps these tests on the idle-side and registration paths only.
    void processReplacing(float**, float**, VstInt32) override { }
    void editorSetDirty(int local, bool) override { dirtied.push_back(local); }
    std::vector<int> dirtied; // what the editor was told to redraw
};

TEST(SynthBuffers, OutputsShrinkToTheConnectedPairAndThePinsSayMirand)
{
    BufferSynth synth(2);
    AEffect* effect = synth.getAeffect();
    // Two stereo outputs give 2 × 2 = 4 channels before validation; only one pair is connected, so
    // 2 remain after it.
    EXPECT_EQ(effect->numOutputs, 4);
    synth.validateOutputs();
    EXPECT_EQ(synth.getStereoOutCount(), 1);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numInputs, 2);
    for (int index : { 0, 1 }) {
        VstPinProperties props;
        std::memset(&props, 0, sizeof props);
        EXPECT_EQ(effect->dispatcher(effect, effGetOutputProperties, index, 0, &props, 0.0f), 1);
        EXPECT_STREQ(props.label, "mirand");
        EXPECT_EQ(props.flags, kVstPinIsActive | kVstPinIsStereo);
    }
}

// The outputs an editor shows change with the validation: it redraws whole.
TEST(SynthBuffers, AValidationRedrawsTheWholeEditor)
{
    BufferSynth synth(2);
    synth.validateOutputs();
    EXPECT_EQ(synth.dirtied, std::vector<int> { -1 });
}

TEST(SynthBuffers, AudioSideAsksForAValidationTheIdleSideRuns)
{
    BufferSynth synth(2);
    float a[8], b[8], c[8], d[8];
    float* outs[4] = { a, b, c, d };
    // Clearing the outputs on the audio side only marks that a validation is needed; the idle-side
    // call below carries it out.
    synth.clearOut(outs, 8);
    EXPECT_FALSE(synth.getOutputConfig()->areOutputsValidated());
    synth.serviceOutputValidation();
    EXPECT_TRUE(synth.getOutputConfig()->areOutputsValidated());
    EXPECT_EQ(synth.getOutputConfig()->getOutputChannels(), 2);
}

TEST(SynthBuffers, InputCopiesFollowTheBlockSize)
{
    BufferSynth synth(1);
    synth.setBlockSize(256);
    EXPECT_EQ(synth.getOutputConfig()->getInputCopyFrames(), 256);
    EXPECT_NE(synth.getOutputConfig()->getInputCopy(1), nullptr);
}

TEST(SynthBuffers, BuffersAndRoutesReachTheRegisteredParts)
{
    BufferSynth synth(1);
    RoutedPart part;
    int record = -1;
    synth.registerFirstModul(&record, &part, 0, 1, RMG_Global, SaveMode_Never);
    ASSERT_GE(record, 0);
    InBuffer2_c in, out;
    synth.registerBuffer(record, &in, false, -1);
    // Registering the same buffer a second time adds no second entry to the list.
    synth.registerBuffer(record, &in, false, -1);
    EXPECT_EQ(synth.getBufferList()->getCount(), 1);
    EXPECT_EQ(part.getInBuf(true), &in);
    synth.registerRoute("Route", record, &out, nullptr, nullptr, -1, -1);
    EXPECT_EQ(part.getOutBuf(true), &out);
}

} // namespace

#endif
