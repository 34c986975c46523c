/*
 * Runs the effect inside the kit's process. EffectInit logs into MIDI, makes the input node,
 * output node and transport, and makes the event list before the base initialises and the block
 * size is set. Each block, RenderAudio either passes audio through or refreshes the time
 * information, through ProcessMIDIEvents when MIDI is logged in. It then publishes a copy for
 * other threads and calls processReplacing with an input pair. ProcessMIDIEvents turns the input
 * node's packets into fixed slots for the effect, and sendVstEventsToHost turns the effect's MIDI
 * events into packets for the output node.
 */
#include "rtas/CSynthProcessRTAS7.h"

#include "foundation/SafeDivision.h"
#include "platform/rtas/CProcessGroup.h"

#include <algorithm>
#include <cstring>
#include <new>

CSynthProcessRTAS7::CSynthProcessRTAS7() = default;

CSynthProcessRTAS7::~CSynthProcessRTAS7()
{
    // The effect goes first: while it closes it may still ask for the time
    // information or send MIDI, which live here.
    closeEffect();
    // Logs out only after a successful login.
    if (IsMIDILoggedIn()) {
        MIDILogOut();
    }
    delete inputNode;
    delete outputNode;
    delete transport;
    delete eventList;
}

void CSynthProcessRTAS7::EffectInit()
{
    // When login fails or there is no type, no node or transport is made; every later user checks
    // them for null.
    if (MIDILogIn() == kFicNoErr && GetProcessType() != nullptr) {
        unsigned char typeName[kTypeNameChars + 1] = {};
        GetProcessType()->GetProcessTypeName(kTypeNameChars, typeName);
        char name[kTypeNameChars + 1] = {};
        ficFromPascal(typeName, name, sizeof(name));
        CEffectMIDIState* state = GetMIDIState();
        inputNode = new (std::nothrow) CEffectMIDIRTASBufferedNode(state, 0, name, 0);
        // A node that fails to initialise is deleted and left null, never kept half set up.
        if (inputNode != nullptr && inputNode->Initialize(0xFFFF, 0) != kFicNoErr) {
            delete inputNode;
            inputNode = nullptr;
        }
        outputNode = new (std::nothrow) CEffectMIDIRTASBufferedOutputNode(state, name, kOutputNodeCapacity);
        if (outputNode != nullptr && outputNode->Initialize(0xFFFF) != kFicNoErr) {
            delete outputNode;
            outputNode = nullptr;
        }
        transport = new (std::nothrow) CEffectMIDITransport(state);
    }
    // Made whether or not MIDI is available; ProcessMIDIEvents needs it as well as the input node.
    eventList = new (std::nothrow) EventList {};
    CSynthProcess::EffectInit();
    // Tells the effect the kit's largest block size.
    dispatch(effSetBlockSize, 0, GetMaximumRTASQuantum());
}

void CSynthProcessRTAS7::passThrough(float** inputs, float** outputs, long frames)
{
    // The kit's outputs are stereo unless the type says otherwise.
    const long channels = getChannelCount() > 0 ? getChannelCount() : 2;
    const CEffectType* type = GetProcessType();
    // A mono input stem feeds every output channel from input 0.
    const bool monoIn = type != nullptr && ficStemChannels(type->GetInputStemFormat()) == 1;
    for (long c = 0; c < channels; ++c) {
        float* out = outputs[c];
        if (out == nullptr) {
            continue;
        }
        // With stereo input and four outputs, channels 0 and 1 read inputs 0 and 1, and channels 2
        // and 3 read input 0.
        const float* in = inputs == nullptr ? nullptr : inputs[monoIn || c > 1 ? 0 : c];
        if (in == nullptr) {
            std::fill(out, out + frames, 0.0f);
        } else if (in != out) {
            std::memmove(out, in, sizeof(float) * static_cast<size_t>(frames));
        }
    }
}

void CSynthProcessRTAS7::RenderAudio(float** inputs, float** outputs, long frames)
{
    if (outputs == nullptr || frames <= 0) {
        return;
    }
    // Bypass or a missing effect skips the time update and the effect entirely.
    if (isBypassEngaged() || getEffect() == nullptr) {
        passThrough(inputs, outputs, frames);
        return;
    }
    // Marks this thread as the audio thread for the rest of the block, so that getTimeInfo, when
    // called by the effect inside processReplacing, hands out the live timeInfo.
    const AudioThreadMark_c audioThread;
    // The effect reads the time information in every block, MIDI or not.
    if (IsMIDILoggedIn()) {
        ProcessMIDIEvents();
    } else {
        UpdateTimeInfo();
    }
    // Published after the update, so other threads see this block's values.
    publishedTime.publish(timeInfo);
    float* pair[2] = { nullptr, nullptr };
    if (inputs != nullptr) {
        const long sideChain = GetSideChainConnectionNum();
        if (sideChain == kNoSideChainConnection) {
            pair[0] = inputs[0];
            pair[1] = inputs[1];
        } else {
            // With a side chain, both channels of the pair come from the side-chain input.
            pair[0] = inputs[sideChain];
            pair[1] = inputs[sideChain];
        }
    }
    // Frames are clamped to the largest VstInt32 before narrowing.
    processReplacing(pair, outputs, static_cast<VstInt32>(std::min<long>(frames, 0x7fffffff)));
}

void CSynthProcessRTAS7::ProcessMIDIEvents()
{
    UpdateTimeInfo();
    if (inputNode == nullptr || eventList == nullptr) {
        return;
    }
    // More packets than slots in one block: the surplus is dropped.
    const long n = std::min<long>(inputNode->GetBufferSize(), kEventSlots);
    if (n <= 0) {
        return;
    }
    const DirectMidiPacket* packets = inputNode->GetBuffer();
    // The list was made with room for every slot, past its declared two.
    VstEvent** list = eventList->events;
    for (long k = 0; k < n; ++k) {
        // Slots and list live in the process, so filling them allocates nothing.
        buildMidiEvent(packets[k], &eventSlots[k]);
        list[k] = reinterpret_cast<VstEvent*>(&eventSlots[k]);
    }
    eventList->numEvents = static_cast<VstInt32>(n);
    eventList->reserved = 0;
    // Runs before processReplacing in RenderAudio, so the block's events reach the effect before
    // it renders.
    dispatch(effProcessEvents, 0, 0, eventList);
}

void CSynthProcessRTAS7::UpdateTimeInfo()
{
    // Reset every block; with no transport or an interface version below 6, only the sample rate
    // is set.
    timeInfo.flags = 0;
    timeInfo.samplePos = 0.0;
    timeInfo.sampleRate = static_cast<double>(GetSampleRate());
    if (transport == nullptr || GetDirectMidiInterfaceVersion() < 6) {
        return;
    }
    double tempo = 0.0;
    transport->GetCurrentTempo(&tempo);
    long numerator = 0;
    long denominator = 0;
    transport->GetCurrentMeter(&numerator, &denominator);
    timeInfo.tempo = tempo;
    timeInfo.timeSigNumerator = static_cast<VstInt32>(numerator);
    timeInfo.timeSigDenominator = static_cast<VstInt32>(denominator);
    timeInfo.flags |= kVstTempoValid | kVstTimeSigValid;
    bool playing = false;
    transport->IsTransportPlaying(&playing);
    // When stopped, samplePos stays 0 and the ppq position is not flagged valid.
    if (!playing) {
        return;
    }
    timeInfo.flags |= kVstTransportPlaying;
    std::int64_t ticks = 0;
    transport->GetCurrentTickPosition(&ticks);
    const double perQuarter = static_cast<double>(GetTicksPerQuarter());
    double position = 0.0;
    if (GetDirectMidiInterfaceVersion() < 7) {
        // Ticks divided by ticks-per-quarter times tempo give minutes, and minutes times 60 give
        // seconds. For example, 1920 ticks at 960 per quarter and 120 bpm is 1/60 minute, which is
        // 1 s or 48000 samples at 48000 Hz.
        position = so_ddiv(static_cast<double>(ticks), perQuarter * tempo) * 60.0 * timeInfo.sampleRate;
    } else {
        std::int64_t location = 0;
        transport->GetCurrentRTASSampleLocation(&location);
        position = static_cast<double>(location);
        // A location of -1 clears playing, and its negative position also skips the position
        // below.
        if (location == -1) {
            timeInfo.flags &= ~kVstTransportPlaying;
        }
    }
    if (position >= 0.0) {
        timeInfo.samplePos = position;
        // In quarter notes: 1920 ticks at 960 per quarter gives 2.0.
        timeInfo.ppqPos = so_ddiv(static_cast<double>(ticks), perQuarter);
        timeInfo.flags |= kVstPpqPosValid;
    }
}

VstTimeInfo* CSynthProcessRTAS7::getTimeInfo(long /*filter*/)
{
    if (AudioThreadMark_c::isCurrent())
        return &timeInfo;
    // Each thread its own copy, valid until it asks again, as hosts keep it.
    static thread_local VstTimeInfo copy;
    // Other threads get the last published block's values.
    copy = publishedTime.read();
    return &copy;
}

bool CSynthProcessRTAS7::sendVstEventsToHost(VstEvents* events)
{
    if (outputNode == nullptr || events == nullptr) {
        return false;
    }
    bool pushed = false;
    // The list is as long as numEvents says, past its declared two.
    VstEvent* const* list = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (event == nullptr || event->type != kVstMidiType) {
            continue;
        }
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        DirectMidiPacket packet {};
        packet.mTimestamp = static_cast<std::uint32_t>(midi->deltaFrames);
        // A fourth data byte of zero means a three-byte message, for example 0x90 0x3C 0x64 0.
        packet.mLength = midi->midiData[3] != 0 ? 4 : 3;
        for (int b = 0; b < 4; ++b) {
            packet.mData[b] = static_cast<unsigned char>(midi->midiData[b]);
        }
        // A full node takes nothing more of this call.
        if (outputNode->PushMIDIPacket(&packet) == kFicOutputNodeFull) {
            // Answers false even when earlier events of this list are already in the node.
            return false;
        }
        pushed = true;
    }
    // True only when at least one MIDI event was pushed.
    return pushed;
}
