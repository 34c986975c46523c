#pragma once

#include "effect/ChorusM.h"
#include "effect/CycleShaper.h"
#include "effect/DelayVek.h"
#include "effect/GloFil2.h"
#include "effect/InstrumentWithSeq.h"
#include "effect/SplitDelay.h"
#include "effect/VekHost.h"

#include <atomic>
#include <cstdint>

class VekGlo_c;

// The effect's one instrument. It receives no notes of its own: it holds one
// internal note while it runs, which keeps the modulation voice and the
// sequencers going, and per sub-block it runs the five modules in series
// (splitter, delay, cycle shaper, chorus, output filter), each switched on
// by the one before it. Five controllers reach the modulation voice through
// rings that smooth them and delay them by about 25 ms, so that they line
// up with the delayed audio.
//
// Threads: render and the controller rings run on the audio thread;
// startArps and stopArps on whichever thread resumes, suspends, loads or
// resynchronises, with the plug-in object's audio entry counter raised.
class VekInst_c : public InstrumentWithSeq_c {
public:
    static constexpr int InternalNote = 60;
    static constexpr int InternalVelocity = 100;
    static constexpr int Modules = 5;
    enum Ring_t { RingPitch, RingMod, RingBreath, RingFoot, RingExpr, Rings };

    VekInst_c();
    ~VekInst_c() override;

    using InstrumentWithSeq_c::create;
    using InstrumentWithSeq_c::getOutBuf;
    using InstrumentWithSeq_c::render;

    // Binds the instrument, its sequencers and its modules for instrument
    // `index`; nothing without a plug-in object or a global part.
    void create(VekHost_i* plugin, int index, VekGlo_c* glo);

    void setSampleRate(float rate) override;
    void resume() override;
    void suspend() override;
    void render(int n) override;
    void ReceiveMIDI(bool on) override;
    void prepareMIDICCValues(int n) override;
    void updateMIDICCValues() override;
    void syncMIDICCValues() override;
    InBuffer2_c* getOutBuf(int i) override;
    // Host notes change nothing.
    void AllNotesOff(int /*channel*/) override { }
    void noteOff(NoteC_c /*n*/) override { }
    void noteOn(NoteC_c /*n*/) override { }
    float getArpNoteLength() override;
    // v is a step's note value over 127: note 60 gives 0, a step of 48
    // notes a full swing.
    void setArpModSource(int slot, float v, bool modOnly) override;

    virtual void stopArps();
    // Step modulators only: the arpeggiator keeps its own pattern.
    virtual void syncArps(int samplesPerBar, int position, int bar);
    virtual void startArps();

    float getEffectAmount() const { return effectAmount.load(std::memory_order_relaxed); }
    void setEffectAmount(float a) { effectAmount.store(a, std::memory_order_relaxed); }
    SplitDelay_c& getSplitter() { return splitter; }
    DelayVek_c& getDelay() { return delay; }
    CycleShaper_c& getCycleShaper() { return shaper; }
    ChorusM_c& getChorus() { return chorus; }
    GloFil2_c& getOutputFilter() { return filter; }
    Parameter_c* getGloParams() const { return gloParams; }
    bool getCCReady() const { return ccReady.load(); }
    int getCCDelay() const { return ccDelay; }
    int getCCRingLength() const { return ccLength; }
    // The modulation voice works out the sub-block's value `step` (as its
    // arrays count them) next: the controllers it reads are that step's.
    void setControllerStep(int step) { ccStep = step; }

private:
    void freeRings();
    void allocRings(float rate);

    SplitDelay_c splitter;
    DelayVek_c delay;
    CycleShaper_c shaper;
    ChorusM_c chorus;
    GloFil2_c filter;
    Parameter_c* gloParams = nullptr;
    std::atomic<float> effectAmount { 0.0f };

    std::atomic<bool> ccReady { false };
    float* rings[Rings] = {};
    float ccDelayFactor = 0.0625f;
    int32_t ccDelay = 0; // D, in 8-frame steps
    int32_t ccLength = 0; // N, a power of two
    int32_t ccMask = 0;
    int32_t ccWrite = 0;
    // ccWrite before this sub-block's values; the first of its values that
    // starts a step here (1 when it goes on with one begun before); the
    // voice's step.
    int32_t ccBase = 0;
    int32_t ccFirst = 0;
    int32_t ccStep = 0;

    VekGlo_c* glo = nullptr;
    VekHost_i* plugin = nullptr;
};
