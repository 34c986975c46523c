#pragma once

#include "framework/Part.h"
#include "framework/PartGroup.h"
#include "framework/Synth.h"

#include <atomic>

// A stereo effect on the framework's plug-in object: volume and balance as
// host parameters and an audio path that passes the input through with
// them. Its one instrument slot holds an empty part group, so the object
// becomes ready as a product with its instruments does.
//
// vendorSpecific ('MiTp', query) answers the object's state to tests; see
// the Query enum.
class TestProduct : public Synth {
public:
    enum Parameter { kVolume, kBalance, kNumParams };
    static constexpr VstInt32 kUniqueId = vstFourCC("MiTp");
    enum Query : VstInt32 {
        QueryLive = vstFourCC("Live"), // TestProduct objects alive in the process
        QueryOpened = vstFourCC("Opnd"),
        QueryReady = vstFourCC("Rdy?"),
        QueryRateKnown = vstFourCC("Rat?"),
        QueryRate = vstFourCC("Rate"), // the object's sample rate, rounded
        QueryHost = vstFourCC("Host"),
        QueryHostVersion = vstFourCC("HVer"),
        QueryRegistry = vstFourCC("Regs"), // records in use
        QueryResumes = vstFourCC("Rsms"), // resumes of the instrument slot
        QueryHostCalls = vstFourCC("Call"), // host calls in progress
        QueryOpeningCounter = vstFourCC("OCnt"),
        QueryTimer = vstFourCC("Timr"), // the idle timer runs
        QueryDirty = vstFourCC("Drty"), // entries marked for the editor since the last query, one bit each
    };

    explicit TestProduct(audioMasterCallback audioMaster);
    ~TestProduct() override;

    void open() override;
    void closeShutdown() override;
    void initECS() override { }
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;

    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstPlugCategory getPlugCategory() override { return kPlugCategEffect; }
    VstIntPtr vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f) override;
    void editorSetDirty(int local, bool now) override;

private:
    // The instrument slot: counts its resumes.
    class PassThrough : public PartGroup_c {
    public:
        void resume() override
        {
            ++resumes;
            PartGroup_c::resume();
        }
        std::atomic<int> resumes { 0 };
    };

    // Volume and balance of the one instrument memory, as 0..1000.
    class Levels : public Part_c {
    public:
        void getParaSetPtr(ParaSet_c** slot, int sets) override;
        int getChunkId() override { return vstFourCC("Lvls"); }
    };

    // The table: volume and balance for the host; an inner entry linked
    // with the volume.
    void fillTable();

    PassThrough instrument;
    Levels levels;
    std::atomic<unsigned> dirty { 0 };
};
