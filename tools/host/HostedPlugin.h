#pragma once

#include "platform/vst2/VstRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// One VST 2 plug-in loaded from its shared library the way a host loads it,
// and the host callback it talks to. Several may live in one process, each
// loaded in turn: a plug-in's record carries its host in `user` once built,
// and while it is being built the callback answers for the latest load.
//
// Threads: one thread at a time per instance; loads one at a time.
class HostedPlugin {
public:
    struct MidiMessage {
        std::int64_t frame; // from the start of the rendering
        unsigned char bytes[3];
    };

    HostedPlugin();
    // Switches the plug-in off, closes it and unloads the library.
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    // Loads, opens and sets up the plug-in; on failure says why in `error`.
    bool load(const std::string& path, float sampleRate, int blockSize, std::string& error);
    AEffect* effect() const { return aeffect; }

    VstIntPtr dispatch(
        VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
    // Gives the current program the chunk of the program file (.fxp) file,
    // whose id must be the plug-in's; on failure says why in `error`.
    bool loadProgramFile(const std::string& file, std::string& error);
    // A text the plug-in writes into a buffer we give it, which is larger
    // than any it may write.
    std::string text(VstInt32 opcode, VstInt32 index = 0);
    void switchOn();
    void switchOff();

    // The transport served through audioMasterGetTime.
    void setTransport(double tempo, int numerator, int denominator, bool playing);
    // Runs one block: the transport stands at `frame` frames from the start.
    void process(float** inputs, float** outputs, int frames, std::int64_t frame);
    // Under valgrind's callgrind started with --collect-atstart=no, counts
    // only inside the plug-in's processing call; elsewhere it changes nothing.
    void collectInProcess(bool on) { collect = on; }

    // MIDI the plug-in sent since the last take; at most kMaxMidi per block.
    static constexpr std::size_t kMaxMidi = 4096;
    std::vector<MidiMessage> takeMidi();
    std::size_t droppedMidi() const { return dropped; }
    int latencyChanges() const { return ioChanges; }
    // Prints the plug-in's automation calls (begin-edit, automate,
    // end-edit) to standard output as they come.
    void setPrintEdits(bool state) { printEdits = state; }

private:
    static VstIntPtr VSTCALLBACK hostCallback(
        AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    void* library = nullptr;
    AEffect* aeffect = nullptr;
    bool on = false;
    bool inProcess = false;
    bool printEdits = false;
    bool collect = false;
    float rate = 44100.0f;
    int block = 512;
    VstTimeInfo timeInfo {};
    bool playing = true;
    bool firstBlock = true;
    std::int64_t blockStart = 0;
    std::vector<MidiMessage> midi;
    std::size_t dropped = 0;
    int ioChanges = 0;
    std::string directory;
};
