#pragma once

#include "framework/Part.h"

#include <atomic>
#include <cstdint>
#include <span>

// How a module takes a cross-modulation input. No module of this effect
// reads it; the base stores it for those that would.
enum XModMode_t : int32_t {
    XModNone = 0,
};

// Turns a per-sub-block on/off decision into switched rendering with a
// run-on: a module switched off keeps rendering for its own fade time, so
// that its delay line or filter tail dies away before it goes quiet. The
// chain passes whether one module rendered as the next module's switch.
//
// A switch-on (resume) starts the module as a fresh one starts: off, with
// no run-on left, and with nothing of what it took in or worked out before
// (restart), so that whatever came before it, the block a host gives while
// the plug-in is off too, never sounds after it.
//
// Threads: the switching runs on the audio thread. What a module clears on
// behalf of another thread (its lines after a program change or a
// switch-off) it asks for with request; render takes the requests at the
// start of its next sub-block. A switch-on asks for the restart, which
// whoever owns the module takes (takeRestart) where no render can be under
// way: the instrument on the switch-on call itself, from which the plug-in
// keeps the audio thread out, so that the first block after it clears
// nothing (the lines of a high rate take longer to clear than a short
// block lasts); otherwise render (bool, int), before the module's next
// switching. So the clearing never meets a render.
class VariatorBase_c : public Part_c {
public:
    // Every module's run-on follows the rate it was last given.
    void setSampleRate(float rate) override;
    // Asks for the restart; safe from any thread.
    void resume() override;
    // The restart a switch-on asked for, if any, with no render under way:
    // on the instrument's switch-on call, or on the audio thread before the
    // module's switching of the coming sub-block (render (bool, int), for a
    // module switched on on its own).
    void takeRestart()
    {
        if (restartAsked.load(std::memory_order_relaxed))
            restartNow();
    }
    // The module's own rendering of n frames.
    virtual void render(int /*n*/) { }
    // Switched rendering, on when something was written into the input
    // buffer in this pass.
    virtual void renderII(int n);
    // Adds the input into the main output when the input was written.
    virtual void bypass(int n);
    // Renders while on and, once switched off, while the run-on lasts;
    // returns whether render (n) ran.
    virtual bool render(bool on, int n);
    // The same for n frames of which the module is on at some only, the
    // last of them lastOn (-1: at none): as though each frame were a
    // sub-block of its own, the run-on counted from the frame after lastOn.
    // That holds where the frames are cut as framesAlike tells.
    bool renderTo(int lastOn, int n);

    // How many of the coming n frames (at least 1) the module renders or
    // leaves alike, and starts at most at the first, as though each frame
    // were a sub-block of its own: with the switch `on` throughout them, or
    // on at frame i where on(i) says. A switch that changes only where the
    // frames are cut so switches every module at the same frame wherever
    // the host's blocks end.
    int framesAlike(bool on, int n);
    template <class On> int framesAlike(On&& on, int n);
    // Whether the coming frame renders, the switch `on` there.
    bool rendersNext(bool on) { return on || runOnLeft() > 0; }
    // The frames a switch-off now runs on for: the fade time at the rate.
    int runOnFrames();
    virtual void setXModModeIn(XModMode_t mode) { xModMode = mode; }
    // The run-on in seconds.
    virtual float getFadeTime() { return 0.1f; }
    // The module switches on after a run-on that had run out.
    virtual void startRender() { started = true; }

    void initBuffer() override { }
    // A loaded program starts from clear lines.
    void handlePrgChanged() override { initBuffer(); }

    // Frames from the coming sub-block's start to the end of the host's
    // block, which the chain sets before each sub-block (audio thread).
    void setHostBlockLeft(int frames) { hostBlockLeft = frames; }
    // Over how many frames a setting taken now moves to its new value
    // (Glide_c): across the rest of the host's block, at least Glide_c::Frames.
    int glideFrames() const;

    // Line or ring i of the module's own (0 up, none past the last), for a
    // look at what it holds while no render is under way.
    virtual std::span<float> getLine(int /*i*/) { return {}; }
    // Line i of a module's pair of lines of `frames` each, left then right.
    static std::span<float> lineOfPair(int i, float* left, float* right, int frames)
    {
        float* const line = i == 0 ? left : i == 1 ? right : nullptr;
        return line != nullptr && frames > 0 ? std::span<float>(line, static_cast<size_t>(frames))
                                             : std::span<float>();
    }

    bool isStarted() const { return started; }
    bool hasRenderedLast() const { return renderedLast; }
    int getRunOn() const { return runOn; }
    XModMode_t getXModModeIn() const { return xModMode; }

protected:
    // The request of a module's clearing of its lines and rings (what
    // initBuffer asks for); the other bits are the module's own. A restart
    // leaves them clear, so it takes back this request where one waits.
    static constexpr unsigned ClearRequest = 1u;

    // What a switch-on clears: here the switching, in a module's override
    // all it holds besides, back to how a new module starts. With no
    // render under way, marked as rendering as render is: an override
    // touches lines that another thread may free only where render's own
    // gate lets it.
    virtual void restart();
    // Work a module leaves to render: bits of the module's own choosing.
    void request(unsigned what) { requests.fetch_or(what); }
    // The requests made since the last call, now cleared.
    unsigned takeRequests() { return requests.exchange(0u); }

    // Waits, polling every 5 ms, until no render call is in progress.
    // Modules that free or replace what render reads call it after closing
    // their gate, and never on the audio thread.
    void waitRenderLeft();

    bool started = false;
    bool renderedLast = false;
    int hostBlockLeft = 0;
    int runOn = 0;
    XModMode_t xModMode = XModNone;

private:
    // takeRestart's work, once one was asked.
    void restartNow();
    // The run-on before the coming frame, were the module off there.
    int runOnLeft() { return renderedLast ? runOnFrames() : runOn; }

    std::atomic<float> runOnRate { 0.0f };
    std::atomic<unsigned> requests { 0u };
    std::atomic<bool> restartAsked { false };
    // render (n) ran since the module was made or last restarted (audio
    // thread, or whoever takes the restart).
    bool renderedSinceRestart = false;
};

template <class On> int VariatorBase_c::framesAlike(On&& on, int n)
{
    const int reload = runOnFrames();
    // On at the last frame, or in a run-on, with more run-on than frames:
    // it renders them all whatever the switch does, and starts at none.
    if (reload >= n && (renderedLast || runOn >= n))
        return n;
    bool last = renderedLast;
    int left = runOn;
    bool first = false;
    for (int i = 0; i < n; ++i) {
        bool renders = true;
        if (on(i)) {
            // A start belongs at the first frame of a sub-block.
            if (i > 0 && !last && left < 1)
                return i;
            last = true;
        } else {
            if (last)
                left = reload;
            last = false;
            renders = left > 0;
            left -= renders ? 1 : 0;
        }
        if (i == 0)
            first = renders;
        else if (renders != first)
            return i;
    }
    return n;
}
