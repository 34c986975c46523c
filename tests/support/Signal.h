#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <vector>

// The material the sound tests play through the effect, and what they
// measure of what comes out. Every generator is the same on every run.
namespace audio {

using Channel = std::vector<float>;

// ---- material ----

inline Channel sine(double hz, double rate, std::size_t frames, double peak = 0.5, double phase = 0.0)
{
    Channel x(frames);
    const double w = 2.0 * std::numbers::pi * hz / rate;
    for (std::size_t n = 0; n < frames; ++n)
        x[n] = static_cast<float>(peak * std::sin(w * static_cast<double>(n) + phase));
    return x;
}

// A minor seventh chord on A3 (220, 261.6, 329.6, 392 Hz), its sum peaking
// near `peak`.
inline Channel chord(double rate, std::size_t frames, double peak = 0.5)
{
    Channel x(frames, 0.0f);
    const double root = 220.0;
    for (int semis : { 0, 3, 7, 10 }) {
        const Channel voice = sine(root * std::exp2(semis / 12.0), rate, frames, peak / 4.0, semis * 0.7);
        for (std::size_t n = 0; n < frames; ++n)
            x[n] += voice[n];
    }
    return x;
}

// Uniform white noise in [-peak, peak] from a fixed seed.
inline Channel noise(std::size_t frames, uint32_t seed = 1, double peak = 0.5)
{
    Channel x(frames);
    uint32_t s = seed != 0 ? seed : 1;
    for (std::size_t n = 0; n < frames; ++n) {
        s = s * 1664525u + 1013904223u;
        x[n] = static_cast<float>(peak * (static_cast<double>(s >> 8) / 8388608.0 - 1.0));
    }
    return x;
}

// Pink noise (3 dB an octave down) from white noise through Kellet's
// economy filter, scaled to peak near `peak`.
inline Channel pinkNoise(std::size_t frames, uint32_t seed = 1, double peak = 0.5)
{
    const Channel white = noise(frames, seed, 1.0);
    Channel x(frames);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double w = white[n];
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        x[n] = static_cast<float>((b0 + b1 + b2 + w * 0.1848) * 0.07 * peak / 0.5);
    }
    return x;
}

// White noise with nothing above 16 kHz, the same sound at every rate: noise
// drawn at 32 kHz from a fixed seed and heard at `rate` through a windowed
// sinc (32 taps each side), so that its zero crossings and its bands fall at
// the same times and frequencies whatever the rate. Drawn uniform in
// [-peak / 1.5, peak / 1.5], it peaks near `peak`.
inline Channel bandNoise(double rate, std::size_t frames, uint32_t seed = 1, double peak = 0.5)
{
    constexpr double Drawn = 32000.0;
    constexpr int Taps = 32;
    const double pi = std::numbers::pi;
    const auto drawnFrames
        = static_cast<std::size_t>(static_cast<double>(frames) * Drawn / rate) + 2 * Taps + 1;
    const Channel white = noise(drawnFrames, seed, peak / 1.5);
    // The taps' weights for frame n depend only on where n falls between
    // two drawn frames, which repeats every `period` frames at a whole rate
    // (3 at 48 kHz, 441 at 44.1 kHz): worked out once per place then.
    const auto wholeRate = static_cast<uint64_t>(rate);
    const uint64_t period = static_cast<double>(wholeRate) == rate
        ? wholeRate / std::gcd(wholeRate, static_cast<uint64_t>(Drawn))
        : UINT64_MAX;
    const bool repeats = period <= 4096;
    std::vector<double> weights(static_cast<std::size_t>(repeats ? period : 1) * 2 * Taps);
    const auto weigh = [&](double frac, double* w) {
        // Tap k lies frac + Taps - 1 - k drawn frames before the frame.
        for (int k = 0; k < 2 * Taps; ++k) {
            const double d = frac + Taps - 1 - k;
            const double sinc = std::fabs(d) < 1e-12 ? 1.0 : std::sin(pi * d) / (pi * d);
            w[k] = sinc * (0.5 + 0.5 * std::cos(pi * d / Taps)); // a Hann window over the taps
        }
    };
    Channel x(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) * Drawn / rate + Taps; // in drawn frames
        const double whole = std::floor(t);
        double* w = weights.data();
        if (repeats) {
            w += (n % period) * 2 * Taps;
            if (n < period)
                weigh(t - whole, w);
        } else {
            weigh(t - whole, w);
        }
        const auto first = static_cast<std::size_t>(whole) - (Taps - 1);
        double sum = 0.0;
        for (int k = 0; k < 2 * Taps; ++k)
            sum += white[first + static_cast<std::size_t>(k)] * w[k];
        x[n] = static_cast<float>(sum);
    }
    return x;
}

// A drum, bass and pad loop (120 bpm) with two silences of 0.5 s, ending in
// a fade from -30 to -80 dBFS: 2 s of loop, 0.5 s of silence, 2 s of loop,
// 0.5 s of silence, 1.5 s of loop, then the fade over 1.5 s and 0.5 s of
// silence; 8.5 s in all, whatever the rate, and the same sound at every
// rate: the hi-hat's hiss is bandNoise.
inline Channel loop(double rate)
{
    const auto at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
    const std::size_t frames = at(8.5);
    Channel x(frames, 0.0f);
    // Uniform in [-1, 1] as drawn, with nothing above 16 kHz.
    const Channel hiss = bandNoise(rate, frames, 7, 1.5);
    const double beat = 0.5; // seconds
    const double pad[] = { 220.0, 277.18, 329.63 };
    for (std::size_t n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double inBeat = std::fmod(t, beat);
        const double inHalf = std::fmod(t, beat / 2.0);
        // A kick on every beat: a sine falling from 120 to 50 Hz.
        const double kick = std::exp(-inBeat * 18.0)
            * std::sin(2.0 * std::numbers::pi * (50.0 * inBeat + 70.0 * (1.0 - std::exp(-inBeat * 30.0)) / 30.0));
        // A hat on every half beat.
        const double hat = 0.25 * std::exp(-inHalf * 120.0) * hiss[n];
        // A bass on the root, an octave below the pad's, each beat plucked.
        const double bass = 0.35 * std::exp(-inBeat * 4.0) * std::sin(2.0 * std::numbers::pi * 55.0 * t)
            + 0.12 * std::exp(-inBeat * 6.0) * std::sin(2.0 * std::numbers::pi * 110.0 * t);
        double chordSum = 0.0;
        for (double hz : pad)
            chordSum += std::sin(2.0 * std::numbers::pi * hz * t + hz);
        const double sample = 0.5 * (0.45 * kick + hat + bass + 0.06 * chordSum);
        double gain = 0.0;
        if (t < 2.0 || (t >= 2.5 && t < 4.5) || (t >= 5.0 && t < 6.5))
            gain = 1.0;
        else if (t >= 6.5 && t < 8.0)
            gain = std::pow(10.0, (-30.0 - 50.0 * (t - 6.5) / 1.5) / 20.0) / 0.54; // the loop peaks near 0.54
        x[n] = static_cast<float>(gain * sample);
    }
    return x;
}

// ---- measures ----

inline double peak(const Channel& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    double p = 0.0;
    for (std::size_t n = from; n < to && n < x.size(); ++n)
        p = std::max(p, std::fabs(static_cast<double>(x[n])));
    return p;
}

// The largest difference between two neighbouring samples in [from, to).
inline double largestStep(const Channel& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    double s = 0.0;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to && n < x.size(); ++n)
        s = std::max(s, std::fabs(static_cast<double>(x[n]) - x[n - 1]));
    return s;
}

inline double rms(const Channel& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    double s = 0.0;
    std::size_t count = 0;
    for (std::size_t n = from; n < to && n < x.size(); ++n, ++count)
        s += static_cast<double>(x[n]) * x[n];
    return count > 0 ? std::sqrt(s / static_cast<double>(count)) : 0.0;
}

// The lowest and the highest peak over windows of `window` frames in
// [from, to), windows half overlapping.
inline double lowestWindowPeak(const Channel& x, std::size_t from, std::size_t to, std::size_t window)
{
    double lowest = HUGE_VAL;
    for (std::size_t w = from; w + window <= to && w + window <= x.size(); w += std::max<std::size_t>(window / 2, 1))
        lowest = std::min(lowest, peak(x, w, w + window));
    return lowest == HUGE_VAL ? 0.0 : lowest;
}
inline double highestWindowPeak(const Channel& x, std::size_t from, std::size_t to, std::size_t window)
{
    double highest = 0.0;
    for (std::size_t w = from; w + window <= to && w + window <= x.size(); w += std::max<std::size_t>(window / 2, 1))
        highest = std::max(highest, peak(x, w, w + window));
    return highest;
}

// The largest difference between two renders, relative to the first's
// peak, in dB (-inf where they agree to the bit).
inline double differenceDb(const Channel& a, const Channel& b)
{
    double d = 0.0;
    for (std::size_t n = 0; n < a.size() && n < b.size(); ++n)
        d = std::max(d, std::fabs(static_cast<double>(a[n]) - b[n]));
    const double p = peak(a);
    return d == 0.0 ? -HUGE_VAL : 20.0 * std::log10(d / std::max(p, 1e-30));
}

inline double db(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-30));
}

} // namespace audio
