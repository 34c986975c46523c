#pragma once

#include <algorithm>

// A gain that moves to each new value on a line over Frames frames, one
// step a frame. A host's automation writes a value before each block: held
// for the block, the values would step the level a block apart and be
// heard as a ripple at the block rate; joined by lines they follow the
// host's ramp. Each frame's value is worked out from where the line
// started, so the frames have the same values however sub-blocks cut them.
// Audio thread only.
class Glide_c {
public:
    static constexpr int Frames = 64;

    // At v from now on, with no line (at the start, after silence).
    void jump(float v)
    {
        from = target = v;
        done = Frames;
    }
    // A line from where the gain is to v, starting with the sub-block's
    // first frame; one under way gives way to it. The same value again
    // changes nothing.
    void aim(float v)
    {
        if (v == target)
            return;
        from = at(-1);
        target = v;
        step = (v - from) * (1.0f / Frames);
        done = 0;
    }
    // The value at frame i of the sub-block (0 its first).
    float at(int i) const
    {
        const int k = std::max(done + i + 1, 0);
        return k >= Frames ? target : from + step * static_cast<float>(k);
    }
    // The sub-block's n frames are played.
    void advance(int n) { done = std::min(done + n, Frames); }

private:
    float from = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    int done = Frames; // frames of the line played
};
