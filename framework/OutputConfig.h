#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

struct VstPinProperties;

// What the output configuration needs of the plug-in object and its host.
class OutputHost_i {
public:
    virtual ~OutputHost_i() { }

    // The host id of the object's host identification.
    virtual int getHost() = 0;
    virtual bool hasHostCallback() = 0;
    // The VST 2 base's channel counts.
    virtual void setNumOutputs(int channels) = 0;
    virtual void setNumInputs(int channels) = 0;
    // Asks the host; user-interface side only.
    virtual bool isOutputConnected(int channel) = 0;
    virtual int getInstrumentCount() = 0;
    // The instrument's "Output Selection".
    virtual int getOutputSelection(int instrument) = 0;
    virtual void setOutputSelection(int instrument, int value) = 0;
    // The instrument renders into output channel `channel` on.
    virtual void setInstrumentOutIdx(int instrument, int channel) = 0;
    virtual void updateEditor() = 0;
    virtual void updateHostDisplay() = 0;
    // Points the product's output buffer at the current output arrays.
    virtual void updateOutBuf() = 0;
    // Called on the audio thread when the outputs are not validated: the
    // object has validateOutputs run on the user-interface side (a command
    // to the idle routine). Must not allocate, wait or call the host.
    virtual void requestOutputValidation() = 0;
};

// The plug-in object's output configuration: stereo pairs and mono outputs
// shown to the host, shrunk to those the host has connected; the output
// arrays of the last block; the input arrays the rendering reads.
//
// A channel the host leaves out (a null array, in or out) is one of the
// configuration's own for the block: silence for an input, a stand-in that
// is rendered into and dropped for an output. The host's arrays are those
// of the block at hand only; an earlier block's are never used again.
//
// Threads: initOutputConfiguration, validateOutputs, setBlockFrames and
// getOutputProperties run on the user-interface side (or during set-up);
// clearOut, makeOptOut and prepareInput on the audio thread. The counts
// are published as one atomic word, and the arrays the audio thread uses
// are sized at set-up for every configuration validation can reach, so a
// validation never reallocates under the audio thread. The audio thread
// never asks the host itself: finding the outputs not validated, it asks
// for a validation once and carries on with the configuration it has.
class OutputConfig_c {
public:
    static constexpr int MaxCount = 0x7fff;
    // Floats beyond the host's block in each input copy buffer.
    static constexpr int InputCopyPad = 17;
    // Host ids whose outputs are taken as connected; the host id that reads
    // the input copies.
    static constexpr int HostOutputsConnectedA = 0;
    static constexpr int HostOutputsConnectedB = 5;
    static constexpr int HostReadsInputCopies = 18;

    // productName labels the output pins; it is kept, not copied.
    OutputConfig_c(OutputHost_i* host, const char* productName);
    OutputConfig_c(const OutputConfig_c&) = delete;
    OutputConfig_c& operator=(const OutputConfig_c&) = delete;
    virtual ~OutputConfig_c();

    // Stores the counts (clamped to 0..MaxCount), rebuilds the output
    // arrays and flags and, with a host callback, tells the base the
    // numbers of output channels and inputs.
    virtual void initOutputConfiguration(int stereo, int mono, int inputs);
    // Shrinks the configuration to the leading stereo pairs and mono
    // outputs that the host has connected (host ids 0 and 5: taken as
    // connected); the host and the editor are told only when that changed
    // it. Every instrument's output index is set again. User-interface
    // side only.
    virtual void validateOutputs();
    // Audio thread: host ids 0 and 5 validate at once; otherwise a
    // validation is requested once, and false returned while it is due.
    bool ensureValidated();
    // The next block asks for a validation again (after a bank load).
    void clearValidated();
    // Zeroes frames of every output channel the host gives.
    virtual void clearOut(float** outputs, int frames);
    // The block's output arrays (a stand-in, cleared, where the host gives
    // none); the product is told when one differs from the last block's.
    virtual void makeOptOut(float** outputs);
    // The block's input arrays: the host's, or a copy of them (host 18,
    // samples that are not numbers), or silence where the host gives none.
    virtual void prepareInput(float** inputs, int frames);
    virtual void setInsOutIdx(int instrument);
    virtual int getOutputProperties(int index, VstPinProperties* props);
    // The two input copy buffers (when the object has inputs) and the
    // stand-ins for outputs the host leaves out, for host blocks of n
    // frames; false (the old ones kept) when n is below 1 or the memory
    // cannot be had. Only while no block runs.
    bool setBlockFrames(int n);
    // The longest block the copies and stand-ins hold (0 before the first
    // setBlockFrames): longer host blocks are rendered in slices of it.
    int getBlockFrames() const { return blockFrames; }
    // Fills the process-wide zero block.
    static void initAudioCopyBuffers();

    int getStereoCount() const { return unpackStereo(config.load(std::memory_order_acquire)); }
    int getMonoCount() const { return unpackMono(config.load(std::memory_order_acquire)); }
    int getOutputChannels() const;
    // Stereo pairs plus mono outputs: the range of "Output Selection".
    int getOutputs() const;
    int getInputs() const { return inputs.load(std::memory_order_acquire); }
    bool areOutputsValidated() const { return validated.load(std::memory_order_acquire); }
    // The output array of channel i from the last makeOptOut, and whether
    // it was the one remembered before.
    float* getOutput(int i) const;
    bool isOutputSame(int i) const;
    float* getInputLeft() const { return inLeft; }
    float* getInputRight() const { return inRight; }
    float* getInputCopy(int i) const { return i == 0 ? copyLeft : i == 1 ? copyRight : nullptr; }
    int getInputCopyFrames() const { return copyFrames; }

private:
    static uint32_t pack(int stereo, int mono)
    {
        return static_cast<uint32_t>(stereo) | static_cast<uint32_t>(mono) << 16;
    }
    static int unpackStereo(uint32_t w) { return static_cast<int>(w & 0xffff); }
    static int unpackMono(uint32_t w) { return static_cast<int>(w >> 16); }
    static bool outputsTakenConnected(int hostId);

    OutputHost_i* host = nullptr;
    const char* productName = "";
    std::atomic<uint32_t> config { 0 };
    std::atomic<int> inputs { 0 };
    int capacity = 0;
    std::unique_ptr<std::atomic<float*>[]> outputs;
    std::unique_ptr<std::atomic<bool>[]> outputSame;
    std::atomic<bool> validated { false };
    std::atomic<bool> requested { false };
    // The stand-in of output channel i, blockFrames long; null before the
    // first setBlockFrames.
    float* standIn(int i) const;
    // Allocates the stand-ins of channels output channels for blocks of n
    // frames; the old ones (and their frames) stay when that fails.
    bool allocateStandIns(int channels, int n);

    float* copyLeft = nullptr;
    float* copyRight = nullptr;
    int copyFrames = 0;
    std::unique_ptr<float[]> standIns;
    int standInChannels = 0;
    int blockFrames = 0;
    float* inLeft = nullptr;
    float* inRight = nullptr;
};
