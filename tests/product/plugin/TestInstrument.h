#pragma once

#include "framework/InBuffer2.h"
#include "framework/Instrument.h"

#include <atomic>

// The test product's instrument, shaped as an effect's: it renders every
// block whether notes sound or not, reads the host's input through its
// input buffer and writes its output buffer (both given to it by the plug-in
// object's buffer registry and a route). Its sound is the input times the
// product's left and right gains, plus what the voices left in the voice
// bus, times the same gains.
class TestInstrument : public Instrument_c {
public:
    TestInstrument();

    // gains: the product's two channel gains, read once per block;
    // voiceBus: the buffer the voices add into (prepared before each pass).
    void bind(const std::atomic<float>* gains, InBuffer2_c* voiceBus);
    void render(int n) override;
    void resume() override;
    InBuffer2_c* getInBuf(int i) override { return i == 0 ? inBuf : nullptr; }
    InBuffer2_c* getOutBuf(int i) override { return i == 0 ? outBuf : nullptr; }
    // Called by the product before each block.
    void latchGains();

    std::atomic<int> resumes { 0 };

private:
    const std::atomic<float>* gainSource = nullptr;
    InBuffer2_c* bus = nullptr;
    float gain[2] = { 1.0f, 1.0f };
};
