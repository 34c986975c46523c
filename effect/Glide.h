#pragma once

#include <algorithm>

// A setting on its way to each new value on a line, one step a frame: the
// one way the chain's modules move a continuous setting that a host may
// jump or ramp. What moves on the line is each kind's own: a gain glides as
// a gain, a filter its coefficients.
//
// A host's automation writes a value before each block: held for the
// block, the values would step a block apart and be heard at the block
// rate, and a jump would click. So a new value is aimed at over the rest of
// the host's block (VariatorBase_c::glideFrames), and never over fewer than
// Frames: a ramp written once a block, at any block size, plays as a line,
// and a jump as a short ramp. Each frame's value is worked out from where
// the line started, so the frames have the same values however sub-blocks
// cut them. Audio thread only.
class Glide_c {
public:
    // The shortest line: at 44.1 kHz 1.5 ms, too short to hear as a fade,
    // long enough that a jump does not click.
    static constexpr int Frames = 64;

    // A gain's jump moves over Frames. A filter's cutoff or resonance, and
    // a compression's ratio, move over this at least: a filter's
    // coefficients swept through octaves within a millisecond or two ring
    // out in a click, and a ratio that turns over as fast steps the level
    // of every cycle it meets.
    static constexpr float SweepSeconds = 0.01f;

    // The frames a setting taken at a sub-block's start moves over: to the
    // end of the host's block (hostBlockLeft frames away), and at least
    // `shortest`.
    static int framesFor(int hostBlockLeft, int shortest = Frames)
    {
        return std::max(hostBlockLeft, shortest);
    }
    // The whole frames of a time at a rate; 0 for a rate that is not one.
    static int framesOf(float seconds, float rate)
    {
        const float frames = rate * seconds;
        return frames >= 1.0f && frames < 1.0e8f ? static_cast<int>(frames) : 0;
    }
    // The shortest line of a sweep at a rate.
    static int sweepFrames(float rate) { return std::max(framesOf(SweepSeconds, rate), Frames); }

    // At v from now on, with no line (at the start, after silence).
    void jump(float v)
    {
        from = target = v;
        length = done = 1;
        step = 0.0f;
    }
    // A line from where the setting is to v over `frames` frames (at least
    // one), starting with the sub-block's first frame; one under way gives
    // way to it. The same value again changes nothing.
    void aim(float v, int frames = Frames)
    {
        if (v == target)
            return;
        from = at(-1);
        target = v;
        length = std::max(frames, 1);
        step = (v - from) / static_cast<float>(length);
        done = 0;
    }
    // The value at frame i of the sub-block (0 its first).
    float at(int i) const
    {
        const int k = std::max(done + i + 1, 0);
        return k >= length ? target : from + step * static_cast<float>(k);
    }
    // The values of the sub-block's first n frames, as at gives them.
    void fill(float* to, int n) const
    {
        int i = 0;
        for (; i < n && done + i + 1 < length; ++i)
            to[i] = from + step * static_cast<float>(done + i + 1);
        for (; i < n; ++i)
            to[i] = target;
    }
    // The sub-block's n frames are played.
    void advance(int n) { done = std::min(done + n, length); }

    // Where the line goes, and whether it is still under way.
    float getTarget() const { return target; }
    bool isMoving() const { return done < length; }

private:
    float from = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    int length = 1; // frames of the line
    int done = 1; // frames of the line played
};

// The settings that reach the modules through the modulation voice move
// there on their glides, and reach a module one value per modulation step.
// Beside its arrays the voice writes, per step, which of them its glides
// moved: bit a for array a. A module plays such a step on a line from the
// step before, frame by frame, where its own pace would step a jump in
// eight-frame stairs.
namespace GlideSteps {

inline float value(unsigned bits)
{
    return static_cast<float>(bits);
}

// The bits of a step's value; none for a value no voice writes. A float
// holds 24 of them whole.
inline unsigned bits(float v)
{
    return v > 0.0f && v < 16777216.0f ? static_cast<unsigned>(v) : 0u;
}

// The share of the way from the value of the step before to the step's
// own at the frame `inStep` frames into the step (0 its first): the whole
// way at its last frame.
inline float share(int inStep, int stepFrames)
{
    return static_cast<float>(inStep + 1) / static_cast<float>(stepFrames);
}

} // namespace GlideSteps
