#pragma once

#include "effect/Glide.h"
#include "effect/LFOSimp.h"
#include "foundation/BlockSize.h"
#include "framework/ModGrid.h"
#include "framework/Tone.h"

#include <atomic>
#include <cstdint>
#include <memory>

class VekGlo_c;
class VekInst_c;

// What the modulation voice needs of the effect object: the plug-in side of
// the framework voice and the effect's instrument.
class VekToneHost_i {
public:
    virtual ~VekToneHost_i() = default;
    virtual ToneHost_i* getToneHost() = 0;
    virtual VekInst_c* getVekInstrument(int i) = 0;
};

// The effect's modulation voice, the voice of the effect instrument's
// internal note. It owns the two LFOs, offers 13 sources and 26
// destinations to the framework matrix, starts every sub-block from base
// values taken from the module parameters and the effect amount (on their
// way across the host's block when the host moved them), and then, once per
// 8-frame step, evaluates the matrix and writes each destination's value
// into its modulation value array, where the modules read it.
//
// Threads: create and createModMatrix run on the host thread while the
// effect opens; everything else on the audio thread, allocation-free.
class VekTone_c : public Tone_c {
public:
    static constexpr int ModArrays = 23;
    // Entries per array: one per step of a sub-block.
    static constexpr int ModArrayEntries = 10;
    static constexpr int StepFrames = ModGrid::Frames;
    static constexpr float ProgramVolumeSeconds = 0.025f;
    static constexpr int Lfos = 2;
    // Frames between two recompilations of the matrix.
    static constexpr int RefreshFrames = 4000;
    // Modulation value array of each destination of the list; the last
    // three are the amounts of slots 1 to 3.
    static constexpr int DestArray[]
        = { 8, 0, 1, 16, 17, 9, 18, 19, 20, 21, 22, 10, 11, 13, 12, 15, 14, 3, 4, 5, 6, 7, 2 };
    static constexpr int OutputVolumeArray = 7;
    static constexpr int OutputVolumeDest = 21;
    static constexpr int AmountDests = 3;
    // The matrix's slots that are evaluated.
    static constexpr int Slots = 7;
    // Arrays 0 .. SettingArrays - 1 start from the modules' settings and
    // the output volume, which a host may jump or ramp: their base values
    // glide across the host's block (Glide_c), as the slots' amounts do.
    static constexpr int SettingArrays = 8;
    // One more array beside the destinations': per step, which arrays'
    // base values the glides moved (GlideSteps).
    static constexpr int GlideArray = ModArrays;
    static constexpr int Arrays = ModArrays + 1;

    VekTone_c();
    ~VekTone_c() override;

    using Tone_c::create;
    using Tone_c::prepProc;

    // Binds the voice to the effect object and the global part holding the
    // matrix; nothing without a plug-in object.
    void create(VekToneHost_i* plugin, VekGlo_c* glo, int index);
    // Defines the sources and destinations once instrument 0 exists.
    void createModMatrix();
    // Array a (0..22, and GlideArray) of the effect object's modulation
    // values, at least ModArrayEntries long; null leaves the array unwritten.
    void setModArray(int a, float* values);

    void setSampleRate(float rate) override;
    // A switch-on: the voice's next sub-block starts as a new voice's first
    // does, its output volume and its steps from where a new one starts.
    // Safe from any thread.
    void resume() override;
    void prepProc(int voice, NoteC_c n, bool first, bool second) override;
    // One sub-block of n frames; the voice never ends.
    bool render(int n) override;
    void premodulate() override;
    void renderMod(int n);
    void rampMod(int steps);

    // Raised by the parameter reactions: the LFO takes the instrument's sync
    // phase at the next sub-block.
    void requestLfoSync(int i)
    {
        if (i >= 0 && i < Lfos)
            lfoSyncRequest[i].store(true, std::memory_order_relaxed);
    }

    LFOSimp_c& getLfo(int i) { return lfo[i == 0 ? 0 : 1]; }
    VekInst_c* getVekInstrument() const { return vekInst; }
    float getBase(int a) const { return a >= 0 && a < ModArrays ? base[a] : 0.0f; }
    float getNoteSource() const { return noteSource; }
    int getLfoCounter(int i) const { return lfoCounter[i == 0 ? 0 : 1]; }
    float getLfoIncrement(int i) const { return lfoIncrement[i == 0 ? 0 : 1]; }
    bool getFollowNeeded() const { return followNeeded; }

private:
    // Takes what the parameter reactions raised for the coming sub-block:
    // LFOs to put at the instrument's sync phase.
    void takeTargets();
    // The settings' part of premodulate: the effect amount, the slots'
    // amounts and the base values the settings give, at which the glides
    // aim; once per sub-block.
    void takeSettings();
    // The other part: the base values where the glides are at the step's
    // first frame, the slots' amounts, and the routings that hold through
    // the pass applied.
    void applyBases();
    void recompile();
    // What a switch-on starts afresh (audio thread).
    void restart();
    // A follow buffer's value at the first frame of the current step.
    float followValue(const float* buffer) const;

    LFOSimp_c lfo[Lfos];
    VekInst_c* vekInst = nullptr;
    float noteSource = 0.0f;
    int32_t lfoCounter[Lfos] = {};
    float lfoIncrement[Lfos] = {};
    float lfoValue[Lfos] = {};
    int32_t followPos = 0;
    int32_t followFrames = 0;
    std::unique_ptr<float[]> pitchFollow;
    std::unique_ptr<float[]> volumeFollow;
    float pitchFollowSource = 0.0f;
    float volumeFollowSource = 0.0f;
    // The step modulators' values, read at every step.
    float stepMod[2] = {};
    // Sources the list does not name read this.
    float silent = 0.0f;
    float baseSave[ModArrays] = {};
    float base[ModArrays] = {};
    float* modArray[Arrays] = {};
    // The settings' base values, then the slots' amounts, on their way
    // (audio thread); jumped, not glided, at the voice's start and after a
    // program change, whose own glides follow.
    static constexpr int Glides = SettingArrays + Slots;
    Glide_c glide[Glides];
    bool jumpSettings = true;
    // The arrays each glide moves (a bit per array), the glides' values at
    // the step before, and whether any of them moves the steps of this
    // sub-block.
    unsigned glideArrays[Glides] = { 1u << 0, 1u << 1, 1u << 2, 1u << 3, 1u << 4, 1u << 5, 1u << 6, 1u << 7 };
    float glideAtStep[Glides] = {};
    bool settingsMove = false;
    // The frame of the step being worked out, from the sub-block's first.
    int32_t stepFrame = 0;
    // Raised on whichever thread wrote the parameter.
    std::atomic<bool> lfoSyncRequest[Lfos] = {};
    // Raised by resume, taken by render.
    std::atomic<bool> restartAsked { false };
    int32_t stepIndex = 0;
    // The values of the step the last sub-block ended in, and whether that
    // step goes on: not before the first sub-block after the voice starts.
    float stepValues[Arrays] = {};
    bool stepUnderWay = false;
    // The step before refreshed the instrument's controllers.
    bool controllersMoved = false;
    float smoothedVolume = 1.0f;
    // The shares of its last value and of the new one the output volume
    // takes per step, and after a program change: per second the same at
    // every rate.
    float volumeKeep = 0.75f, volumeMove = 0.25f;
    float programVolumeKeep = 0.96f, programVolumeMove = 0.04f;
    // Steps left of the output volume's slow glide after a program change,
    // and whether the voice has worked out any step since it was made.
    int32_t volumeGlideSteps = 0;
    bool stepped = false;
    bool followNeeded = false;
    VekToneHost_i* plugin = nullptr;
    VekGlo_c* glo = nullptr;
};
