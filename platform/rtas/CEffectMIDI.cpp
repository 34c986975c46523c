/*
 * Implements the buffered MIDI input and output nodes and the transport reader over one shared
 * CEffectMIDIState. A node writes itself into the state's inputNode or outputNode slot when
 * Initialize succeeds. It succeeds unless the state is null or refuses nodes. On destruction a
 * node clears that slot only if the slot still points at it. Input packets build up through
 * Deliver until Clear. Output packets build up through PushMIDIPacket until Take empties them. The
 * transport getters copy fields out of the state.
 */
#include "platform/rtas/CEffectMIDI.h"

#include <algorithm>

// ---- CEffectMIDIRTASBufferedNode ----

CEffectMIDIRTASBufferedNode::CEffectMIDIRTASBufferedNode(
    CEffectMIDIState* state, long /*index*/, const char* name, long /*flags*/)
    : state(state)
    , name(name == nullptr ? "" : name)
    , packets(kCapacity)
{
}

CEffectMIDIRTASBufferedNode::~CEffectMIDIRTASBufferedNode()
{
    // Checking the slot first means that destroying an older node leaves a newer node that has
    // since registered in place.
    if (state != nullptr && state->inputNode == this) {
        state->inputNode = nullptr;
    }
}

ComponentResult CEffectMIDIRTASBufferedNode::Initialize(std::uint16_t mask, long /*flags*/)
{
    // A refused node keeps its old channel mask, and the state's slot is left as it was.
    if (state == nullptr || state->refuseNodes) {
        return kFicNodeRefused;
    }
    channelMask = mask;
    state->inputNode = this;
    return kFicNoErr;
}

void CEffectMIDIRTASBufferedNode::Deliver(const DirectMidiPacket* incoming, long n)
{
    // At most kCapacity minus count packets are copied. For example, with 4090 held and 10
    // delivered, only 6 are kept and the other 4 are dropped without an error. A null incoming
    // pointer copies nothing.
    for (long i = 0; incoming != nullptr && i < n && count < kCapacity; ++i) {
        packets[static_cast<size_t>(count++)] = incoming[i];
    }
}

// ---- CEffectMIDIRTASBufferedOutputNode ----

CEffectMIDIRTASBufferedOutputNode::CEffectMIDIRTASBufferedOutputNode(
    CEffectMIDIState* state, const char* name, long capacity)
    : state(state)
    , name(name == nullptr ? "" : name)
    , packets(static_cast<size_t>(std::max(capacity, 0L)))
{
}

CEffectMIDIRTASBufferedOutputNode::~CEffectMIDIRTASBufferedOutputNode()
{
    if (state != nullptr && state->outputNode == this) {
        state->outputNode = nullptr;
    }
}

ComponentResult CEffectMIDIRTASBufferedOutputNode::Initialize(std::uint16_t /*channelMask*/)
{
    if (state == nullptr || state->refuseNodes) {
        return kFicNodeRefused;
    }
    state->outputNode = this;
    return kFicNoErr;
}

ComponentResult CEffectMIDIRTASBufferedOutputNode::PushMIDIPacket(const DirectMidiPacket* packet)
{
    if (packet == nullptr) {
        return kFicParamErr;
    }
    // A node made with a capacity of 0 or less gets an empty vector, so every push to it fails
    // here.
    if (count >= GetCapacity()) {
        return kFicOutputNodeFull;
    }
    packets[static_cast<size_t>(count++)] = *packet;
    return kFicNoErr;
}

std::vector<DirectMidiPacket> CEffectMIDIRTASBufferedOutputNode::Take()
{
    // Only the first count entries are copied out. The backing vector keeps its size, so the
    // capacity stays the same for the next block.
    std::vector<DirectMidiPacket> taken(packets.begin(), packets.begin() + count);
    count = 0;
    return taken;
}

// ---- CEffectMIDITransport ----

ComponentResult CEffectMIDITransport::GetCurrentTempo(double* bpm) const
{
    // A null state yields the same error as a null output, so the caller cannot tell the two
    // apart.
    if (bpm == nullptr || state == nullptr) {
        return kFicParamErr;
    }
    *bpm = state->tempo;
    return kFicNoErr;
}

ComponentResult CEffectMIDITransport::GetCurrentMeter(long* numerator, long* denominator) const
{
    if (numerator == nullptr || denominator == nullptr || state == nullptr) {
        return kFicParamErr;
    }
    *numerator = state->meterNumerator;
    *denominator = state->meterDenominator;
    return kFicNoErr;
}

ComponentResult CEffectMIDITransport::IsTransportPlaying(bool* playing) const
{
    if (playing == nullptr || state == nullptr) {
        return kFicParamErr;
    }
    *playing = state->playing;
    return kFicNoErr;
}

ComponentResult CEffectMIDITransport::GetCurrentTickPosition(std::int64_t* ticks) const
{
    if (ticks == nullptr || state == nullptr) {
        return kFicParamErr;
    }
    *ticks = state->tickPosition;
    return kFicNoErr;
}

ComponentResult CEffectMIDITransport::GetCurrentRTASSampleLocation(std::int64_t* location) const
{
    if (location == nullptr || state == nullptr) {
        return kFicParamErr;
    }
    *location = state->sampleLocation;
    return kFicNoErr;
}
