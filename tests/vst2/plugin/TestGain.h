#pragma once

#include "platform/vst2/AudioEffectX.h"

#include <atomic>

// A stereo pass-through with a gain and a delay that it reports as its
// latency; four programs saved as opaque chunks. After a gain change it sends
// the host one controller-7 event from the next block.
class TestGain : public AudioEffectX {
public:
    enum Parameter { kGain, kDelay, kNumParams };
    static constexpr int kNumPrograms = 4;
    static constexpr int kMaxDelay = 64;
    static constexpr VstInt32 kUniqueId = vstFourCC("MiTg");

    explicit TestGain(audioMasterCallback audioMaster);
    ~TestGain() override;

    void resume() override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;

    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 1000; }
    VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
    VstInt32 canDo(char* text) override;
    // ('MiTg', 'Live') answers the number of TestGain objects alive in the
    // process, so a test can see that the host's close deleted one.
    VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg) override;

private:
    struct Program {
        char name[kVstMaxProgNameLen];
        float gain;
        float delay;
    };
    struct ProgramChunk {
        VstInt32 magic;
        Program program;
    };
    struct BankChunk {
        VstInt32 magic;
        VstInt32 current;
        Program programs[kNumPrograms];
    };

    static bool valid(const Program& program);
    // Makes the current program's values the ones the audio runs with.
    void applyProgram();
    int delaySamples() const;

    Program programs[kNumPrograms];
    std::atomic<float> gain { 1.0f };
    std::atomic<int> delay { 0 };
    std::atomic<bool> gainChanged { false };
    std::atomic<int> gainController { 0 };
    float lines[2][2 * kMaxDelay] = {};
    int writePosition = 0;
    union {
        ProgramChunk programChunk;
        BankChunk bankChunk;
    } chunk;
    VstMidiEvent controller {};
    VstEvents outEvents {};
};
