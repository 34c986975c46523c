// The bridge end to end through the kit's host side: sound against the same
// product's VST 2 build, chunks both ways, bypass, MIDI in and out, the time
// information, idle, the view, and the effect's lifetime.
#include "tests/rtas/BridgeHost.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace rtas_test {
namespace {

// Sample rate shared by the bridge instances (through at48k) and the VST 2 build, so both paths
// render at the same rate; the time-information cases expect 48000 back as the reported rate.
constexpr long kRate = 48000;
// Block size handed to the VST 2 build through effSetBlockSize and used as the bridge's render
// block, so both paths cut the same signal at the same frame boundaries.
constexpr long kQuantum = 256;
// The one chunk ID the bridge reports; every getChunk, setChunk and compareChunk here goes through
// it.
constexpr OSType kVSTc = ficFourCC("VSTc");

// The product's VST 2 build beside the bridge.
struct Vst2Product : Vst2Plugin {
    // Opens and resumes the product named by MIRANDEL_TEST_PRODUCT at the tests' rate and block
    // size; e stays null if the library or its entry point could not be found.
    Vst2Product()
        : Vst2Plugin(MIRANDEL_TEST_PRODUCT, kRate, kQuantum)
    {
    }
};

using RtasBridgeAudio = Bridge;
using RtasBridgeConcurrency = Bridge;
using RtasBridgeChunk = Bridge;
using RtasBridgeMidi = Bridge;
using RtasBridgeView = Bridge;
using RtasBridgeLifetime = Bridge;

// Only the rate is set; every other option keeps its default, so tests copy this and change just
// the option they exercise (side chain, MIDI, interface version, refused nodes).
Instance::Options at48k()
{
    Instance::Options options;
    options.sampleRate = kRate;
    return options;
}

// Both paths get the same program: the bridge's controls are moved, its chunk is loaded into the
// VST 2 build, and the same signal through each must then match exactly, with float equality and
// no tolerance.
TEST_F(RtasBridgeAudio, SoundEqualsTheVst2BuildWithTheSameProgram)
{
    auto instance = make(at48k());
    // Volume 700 and balance 300 in the controls' own units; controlFor turns them into the
    // control values a host would send.
    instance->moveControl(2, controlFor(*instance, 2, 700.0));
    instance->moveControl(3, controlFor(*instance, 3, 300.0));
    Vst2Product vst2;
    ASSERT_NE(vst2.e, nullptr);
    // payload strips the record header, so the VST 2 build receives the bare bank; load answers
    // effSetChunk's result, nonzero when accepted.
    ASSERT_NE(vst2.load(payload(instance->getChunk(kVSTc))), 0);

    // 4800 frames is 0.1 s at 48 kHz and not a multiple of 256: the VST 2 build's render runs 18
    // full blocks of 256 and a last one of 4800 - 4608 = 192 frames.
    std::vector<float> in[2];
    testSignal(in, 4800, static_cast<float>(kRate));
    std::vector<float> viaBridge[2];
    std::vector<float> viaVst2[2];
    instance->renderSignal(in, viaBridge, kQuantum);
    vst2.render(in, viaVst2);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(viaBridge[c].size(), viaVst2[c].size());
        for (size_t n = 0; n < viaBridge[c].size(); ++n) {
            // ASSERT stops at the first differing frame, so the message names where the two builds
            // first part.
            ASSERT_EQ(viaBridge[c][n], viaVst2[c][n]) << "channel " << c << " frame " << n;
        }
    }
    // Not a pass-through: the program's gains are in the sound.
    EXPECT_NE(viaBridge[0][100], in[0][100]);
}

// Bypass is control 1, the master bypass; engaging or lifting it twice must suspend or resume the
// effect only once each.
TEST_F(RtasBridgeAudio, BypassPassesTheInputThroughAndSuspendsTheEffectOnce)
{
    auto instance = make(at48k());
    instance->moveControl(2, controlFor(*instance, 2, 500.0));
    // Counts are compared against this snapshot, so any suspends or resumes from creating the
    // instance do not matter.
    const RtasTestReport before = report(*instance);
    std::vector<float> in[2];
    testSignal(in, 1000, static_cast<float>(kRate));

    instance->moveControl(1, 1);
    // The second move repeats the same value and must not suspend again.
    instance->moveControl(1, 1);
    EXPECT_EQ(report(*instance).suspends, before.suspends + 1);
    // Blocks already pass by the effect while it stops.
    EXPECT_TRUE(report(*instance).bypassedAtSuspend);
    std::vector<float> out[2];
    instance->renderSignal(in, out, kQuantum);
    // While bypassed the output is the input, exactly.
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);

    instance->moveControl(1, 0);
    // Lifting twice likewise resumes once.
    instance->moveControl(1, 0);
    EXPECT_EQ(report(*instance).resumes, before.resumes + 1);
    // ...and until it runs again.
    EXPECT_TRUE(report(*instance).bypassedAtResume);
    instance->renderSignal(in, out, kQuantum);
    // Running again, volume 500 is in the sound, so frame 100 differs from the input.
    EXPECT_NE(out[0][100], in[0][100]);
}

TEST_F(RtasBridgeAudio, BypassedBlocksWriteEveryOutputEvenInPlace)
{
    auto instance = make(at48k());
    instance->moveControl(1, 1);
    std::vector<float> in[2] = { std::vector<float>(64, 0.5f), std::vector<float>(64, -0.25f) };
    // Outputs are pre-filled with 9.0, a value neither input holds, so any frame a bypassed block
    // leaves unwritten shows.
    std::vector<float> out[2] = { std::vector<float>(64, 9.0f), std::vector<float>(64, 9.0f) };
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    // Separate output arrays: the bypassed block copies each input channel into its output.
    instance->render(ins, outs, 64);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);
    // The host's own arrays in and out.
    instance->render(ins, ins, 64);
    // With outputs aliasing inputs the copy must leave the input values in place rather than clear
    // or overwrite them.
    EXPECT_EQ(in[0], std::vector<float>(64, 0.5f));
}

// Blocks on one thread while the host's main thread engages and lifts the
// bypass: every block writes its outputs, either the input or the effect's
// sound.
TEST_F(RtasBridgeConcurrency, BypassTogglesWhileBlocksRun)
{
    auto instance = make(at48k());
    std::atomic<bool> done { false };
    std::atomic<int> unwritten { 0 };
    // The audio thread calls the renderer directly, block after block, until the main thread sets
    // done.
    std::thread audio([&] {
        std::vector<float> in[2] = { std::vector<float>(128, 0.5f), std::vector<float>(128, 0.5f) };
        std::vector<float> out[2] = { std::vector<float>(128), std::vector<float>(128) };
        while (!done.load()) {
            // Refilled with 9.0 before every block, so a block that writes nothing is caught
            // rather than hidden by an earlier block's output.
            std::fill(out[0].begin(), out[0].end(), 9.0f);
            std::fill(out[1].begin(), out[1].end(), 9.0f);
            float* ins[2] = { in[0].data(), in[1].data() };
            float* outs[2] = { out[0].data(), out[1].data() };
            instance->getRenderer()->RenderAudio(ins, outs, 128);
            // Only the last frame of each channel is checked; a 9.0 left there counts as an
            // unwritten block.
            if (out[0][127] == 9.0f || out[1][127] == 9.0f) {
                unwritten.fetch_add(1);
            }
        }
    });
    // Twenty moves on this thread, 2 ms apart: even k engages the bypass, odd k lifts it, so the
    // run ends with the bypass lifted.
    for (int k = 0; k < 20; ++k) {
        instance->getProcess()->HostSetControlValue(1, k % 2 == 0 ? 1 : 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // done is set only after the last toggle, and join comes before the count is read, so every
    // block's result is counted.
    done.store(true);
    audio.join();
    EXPECT_EQ(unwritten.load(), 0);
}

TEST_F(RtasBridgeAudio, SideChainFeedsBothChannelsOfTheEffect)
{
    Instance::Options options = at48k();
    options.sideChain = true;
    auto instance = make(options);
    std::vector<float> main = std::vector<float>(64, 0.5f);
    std::vector<float> side = std::vector<float>(64, 0.125f);
    std::vector<float> out[2] = { std::vector<float>(64), std::vector<float>(64) };
    // Three inputs: the main stereo pair, both pointing at one buffer, then the side chain.
    float* ins[3] = { main.data(), main.data(), side.data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    instance->render(ins, outs, 64);
    // The default program: full volume, centred.
    EXPECT_EQ(out[0][10], 0.125f);
    EXPECT_EQ(out[1][10], 0.125f);
}

TEST_F(RtasBridgeChunk, ChunkGoesToTheVst2BuildAndBackByteForByte)
{
    auto instance = make(at48k());
    instance->moveControl(2, controlFor(*instance, 2, 640.0));
    // A whole record: the chunk header followed by the effect's bank.
    const std::vector<unsigned char> record = instance->getChunk(kVSTc);
    const auto* header = reinterpret_cast<const SFicPlugInChunk*>(record.data());
    // The header's fSize counts the whole record, header included.
    EXPECT_EQ(header->fSize, static_cast<std::int32_t>(record.size()));
    const std::vector<unsigned char> bank = payload(record);
    ASSERT_FALSE(bank.empty());

    Vst2Product vst2;
    ASSERT_NE(vst2.load(bank), 0);
    // The VST 2 build hands back the very bytes it loaded, so the bridge's bank is in the VST 2
    // build's own format.
    EXPECT_EQ(vst2.bank(), bank);

    // And back, with another volume: the controls show what was loaded.
    vst2.e->setParameter(vst2.e, 0, 0.2f);
    // Parameter 0 is volume; 0.2 normalised is 200 on its 0..1000 range, the value checked below.
    const std::vector<unsigned char> changed = vst2.bank();
    // Cleared so the events checked below come only from loading the chunk, whose new values the
    // controls report to the host.
    instance->clearEvents();
    EXPECT_EQ(instance->setChunk(kVSTc, vstcRecord(changed)), kFicNoErr);
    EXPECT_EQ(payload(instance->getChunk(kVSTc)), changed);
    EXPECT_NEAR(continuousOf(*instance, 2), 200.0, 1e-6);
    EXPECT_FALSE(instance->events().empty());
    EXPECT_TRUE(instance->compareChunk(vstcRecord(changed)));
    // compareChunk matches the record just loaded and not the earlier one holding volume 640.
    EXPECT_FALSE(instance->compareChunk(record));
}

TEST_F(RtasBridgeChunk, EmptyRecordsAndUnaskedChunksCarryNothing)
{
    auto instance = make(at48k());
    // Without GetChunkSize first there is nothing to hand out.
    std::vector<unsigned char> record(1024, 0);
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(record.data());
    // A record with room for the header only: without a prior GetChunkSize, GetChunk leaves fSize
    // at the header size and writes no byte past it, which the zero-filled buffer shows.
    chunk->fSize = kFicChunkHeaderSize;
    EXPECT_EQ(instance->getProcess()->GetChunk(kVSTc, chunk), kFicNoErr);
    EXPECT_EQ(chunk->fSize, kFicChunkHeaderSize);
    EXPECT_EQ(record[kFicChunkHeaderSize], 0);

    // A header alone changes nothing.
    instance->moveControl(2, controlFor(*instance, 2, 300.0));
    const std::vector<unsigned char> before = payload(instance->getChunk(kVSTc));
    // A zero-filled header-only record is accepted and leaves the bank as it was.
    EXPECT_EQ(instance->setChunk(kVSTc, std::vector<unsigned char>(kFicChunkHeaderSize, 0)), kFicNoErr);
    EXPECT_EQ(payload(instance->getChunk(kVSTc)), before);
    // A chunk the effect refuses leaves its state and answers no error.
    std::vector<unsigned char> junk = vstcRecord(std::vector<unsigned char>(40, 0x5A));
    EXPECT_EQ(instance->setChunk(kVSTc, junk), kFicNoErr);
    EXPECT_EQ(payload(instance->getChunk(kVSTc)), before);
    EXPECT_NEAR(continuousOf(*instance, 2), 300.0, 1e-6);
}

// Renders silence in one block of the given size (64 by default); the tests use it only to make
// the bridge run a block, where queued MIDI, the transport and the time information reach the
// effect.
void renderSilence(Instance& instance, long frames = 64)
{
    std::vector<float> in[2] = { std::vector<float>(static_cast<size_t>(frames)),
        std::vector<float>(static_cast<size_t>(frames)) };
    std::vector<float> out[2];
    instance.renderSignal(in, out, frames);
}

TEST_F(RtasBridgeMidi, OneBlocksPacketsReachTheEffectAsOneEventList)
{
    auto instance = make(at48k());
    // Counts are taken against this snapshot, so calls made while creating the instance do not
    // count.
    const int callsBefore = report(*instance).eventCalls;
    instance->queueMidi(packet(0, 0x90, 60, 100));
    instance->queueMidi(packet(10, 0xB0, 7, 90));
    instance->queueMidi(packet(20, 0x80, 60, 0));
    renderSilence(*instance);
    const RtasTestReport r = report(*instance);
    // Three packets queued for one block reach the effect in a single events call, with their
    // timestamps as delta frames.
    EXPECT_EQ(r.eventCalls, callsBefore + 1);
    EXPECT_EQ(r.lastEventCount, 3);
    EXPECT_EQ(r.lastDeltas[0], 0);
    EXPECT_EQ(r.lastDeltas[1], 10);
    EXPECT_EQ(r.lastDeltas[2], 20);
    EXPECT_EQ(r.lastByteSize, 24);
    // The second packet's three MIDI bytes, with the fourth byte zero.
    const unsigned char controller[4] = { 0xB0, 7, 90, 0 };
    EXPECT_EQ(std::memcmp(r.lastBytes[1], controller, 4), 0);

    // A note reaches the product's note table.
    instance->queueMidi(packet(5, 0x90, 64, 100));
    // The next block: the note-on arrives, so the note table shows note 64 and one held note.
    renderSilence(*instance);
    EXPECT_EQ(ask(*instance, QueryVoiceNote), 64);
    EXPECT_EQ(ask(*instance, QueryHeld), 1);

    // The host's single packet outside the block.
    instance->sendDirectMidi(packet(0, 0x80, 64, 0));
    // The direct packet is delivered at once, outside any block: +1 for the first block, +2 for
    // the note block, +3 for this call, with one event in it.
    EXPECT_EQ(report(*instance).eventCalls, callsBefore + 3);
    EXPECT_EQ(report(*instance).lastEventCount, 1);
    renderSilence(*instance);
    // After the next block no note is held.
    EXPECT_EQ(ask(*instance, QueryHeld), 0);
}

TEST_F(RtasBridgeMidi, MorePacketsThanEventSlotsDropTheSurplus)
{
    auto instance = make(at48k());
    const int before = report(*instance).totalEvents;
    // 1500 packets with offsets 0 to 63, all inside one 64-frame block.
    for (int k = 0; k < 1500; ++k) {
        instance->queueMidi(
            packet(static_cast<std::uint32_t>(k % 64), 0xB0, 1, static_cast<unsigned char>(k % 128)));
    }
    renderSilence(*instance);
    // That block delivers 1024 events in one list; the other 476 are not in it.
    EXPECT_EQ(report(*instance).totalEvents - before, 1024);
    EXPECT_EQ(report(*instance).lastEventCount, 1024);
}

TEST_F(RtasBridgeMidi, EffectMidiGoesOutAsPacketsUntilTheNodeIsFull)
{
    auto instance = make(at48k());
    VstMidiEvent noteOn {};
    noteOn.type = kVstMidiType;
    noteOn.deltaFrames = 7;
    noteOn.midiData[0] = static_cast<char>(0x90);
    noteOn.midiData[1] = 60;
    noteOn.midiData[2] = 100;
    // The same note with a fourth byte set, which goes out with length 4.
    VstMidiEvent four = noteOn;
    four.midiData[3] = 5;
    VstEvent sysex {};
    // A SysEx event among them yields no packet: of three events, two packets go out.
    sysex.type = kVstSysExType;
    // Mirrors the VstEvents layout with room for three event pointers.
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[3];
    } list { 3, 0, { reinterpret_cast<VstEvent*>(&noteOn), &sysex, reinterpret_cast<VstEvent*>(&four) } };
    // Answers 1 when every event fits; the packets leave during the next block, and takeMidiOut
    // collects them.
    EXPECT_EQ(query(*instance, QuerySendEvents, &list), 1);
    renderSilence(*instance);
    const std::vector<DirectMidiPacket> sent = instance->takeMidiOut();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].mTimestamp, 7u);
    EXPECT_EQ(sent[0].mLength, 3u);
    EXPECT_EQ(sent[0].mData[0], 0x90);
    EXPECT_EQ(sent[1].mLength, 4u);

    // 600 events into a node of 512: the call ends at the full node.
    std::vector<VstMidiEvent> many(600, noteOn);
    // VstEvents declares only two event slots, so the buffer is sized for 600 pointers on top of
    // the header.
    std::vector<unsigned char> block(sizeof(VstEvents) + 600 * sizeof(VstEvent*));
    auto* events = reinterpret_cast<VstEvents*>(block.data());
    events->numEvents = 600;
    VstEvent** slots = events->events; // room for 600, past the declared two
    for (size_t k = 0; k < many.size(); ++k) {
        slots[k] = reinterpret_cast<VstEvent*>(&many[k]);
    }
    // Answers 0 once the node is full: of 600 events, 512 go out as packets.
    EXPECT_EQ(query(*instance, QuerySendEvents, events), 0);
    renderSilence(*instance);
    EXPECT_EQ(instance->takeMidiOut().size(), 512u);
}

TEST_F(RtasBridgeMidi, RefusedNodesLeaveMidiOutButTheTransportIn)
{
    Instance::Options options = at48k();
    options.refuseNodes = true;
    auto instance = make(options);
    const int before = report(*instance).eventCalls;
    instance->queueMidi(packet(0, 0x90, 60, 100));
    renderSilence(*instance);
    // With nodes refused no MIDI reaches the effect, yet the block still delivers the transport's
    // tempo.
    EXPECT_EQ(report(*instance).eventCalls, before);
    EXPECT_EQ(report(*instance).tempo, 120.0);
}

// One row of the time-information table: label, MIDI on or off, the interface version, the
// transport's state and position, and the flags, sample position and quarter position the effect
// must see.
struct TimeCase {
    const char* what;
    bool midi;
    long version;
    bool playing;
    // Stored in quarters; the test multiplies by ticksPerQuarter, so 2 here gives a quarter
    // position of 2.0.
    std::int64_t quarters; // tick position in quarter notes
    // Sample location of the transport; -1 stands for no location, which clears the playing and
    // position flags.
    std::int64_t location;
    int flags;
    double samplePos;
    double ppqPos;
};

TEST_F(RtasBridgeMidi, TimeInformationFollowsTheTransport)
{
    // Tempo and meter are valid in every case with MIDI on and an interface version of 6 or more.
    constexpr int tempoAndMeter = kVstTempoValid | kVstTimeSigValid;
    const TimeCase cases[] = {
        { "stopped", true, 7, false, 0, 0, tempoAndMeter, 0.0, 0.0 },
        { "playing", true, 7, true, 2, 1000, tempoAndMeter | kVstTransportPlaying | kVstPpqPosValid, 1000.0,
            2.0 },
        { "no location", true, 7, true, 2, -1, tempoAndMeter, 0.0, 0.0 },
        // Version 6: the position from the ticks, 2 quarters at 120 bpm = 1 s.
        { "from ticks", true, 6, true, 2, 0, tempoAndMeter | kVstTransportPlaying | kVstPpqPosValid, 48000.0,
            2.0 },
        { "old interface", true, 5, true, 2, 0, 0, 0.0, 0.0 },
        { "no MIDI", false, 7, true, 2, 1000, 0, 0.0, 0.0 },
    };
    for (const TimeCase& k : cases) {
        Instance::Options options = at48k();
        options.midi = k.midi;
        options.interfaceVersion = k.version;
        auto instance = make(options);
        CEffectMIDIState& midi = instance->midi();
        midi.playing = k.playing;
        midi.tickPosition = k.quarters * midi.ticksPerQuarter;
        midi.sampleLocation = k.location;
        // A 3/8 meter, checked whenever the time-signature flag is set.
        midi.meterNumerator = 3;
        midi.meterDenominator = 8;
        renderSilence(*instance);
        const RtasTestReport r = report(*instance);
        EXPECT_EQ(r.timeFlags, k.flags) << k.what;
        EXPECT_EQ(r.samplePos, k.samplePos) << k.what;
        // The quarter position is only meaningful, and only checked, when its flag is set.
        if ((k.flags & kVstPpqPosValid) != 0) {
            EXPECT_EQ(r.ppqPos, k.ppqPos) << k.what;
        }
        if ((k.flags & kVstTimeSigValid) != 0) {
            EXPECT_EQ(r.tempo, 120.0) << k.what;
            EXPECT_EQ(r.timeSigNumerator, 3) << k.what;
            EXPECT_EQ(r.timeSigDenominator, 8) << k.what;
        }
        // Refreshed in every block, with MIDI or without.
        EXPECT_EQ(r.sampleRate, 48000.0) << k.what;
    }
}

TEST_F(RtasBridgeMidi, IdleReachesTheEffectOnlyOnceItAskedAndTheEditorAlways)
{
    auto instance = make(at48k());
    // Before the effect asks for idle, only the editor's idle runs.
    instance->idle();
    RtasTestReport r = report(*instance);
    EXPECT_EQ(r.idles, 0);
    EXPECT_EQ(r.editIdles, 1);
    // The effect asks for idle through the test query; from then on each host idle reaches both.
    EXPECT_EQ(query(*instance, QueryNeedIdle), 1);
    instance->idle();
    r = report(*instance);
    EXPECT_EQ(r.idles, 1);
    EXPECT_EQ(r.editIdles, 2);
}

TEST_F(RtasBridgeView, ViewHoldsTheEditorAndResizesTheWindowAroundIt)
{
    auto instance = make(at48k());
    // Before the host opens a view a size request changes nothing.
    int early[2] = { 400, 300 };
    // Answers 1 even with no view to resize; the view opens afterwards at the editor's own 903 x
    // 350.
    EXPECT_EQ(query(*instance, QuerySizeWindow, early), 1);
    ASSERT_TRUE(instance->openView());
    Rect r {};
    instance->view()->GetRect(&r);
    EXPECT_EQ(r.right - r.left, 903);
    EXPECT_EQ(r.bottom - r.top, 350);
    EXPECT_EQ(report(*instance).editOpens, 1);
    instance->draw();
    instance->click(12, 34);
    RtasTestReport seen = report(*instance);
    EXPECT_EQ(seen.lastDraw.right, 903);
    EXPECT_EQ(seen.lastDraw.bottom, 350);
    EXPECT_EQ(seen.lastMouse[0], 12);
    EXPECT_EQ(seen.lastMouse[1], 34);

    // A window with 20 pixels of the host's own around the view grows by
    // what the view grows: 452 x 175.
    SizeWindow(GetWindowFromPort(instance->view()->GetViewPort()), 923, 370, true);
    // 1355 x 525 is 903 + 452 by 350 + 175, so the window grows by those same amounts.
    int size[2] = { 1355, 525 };
    EXPECT_EQ(query(*instance, QuerySizeWindow, size), 1);
    EXPECT_EQ(instance->windowWidth(), 923 + 452);
    EXPECT_EQ(instance->windowHeight(), 370 + 175);
    instance->view()->GetRect(&r);
    EXPECT_EQ(r.right - r.left, 1355);
    // The size it has already: nothing changes.
    query(*instance, QuerySizeWindow, size);
    EXPECT_EQ(instance->windowWidth(), 923 + 452);

    instance->closeView();
    EXPECT_EQ(report(*instance).editCloses, 1);
}

TEST_F(RtasBridgeView, ControlUnderTheMouseIsTheEntrysControl)
{
    auto instance = make(at48k());
    // No editor open: no control anywhere.
    EXPECT_EQ(instance->chooseControl(20, 20), 0);
    ASSERT_TRUE(instance->openView());
    const struct {
        short h;
        short v;
        long control;
    } cases[] = {
        { 20, 20, 2 }, // entry 0
        { 160, 160, 0 }, // the MIDI-learn menu, entry 51, inside a container
        { 120, 120, 0 }, // the container itself
        { 500, 320, 0 }, // nothing
    };
    // Entry n maps to control n + 2, as in the control table; entry 51 lies past entry 47, the
    // last with a control, so it maps to 0, as do the container and empty space.
    for (const auto& k : cases) {
        EXPECT_EQ(instance->chooseControl(k.h, k.v), k.control) << k.h << "," << k.v;
    }
}

TEST_F(RtasBridgeLifetime, EachEffectIsClosedAndFreedOnceWithItsProcess)
{
    auto first = make(at48k());
    // Count of effects alive; the second instance adds one and removes it again when it is
    // destroyed at the end of its scope.
    const VstIntPtr live = ask(*first, QueryLive);
    {
        auto second = make(at48k());
        renderSilence(*second);
        EXPECT_EQ(ask(*first, QueryLive), live + 1);
    }
    EXPECT_EQ(ask(*first, QueryLive), live);
}

} // namespace
} // namespace rtas_test
