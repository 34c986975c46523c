// The plug-in object's side of MIDI learn: learned controllers go out to the
// host as one controller-change event per call, only while the controller
// mode sends; the learn table is the object's own and refuses the entries it
// excludes.
#ifndef _WIN32

#include "framework/Synth.h"
#include "platform/vst2/AEffect.h"
#include "platform/vst2/VstRecords.h"
#include "tests/support/ScopedPreferences.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<std::array<unsigned char, 4>>* received = nullptr;
std::vector<int>* eventCounts = nullptr;

VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode != audioMasterProcessEvents || ptr == nullptr)
        return 0;
    const VstEvents* events = static_cast<const VstEvents*>(ptr);
    eventCounts->push_back(events->numEvents);
    for (int i = 0; i < events->numEvents; ++i) {
        const VstMidiEvent* e = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
        EXPECT_EQ(e->type, kVstMidiType);
        EXPECT_EQ(e->byteSize, 32);
        EXPECT_EQ(e->deltaFrames, 0);
        EXPECT_EQ(e->flags, 0);
        EXPECT_EQ(e->noteLength, 0);
        EXPECT_EQ(e->detune, 0);
        std::array<unsigned char, 4> bytes;
        for (int b = 0; b < 4; ++b)
            bytes[static_cast<size_t>(b)] = static_cast<unsigned char>(e->midiData[b]);
        received->push_back(bytes);
    }
    if (events->numEvents == 1) {
        EXPECT_EQ(events->events[1], nullptr);
    }
    return 1;
}

class LearnSynth : public Synth {
public:
    LearnSynth()
        : Synth(hostCallback, 1, 0, 1, 111, 49, 128, 1, 1, 0, 1, 0, 2, "mirandel", "QmV0", "1.0", true, false,
            false)
    {
    }
    // The idle timer's callback would reach the virtual operations while
    // the derived object goes away.
    ~LearnSynth() override { idleTimer.stopTimer(); }
    void initECS() override { }
    void processReplacing(float**, float**, VstInt32) override { }
    void markOpened() { opened = true; }
    void setExcluded(int menu, int other)
    {
        learnMenuEntry = menu;
        learnExcludedEntry = other;
    }
};

class SynthLearn : public testing::Test {
protected:
    SynthLearn()
    {
        received = &bytes;
        eventCounts = &counts;
    }
    ~SynthLearn() override
    {
        received = nullptr;
        eventCounts = nullptr;
    }
    ScopedPreferences prefs;
    std::vector<std::array<unsigned char, 4>> bytes;
    std::vector<int> counts;
};

TEST_F(SynthLearn, ControllerGoesToTheHostOnlyWhileSending)
{
    LearnSynth s;
    s.sendParameterCCCore(2, 20, 64);
    EXPECT_TRUE(counts.empty()) << "not opened";
    s.open();
    s.markOpened();
    s.getSynGlo()->setParaVal(0, SynGlo_c::MidiCCMode, 0);
    s.sendParameterCCCore(2, 20, 64);
    EXPECT_TRUE(counts.empty()) << "receive only";

    s.getSynGlo()->setParaVal(0, SynGlo_c::MidiCCMode, 1);
    s.sendParameterCCCore(2, 20, 64);
    s.sendParameterCCCore(15, 127, 0);
    EXPECT_EQ(counts, (std::vector<int> { 1, 1 }));
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], (std::array<unsigned char, 4> { 0xB2, 20, 64, 0 }));
    EXPECT_EQ(bytes[1], (std::array<unsigned char, 4> { 0xBF, 127, 0, 0 }));
}

TEST_F(SynthLearn, LearnTableIsTheObjectsOwn)
{
    LearnSynth s;
    s.open();
    s.setExcluded(51, 70);
    ECS2_c* ecs = s.getECS2();
    ASSERT_NE(ecs->getParaSet(), nullptr);
    EXPECT_EQ(ecs->getStoreKey(), Qua::String_c("mirandelECS2"));
    ecs->setParaVal(0, ECS2_c::Mode, ECS2_c::ModeLearn);
    for (int entry : { 51, 70 }) {
        ecs->setEditIdx(0, entry);
        unsigned char cc[3] = { 0xB0, 20, 5 };
        s.processMidiCC(cc);
        EXPECT_FALSE(ecs->getByIdx(0, nullptr, nullptr, nullptr, nullptr)) << entry;
    }
    ecs->setEditIdx(0, 7);
    unsigned char cc[3] = { 0xB3, 21, 5 };
    s.processMidiCC(cc);
    int channel = -1, key = -1, instrument = -1, entry = -1;
    ASSERT_TRUE(ecs->getByIdx(0, &channel, &key, &instrument, &entry));
    EXPECT_EQ(channel, 3);
    EXPECT_EQ(key, 21);
    EXPECT_EQ(entry, 7);
}

} // namespace

#endif
