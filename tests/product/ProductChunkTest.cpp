// The host's chunks through the real entry: a chunk holds the state the
// host saves, never what the audio or the idle side happened to leave in
// the settings meanwhile.
#include "tests/product/ProductHost.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace product_test;

// The offset of the first byte in which two chunks differ, -1 when equal
// (the sizes count as a difference at the shorter one's end).
long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

void noteOn(AEffect* e, int note)
{
    VstMidiEvent ev {};
    ev.type = kVstMidiType;
    ev.byteSize = sizeof(VstMidiEvent);
    ev.midiData[0] = static_cast<char>(0x90);
    ev.midiData[1] = static_cast<char>(note);
    ev.midiData[2] = 100;
    VstEvents events {};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&ev);
    e->dispatcher(e, effProcessEvents, 0, 0, &events, 0.0f);
}

// A note sounds (the instrument settings count it, a lamp shows that MIDI
// came) and a parameter write shows on the global display: none of it is
// state the host saves, so the chunks stay as they were, and a bank taken
// back in gives the same bytes again.
TEST_F(Product, ChunksDoNotDependOnWhetherAudioRan)
{
    AEffect* e = started(48000.0f, 256);
    ASSERT_NE(e, nullptr);
    e->setParameter(e, 0, 0.5f);
    const std::vector<uint8_t> bank = chunkOf(e, false);
    const std::vector<uint8_t> preset = chunkOf(e, true);
    ASSERT_FALSE(bank.empty());
    ASSERT_FALSE(preset.empty());

    noteOn(e, 60);
    block(e, 256);
    ASSERT_EQ(ask(e, QuerySounding), 1);
    e->setParameter(e, 0, 0.5f);
    EXPECT_EQ(firstDifference(chunkOf(e, false), bank), -1);
    EXPECT_EQ(firstDifference(chunkOf(e, true), preset), -1);

    const std::vector<uint8_t> saved = bank;
    ASSERT_EQ(
        call(e, effSetChunk, 0, static_cast<VstIntPtr>(saved.size()), const_cast<uint8_t*>(saved.data())),
        static_cast<VstIntPtr>(saved.size()));
    EXPECT_EQ(firstDifference(chunkOf(e, false), bank), -1);
    noteOn(e, 62);
    block(e, 256);
    EXPECT_EQ(firstDifference(chunkOf(e, false), bank), -1);
}

} // namespace
