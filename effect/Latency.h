#pragma once

// The chain's latency: the cycle shaper plays 50 ms behind its input, and the
// splitter's dry and leak paths wait as long, so that every path meets again
// at the output. The host is told the same number of frames.
inline constexpr float LatencySeconds = 0.05f;

// The latency in whole frames at a rate; 0 for a rate that is not one.
inline int latencyFrames(float rate)
{
    const float frames = rate * LatencySeconds;
    return frames >= 1.0f && frames < 1.0e8f ? static_cast<int>(frames) : 0;
}
