#pragma once

#include "effect/Glide.h"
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
// A new setting is reached on a line (Glide_c) over the rest of the host's
// block, so a host's jump does not click and its ramp plays as a line: the
// wet share and the feedback glide as the gains they are; a new delay time
// moves the read base and the sweeps apart frame by frame, the first taps
// holding their place and the second ones bending by a third at most
// (TimePace); a new sweep frequency changes the sweeps' pace where they are.
//
// Threads: cachePara publishes its targets as one set (Handoff); render
// takes them at the start of each sub-block. The lines live from the first
// sample rate above 1000 Hz to the destructor; a new rate replaces them
// behind a closed render gate. initBuffer, safe from any thread, leaves the
// clearing to render's next sub-block.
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
    // (CrossfadeSeconds), steered as ever while they do: a program's
    // settings are another sound, not a move of one. Lines that hold
    // nothing yet only glide the wet share in, over Glide_c::Frames.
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
    // The left line, then the right.
    std::span<float> getLine(int i) override;
    int getWriteIndex() const { return writeIndex; }
    double getHalfTime() const { return halfTime; }
    double getReadBase() const { return sweeps.readBase; }
    double getSweepOffset(int i) const { return i == 0 ? sweeps.offset1 : sweeps.offset2; }
    double getSweepStep(int i) const { return i == 0 ? sweeps.step1 : sweeps.step2; }
    double getWet() const { return wet; }
    double getFeedback() const { return feedback; }
    double getFeedbackFilterCoefficient() const { return fbCoef; }
    // Moves the write index, for a test of the fold near 2^21.
    void setWriteIndexForTest(int w);

protected:
    // A switch-on: the lines, the filters and the taps start as a new
    // chorus's do.
    void restart() override;

private:
    enum Request_t : unsigned { ClearLines = ClearRequest, NewProgram = 2 };
    static constexpr float CrossfadeSeconds = 0.005f;
    // A new delay time moves half the delay by at most this many frames a
    // frame: the read base, which runs on a frame a frame, at most halts or
    // runs twice as fast, and the second taps bend by a third at most.
    static constexpr double TimePace = 1.0;
    void clearLines();
    // What cachePara works out for render.
    struct Targets_t {
        double halfTime = 0.0;
        double depth = 0.0;
        double wet = 0.0;
        double feedback = 0.0;
        double fbCoef = 0.025;
    };
    // Where a voice's taps read and how they sweep: the read base, the two
    // triangle sweeps (1 for the left side, 2 for the right) and how the
    // sweeps were paired at the last look.
    struct Sweeps_t {
        double readBase = 0.0;
        double offset1 = 0.0;
        double offset2 = 0.0;
        double step1 = 0.0;
        double step2 = 0.0;
        bool order = false; // |offset 1| < |offset 2|
        bool armed = false;
    };
    // Takes what cachePara published, when no publish is under way.
    // Whether a new set was taken.
    bool takeTargets();
    // Moves half the delay by delta: the read base one way, the sweeps the
    // other, so the first taps stay where they are.
    static void shiftHalfTime(Sweeps_t& s, double delta);
    // Turns the sweeps at the ends of their range (lim either side of the
    // read base) and keeps them running in opposite directions; once per
    // SweepFrames frames.
    static void steerSweeps(double lim, Sweeps_t& s);
    void setCoefficients(float rate);
    // The output gain of a wet share at a feedback.
    static float gainFor(double wet, double feedback);
    // The sub-block's frames: with the settings held (Moving false) or
    // read off their glides frame by frame, and with the voices of the
    // program before fading out (Fading) or not.
    template <bool Moving, bool Fading>
    void renderVoices(const float* inL, const float* inR, float* outL, float* outR, int n);

    // The voices of the program before while they fade out: where they
    // read and how they sweep, and what they play with (audio thread).
    struct Voice_t {
        Sweeps_t sweeps;
        double halfTime = 0.0;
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
    // A program was loaded whose settings the next targets taken bring
    // (audio thread).
    bool programArmed = false;

    std::atomic<double> blend { 0.0 };
    // The input and feedback filters' states, both channels side by side.
    StereoPair inState {};
    StereoPair fbState {};
    // The settings taken, exact; the glides carry them frame by frame
    // while they move (audio thread).
    double halfTime = 0.0;
    double wet = 0.0;
    double feedback = 0.0;
    double fbCoef = 0.025;
    Glide_c timeGlide;
    Glide_c wetGlide;
    Glide_c feedbackGlide;
    Glide_c fbCoefGlide;
    Sweeps_t sweeps;
    double inCoef = 0.0;
    bool resync = false;
    int writeIndex = 0;
    int lineLength = 0;
    int mask = 0;
    ReadSpan_t span;
    float* leftLine = nullptr;
    float* rightLine = nullptr;

    Handoff<Targets_t> targets;
    std::atomic<bool> linesReady { false };
};
