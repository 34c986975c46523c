#pragma once

#include "effect/VariatorInst.h"

#include <atomic>

class EffectHost_i;

// The chain's last module: a resonant state-variable high-pass, then a
// resonant state-variable low-pass, both run twice per sample with
// soft-clipped band states, added to what the splitter's dry path put into
// the host output. Its four modulated values come through the instrument's
// modulation delay, so they line up with the latency of the audio.
//
// Threads: render runs on the audio thread and alone touches the filter
// states and coefficients; cachePara, setSampleRate and resume publish
// through atomics what render takes at its next sub-block.
class GloFil2_c : public VariatorInst_c {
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

    int getChunkId() override;
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    void setSampleRate(float rate) override;
    // The filter starts again from silence at its next sub-block; safe from
    // any thread.
    void resume() override;
    void cachePara(CacheReason_t reason, int set, int column) override;
    void checkSetFlagReady() override;
    void render(int n) override;
    float getFadeTime() override;

    // The run-on one stage's resonance asks for, in seconds.
    static double resonanceFadeTime(double r);

    double getHPCutoff() const { return hpCutoff.load(std::memory_order_relaxed); }
    double getLPCutoff() const { return lpCutoff.load(std::memory_order_relaxed); }
    double getHPResonance() const { return hpResonance.load(std::memory_order_relaxed); }
    double getLPResonance() const { return lpResonance.load(std::memory_order_relaxed); }

private:
    struct Channel_t {
        double low1 = 0.0, high1 = 0.0, band1 = 0.0;
        double low2 = 0.0, high2 = 0.0, band2 = 0.0;
    };
    // One half-step of both stages on one channel; returns the low-pass.
    double halfStep(Channel_t& ch, double u);
    static void clearChannel(Channel_t& ch, float& prev);
    // y when it and the channel's states are finite; else the channel is
    // cleared and 0 returned.
    static float settle(Channel_t& ch, float& prev, float y);

    std::atomic<double> hpCutoff { 0.0 };
    std::atomic<double> lpCutoff { 0.0 };
    std::atomic<double> hpResonance { 0.0 };
    std::atomic<double> lpResonance { 0.0 };
    float inScale = 0.0f;
    EffectHost_i* plugin = nullptr;
    int modIdx[4] = { -1, -1, -1, -1 };
    float gL = 1.0f;
    float qL = 0.0f;
    float gH = 0.0f;
    float qH = 0.0f;
    std::atomic<double> freqScale { 0.0 };
    Channel_t left;
    Channel_t right;
    float prevL = 0.0f;
    float prevR = 0.0f;
    std::atomic<float> fadeTime { 0.2f };
    std::atomic<bool> renderReady { false };
    // Taken by render at the start of its next sub-block.
    std::atomic<bool> clearRequested { false };
};
