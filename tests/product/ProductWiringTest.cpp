// Audio and MIDI through the whole plug-in object: the host's arrays through
// the registered buffers and the instrument, MIDI from effProcessEvents
// through the instrument's queue into the note table and the voice, and
// back out to the idle side's ring.
#include "tests/product/ProductHost.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

using namespace product_test;

struct Wired : Product {
    AEffect* e = nullptr;

    void SetUp() override
    {
        Product::SetUp();
        e = make();
        ASSERT_NE(e, nullptr);
        call(e, effOpen);
        call(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        call(e, effSetBlockSize, 0, 4096);
        resume(e);
        ASSERT_EQ(ask(e, QueryReady), 1);
    }
    // One block; out[c][n] as the plug-in left it.
    std::vector<float> run(int frames, int from = 0)
    {
        std::vector<float> in[2] = { std::vector<float>(frames), std::vector<float>(frames) };
        std::vector<float> out[2] = { std::vector<float>(frames, 9.0f), std::vector<float>(frames, 9.0f) };
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < frames; ++n)
                in[c][n] = inputSample(c, from + n);
        float* ins[2] = { in[0].data(), in[1].data() };
        float* outs[2] = { out[0].data(), out[1].data() };
        e->processReplacing(e, ins, outs, frames);
        std::vector<float> both = out[0];
        both.insert(both.end(), out[1].begin(), out[1].end());
        return both;
    }
    void midi(std::initializer_list<std::vector<int>> messages)
    {
        std::vector<VstMidiEvent> list;
        for (const std::vector<int>& m : messages) {
            VstMidiEvent ev {};
            ev.type = kVstMidiType;
            ev.byteSize = sizeof(VstMidiEvent);
            ev.deltaFrames = m.size() > 3 ? m[3] : 0;
            for (size_t i = 0; i < 3 && i < m.size(); ++i)
                ev.midiData[i] = static_cast<char>(m[i]);
            list.push_back(ev);
        }
        std::vector<char> storage(sizeof(VstEvents) + list.size() * sizeof(VstEvent*));
        VstEvents* events = reinterpret_cast<VstEvents*>(storage.data());
        events->numEvents = static_cast<VstInt32>(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            events->events[i] = reinterpret_cast<VstEvent*>(&list[i]);
        call(e, effProcessEvents, 0, 0, events);
    }
    void idle() { call(e, effIdle); }
    // A host's idle call that comes while an idle tick is draining the ring
    // returns at once; the command then goes at a later call.
    template <typename What> bool idleUntil(What what)
    {
        return eventually([&] {
            idle();
            return what();
        });
    }
};

class BlockSize : public Wired, public ::testing::WithParamInterface<int> { };

TEST_P(BlockSize, PassesTheInputThroughSampleExact)
{
    const int frames = GetParam();
    int from = 0;
    // Several blocks: the read positions and buffer offsets go back at each end.
    for (int b = 0; b < 3; ++b, from += frames) {
        const std::vector<float> out = run(frames, from);
        for (int n = 0; n < frames; ++n) {
            ASSERT_EQ(out[n], inputSample(0, from + n)) << "block " << b << " frame " << n;
            ASSERT_EQ(out[frames + n], inputSample(1, from + n)) << "block " << b << " frame " << n;
        }
    }
    EXPECT_EQ(ask(e, QueryBlocks), 3); // rendered by the object, not passed straight
}

TEST_P(BlockSize, PassesTheInputThroughInPlace)
{
    // Hosts may hand the same arrays in and out.
    const int frames = GetParam();
    std::vector<float> io[2] = { std::vector<float>(frames), std::vector<float>(frames) };
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < frames; ++n)
            io[c][n] = inputSample(c, n);
    float* both[2] = { io[0].data(), io[1].data() };
    e->setParameter(e, 0, 0.5f);
    e->processReplacing(e, both, both, frames);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < frames; ++n)
            ASSERT_EQ(io[c][n], 0.5f * inputSample(c, n)) << "channel " << c << " frame " << n;
    EXPECT_EQ(ask(e, QueryBlocks), 1);
}

INSTANTIATE_TEST_SUITE_P(Frames, BlockSize, ::testing::Values(1, 63, 64, 65, 1024, 4096));

TEST_F(Wired, GainsApplyPerChannelThroughTheInstrument)
{
    e->setParameter(e, 0, 0.5f);
    e->setParameter(e, 1, 1.0f); // all right: the left gain is 0
    const std::vector<float> out = run(100);
    for (int n = 0; n < 100; ++n) {
        ASSERT_EQ(out[n], 0.0f);
        ASSERT_EQ(out[100 + n], 0.5f * inputSample(1, n));
    }
}

// The voice's matrix routes velocity x 25 % into the level it adds: the
// sound is the input plus that level from the note's frame on.
TEST_F(Wired, NoteStartsTheVoiceAndTheMatrixRoutingRendersThroughTheInstrument)
{
    const int at = 70;
    midi({ { 0x90, 60, 127, at } });
    std::vector<float> out = run(256);
    EXPECT_EQ(ask(e, QuerySounding), 1);
    EXPECT_EQ(ask(e, QueryHeld), 1);
    EXPECT_EQ(ask(e, QueryVoiceNote), 60);
    for (int c = 0; c < 2; ++c) {
        for (int n = 0; n < 256; ++n) {
            const float added = out[c * 256 + n] - inputSample(c, n);
            ASSERT_NEAR(added, n < at ? 0.0f : 0.25f, 1e-6f) << "channel " << c << " frame " << n;
        }
    }
    // The key goes up: the voice ends within the next block, the sound is
    // the input alone again.
    midi({ { 0x80, 60, 0, 0 } });
    run(64, 256);
    EXPECT_EQ(ask(e, QuerySounding), 0);
    out = run(64, 320);
    for (int n = 0; n < 64; ++n)
        ASSERT_EQ(out[n], inputSample(0, 320 + n));
}

TEST_F(Wired, NotesOnOtherChannelsAndRunningStatusGarbageAreRefusedCleanly)
{
    // A status byte in a data position is refused; the rest still plays.
    midi({ { 0x90, 0x90, 100, 0 }, { 0x90, 62, 100, 3 } });
    run(64);
    EXPECT_EQ(ask(e, QuerySounding), 1);
    EXPECT_EQ(ask(e, QueryVoiceNote), 62);
}

TEST_F(Wired, MidiResetFromTheHostThreadClearsTheNoteTable)
{
    midi({ { 0x90, 60, 100, 0 } });
    run(64);
    ASSERT_EQ(ask(e, QuerySounding), 1);
    // The host thread resets once the audio thread has left its block.
    suspend(e);
    resume(e);
    EXPECT_EQ(ask(e, QuerySounding), 0);
    EXPECT_EQ(ask(e, QueryHeld), 0);
    const std::vector<float> out = run(64);
    for (int n = 0; n < 64; ++n)
        ASSERT_EQ(out[n], inputSample(0, n));
}

TEST_F(Wired, SystemResetFromTheHostClearsTheNoteTable)
{
    midi({ { 0x90, 60, 100, 0 } });
    run(64);
    ASSERT_EQ(ask(e, QuerySounding), 1);
    midi({ { 0xFF, 0, 0, 0 } });
    run(64);
    EXPECT_EQ(ask(e, QuerySounding), 0);
}

struct GuiCase {
    const char* name;
    std::vector<int> message;
    int expected; // command << 16 | instrument << 8 | value
};

void PrintTo(const GuiCase& c, std::ostream* os)
{
    *os << c.name;
}

class GuiRing : public Wired, public ::testing::WithParamInterface<GuiCase> { };

TEST_P(GuiRing, ProgramAndBankChangesReachTheIdleSide)
{
    midi({ GetParam().message });
    EXPECT_EQ(ask(e, QueryLastGuiCmd), 0); // queued, not yet played
    run(64);
    EXPECT_TRUE(idleUntil([&] { return ask(e, QueryLastGuiCmd) != 0; }));
    EXPECT_EQ(ask(e, QueryLastGuiCmd), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, GuiRing,
    ::testing::Values(GuiCase { "program", { 0xC0, 5, 0, 10 }, 'M' << 16 | 5 },
        GuiCase { "programOnChannel3", { 0xC3, 127, 0, 0 }, 'M' << 16 | 127 },
        GuiCase { "bank", { 0xB0, 32, 7, 0 }, 'N' << 16 | 7 }));

} // namespace
