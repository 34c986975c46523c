#pragma once

#include "effect/VariatorInst.h"

#include <atomic>

class EffectHost_i;

// The chain's first module: input gain and stereo width, then three paths.
// The chain path (the input low-passed at the modulated cutoff, scaled by
// the wet share) goes to the main output; the leak path (what the low-pass
// removed) and the dry path (the raw input scaled by the dry share) go
// through lines of the latency to the second output and to the host output.
//
// Threads: cachePara and setSampleRate publish gain, width and the cutoff
// scale through atomics, which render takes once per sub-block
// (takeTargets); the lines are replaced only behind a closed render
// gate once render has left. initBuffer and resume, safe from any thread,
// leave the clearing of the lines and of the filter to render's next
// sub-block.
class SplitDelay_c final : public VariatorInst_c {
public:
    static constexpr int Columns = 7;
    enum Column_t {
        Version = 0,
        Cutoff = 1,
        Leak = 2,
        Bypass = 3,
        InputVol = 4,
        VUMeter = 5,
        StereoWidth = 6
    };
    static constexpr float MinRate = 1000.0f; // rates up to this one are not taken
    static constexpr int Lines = 6;

    SplitDelay_c() = default;
    ~SplitDelay_c() override;

    using VariatorInst_c::create;
    using VariatorInst_c::getParaSetPtr;
    using VariatorInst_c::render;

    // Binds the effect object, the first modulation array and the meter.
    void create(EffectHost_i* plugin, int base);
    // The host output, into which the dry path adds.
    void setOutBuf3(InBuffer2_c* b) { outBuf3 = b; }

    int getChunkId() override;
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    void setSampleRate(float rate) override;
    void resume() override;
    // The lines start again from silence at render's next sub-block.
    void initBuffer() override;
    void cachePara(CacheReason_t reason, int set, int column) override;
    void checkSetFlagReady() override;
    void render(int n) override;
    float getFadeTime() override { return 0.055f; }
    // Sound after silence: the glides start where they would settle.
    void startRender() override;

    void allocateBuffer();
    void freeBuffer();

    // The unmodulated values the modulation voice starts from.
    double getCutoff() const { return cutoff.load(std::memory_order_relaxed); }
    double getLeak() const { return leak.load(std::memory_order_relaxed); }
    double getDryShare() const { return dryShare.load(std::memory_order_relaxed); }
    int getLineLength() const { return lineLength; }

private:
    enum Request_t : unsigned { ClearLines = 1, ClearFilter = 2 };
    // What one sub-block works with.
    struct Targets_t {
        float gain;
        float width;
        float cutoffScale;
    };
    Targets_t takeTargets() const;
    void clearLines();
    void clearFilter();

    InBuffer2_c* outBuf3 = nullptr;
    EffectHost_i* plugin = nullptr;
    std::atomic<double> cutoff { 0.0 };
    std::atomic<double> leak { 0.0 };
    std::atomic<double> dryShare { 0.0 };
    // leak left, leak right, dry left, dry right, meter left, meter right
    float* lines[Lines] = {};
    int lineLength = -1;
    int linePos = -1;
    int modBase = -1;
    float c = 1.0f;
    float smoothLeak = 0.0f;
    float smoothDry = 0.0f;
    std::atomic<float> ks { 0.0f };
    std::atomic<float> gain { 1.0f };
    std::atomic<float> width { 1.0f };
    float blockPeak = 0.0f;
    // The next sub-block sets the glides to where they settle (audio thread).
    bool settle = true;
    double s1L = 0.0, dL = 0.0, s2L = 0.0;
    double s1R = 0.0, dR = 0.0, s2R = 0.0;
    std::atomic<bool> linesReady { false };
};
