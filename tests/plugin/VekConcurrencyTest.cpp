// The Vek plug-in driven by a host from two threads at once: preset loads on
// the host's thread while the audio thread renders. Run under
// ThreadSanitizer, which reports any access of the two that races.
#include "tests/plugin/HostAudioThread.h"

#include <vector>

namespace {

using namespace vek_test;

struct VekPluginConcurrency : VekPlugin { };

// The host's tempo moves on every block while another thread loads presets:
// the tempo reaches the parts, and the sequencers run, only when no load
// holds them; the sound stays finite.
TEST_F(VekPluginConcurrency, TempoChangesDuringPresetLoadsWaitForTheLoad)
{
    const float rate = 44100.0f;
    const int block = 64;
    Host::playAt120(rate);
    AEffect* e = start(rate, block);
    ASSERT_NE(e, nullptr);
    void* chunk = nullptr;
    const VstIntPtr size = call(e, effGetChunk, 1, 0, &chunk);
    ASSERT_GT(size, 0);
    const std::vector<char> preset(static_cast<char*>(chunk), static_cast<char*>(chunk) + size);
    HostAudioThread audio(e, rate, block, [](int b) { Host::time.tempo = 100.0 + (b % 7) * 10.0; });
    std::vector<char> copy = preset;
    for (int i = 0; i < 100 || audio.blocks() < 400; ++i) {
        copy = preset;
        EXPECT_GT(call(e, effSetChunk, 1, static_cast<VstIntPtr>(copy.size()), copy.data()), 0);
    }
    audio.finish();
    EXPECT_TRUE(audio.finite());
}

// A keyboard plays on the audio thread while another thread loads presets:
// every block brings note-ons and note-offs, the sustain pedal, pitch bend
// and now and then all-notes-off, taken in by the event queue and played by
// the block, while the load stops the internal note that drives the
// sequencers. The sound stays finite.
TEST_F(VekPluginConcurrency, MidiNotesDuringPresetLoads)
{
    const float rate = 44100.0f;
    const int block = 64;
    Host::playAt120(rate);
    AEffect* e = start(rate, block);
    ASSERT_NE(e, nullptr);
    void* chunk = nullptr;
    const VstIntPtr size = call(e, effGetChunk, 1, 0, &chunk);
    ASSERT_GT(size, 0);
    const std::vector<char> preset(static_cast<char*>(chunk), static_cast<char*>(chunk) + size);
    constexpr int Events = 5;
    VstMidiEvent midi[Events] = {};
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[Events];
    } list {};
    for (int i = 0; i < Events; ++i) {
        midi[i].type = kVstMidiType;
        midi[i].byteSize = sizeof(VstMidiEvent);
        midi[i].deltaFrames = i * block / Events;
        list.events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
    }
    list.numEvents = Events;
    const auto set = [&](int i, int status, int d1, int d2) {
        midi[i].midiData[0] = static_cast<char>(status);
        midi[i].midiData[1] = static_cast<char>(d1);
        midi[i].midiData[2] = static_cast<char>(d2);
    };
    HostAudioThread audio(e, rate, block, [&](int b) {
        const int note = 48 + b % 24;
        set(0, 0x90, note, 100);
        set(1, 0xB0, 64, b % 2 ? 127 : 0);
        set(2, 0x80, note - 3, 0);
        set(3, 0xE0, b % 128, 64);
        set(4, 0xB0, b % 16 == 0 ? 123 : 1, b % 128);
        call(e, effProcessEvents, 0, 0, &list);
    });
    std::vector<char> copy = preset;
    for (int i = 0; i < 100 || audio.blocks() < 400; ++i) {
        copy = preset;
        EXPECT_GT(call(e, effSetChunk, 1, static_cast<VstIntPtr>(copy.size()), copy.data()), 0);
    }
    audio.finish();
    EXPECT_TRUE(audio.finite());
}

} // namespace
