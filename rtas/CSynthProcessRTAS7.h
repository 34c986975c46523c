#pragma once

#include "framework/Handoff.h"
#include "rtas/CSynthProcess.h"

#include <cstddef>

// The process the effect type creates: CSynthProcess with the host's MIDI
// (an input node, an output node, the transport), the time information the
// effect reads, and the rendering of each block through the effect's
// processReplacing.
//
// Threads: RenderAudio, ProcessMIDIEvents, UpdateTimeInfo and getTimeInfo
// on the audio thread, which alone writes the event slots and the time
// information; sendVstEventsToHost on the thread the effect sends from;
// the rest on the host's main thread. Nothing here allocates while audio
// runs: the slots and the list are made once.
class CSynthProcessRTAS7 : public CSynthProcess, public CEffectProcessRTAS {
public:
    static constexpr int kEventSlots = 1024;
    static constexpr long kOutputNodeCapacity = 512;
    static constexpr int kTypeNameChars = 63;

    CSynthProcessRTAS7();
    ~CSynthProcessRTAS7() override;

    void EffectInit() override;
    void RenderAudio(float** inputs, float** outputs, long frames) override;
    VstTimeInfo* getTimeInfo(long filter) override;
    bool sendVstEventsToHost(VstEvents* events) override;

    void ProcessMIDIEvents();
    void UpdateTimeInfo();

private:
    // The effect's event list: VstEvents with room for every slot (and the
    // two pointers VstEvents declares on top).
    struct EventList {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kEventSlots + 2];
    };
    static_assert(offsetof(EventList, numEvents) == offsetof(VstEvents, numEvents)
            && offsetof(EventList, reserved) == offsetof(VstEvents, reserved)
            && offsetof(EventList, events) == offsetof(VstEvents, events),
        "the event list reads as VstEvents");

    // The block's outputs while nothing renders: the input passed through.
    void passThrough(float** inputs, float** outputs, long frames);

    CEffectMIDIRTASBufferedNode* inputNode = nullptr;
    CEffectMIDIRTASBufferedOutputNode* outputNode = nullptr;
    CEffectMIDITransport* transport = nullptr;
    VstMidiEvent eventSlots[kEventSlots] {};
    EventList* eventList = nullptr;
    // The block's time information, the audio thread's own; and a copy of
    // each block's for other threads (a switch-on asks for the song
    // position on the thread that switches), which must never read the
    // audio thread's as it is written.
    VstTimeInfo timeInfo {};
    Handoff<VstTimeInfo> publishedTime;
};
