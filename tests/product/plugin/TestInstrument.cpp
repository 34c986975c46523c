/*
 * Renders the effect's block as input times a per-channel gain, plus the voice bus times the same
 * gain when the bus can be read as stereo. bind supplies the shared gain atomics and the bus.
 * latchGains copies the atomics into plain floats before each block, so render uses one pair of
 * gains for the whole block.
 */
#include "tests/product/plugin/TestInstrument.h"

TestInstrument::TestInstrument()
    : Instrument_c(2, false)
{
    setFlagAlwaysRender(true);
}

void TestInstrument::bind(const std::atomic<float>* gains, InBuffer2_c* voiceBus)
{
    gainSource = gains;
    bus = voiceBus;
}

void TestInstrument::latchGains()
{
    // Without bind the gains keep their last latched values, which start at 1.0.
    if (gainSource != nullptr) {
        gain[0] = gainSource[0].load();
        gain[1] = gainSource[1].load();
    }
}

void TestInstrument::resume()
{
    ++resumes;
    Instrument_c::resume();
}

void TestInstrument::render(int n)
{
    // The rendering flag stays up: an effect's chain runs with no note.
    float* in[2] = {};
    float* out[2] = {};
    if (inBuf == nullptr || outBuf == nullptr || !inBuf->wantReadStereo(&in[0], &in[1])
        || !outBuf->wantWriteStereo(&out[0], &out[1]))
        return;
    float* voices[2] = {};
    // When the bus cannot be read as stereo, the output is the scaled input alone.
    const bool withVoices = bus != nullptr && bus->holdsStereo() && bus->wantReadStereo(&voices[0], &voices[1]);
    for (int c = 0; c < 2; ++c) {
        // In place: hosts may hand the same arrays in and out.
        for (int i = 0; i < n; ++i)
            out[c][i] = gain[c] * in[c][i];
        if (withVoices) {
            for (int i = 0; i < n; ++i)
                out[c][i] += gain[c] * voices[c][i];
        }
    }
    outBuf->doneWriteStereo();
}
