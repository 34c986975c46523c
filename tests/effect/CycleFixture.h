#pragma once

#include "ModuleRig.h"

#include "effect/CycleHost.h"
#include "effect/CycleShaperChannel.h"
#include "foundation/BlockSize.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// Neutral modulation: the gain inputs (output volume, both EQ gains) at 1,
// every other input at 0; and equal-tempered notes at A = 440 Hz.
class FakeCycleHost : public CycleHost_i {
public:
    FakeCycleHost()
    {
        for (int d = 0; d < 32; ++d)
            for (int i = 0; i < 10; ++i)
                values[d][i] = (d == 7 || d == 12 || d == 14) ? 1.0f : 0.0f;
    }
    const float* getModSamplesDelayed(int destination) override
    {
        return destination >= 0 && destination < 32 ? values[destination] : nullptr;
    }
    int getNoteNr(float hz) override
    {
        if (!(hz > 0.0f))
            return 0;
        double n = 69.0 + 12.0 * std::log2(hz / 440.0);
        return n < 0.0 ? 0 : (n > 127.0 ? 127 : (int)std::lround(n));
    }
    void set(int input, float v)
    {
        for (int i = 0; i < 10; ++i)
            values[7 + input][i] = v;
    }
    float values[32][10];
};

// One channel at a given rate bound to the fake host, fed and rendered in
// blocks as the module does.
struct CycleRig {
    explicit CycleRig(float rate = 44100.0f, CycleWaves_i* waves = nullptr)
        : sampleRate(rate)
    {
        ch.create(0, waves, &host, 7);
        ch.setSampleRate(rate);
        ch.longestLength = 1e6f; // every length passes the cut filters
        ch.shortestLength = 0.0f;
        ch.bandPass = true;
    }
    // Analyses and renders the signal in blocks; returns the output.
    std::vector<float> run(const std::vector<float>& in, int block = MaxBlockSize)
    {
        std::vector<float> out(in.size(), 0.0f);
        for (size_t at = 0; at < in.size(); at += block) {
            int n = (int)std::min<size_t>(block, in.size() - at);
            ch.analyze(in.data() + at, n);
            ch.render(out.data() + at, n);
        }
        return out;
    }
    FakeCycleHost host;
    CycleShaperChannel_c ch;
    float sampleRate;
};
