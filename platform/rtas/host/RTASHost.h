#pragma once

#include "platform/rtas/CCustomView.h"
#include "platform/rtas/CProcess.h"
#include "platform/rtas/CProcessGroup.h"

#include <cstdint>
#include <string>
#include <vector>

// The host side of the kit, as tests and tools drive a bundle: load it,
// take its process group, make instances of an effect type and drive them
// the way a host does.
//
// Threads: one thread drives everything (the host's main and audio thread
// in one), unless a test says otherwise.
namespace rtas_host {

// A bundle loaded from its shared object; the group is deleted and the
// object closed with it. The object stays mapped (RTLD_NODELETE): the Mac
// OS X stand-in keeps interned texts for the life of the process.
class Bundle_c {
public:
    explicit Bundle_c(const char* path);
    ~Bundle_c();
    Bundle_c(const Bundle_c&) = delete;
    Bundle_c& operator=(const Bundle_c&) = delete;

    // Null when the bundle did not load or made no group; error() says why.
    CProcessGroup* group() const { return processGroup; }
    const std::string& error() const { return message; }

private:
    void* library = nullptr;
    CProcessGroup* processGroup = nullptr;
    std::string message;
};

// One plug-in instance. Construction does what a host does when the user
// inserts the plug-in: the process through the type's creator, the host's
// MIDI attached, the maximum quantum and side chain set, EffectInit, the
// sample rate.
class Instance_c final : public RTASHostEvents_i {
public:
    struct Options {
        long sampleRate = 48000;
        long maxQuantum = 1024;
        // The host offers MIDI (log-in allowed).
        bool midi = true;
        // The host refuses MIDI nodes.
        bool refuseNodes = false;
        long interfaceVersion = 7;
        bool sideChain = false;
    };
    // What the host heard from the plug-in, in order: its touch of a
    // control, its changes, its release.
    struct Event {
        enum Kind { Touch, Change, Release } kind;
        long index;
        long value;
        bool operator==(const Event&) const = default;
    };

    Instance_c(CEffectType* type, const Options& options);
    explicit Instance_c(CEffectType* type)
        : Instance_c(type, Options())
    {
    }
    ~Instance_c();
    Instance_c(const Instance_c&) = delete;
    Instance_c& operator=(const Instance_c&) = delete;

    bool isValid() const { return process != nullptr; }
    CEffectProcess* getProcess() const { return process; }
    CEffectProcessRTAS* getRenderer() const { return renderer; }

    ComponentResult setSampleRate(long rate);
    // One quantum: the queued MIDI delivered, RenderAudio, the plug-in's
    // MIDI taken. inputs: two channels (and the side chain's one when
    // connected); outputs: two channels.
    void render(float** inputs, float** outputs, long frames);
    // Stereo in, stereo out, in quanta of at most `quantum` frames.
    void renderSignal(const std::vector<float> in[2], std::vector<float> out[2], long quantum);
    void queueMidi(const DirectMidiPacket& packet) { pendingMidi.push_back(packet); }
    void sendDirectMidi(const DirectMidiPacket& packet);
    // The packets the plug-in sent since the last call.
    std::vector<DirectMidiPacket> takeMidiOut();
    CEffectMIDIState& midi() { return midiState; }

    // Controls as the host's window moves them.
    ComponentResult moveControl(long index, long value);
    long controlValue(long index) const;
    CPluginControl* control(long index) const { return process->GetControl(index); }
    long controlCount() const { return process->GetNumControls(); }
    const std::vector<Event>& events() const { return heard; }
    void clearEvents() { heard.clear(); }

    // Chunks as the host saves and restores them: the whole record.
    std::vector<unsigned char> getChunk(OSType id, ComponentResult* result = nullptr);
    ComponentResult setChunk(OSType id, std::vector<unsigned char> record);
    bool compareChunk(const std::vector<unsigned char>& record);

    // The idle calls of the host's main loop.
    void idle();

    // The plug-in window: a view made and given a window's port; false when
    // the plug-in has no view.
    bool openView();
    void closeView();
    CCustomView* view() const;
    // The window's content size.
    short windowWidth() const;
    short windowHeight() const;
    void draw();
    void click(short h, short v);
    // The control under a point of the view, 0 for none.
    long chooseControl(short h, short v);

    // RTASHostEvents_i
    void ControlTouched(long index) override;
    void ControlChanged(long index, long value) override;
    void ControlReleased(long index) override;

private:
    CEffectMIDIState midiState;
    CEffectProcess* process = nullptr;
    CEffectProcessRTAS* renderer = nullptr;
    std::vector<DirectMidiPacket> pendingMidi;
    std::vector<DirectMidiPacket> midiOut;
    std::vector<Event> heard;
    WindowRef window = nullptr;
    bool sideChain = false;
};

} // namespace rtas_host
