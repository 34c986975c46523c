#pragma once

#include "effect/OscShot.h"

#include <algorithm>
#include <cstdint>

class CycleInfo_c;

// One playback voice: plays one detected cycle once from the channel's
// sample ring, at a rate that sets its pitch, optionally crossfaded with a
// wavetable cycle of the same length. Free while begin is below 0.
class PlayInfo_c {
public:
    PlayInfo_c() = default;

    // Frees the voice; its longest pass and frame scale stay.
    void finish();
    // Binds the voice to a complete cycle, starting at frame f of the
    // current sub-block; nothing for a missing or unfinished cycle or a
    // frame outside the sub-block.
    void prepare(int32_t number, CycleInfo_c* cycle, int32_t f, double rate, float volume, double phase,
        bool continues);
    // Sets the rate so that one pass lasts target output frames.
    void fixPitch(double target, double phase);
    void fixBlendVolume(double factor) { blendVolume = (float)(blendVolume * factor); }
    // Prepares the oscillator and marks the voice started; the channel
    // renders it from its start frame on.
    void start(int note, double phase, float replace);
    // The share of wavetable replacement for this voice, 0..1: none for a
    // pass of up to about two frames at the reference rate, all of it four
    // frames longer, counted in the reference rate's frames whatever the
    // rate, so that a cycle of a given length is replaced as much.
    float getWaveReplacePercent() const
    {
        double room = passLength / frameScale - 1.999 * rate;
        if (!(room > 0.0))
            return 0.0f;
        return (float)(std::min(1.0, room * 0.25) * replace);
    }
    bool isFree() const { return begin < 0.0; }

    bool continues = false;
    bool started = false;
    int32_t startFrame = 0;
    double begin = -1.0;
    int32_t number = -1;
    CycleInfo_c* cycle = nullptr;
    OscShot_c osc;
    double longestPass = 1.0;
    // The frames at the rate that last one frame at the reference rate.
    double frameScale = 1.0;
    double position = 0.0;
    double rate = 1.0;
    double end = -1.0;
    double passLength = 0.0;
    float volume = 1.0f;
    float blendVolume = 1.0f;
    float replace = 0.0f;

private:
    void limitPass();
};
