#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

// The host's generated reference signals (besides its noise, Noise.h), the
// same on every run and every machine: renders, profiles and the checks of
// the factory programs feed them.

// The test tone: a 440 Hz sine at half of full scale, on every input.
inline float testToneSample(std::int64_t frame, double rate)
{
    const double t = static_cast<double>(frame) / rate;
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * t));
}

// The generated rhythm at frame of input channel: a plucked tone on every
// beat, an octave higher on the bar's first, and a short hiss on every
// off-beat; channel 1 a fifth above channel 0.
inline float beatSample(std::int64_t frame, int channel, double rate, double tempo, int beatsPerBar)
{
    const double beatSeconds = 60.0 / tempo;
    const double seconds = static_cast<double>(frame) / rate;
    const auto beat = static_cast<std::int64_t>(seconds / beatSeconds);
    const double inBeat = seconds - static_cast<double>(beat) * beatSeconds;
    const bool downbeat = beatsPerBar > 0 && beat % beatsPerBar == 0;
    const double hz = (downbeat ? 220.0 : 110.0) * (channel % 2 == 1 ? 1.5 : 1.0);
    double sample = 0.5 * std::exp(-6.0 * inBeat) * std::sin(2.0 * std::numbers::pi * hz * inBeat)
        * (1.0 + 0.3 * std::sin(2.0 * std::numbers::pi * hz * 3.0 * inBeat));
    const double offBeat = inBeat - 0.5 * beatSeconds;
    if (offBeat >= 0.0) {
        // A fixed pseudo-random hiss, the same on every run.
        std::uint32_t x
            = static_cast<std::uint32_t>(frame) * 2654435761u + static_cast<std::uint32_t>(channel);
        x ^= x >> 15;
        x *= 2246822519u;
        x ^= x >> 13;
        sample += 0.15 * std::exp(-40.0 * offBeat) * (static_cast<double>(x & 0xffff) / 32768.0 - 1.0);
    }
    return static_cast<float>(sample);
}
