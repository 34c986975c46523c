#pragma once

#include <cstdint>

// White noise that is the same on every run and every machine: a 32-bit
// xorshift generator, uniform in [-0.5, 0.5), one generator per channel with
// its own seed so the channels are uncorrelated. Profiles and reference
// renders feed it so their figures compare from run to run.
class Noise {
public:
    explicit Noise(unsigned channel)
        : state(0x9E3779B9u ^ (0x85EBCA6Bu * (channel + 1)))
    {
        if (state == 0) {
            state = 1;
        }
    }

    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits as an exact float in [0, 1).
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }

private:
    std::uint32_t state;
};
