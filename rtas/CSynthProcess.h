#pragma once

#include "platform/rtas/CProcess.h"
#include "platform/vst2/VstRecords.h"

#include <atomic>
#include <bitset>
#include <cstdint>

// One instance of the plug-in in the RTAS host: it creates the effect
// object and drives it only through its VST 2 record (the dispatcher,
// processReplacing and the bridge's private calls). Control 1 is the master
// bypass; control p + 2 stands for host parameter p (0..47). The chunk
// 'VSTc' carries the effect's bank chunk in the host's project.
//
// Values flow both ways: a control the host moves goes to the effect as a
// display value; a parameter the effect changes (its editor, a loaded
// chunk, a display update) comes back through the host callback into its
// control, which the host then hears about.
//
// Threads: the host's main thread for everything here; CSynthProcessRTAS7
// renders on the audio thread. The bypass state is published before the
// effect is suspended, so that every block that starts after it passes the
// input through; a block that had already started renders through the
// effect to its end.
class CSynthProcess : public virtual CEffectProcessMIDI, public CFicIdleClient {
public:
    static constexpr long kBypassControl = 1;
    static constexpr long kFirstParameterControl = 2;
    static constexpr int kAutomatable = 48;
    static constexpr OSType kVSTChunkID = ficFourCC("VSTc");
    static constexpr long kVSTChunkTag = -152;
    static constexpr int kNameBufferSize = 32;

    CSynthProcess();
    ~CSynthProcess() override;

    virtual long getNumAutomatableParameters() { return automatableCount; }
    // The effect's parameter notifications may touch the controls.
    virtual bool allowNotification() { return initialised && !restoring; }
    // Every parameter's value into its control.
    virtual void updateParameterValues();
    // One control from a display value.
    virtual void setParameterValue(long controlIndex, float displayValue);
    virtual VstTimeInfo* getTimeInfo(long filter) = 0;
    // The effect's MIDI out; true when the host took some.
    virtual bool sendVstEventsToHost(VstEvents* events)
    {
        (void)events;
        return false;
    }

    // Called through the callback.
    void setNeedIdle() { needIdle = true; }
    long getChannelCount() const { return channelCount; }
    void ResizeWindow(short width, short height);
    // The hosted effect's record; null before EffectInit and after closing.
    AEffect* getEffect() const { return effect; }
    bool isBypassEngaged() const { return bypassState.load(std::memory_order_acquire); }

    // CEffectProcess and the kit.
    void EffectInit() override;
    void DoFicClientIdle() override;
    void HandleDirectMidiEvent(const DirectMidiPacket* packet) override;
    CPlugInView* CreateCPlugInView() override;
    ComponentResult ChooseControl(Point point, long* controlIndex) override;
    void DoTokenIdle() override;
    ComponentResult SetSampleRate(long rate) override;
    ComponentResult GetChunkSize(OSType id, long* size) override;
    ComponentResult GetChunk(OSType id, SFicPlugInChunk* chunk) override;
    ComponentResult SetChunk(OSType id, SFicPlugInChunk* chunk) override;
    ComponentResult CompareActiveChunk(SFicPlugInChunk* chunk, bool* isEqual) override;
    void UpdateControlValueInAlgorithm(long controlIndex) override;

    VstIntPtr dispatch(
        VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

protected:
    // Takes the process out of the effect's callback and closes the effect,
    // which our VST 2 base then deletes; the record is gone afterwards.
    // Idempotent; the most derived destructor calls it first, before its
    // own members go.
    void closeEffect();
    // One MIDI event in VST 2 form from a kit packet.
    static void buildMidiEvent(const DirectMidiPacket& packet, VstMidiEvent* event);
    void processReplacing(float** inputs, float** outputs, VstInt32 frames)
    {
        processReplacingProc(effect, inputs, outputs, frames);
    }

private:
    void AddControls();
    // The control for host parameter p; null when p has no parameter object.
    CPluginControl* makeParameterControl(int p);

    bool needIdle = false;
    long channelCount = 0;
    AEffect* effect = nullptr;
    AEffectDispatcherProc dispatcherProc = nullptr;
    AEffectProcessProc processProc = nullptr;
    AEffectSetParameterProc setParameterProc = nullptr;
    AEffectGetParameterProc getParameterProc = nullptr;
    AEffectProcessProc processReplacingProc = nullptr;
    long automatableCount = 0;
    bool initialised = false;
    bool restoring = false;
    std::atomic<bool> bypassState { false };
    // Entries that have no parameter object: their controls only hold the place.
    std::bitset<kAutomatable> placeholder;
    unsigned char* cachedChunk = nullptr;
    std::int32_t cachedChunkSize = 0;
};
