#pragma once

class CycleWaves_i;

// The one-shot oscillator of a playback voice: one cycle of a wavetable of
// 1024 samples, its two halves stretched to the replaced cycle's half-wave
// proportions and scaled to its two peaks.
class OscShot_c {
public:
    static constexpr int TableSize = 1024;

    void setWaves(CycleWaves_i* w) { waves = w; }
    // Prepares one cycle of passLength frames; nothing without waves, for a
    // pass of 1.99 frames or less, or a phase above 1.
    void prepCycle(int instrument, int note, float passLength, float symmetry, double phase, float firstGain,
        float secondGain);
    // The next sample; 0 until a cycle was prepared.
    float renderOne();
    void finish() { }

    double phase = 0.0;
    double firstInc = 0.0;
    double secondInc = 0.0;
    float firstGain = 0.0f;
    float secondGain = 0.0f;
    const float* table = nullptr;
    CycleWaves_i* waves = nullptr;
};
