#pragma once

#include "../framework/FakePartHost.h"

#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"
#include "tests/support/Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

constexpr double Pi = std::numbers::pi;

// Two channels of samples.
struct Stereo {
    std::vector<float> l;
    std::vector<float> r;
};

// A module bound to a fake plug-in object and two stereo buffers of one
// sub-block each: the input and the output (the same one for a module that
// works in place). run pushes a signal through in sub-blocks and collects
// what the output buffer holds after each.
template <class Module> struct ModuleRig {
    Module m;
    FakePartHost host;
    ParaSet_c* table = nullptr;
    InBuffer2_c in;
    InBuffer2_c out;
    bool inPlace;
    std::vector<bool> rendered; // what render (bool, int) returned per sub-block
    std::vector<InBuffer2_c*> extra; // further outputs, started with each sub-block

    // bpm: the tempo the fake plug-in object took from its host.
    explicit ModuleRig(float rate, bool inPlace_ = false, double bpm = SongTempo_c::Initial)
        : inPlace(inPlace_)
    {
        host.tempo.set(bpm);
        initAudioCopyBuffers();
        EXPECT_TRUE(in.create("in", MaxBlockSize, 2, NullBuffer, false, true));
        EXPECT_TRUE(out.create("out", MaxBlockSize, 2, NullBuffer, false, true));
        host.registerPart(&m);
        m.setSynthPtr(&host);
        m.getParaSetPtr(&table, 1);
        m.create(&host, nullptr);
        m.setSampleRate(rate);
        m.setInBuf(&in);
        m.setOutBufFixed(inPlace ? &in : &out, nullptr);
    }

    // The number as the parameter shows it, e.g. 0.5 for 50 % of a
    // precision-2 column.
    void set(int column, int raw) { m.setParaVal(0, column, raw); }

    // Frames of input through the module in sub-blocks of n; `on` tells
    // the switch per sub-block index.
    Stereo run(const Stereo& input, int n = MaxBlockSize, std::function<bool(int)> on = nullptr)
    {
        Stereo got;
        const int frames = static_cast<int>(input.l.size());
        for (int at = 0, block = 0; at < frames; at += n, ++block) {
            const int k = std::min(n, frames - at);
            in.prepCycle(k);
            if (!inPlace)
                out.prepCycle(k);
            for (InBuffer2_c* b : extra)
                b->prepCycle(k);
            float* l = nullptr;
            float* r = nullptr;
            EXPECT_TRUE(in.wantWriteStereo(&l, &r));
            for (int i = 0; i < k; ++i) {
                l[i] += input.l[at + i];
                r[i] += input.r[at + i];
            }
            in.doneWriteStereo();
            rendered.push_back(m.render(on ? on(block) : true, k));
            InBuffer2_c& o = inPlace ? in : out;
            if (o.getWriteState() == InBuffer2_c::NothingWritten) {
                got.l.insert(got.l.end(), k, 0.0f);
                got.r.insert(got.r.end(), k, 0.0f);
                continue;
            }
            EXPECT_TRUE(o.wantReadStereo(&l, &r));
            got.l.insert(got.l.end(), l, l + k);
            got.r.insert(got.r.end(), r, r + k);
        }
        return got;
    }
};

inline Stereo silence(int frames)
{
    return Stereo { std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f) };
}

// The largest magnitude from sample `from` on.
inline float peakFrom(const std::vector<float>& s, size_t from)
{
    return static_cast<float>(audio::peak(s, from));
}

// Uniform noise of the given peak on both channels (the right one its own),
// the same for the same seed.
inline Stereo noise(int frames, float peak, unsigned seed = 1)
{
    Stereo s = silence(frames);
    unsigned x = seed;
    const auto next = [&] {
        x = x * 1664525u + 1013904223u;
        return peak * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    };
    for (int i = 0; i < frames; ++i) {
        s.l[i] = next();
        s.r[i] = next();
    }
    return s;
}

// The first frame holding a sample that is not a finite number, or -1.
inline long firstNonFinite(const Stereo& s)
{
    for (size_t i = 0; i < s.l.size(); ++i)
        if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i]))
            return static_cast<long>(i);
    return -1;
}

inline Stereo impulse(int frames, float left, float right)
{
    Stereo s = silence(frames);
    s.l[0] = left;
    s.r[0] = right;
    return s;
}

// A sine of hz at rate with the given peak, starting at phase (radians);
// the default phase keeps the first samples off a zero crossing.
inline std::vector<float> sine(double hz, double rate, int frames, double amp = 0.5, double phase = 0.3)
{
    std::vector<float> v(frames);
    for (int i = 0; i < frames; ++i)
        v[i] = static_cast<float>(amp * std::sin(2.0 * Pi * hz * i / rate + phase));
    return v;
}

// The same sine on both channels, from phase 0.
inline Stereo tone(int frames, double hz, float amp, double rate = 44100.0)
{
    std::vector<float> v = sine(hz, rate, frames, amp, 0.0);
    return Stereo { v, v };
}

// A sine on the left and its cosine on the right: the two sides never
// cancel.
inline Stereo quadratureTone(int frames, double hz, float amp, double rate = 44100.0)
{
    return Stereo { sine(hz, rate, frames, amp, 0.0), sine(hz, rate, frames, amp, Pi / 2) };
}
