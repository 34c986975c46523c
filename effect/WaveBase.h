#pragma once

#include "framework/Part.h"

// The base of the wave parts: a few utilities on sample tables. Every
// operation accepts a null buffer or a count below what it needs and then
// leaves the buffer alone.
class WaveBase_c : public Part_c {
public:
    // Length of one single-cycle table.
    static constexpr int TableSize = 1024;
    static constexpr int TableMask = TableSize - 1;

    WaveBase_c() = default;
    ~WaveBase_c() override = default;

    // Sums the n samples in double precision and removes that offset.
    virtual void makeSym(float buf[], int n);
    // Removes the offset whose total is sum: it rises linearly over the first
    // samples, stays and falls back over the last ones, so the ends keep
    // their values; the result is scaled by 1 / (|offset| + 1). Only for
    // n > 40.
    virtual void makeSym(float buf[], int n, double sum);
    // Running sum (needs n > 1).
    virtual void changeToJ(float buf[], int n);
    // Differences, the inverse of changeToJ (needs n > 1).
    virtual void changeFromJ(float buf[], int n);
    // Scales the buffer to a peak of 1.0 unless its peak lies already within
    // 1/1.01 .. 1.0; returns the factor used (1.0 when untouched, 1,000,000
    // for a silent or empty buffer, 0 for a null one).
    virtual float norm0dBPeak(float buf[], int n);
    // Scales both buffers by one gain that brings the higher of their
    // positive and negative peaks to 1.0.
    virtual void norm0dBPeak(float a[], float b[], int n);
    // Hooks for destructive sample operations of wave parts that edit
    // samples; the wavetables have none.
    virtual void prepareDestructiveOperation() { }
    virtual void prepareDestructiveOperation(void* /*sampleInfo*/) { }
    virtual void prepareDestructiveMaster(void* /*sampleInfo*/) { }
    virtual void prepareDestructiveVirtual(void* /*sampleInfo*/) { }

    // One sample of a single-cycle table of TableSize samples at a phase in
    // table samples, linearly interpolated and wrapped around the cycle. A
    // phase that is not finite reads at 0. Safe on the audio thread.
    static float readTable(const float* table, double phase)
    {
        if (table == nullptr)
            return 0.0f;
        if (!(phase >= 0.0 && phase < TableSize))
            phase = wrapPhase(phase);
        const int i = static_cast<int>(phase);
        const float frac = static_cast<float>(phase - i);
        const float a = table[i & TableMask];
        const float b = table[(i + 1) & TableMask];
        return a + (b - a) * frac;
    }

    // The phase brought into 0 .. TableSize; 0 when it is not finite.
    static double wrapPhase(double phase);
};
