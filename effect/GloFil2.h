#pragma once

#include "effect/StereoPair.h"
#include "effect/VariatorInst.h"
#include "foundation/BlockSize.h"
#include "framework/Handoff.h"
#include "framework/ModGrid.h"

#include <atomic>
#include <cstdint>

class EffectHost_i;

// The chain's last module: a resonant state-variable high-pass, then a
// resonant state-variable low-pass, both run twice per sample with
// soft-clipped band states, added to what the splitter's dry path put into
// the host output. Its four modulated values come through the instrument's
// modulation delay, so they line up with the latency of the audio.
//
// Threads: render runs on the audio thread and alone touches the filter
// states and coefficients; cachePara publishes the rate's frequency scale
// and the values the modulation starts from as one set (Handoff), which the
// audio thread takes at the start of each sub-block; resume asks render to
// start again from silence.
class GloFil2_c final : public VariatorInst_c {
public:
    static constexpr int Columns = 6;
    enum Column_t { Version = 0, HPCutoff = 1, HPResonance = 2, LPCutoff = 3, LPResonance = 4, VUMeter = 5 };

    GloFil2_c() = default;
    ~GloFil2_c() override;

    using VariatorInst_c::create;
    using VariatorInst_c::getParaSetPtr;
    using VariatorInst_c::render;

    // Binds the effect object, the four modulation indexes base .. base + 3
    // and the meter.
    void create(EffectHost_i* plugin, int base);
    // The array of the steps the modulation voice's glides moved
    // (GlideSteps), delayed as the others; none (-1) plays every step at the
    // module's own pace.
    void setGlideArray(int array) { glideIdx = array; }

    int getChunkId() override;
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    void setSampleRate(float rate) override;
    // The filter starts again from silence at its next sub-block; safe from
    // any thread.
    void resume() override;
    // A loaded program's settings reach the filter one latency later, with
    // the program's sound, and may open a closed filter or move a resonance
    // far. Glided there, the filter would pass through settings neither
    // program has (a resonance swept across a tone swells it) and play the
    // new program's sound through the old program's filter for as long. So,
    // once it has sounded, the filter takes the new settings as they arrive
    // and fades to them from itself with the old ones over
    // ProgramFadeSeconds. Safe from any thread.
    void handlePrgChanged() override;
    void cachePara(CacheReason_t reason, int set, int column) override;
    void checkSetFlagReady() override;
    void render(int n) override;
    float getFadeTime() override;

    // The run-on one stage's resonance asks for, in seconds.
    static double resonanceFadeTime(double r);

    // What one sub-block works with: the unmodulated values the modulation
    // voice starts from, and the rate's frequency scale.
    struct Targets_t {
        double hpCutoff = 0.0;
        double lpCutoff = 0.0;
        double hpResonance = 0.0;
        double lpResonance = 0.0;
        double freqScale = 0.0;
    };
    // The last set published, taken now or, while a publish is under way,
    // when last taken (audio thread).
    const Targets_t& takeTargets();

    // The unmodulated values last published (not on the audio thread).
    double getHPCutoff() const { return targets.read().hpCutoff; }
    double getLPCutoff() const { return targets.read().lpCutoff; }
    double getHPResonance() const { return targets.read().hpResonance; }
    double getLPResonance() const { return targets.read().lpResonance; }

private:
    // The sub-block's coefficient steps: one per modulation step it
    // touches, on the modulation's grid.
    static constexpr int Steps = ModGrid::mostCount(MaxBlockSize);
    static constexpr float ProgramFadeSeconds = 0.005f;
    // How far the gains and the dampings move towards the modulated values
    // per step, and how much of their last value they keep.
    struct Pace_t {
        float gainMove, gainKeep, dampMove, dampKeep;
    };

    // The two stages' states, both channels side by side, and the input
    // samples before, for the first half-step's mean.
    struct State_t {
        StereoPair low1 {}, band1 {};
        StereoPair low2 {}, band2 {};
        float prevL = 0.0f, prevR = 0.0f;
    };
    // What the two stages run with over one step: the input scale on a
    // line from inScaleFrom, frame by frame, on a step the voice's glides
    // moved.
    struct Step_t {
        float gH, qH, gL, qL, inScale, inScaleFrom;
        bool line;
    };

    // A stage coefficient from a modulated cutoff, worked out again only
    // when the cutoff's bits or the rate's scale moved: an unmodulated
    // cutoff asks for the same one at every step, and each costs a sine.
    struct CoefficientCache_t {
        float at(double k, float v);
        uint32_t cutoffBits = 0xffffffffu; // a NaN no input has
        double scale = -1.0;
        float coefficient = 0.0f;
    };

    // Moves the smoothed gains and resonances one step towards the
    // modulated values at every step that starts in a sub-block of n frames
    // starting `phase` frames into a step, into step[0 .. steps - 1].
    // The step `jumpAt` (none when -1) takes the modulated values as they
    // are where they differ from the filter's, and what the filter ran with
    // before it is kept in fadeStep: returns whether it did.
    bool smoothGains(const float* hc, const float* hr, const float* lc, const float* lr, const float* glided,
        int phase, int n, double k, const Pace_t& pace, int jumpAt);
    // Filters n frames of both channels with the steps' coefficients and
    // its states and adds them to the outputs; returns the outputs' peak.
    float filterStereo(const Step_t* steps, State_t& st, const float* inL, const float* inR, float* outL,
        float* outR, int phase, int n);
    // Filters n frames, `phase` frames into the first of the steps, with the
    // crossfade from the old settings to the new under way; returns the
    // outputs' peak.
    float fadeStereo(
        const Step_t* steps, const float* inL, const float* inR, float* outL, float* outR, int phase, int n);

    Handoff<Targets_t> targets;
    Targets_t taken;
    EffectHost_i* plugin = nullptr;
    int modIdx[4] = { -1, -1, -1, -1 };
    int glideIdx = -1;
    float gL = 1.0f;
    float qL = 0.0f;
    float gH = 0.0f;
    float qH = 0.0f;
    Step_t step[Steps] {};
    // The step the last sub-block ended in, which the next may go on with.
    Step_t lastStep { 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, false };
    CoefficientCache_t highCoefficient;
    CoefficientCache_t lowCoefficient;
    // The rate's, for cachePara to publish.
    std::atomic<double> freqScale { 0.0 };
    // At the rate, for render to take (render leaves the part's rate alone,
    // which another thread may write meanwhile): the frames from a program
    // change's first modulation step to the step its settings reach the
    // filter, and the crossfade's frames.
    std::atomic<int> programDelayFrames { 0 };
    std::atomic<int> programFadeFrames { 1 };
    State_t state;
    std::atomic<float> fadeTime { 0.2f };
    std::atomic<bool> renderReady { false };
    // Taken by render at the start of its next sub-block.
    std::atomic<bool> clearRequested { false };
    std::atomic<bool> programChanged { false };
    // After a program change: the frames until its settings arrive (-1
    // none); the crossfade's frames left and in all; the old settings and
    // the states the fading copy runs with; whether the filter rendered
    // since it started from silence (audio thread).
    int arrivesIn = -1;
    int fadeLeft = 0;
    int fadeFrames = 1;
    Step_t fadeStep {};
    State_t fadeState;
    bool sounded = false;
};
