#pragma once

#include "effect/ChorusM.h"
#include "effect/CycleShaper.h"
#include "effect/DelayVek.h"
#include "effect/GloFil2.h"
#include "effect/InstrumentWithSeq.h"
#include "effect/SplitDelay.h"
#include "effect/VekHost.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

class RenderBuffers_c;
class VekGlo_c;

// The effect's one instrument. It receives no notes of its own: it holds one
// internal note while it runs, which keeps the modulation voice and the
// sequencers going, and per sub-block it runs the five modules in series
// (splitter, delay, cycle shaper, chorus, output filter), each switched on
// by the one before it. Five controllers reach the modulation voice through
// rings that smooth them and delay them by about 25 ms, so that they line
// up with the delayed audio.
//
// A program load never cuts the sound: the chain fades out of the way into
// the input one latency later (the bypass), which sounds while the load
// holds the chain and for a latency after, and fades in again.
//
// Threads: render and the controller rings run on the audio thread, but
// for the switch-on, which starts them and the chain afresh with the audio
// thread kept out; startArps and stopArps on whichever thread resumes or
// suspends (the audio thread kept out too) and on the audio thread, which
// resynchronises after a load, with the plug-in object's audio entry
// counter raised. They change the note table, which the audio thread's
// MIDI intake uses without the program lock: a load leaves them to the
// audio thread.
class VekInst_c : public InstrumentWithSeq_c {
public:
    static constexpr int InternalNote = 60;
    static constexpr int InternalVelocity = 100;
    static constexpr int Modules = 5;
    // The bypass line's frames per channel: the latency of every rate up to
    // 655 kHz. Made with the instrument, so that no rate change replaces it
    // under a render that runs without the program lock.
    static constexpr int BypassFrames = 1 << 15;
    // How long the chain takes to fade out of the way of a load, and in
    // after it.
    static constexpr float LoadFadeSeconds = 0.005f;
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
    // A sub-block ends where a module of the chain switches on or off:
    // where the input first sounds after the chain went quiet, and where a
    // module's run-on ends.
    int cutSubBlock(int n) override;
    void renderHeld(int n) override;
    bool fadesForLoads() const override { return true; }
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
    // The song plays on at a new tempo, at a position of the block's start:
    // the synchronised phases whose bits are set in `phases` and the running
    // step modulators go on from where the song is (placeSyncPhases,
    // StepSeq_c::followSong).
    void followSong(unsigned phases, int samplesPerBar, int position, int bar);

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
    // The bypass line of channel c (0 or 1), for a look at what it holds
    // while no block is under way.
    std::span<float> getBypassLine(int c)
    {
        return c == 0 || c == 1 ? std::span<float>(bypass.get() + c * BypassFrames, BypassFrames)
                                : std::span<float>();
    }
    // The chain's share of the output: 1 but around a program load.
    float getChainGain() const { return chainGain; }
    // The modulation voice works out the sub-block's value `step` (as its
    // arrays count them) next: the controllers it reads are that step's.
    void setControllerStep(int step) { ccStep = step; }

private:
    void freeRings();
    void allocRings(float rate);
    // The controller rings as new ones start: zeros, read from their start
    // (audio thread, or no block under way).
    void clearRings();
    // At a switch-on, with no block under way: the controller rings, the
    // bypass line and the chain's share as a new instrument's.
    void restart();
    // The five modules in chain order.
    std::array<VariatorBase_c*, Modules> chain() { return { &splitter, &delay, &shaper, &chorus, &filter }; }
    // The host's arrays of the stretch: false when there are none.
    bool hostArrays(float* in[2], float* out[2], RenderBuffers_c& outputs);
    // The chain's input at the read positions: false without it (the chain
    // hears silence).
    bool chainInput(const float* in[2]) const;
    // Moves the chain's share towards its target over n frames, mixing the
    // bypass in for the rest (the output held before, prior, stays as it
    // is); then keeps the stretch's input in the bypass line.
    void mixBypass(float* const in[2], float* const out[2], const float* const prior[2], int n, float target);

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

    // The input one latency ago, both channels after each other; where the
    // next frame goes; the latency in frames (0 for none: a rate whose
    // latency the line cannot hold). Set where the rate is, read by any
    // render.
    std::unique_ptr<float[]> bypass;
    int32_t bypassPos = 0;
    std::atomic<int32_t> bypassDelay { 0 };
    std::atomic<float> fadeStep { 1.0f };
    float chainGain = 1.0f;
    // Frames the chain stays out after the lock held it.
    int32_t chainHeldBack = 0;

    VekGlo_c* glo = nullptr;
    VekHost_i* plugin = nullptr;
    // The internal note is held in the sequencers (startArps and stopArps'
    // own).
    bool internalNoteOn = false;
};
