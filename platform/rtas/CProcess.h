#pragma once

#include "platform/rtas/CEffectMIDI.h"
#include "platform/rtas/CPluginControl.h"
#include "platform/rtas/FicTypes.h"

#include <memory>
#include <string>
#include <vector>

class CEffectType;
class CPlugInView;

// What the host hears from a process: the plug-in's own control changes
// and its touch and release of controls (the automation gestures). The
// host side implements it.
class RTASHostEvents_i {
public:
    virtual void ControlTouched(long index) = 0;
    virtual void ControlChanged(long index, long value) = 0;
    virtual void ControlReleased(long index) = 0;

protected:
    ~RTASHostEvents_i() = default;
};

// One plug-in instance: its controls (numbered from 1 in the order added),
// its chunks, its sample rate and its view.
//
// Two ways change a control. The host's (HostSetControlValue: a move in the
// host's window, automation, a loaded settings chunk) sets the value and
// calls UpdateControlValueInAlgorithm so that the plug-in follows. The
// plug-in's own (SetControlValue, when its parameter changed) sets the value
// and tells the host, and does not call the plug-in back.
//
// The kit keeps one chunk of its own, kControlsChunkID: every control's
// value, in index order, 32 bits each.
//
// Threads: everything on the host's main thread; the control values are
// read by the plug-in on any thread.
class CProcess {
public:
    static constexpr OSType kControlsChunkID = ficFourCC("Ctls");

    CProcess();
    virtual ~CProcess();
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // ---- Controls ----
    // Takes the control; its index, or 0 for null. The control starts at its default.
    long AddControl(CPluginControl* control);
    long GetNumControls() const { return static_cast<long>(controls.size()); }
    // Null for an index without a control.
    CPluginControl* GetControl(long index) const;
    ComponentResult GetControlValue(long index, long* value) const;
    ComponentResult SetControlValue(long index, long value);
    void TouchControl(long index);
    void ReleaseControl(long index);
    // The plug-in follows control `index`, which the host changed.
    virtual void UpdateControlValueInAlgorithm(long index) { (void)index; }

    // ---- Chunks ----
    // Declares a chunk the plug-in keeps; `tag` is kept for the host as it is.
    void AddChunk(OSType id, const char* name, long tag);
    struct ChunkEntry {
        OSType id;
        std::string name;
        long tag;
    };
    const std::vector<ChunkEntry>& GetChunkList() const { return chunks; }
    // The whole record's size (header included) for the chunk `id`.
    virtual ComponentResult GetChunkSize(OSType id, long* size);
    // Fills a record of at least the size GetChunkSize gave.
    virtual ComponentResult GetChunk(OSType id, SFicPlugInChunk* chunk);
    virtual ComponentResult SetChunk(OSType id, SFicPlugInChunk* chunk);
    // Whether the record equals what GetChunk would give now.
    virtual ComponentResult CompareActiveChunk(SFicPlugInChunk* chunk, bool* isEqual);

    // ---- Rate, idle and view ----
    virtual ComponentResult SetSampleRate(long rate);
    long GetSampleRate() const { return sampleRate; }
    virtual void DoTokenIdle() { }
    // The plug-in's view, made when the host first opens it; null for none.
    virtual CPlugInView* CreateCPlugInView() { return nullptr; }
    CPlugInView* GetView() const { return view.get(); }
    // The control under a point of the view: 0 for none.
    virtual ComponentResult ChooseControl(Point point, long* controlIndex);
    CEffectType* GetProcessType() const { return type; }

    // ---- Host side ----
    void SetProcessType(CEffectType* t) { type = t; }
    void SetHostEvents(RTASHostEvents_i* events) { hostEvents = events; }
    // A control change that comes from the host; the plug-in follows.
    ComponentResult HostSetControlValue(long index, long value);
    // The view, made on the first call; null when the plug-in has none.
    CPlugInView* OpenView();
    void DeleteView();

private:
    std::vector<std::unique_ptr<CPluginControl>> controls;
    std::vector<ChunkEntry> chunks;
    long sampleRate = 44100;
    std::unique_ptr<CPlugInView> view;
    CEffectType* type = nullptr;
    RTASHostEvents_i* hostEvents = nullptr;
};

// A process that is an effect: it starts with EffectInit and may name its
// master bypass control.
class CEffectProcess : public virtual CProcess {
public:
    // The kit's call once the process exists and knows its type.
    virtual void EffectInit() { }
    void DefineMasterBypassControlIndex(long index) { masterBypassIndex = index; }
    long GetMasterBypassControlIndex() const { return masterBypassIndex; }
    // The master bypass control is on.
    bool IsBypassed() const;
    ComponentResult CompareActiveChunk(SFicPlugInChunk* chunk, bool* isEqual) override;

private:
    long masterBypassIndex = 0;
};

// An effect that takes and gives MIDI. It logs in to the host's MIDI once
// (the host attaches its MIDI state first) and makes its nodes then.
class CEffectProcessMIDI : public virtual CEffectProcess {
public:
    // kFicNoErr when the host took the log-in.
    ComponentResult MIDILogIn();
    ComponentResult MIDILogOut();
    bool IsMIDILoggedIn() const { return loggedIn; }
    CEffectMIDIState* GetMIDIState() const { return midiState; }
    // The host's direct-MIDI interface: its version and ticks per quarter note.
    long GetDirectMidiInterfaceVersion() const;
    long GetTicksPerQuarter() const;
    // One packet that the host sends outside the block's buffer.
    virtual void HandleDirectMidiEvent(const DirectMidiPacket* packet) { (void)packet; }

    // Host side.
    void AttachMIDIState(CEffectMIDIState* state) { midiState = state; }

private:
    CEffectMIDIState* midiState = nullptr;
    bool loggedIn = false;
};

// An effect that renders on the host's real-time engine.
class CEffectProcessRTAS : public virtual CEffectProcess {
public:
    // One block: inputs (with the side chain after the main inputs while one
    // is connected) and outputs, `frames` long, at most the maximum quantum.
    virtual void RenderAudio(float** inputs, float** outputs, long frames) = 0;
    long GetMaximumRTASQuantum() const { return maximumQuantum; }
    // The input index of the side chain, or kNoSideChainConnection.
    long GetSideChainConnectionNum() const { return sideChainInput; }

    // Host side.
    void SetMaximumRTASQuantum(long frames) { maximumQuantum = frames; }
    void SetSideChainConnectionNum(long input) { sideChainInput = input; }

private:
    long maximumQuantum = 1024;
    long sideChainInput = kNoSideChainConnection;
};

// A process that wants the host's idle calls on the main thread.
class CFicIdleClient {
public:
    virtual ~CFicIdleClient() = default;
    virtual void DoFicClientIdle() { }
};
