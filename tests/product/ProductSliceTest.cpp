// A host block longer than the block size the host announced: the object
// works through it in slices of the announced size, so that the input
// copies hold every slice, and the sound is the one the same signal gives
// in blocks of the announced size, notes in the long block included.
#include "tests/product/ProductHost.h"

#include <algorithm>
#include <vector>

namespace {

using namespace product_test;

constexpr int Announced = 256;
constexpr int Long = 1000;
constexpr int NoteAt = 600; // in the third slice

struct Slices : Product {
    AEffect* started()
    {
        AEffect* e = Product::started(48000.0f, Announced);
        if (e != nullptr)
            e->setParameter(e, 0, 0.5f);
        return e;
    }
    // Both channels of a long block, left then right, as the reference has them.
    static void expectSame(std::vector<float> (&out)[2], const std::vector<float>& expected)
    {
        std::vector<float> both = out[0];
        both.insert(both.end(), out[1].begin(), out[1].end());
        ASSERT_EQ(both.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(both[i], expected[i]) << "channel " << i / Long << " frame " << i % Long;
    }
    static void note(AEffect* e, int delta)
    {
        VstMidiEvent ev {};
        ev.type = kVstMidiType;
        ev.byteSize = sizeof(VstMidiEvent);
        ev.deltaFrames = delta;
        ev.midiData[0] = static_cast<char>(0x90);
        ev.midiData[1] = 60;
        ev.midiData[2] = 127;
        VstEvents events {};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&ev);
        call(e, effProcessEvents, 0, 0, &events);
    }
    // The signal in blocks of the announced size, the note sent before the
    // block it falls in.
    std::vector<float> reference()
    {
        AEffect* e = started();
        std::vector<float> out[2] = { std::vector<float>(Long), std::vector<float>(Long) };
        for (int from = 0; from < Long; from += Announced) {
            const int n = std::min(Announced, Long - from);
            std::vector<float> in[2] = { std::vector<float>(n), std::vector<float>(n) };
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    in[c][i] = inputSample(c, from + i);
            if (NoteAt >= from && NoteAt < from + n)
                note(e, NoteAt - from);
            float* ins[2] = { in[0].data(), in[1].data() };
            float* outs[2] = { out[0].data() + from, out[1].data() + from };
            e->processReplacing(e, ins, outs, n);
        }
        out[0].insert(out[0].end(), out[1].begin(), out[1].end());
        return out[0];
    }
};

TEST_F(Slices, LongBlockSoundsAsTheAnnouncedBlocksDo)
{
    const std::vector<float> expected = reference();
    AEffect* e = started();
    std::vector<float> in[2] = { std::vector<float>(Long), std::vector<float>(Long) };
    std::vector<float> out[2] = { std::vector<float>(Long, 9.0f), std::vector<float>(Long, 9.0f) };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < Long; ++i)
            in[c][i] = inputSample(c, i);
    note(e, NoteAt);
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    e->processReplacing(e, ins, outs, Long);
    expectSame(out, expected);
    EXPECT_EQ(ask(e, QueryBlocks), 1);
}

// In place: the host's arrays hold the input and take the output, so each
// slice's input must be read before that slice's output is cleared.
TEST_F(Slices, LongBlockInPlaceSoundsAsTheAnnouncedBlocksDo)
{
    const std::vector<float> expected = reference();
    AEffect* e = started();
    std::vector<float> io[2] = { std::vector<float>(Long), std::vector<float>(Long) };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < Long; ++i)
            io[c][i] = inputSample(c, i);
    note(e, NoteAt);
    float* both[2] = { io[0].data(), io[1].data() };
    e->processReplacing(e, both, both, Long);
    expectSame(io, expected);
    EXPECT_EQ(ask(e, QueryBlocks), 1);
}

} // namespace
