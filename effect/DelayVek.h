#pragma once

#include "effect/Glide.h"
#include "effect/VariatorInst.h"
#include "framework/Handoff.h"

#include <atomic>

// The tempo-synchronised stereo delay, working in place on the chain's
// first effect buffer. A left line, fed with the mono sum of the input plus
// feedback, feeds a right line; both lines reach both outputs with a stereo
// spread, and the dry signal in the buffer stays.
//
// Both lines are written at one position and read behind it, each at its
// echo length. A new length (another note value, or the host's tempo) does
// not move a line's tap at once, which would step from one place in the
// line to another: the line is read at both lengths for a crossfade of
// LineFadeSeconds, as a program change fades its echoes. A crossfade rather
// than a tap gliding as tape does: the echoes keep their pitch and land on
// the tempo's note values, a jump from a quarter to an eighth sweeps no
// octave, and held settings read one tap, exactly as a steady delay does. A
// crossfade under way finishes before the next length is taken, so under a
// tempo ramp the echoes follow it a crossfade at a time. The feedback and
// the four weights glide (Glide_c) to each new value across the host's
// block.
//
// Threads: cachePara and setFxAmount run where parameters change and
// publish the line lengths, weights and feedback as one set (Handoff) that
// render takes at the start of each sub-block. The lines exist only while
// the part is active; whoever frees or replaces them first closes the
// render gate and waits until render has left. initBuffer, safe from any
// thread, leaves the clearing to render's next sub-block.
class DelayVek_c final : public VariatorInst_c {
public:
    static constexpr int Columns = 6;
    enum Column_t { Version = 0, SyncLeft = 1, SyncRight = 2, Stereo = 3, Feedback = 4, Wet = 5 };
    static constexpr float MinRate = 1000.0f; // rates up to this one are not taken
    static constexpr double LineSeconds = 1.3;

    DelayVek_c() = default;
    ~DelayVek_c() override;

    using VariatorInst_c::getParaSetPtr;
    using VariatorInst_c::render;

    int getChunkId() override;
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    bool needsBPM() override { return true; }
    void setSampleRate(float rate) override;
    void setActive() override;
    void setInactive() override;
    // The lines start again from silence at render's next sub-block.
    void initBuffer() override;
    // A loaded program starts from clear lines too, but the echoes of the
    // program before fade out (5 ms) rather than stop, and the new input
    // fades into the cleared lines: a program change while audio plays
    // clicks neither where the old echoes end nor where the new ones begin.
    void handlePrgChanged() override;
    // Sound after the run-on ran out: the echoes in the lines have fallen
    // 160 dB, so a program change since has nothing to fade out.
    void startRender() override;
    void checkSetFlagReady() override;
    void resume() override;
    float getFadeTime() override;
    void cachePara(CacheReason_t reason, int set, int column) override;
    void render(int n) override;

    // The effect's amount (0..1): scales the echoes and the feedback from
    // the next sub-block on.
    void setFxAmount(float a);
    float getFxAmount() const { return fxAmount.load(std::memory_order_relaxed); }

    int getLineSize() const { return lineSize; }
    // The lengths last published (not on the audio thread).
    int getLeftLength() const { return targets.read().leftLength; }
    int getRightLength() const { return targets.read().rightLength; }
    bool hasLines() const { return leftLine != nullptr && rightLine != nullptr; }
    // The left line, then the right.
    std::span<float> getLine(int i) override;

    // The time in seconds of note value v at the tempo (1 / recBpm), halved
    // until it fits a line of lineFrames at rate; 0 for lines of 4 frames
    // or less.
    static double syncTime(int v, int lineFrames, float rate, double recBpm);

protected:
    // A switch-on: the lines start from silence, written from their start,
    // and the settings hold at once.
    void restart() override;

private:
    enum Request_t : unsigned { ClearLines = ClearRequest, FadeLines = 2 };
    static constexpr float LineFadeSeconds = 0.005f;
    // The settings that glide: the feedback and the four weights of the
    // lines in the outputs.
    enum Gain_t { FeedbackGain, LeftToLeft, RightToLeft, LeftToRight, RightToRight, Gains };
    // What one sub-block plays with: the gains scaled by the effect's
    // amount, and the lengths (render fits them to the lines).
    struct Targets_t {
        float gain[Gains] = {};
        int leftLength = 0;
        int rightLength = 0;
    };
    // Works the targets and the fade time out of the parameters, the tempo
    // and the amount, and publishes them; nothing until the module is ready.
    void publishTargets();
    // Zeroes both lines (off the audio thread: a switch-on).
    void clearLines();
    // Has everything the lines hold read as silence from now on, as if they
    // were cleared, without a pass over them: the audio thread's clearing.
    void forgetLines();
    // Takes the settings last published at a sub-block's start: the gains
    // glide to them, a new length starts a crossfade. Lines just cleared
    // hold nothing to glide or fade from: there the settings hold at once.
    void takeTargets();
    // The frames of a fade (see handlePrgChanged) at the rate.
    int fadeFrames() const { return lineFadeFrames; }
    // m frames (at most MaxBlockSize) through the lines.
    void play(const float* inL, const float* inR, float* outL, float* outR, int m);
    void allocateLines(float rate);
    // Carries the fades under way over to new lines at another rate, whose
    // fade lasts lineFadeFrames where it lasted fadeBefore frames.
    void carryFades(int fadeBefore);
    void freeLines();

    std::atomic<float> fxAmount { 0.0f };
    float* leftLine = nullptr;
    float* rightLine = nullptr;
    int lineSize = 0;
    Handoff<Targets_t> targets;
    // What the last sub-block took (audio thread).
    Targets_t taken;
    std::atomic<float> fadeTime { 0.0f };
    // Audio thread: where both lines are written; how far behind it each is
    // read (length + 1 frames), and during a crossfade how far it was read
    // before, with the frames the crossfade has left.
    int writePos = 0;
    int leftLag = 1;
    int rightLag = 1;
    int leftLagBefore = 1;
    int rightLagBefore = 1;
    int crossing = 0;
    // The frames of a fade at the lines' rate, set with the lines.
    int lineFadeFrames = 1;
    Glide_c gains[Gains];
    // Frames left of the old echoes' fade-out, and of the input's fade-in
    // into the cleared lines (audio thread).
    int fadingOut = 0;
    int fadingIn = 0;
    // Whether anything was rendered into the lines since they were cleared
    // (audio thread).
    bool linesUsed = false;
    // The coming sub-block starts the module after its run-on ran out
    // (audio thread).
    bool afterQuiet = false;
    // Frames written into the lines since they were cleared or forgotten,
    // up to their size: a tap further behind reads silence (audio thread).
    int linesFresh = 0;
    // Render may use the lines: set and cleared with `ready`.
    std::atomic<bool> linesReady { false };
};
