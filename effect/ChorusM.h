#pragma once

#include "effect/StereoPair.h"
#include "effect/VariatorInst.h"
#include "framework/Handoff.h"
#include "framework/ModGrid.h"

#include <atomic>

// The two-voice chorus: per side a soft-saturated, DC-blocked dry signal
// plus two taps of a modulated delay line, with negative, high-passed and
// saturated feedback. Its settings exist for voice A and voice B; the
// effect's amount blends from A to B.
//
// Threads: cachePara publishes its targets as one set (Handoff); render
// takes them at the start of each sub-block, moving the read base and the
// sweeps with a changed delay so the taps do not jump. The lines live from
// the first sample rate above 1000 Hz to the destructor; a new rate
// replaces them behind a closed render gate. initBuffer, safe from any
// thread, leaves the clearing to render's next sub-block.
class ChorusM_c final : public VariatorInst_c {
public:
    static constexpr int Columns = 11;
    enum Column_t {
        Version = 0,
        WetA = 1,
        WetB = 2,
        TimeA = 3,
        TimeB = 4,
        SpeedA = 5,
        SpeedB = 6,
        FeedbackA = 7,
        FeedbackB = 8,
        FreqA = 9,
        FreqB = 10,
    };
    static constexpr float MinRate = 1000.0f;
    static constexpr int FoldIndex = 1 << 21;
    static constexpr double TapRatioLeft = 0.667419927085; // 2^(-7/12)
    static constexpr double TapRatioRight = 0.7937005259841; // 2^(-4/12)
    // Frames between two steerings of the sweeps: a modulation step's
    // length, on the lines' own grid.
    static constexpr int SweepFrames = ModGrid::Frames;
    // The frames a tap interpolates across, and the reciprocal.
    struct ReadSpan_t {
        int frames = 1;
        double rec = 1.0;
    };

    ChorusM_c() = default;
    ~ChorusM_c() override;

    using VariatorInst_c::getParaSetPtr;
    using VariatorInst_c::render;

    int getChunkId() override;
    void getParaSetPtr(ParaSet_c** slot, int sets) override;
    void setSampleRate(float rate) override;
    // The lines and the taps start again at render's next sub-block.
    void initBuffer() override;
    // A loaded program keeps the lines, which hold the input the voices
    // read whatever the settings: cleared, the voices would stop and come
    // back with a step once the input reached their taps again. While the
    // lines hold sound, the new settings wait a latency, until the new
    // program's sound comes out of the cycle shaper: the latency of input
    // before plays out under the program that took it in. Then the voices
    // of the program before fade out as the new program's fade in
    // (CrossfadeSeconds): a changed delay time would move the taps at once,
    // and a changed wet share or feedback would step. Lines that hold
    // nothing yet only glide the wet share in (WetGlideFrames).
    void handlePrgChanged() override;
    void checkSetFlagReady() override;
    float getFadeTime() override { return 0.5f; }
    void cachePara(CacheReason_t reason, int set, int column) override;
    void render(int n) override;
    virtual void renderStereo(int n);

    // The effect's amount (0..1) as the blend from voice A to voice B;
    // the caller runs cachePara after it.
    void setBlend(double b);

    // The smallest power of two above rate * 0.021 frames.
    static int lineLengthFor(float rate);
    // The dry path's soft saturation: gain 0.99 for small x.
    static double saturate(double x);

    int getLineLength() const { return lineLength; }
    int getWriteIndex() const { return writeIndex; }
    double getHalfTime() const { return halfTime; }
    double getReadBase() const { return readBase; }
    double getSweepOffset(int i) const { return i == 0 ? sweepOffset1 : sweepOffset2; }
    double getSweepStep(int i) const { return i == 0 ? sweepStep1 : sweepStep2; }
    double getWet() const { return wet; }
    double getFeedback() const { return feedback; }
    double getFeedbackFilterCoefficient() const { return fbCoef; }
    // Moves the write index, for a test of the fold near 2^21.
    void setWriteIndexForTest(int w);

private:
    enum Request_t : unsigned { ClearLines = 1, GlideWet = 2 };
    static constexpr int WetGlideFrames = 64;
    static constexpr float CrossfadeSeconds = 0.005f;
    void clearLines();
    // What cachePara works out for render.
    struct Targets_t {
        double halfTime = 0.0;
        double depth = 0.0;
        double wet = 0.0;
        double feedback = 0.0;
        double fbCoef = 0.025;
    };
    // Takes what cachePara published, when no publish is under way.
    // Whether a new set was taken.
    bool takeTargets();
    // Turns the sweeps at the ends of their range (lim either side of the
    // read base) and keeps them running in opposite directions; once per
    // SweepFrames frames.
    void steerSweeps(double lim, double off1, double off2, double& step1, double& step2);
    void setCoefficients(float rate);
    // The output gain of a wet share at a feedback.
    static float gainFor(double wet, double feedback);
    // Keeps what a sub-block's loop ran with: where the voices read and
    // write, how they sweep, and the filters' states.
    void keepRun(double base, double off1, double off2, double step1, double step2, int write,
        StereoPair inRun, StereoPair fbRun);
    // A sub-block while the voices of the program before fade out, frame
    // by frame.
    void renderCrossfade(const float* inL, const float* inR, float* outL, float* outR, int n);

    // The voices of the program before while they fade out: where they
    // read, how they sweep, and what they play with (audio thread).
    struct Voice_t {
        double readBase = 0.0;
        double sweepOffset1 = 0.0;
        double sweepOffset2 = 0.0;
        double sweepStep1 = 0.0;
        double sweepStep2 = 0.0;
        double wet = 0.0;
        double feedback = 0.0;
        double fbCoef = 0.0;
        StereoPair fbState {};
    };
    Voice_t fading;
    int fadeLeft = 0;
    // Frames left that the settings taken stay after a program change.
    int holdLeft = 0;
    // The crossfade's frames at the rate.
    int fadeFrames = 1;
    // Something was rendered into the lines since they were cleared
    // (audio thread).
    bool linesHeld = false;

    std::atomic<double> blend { 0.0 };
    // The input and feedback filters' states, both channels side by side.
    StereoPair inState {};
    StereoPair fbState {};
    double halfTime = 0.0;
    double wet = 0.0;
    // The wet share a glide comes from, the frames it has left, and whether
    // the next targets taken start one (audio thread).
    double wetFrom = 0.0;
    int wetGlideLeft = 0;
    bool wetGlideArmed = false;
    double feedback = 0.0;
    double readBase = 0.0;
    double sweepOffset1 = 0.0;
    double sweepOffset2 = 0.0;
    double sweepStep1 = 0.0;
    double sweepStep2 = 0.0;
    double fbCoef = 0.025;
    double inCoef = 0.0;
    bool resync = false;
    bool sweepOrder = false;
    bool sweepArmed = false;
    int writeIndex = 0;
    int lineLength = 0;
    int mask = 0;
    ReadSpan_t span;
    float* leftLine = nullptr;
    float* rightLine = nullptr;

    Handoff<Targets_t> targets;
    std::atomic<bool> linesReady { false };
};
