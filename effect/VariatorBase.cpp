#include "effect/VariatorBase.h"

#include "effect/Glide.h"
#include "foundation/OsLib.h"
#include "framework/InBuffer2.h"

#include <algorithm>
#include <climits>

void VariatorBase_c::renderII(int n)
{
    if (inBuf != nullptr)
        render(inBuf->getWriteState() != InBuffer2_c::NothingWritten, n);
}

void VariatorBase_c::bypass(int n)
{
    if (inBuf != nullptr && outBuf != nullptr && inBuf->getWriteState() != InBuffer2_c::NothingWritten)
        outBuf->add(inBuf, n, false, nullptr);
}

int VariatorBase_c::glideFrames() const
{
    return Glide_c::framesFor(hostBlockLeft);
}

void VariatorBase_c::setSampleRate(float rate)
{
    runOnRate.store(rate, std::memory_order_relaxed);
    Part_c::setSampleRate(rate);
}

void VariatorBase_c::resume()
{
    Part_c::resume();
    restartAsked.store(true);
}

void VariatorBase_c::restartNow()
{
    if (!restartAsked.exchange(false))
        return;
    // A module that has not rendered since it was made or last restarted
    // holds what a new one holds: its lines need no clearing.
    if (renderedSinceRestart) {
        // Behind the render gate, as render: a module's lines are freed or
        // replaced only once no render is under way.
        PartRendering_c mark(*this);
        restart();
        renderedSinceRestart = false;
    }
    // The switch-off's clearing, or any other asked for before, would find
    // the lines clear: the first render after the switch-on has none to do.
    requests.fetch_and(~ClearRequest);
}

void VariatorBase_c::restart()
{
    started = false;
    renderedLast = false;
    runOn = 0;
}

bool VariatorBase_c::render(bool on, int n)
{
    takeRestart();
    if (on) {
        if (!renderedLast && runOn < 1)
            startRender();
        renderedLast = true;
        renderedSinceRestart = true;
        render(n);
        return true;
    }
    if (renderedLast)
        runOn = runOnFrames();
    bool ran = false;
    if (runOn > 0) {
        renderedSinceRestart = true;
        render(n);
        runOn -= n;
        ran = true;
    }
    renderedLast = false;
    return ran;
}

int VariatorBase_c::runOnFrames()
{
    const float frames = getFadeTime() * runOnRate.load(std::memory_order_relaxed);
    // A resonance near 1 asks for hundreds of hours: the run-on stops at
    // what the counter holds instead of wrapping around.
    if (frames >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return frames > 0.0f ? static_cast<int>(frames) : 0;
}

bool VariatorBase_c::renderTo(int lastOn, int n)
{
    if (lastOn < 0)
        return render(false, n);
    const bool ran = render(true, n);
    if (lastOn < n - 1) {
        // Off from the frame after lastOn, and running on since.
        runOn = runOnFrames() - (n - 1 - lastOn);
        renderedLast = false;
    }
    return ran;
}

int VariatorBase_c::framesAlike(bool on, int n)
{
    if (on)
        return n;
    const int left = runOnLeft();
    return left > 0 ? std::min(left, n) : n;
}

void VariatorBase_c::waitRenderLeft()
{
    while (isRendering())
        OsLib_c::xSleep(5);
}
