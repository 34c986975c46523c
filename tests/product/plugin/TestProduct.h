#pragma once

#include "framework/InBuffer2.h"
#include "framework/Part.h"
#include "framework/Synth.h"
#include "tests/product/plugin/TestInstrument.h"
#include "tests/product/plugin/TestQueries.h"
#include "tests/product/plugin/TestVoice.h"

#include <atomic>

// A stereo effect on the framework's plug-in object: volume and balance as
// host parameters and an audio path that passes the input through with
// them. The path runs as a product's does: the host's arrays go into
// registered buffers, the instrument renders from its input buffer to the
// output buffer a route gave it, and the MIDI notes it receives start its
// voice, whose modulation matrix routes the note's velocity into a level
// the voice adds to the sound (25 % of the velocity by default).
//
// A block that finds the object not ready (no usable sample rate yet)
// still passes the input through, straight.
//
// vendorSpecific (TestProductId, query) answers the object's state to
// tests; see TestQuery_t.
class TestProduct : public Synth {
public:
    enum Parameter { kVolume, kBalance, kNumParams };
    static constexpr VstInt32 kUniqueId = TestProductId;

    explicit TestProduct(audioMasterCallback audioMaster);
    ~TestProduct() override;

    void open() override;
    void closeShutdown() override;
    void initECS() override { }
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void prepareInput(float** inputs, int frames) override;
    void updateOutBuf() override;
    void processGuiHoldBufferCmd(HoldData_c cmd) override;

    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;

    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
    VstIntPtr vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f) override;
    void editorSetDirty(int local, bool now) override;

private:
    // Left and right gains from volume and balance.
    void gainsFromParameters();
    // The host's arrays without the plug-in object: input times the gains.
    void passStraight(float** inputs, float** outputs, VstInt32 frames);

    // Volume and balance of the one instrument memory, as 0..1000.
    class Levels : public Part_c {
    public:
        void getParaSetPtr(ParaSet_c** slot, int sets) override;
        int getChunkId() override { return vstFourCC("Lvls"); }
        // The gains follow every write on the writing thread, so the
        // audio thread only reads atomics.
        void postprocessParaChange(int set, int column) override;
        TestProduct* owner = nullptr;
    };

    // The table: volume and balance for the host; an inner entry linked
    // with the volume.
    void fillTable();

    Levels levels;
    std::atomic<unsigned> dirty { 0 };
    std::atomic<float> gains[2] = { 1.0f, 1.0f };
    InBuffer2_c hostIn;
    InBuffer2_c hostOut;
    InBuffer2_c voiceBus;
    TestMatrix matrix { 1 };
    TestInstrument instrument;
    TestVoice voice;
    int instrumentRecord = -1;
    std::atomic<int32_t> lastGuiCmd { 0 };
    std::atomic<int32_t> blocks { 0 };
};
