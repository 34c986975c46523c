#pragma once

#include "platform/rtas/FicTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CEffectMIDIRTASBufferedNode;
class CEffectMIDIRTASBufferedOutputNode;

// The host's MIDI and transport as one process sees them: whether the host
// takes MIDI clients at all, its direct-MIDI interface, the transport, and
// the nodes the process has made. The host side owns it and attaches it to
// the process before EffectInit.
//
// Threads: the host side writes the transport and the input packets, and
// reads the output packets, on the audio thread around each render call;
// nodes register on the main thread.
struct CEffectMIDIState {
    // Log-in is refused when false.
    bool available = true;
    // Node initialisation is refused when true (a host out of MIDI ports).
    bool refuseNodes = false;
    long interfaceVersion = 7;
    long ticksPerQuarter = 960000;

    // Transport.
    double tempo = 120.0;
    long meterNumerator = 4;
    long meterDenominator = 4;
    bool playing = false;
    std::int64_t tickPosition = 0;
    // -1: the host cannot say.
    std::int64_t sampleLocation = 0;

    CEffectMIDIRTASBufferedNode* inputNode = nullptr;
    CEffectMIDIRTASBufferedOutputNode* outputNode = nullptr;
};

// A MIDI input of the process: the packets of the coming block, which the
// host delivers before each render call. It holds up to kCapacity packets.
class CEffectMIDIRTASBufferedNode {
public:
    static constexpr int kCapacity = 4096;

    CEffectMIDIRTASBufferedNode(CEffectMIDIState* state, long index, const char* name, long flags);
    ~CEffectMIDIRTASBufferedNode();
    CEffectMIDIRTASBufferedNode(const CEffectMIDIRTASBufferedNode&) = delete;
    CEffectMIDIRTASBufferedNode& operator=(const CEffectMIDIRTASBufferedNode&) = delete;

    // Registers the node with the host; kFicNodeRefused when the host says no.
    ComponentResult Initialize(std::uint16_t channelMask, long flags);
    const std::string& GetName() const { return name; }
    std::uint16_t GetChannelMask() const { return channelMask; }

    // The block's packets.
    long GetBufferSize() const { return count; }
    const DirectMidiPacket* GetBuffer() const { return packets.data(); }

    // Host side: the packets for the next block (beyond kCapacity dropped),
    // and the clearing after it.
    void Deliver(const DirectMidiPacket* incoming, long n);
    void Clear() { count = 0; }

private:
    CEffectMIDIState* state;
    std::string name;
    std::uint16_t channelMask = 0;
    std::vector<DirectMidiPacket> packets;
    long count = 0;
};

// A MIDI output of the process: packets the process pushes during a block,
// which the host takes after it. A full node refuses further packets.
class CEffectMIDIRTASBufferedOutputNode {
public:
    CEffectMIDIRTASBufferedOutputNode(CEffectMIDIState* state, const char* name, long capacity);
    ~CEffectMIDIRTASBufferedOutputNode();
    CEffectMIDIRTASBufferedOutputNode(const CEffectMIDIRTASBufferedOutputNode&) = delete;
    CEffectMIDIRTASBufferedOutputNode& operator=(const CEffectMIDIRTASBufferedOutputNode&) = delete;

    ComponentResult Initialize(std::uint16_t channelMask);
    // kFicOutputNodeFull when the node holds its capacity.
    ComponentResult PushMIDIPacket(const DirectMidiPacket* packet);
    long GetCapacity() const { return static_cast<long>(packets.size()); }

    // Host side: the packets pushed since the last take.
    std::vector<DirectMidiPacket> Take();

private:
    CEffectMIDIState* state;
    std::string name;
    std::vector<DirectMidiPacket> packets;
    long count = 0;
};

// The host's transport as the process reads it.
class CEffectMIDITransport {
public:
    explicit CEffectMIDITransport(CEffectMIDIState* state)
        : state(state)
    {
    }

    ComponentResult GetCurrentTempo(double* bpm) const;
    ComponentResult GetCurrentMeter(long* numerator, long* denominator) const;
    ComponentResult IsTransportPlaying(bool* playing) const;
    ComponentResult GetCurrentTickPosition(std::int64_t* ticks) const;
    // -1 when the host cannot say.
    ComponentResult GetCurrentRTASSampleLocation(std::int64_t* location) const;

private:
    CEffectMIDIState* state;
};
