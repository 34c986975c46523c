#include "effect/ChorusM.h"

#include "effect/FloorInt.h"
#include "effect/FlushTiny.h"
#include "effect/Latency.h"
#include "effect/ReferenceRate.h"
#include "effect/StereoPair.h"
#include "framework/ChunkId.h"
#include "framework/InBuffer2.h"
#include "framework/ModGrid.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/RenderBuffers.h"
#include "framework/SampleMem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* SpeedItems
    = " 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16  5/16 7/16 "
      "9/16 5/8 ";

// The line holds this much of the past, seconds.
constexpr double LineSeconds = 0.021;
constexpr int MaxLineLength = 1 << 20;
// The output gain's feedback term uses 0.1 as single precision holds it.
constexpr double FeedbackGainDip = static_cast<double>(0.1f);
// The two taps of a side share the wet level.
constexpr double PerTap = 0.5;

// The feedback filter is a one-pole high-pass of coefficient 2 pi f / rate:
// 0.04 x 44100 = 1764 puts f at about 281 Hz.
constexpr double FeedbackFilterBase = 0.04 * 44100.0;
// Above this feedback the filter rises with it, keeping the low end of a
// long-ringing loop from building up.
constexpr double FeedbackRiseFrom = 0.8;
// 1 / (0.99 - 0.8) to three decimals: the rise is complete at 0.99.
constexpr double FeedbackRiseScale = 5.263;
// The rise ends at (1 + 1.5) times the base, about 700 Hz.
constexpr double FeedbackRiseGain = 1.5;

// Feedback filter coefficient for a feedback amount: about 281 Hz up to
// 0.8, rising to about 700 Hz at 0.99.
double feedbackFilterFor(double fb, float rate)
{
    double c = FeedbackFilterBase;
    if (fb > FeedbackRiseFrom) {
        // 0.8 .. 0.99 taken to 0 .. 1.
        const double x = std::clamp((fb - FeedbackRiseFrom) * FeedbackRiseScale, 0.0, 1.0);
        c = (FeedbackRiseGain * x * x + 1.0) * FeedbackFilterBase;
    }
    return c * (1.0 / rate);
}

// Linear interpolation in a power-of-two line, between the frames of the
// span the position falls in (ChorusM_c::ReadSpan_t).
inline float tap(const float* line, int mask, const ChorusM_c::ReadSpan_t& span, double pos)
{
    if (span.frames == 1) {
        const int64_t whole = floorToInt(pos);
        const double fl = static_cast<double>(whole);
        const int i = static_cast<int>(whole & mask);
        const float f = static_cast<float>(pos - fl);
        return line[i] + (line[(i + 1) & mask] - line[i]) * f;
    }
    const int64_t whole = floorToInt(pos * span.rec) * span.frames;
    const double fl = static_cast<double>(whole);
    const int i = static_cast<int>(whole & mask);
    const float f = static_cast<float>((pos - fl) * span.rec);
    return line[i] + (line[(i + span.frames) & mask] - line[i]) * f;
}

// The dry path's soft saturation, y = k x (|x| + a + b x^2) / (c x^2 |x| + d):
// gain k a / d = 0.99 for small x, rising (the |x| and b x^2 terms) to a
// peak of about 1.69 near x = 2.3, and falling back (the c term) towards
// k b / c = 0.648 for loud input; 1.0 becomes about 1.047.
constexpr double DrySmallGain = 0.99;
constexpr double DryA = 11.0;
constexpr double DryB = 0.6;
constexpr double DryC = 0.025;
constexpr double DryD = 0.3;
constexpr double DryK = DrySmallGain * DryD / DryA;
static_assert(DryK == 0.027);

// The dry path's soft saturation of x, whose magnitude is ax: for a double,
// or for both channels side by side.
template <class T> inline T saturation(T x, T ax)
{
    return DryK * x * (ax + DryA + DryB * x * x) / (DryC * x * x * ax + DryD);
}

// The feedback's soft knee on z, half the filtered tap times the feedback:
// g z (|z| + a + b z^2) / (z^2 + d) has the slope g a / d = 1.97 for small z,
// so a quiet loop feeds back about 0.99 times the feedback amount; the slope
// falls below 0.4 near z = 2 and stays near g b = 0.42 beyond, which keeps
// a loud loop from running away.
constexpr double KneeG = 0.6976;
constexpr double KneeA = 3.25;
constexpr double KneeB = 0.6;
constexpr double KneeD = 1.15;

// The feedback path of both channels: the tap against the filter state,
// through the filter, softly limited, from the dry path h. Rounded to float
// where the line keeps it.
inline StereoPair feedbackPair(StereoPair h, StereoPair tap, StereoPair& state, double fb, double fc)
{
    const StereoPair e = roundToFloat(tap - state);
    state += e * fc;
    const StereoPair z = e * fb * 0.5;
    return roundToFloat(h - KneeG * z * (absPair(z) + KneeA + KneeB * z * z) / (z * z + KneeD));
}

// The dry path of both channels: saturated, then rid of its DC by the
// blocker whose state is run.
inline StereoPair dryPair(StereoPair x, StereoPair& run, double ic)
{
    const StereoPair y = roundToFloat(saturation(x, absPair(x)));
    const StereoPair h = roundToFloat(y - run);
    run += h * ic;
    return h;
}

// The two taps of each side, at the read base and the sweeps' offsets.
struct Taps_t {
    float l1, l2, r1, r2;
};
inline Taps_t tapsAt(const float* lineL, const float* lineR, int m, const ChorusM_c::ReadSpan_t& span,
    double base, double off1, double off2)
{
    return { tap(lineL, m, span, base + off1), tap(lineL, m, span, base + off1 * ChorusM_c::TapRatioLeft),
        tap(lineR, m, span, base + off2), tap(lineR, m, span, base + off2 * ChorusM_c::TapRatioRight) };
}

} // namespace

ChorusM_c::~ChorusM_c()
{
    std::free(leftLine);
    std::free(rightLine);
}

int ChorusM_c::getChunkId()
{
    return chunkIdOf("VCM1");
}

void ChorusM_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    createParaSet(slot, sets, Columns);
    if (Parameter_c* p = rowToDefine()) {
        // clang-format off
        // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
        p[Version].createNum(  { .name = "Version",                            .low = 200, .high = 9900, .precision = 2, .def = 200 });
        p[WetA].createNum(     { .name = "Chorus Wet A",      .unit = "%",     .low = 0,   .high = 100,  .precision = 2, .def = 0 });
        p[WetB].createNum(     { .name = "Chorus Wet B",      .unit = "%",     .low = 0,   .high = 100,  .precision = 2, .def = 0 });
        p[TimeA].createNum(    { .name = "Chorus Time A",     .unit = "ms",    .low = 100, .high = 2100, .precision = 2, .def = 200, .logFactor = 4.0f });
        p[TimeB].createNum(    { .name = "Chorus Time B",     .unit = "ms",    .low = 100, .high = 2100, .precision = 2, .def = 200, .logFactor = 4.0f });
        p[SpeedA].createEnu(   { .name = "Chorus Speed A",    .unit = "Notes", .low = 1,   .high = 17,   .width = 5,     .def = 7,   .entries = SpeedItems });
        p[SpeedB].createEnu(   { .name = "Chorus Speed B",    .unit = "Notes", .low = 1,   .high = 17,   .width = 5,     .def = 7,   .entries = SpeedItems });
        p[FeedbackA].createNum({ .name = "Chorus Feedback A",                  .low = 0,   .high = 999,  .precision = 3, .def = 0,   .logFactor = -2.0f });
        p[FeedbackB].createNum({ .name = "Chorus Feedback B",                  .low = 0,   .high = 999,  .precision = 3, .def = 0,   .logFactor = -2.0f });
        // Voice B's frequency carries voice A's stored name.
        p[FreqA].createNum(    { .name = "Chorus Freq A",     .unit = "Hz",    .low = 20,  .high = 1000, .precision = 2, .def = 200, .logFactor = 4.0f });
        p[FreqB].createNum(    { .name = "Chorus Freq A",     .unit = "Hz",    .low = 20,  .high = 1000, .precision = 2, .def = 200, .logFactor = 4.0f });
        // clang-format on
        paraSet->spreadPara();
    }
    static const int morph[] = { WetA, TimeA, SpeedA, FeedbackA, FreqA, -1 };
    defineMorphParaList(morph);
}

int ChorusM_c::lineLengthFor(float rate)
{
    const int need = static_cast<int>(rate * LineSeconds) + 1;
    int len = 1;
    while (len < need && len < MaxLineLength)
        len <<= 1;
    return len;
}

void ChorusM_c::setSampleRate(float rate)
{
    if (!(rate > MinRate) || !(rate < 1e7f))
        return;
    linesReady.store(false);
    ready = false;
    waitRenderLeft();
    std::free(leftLine);
    std::free(rightLine);
    lineLength = lineLengthFor(rate);
    mask = lineLength - 1;
    // The taps interpolate across the frames of one reference frame's time,
    // at the nearest whole number of them: what the interpolation takes from
    // the top octave then falls on the same frequencies at every rate that
    // is a multiple of the reference rate.
    span.frames = wholeReferenceFrames(rate, 8);
    span.rec = 1.0 / span.frames;
    leftLine = allocSampleMem(lineLength);
    rightLine = allocSampleMem(lineLength);
    if (leftLine == nullptr || rightLine == nullptr)
        return;
    clearLines();
    // Everything render reads is in place before the part's rate lets it in.
    setCoefficients(rate);
    VariatorInst_c::setSampleRate(rate);
}

void ChorusM_c::setCoefficients(float rate)
{
    fbCoef = feedbackFilterFor(feedback, rate);
    // Until cachePara publishes the set for the rate, render takes the last
    // one with the coefficient for it.
    Targets_t t = targets.read();
    t.fbCoef = fbCoef;
    targets.publish(t);
    // The dry signal's DC blocker turns at about 1 Hz (6 / 2 pi).
    inCoef = (1.0 / rate + 1.0 / rate) * 3.0;
    fadeFrames = std::max(static_cast<int>(rate * CrossfadeSeconds), 1);
}

void ChorusM_c::initBuffer()
{
    request(ClearLines);
}

void ChorusM_c::clearLines()
{
    writeIndex = lineLength;
    readBase = writeIndex - halfTime;
    resync = true;
    sweepOffset1 = sweepOffset2 = 0.0;
    // The filters' states hold the input from before too.
    inState = fbState = StereoPair {};
    fadeLeft = 0;
    holdLeft = 0;
    linesHeld = false;
    if (leftLine != nullptr)
        std::memset(leftLine, 0, sizeof(float) * static_cast<size_t>(lineLength));
    if (rightLine != nullptr)
        std::memset(rightLine, 0, sizeof(float) * static_cast<size_t>(lineLength));
}

void ChorusM_c::checkSetFlagReady()
{
    VariatorInst_c::checkSetFlagReady();
    ready = ready && leftLine != nullptr && rightLine != nullptr;
    linesReady.store(ready);
}

void ChorusM_c::setBlend(double b)
{
    blend.store(std::isfinite(b) ? std::clamp(b, 0.0, 1.0) : 0.0, std::memory_order_relaxed);
}

void ChorusM_c::cachePara(CacheReason_t reason, int /*set*/, int /*column*/)
{
    if (reason == CacheReason_t::Tempo || !ready || paraSet == nullptr)
        return;
    Parameter_c* p = getRenderParaPtr(0);
    const float rate = getSampleRate();
    if (p == nullptr || !(rate > MinRate))
        return;
    const double b = blend.load(std::memory_order_relaxed);
    const auto mix = [&](int a) { return p[a].getFl() * (1.0 - b) + p[a + 1].getFl() * b; };
    // Half the delay in frames; the taps can never reach past the line.
    const double d = std::min(rate * 0.5 * 0.001 * mix(TimeA), lineLength * 0.5 - 1.0);
    const double fb = mix(FeedbackA);
    targets.publish(Targets_t { .halfTime = d,
        .depth = (d - 1.5) * (1.0 / rate) * mix(FreqA),
        .wet = mix(WetA) * PerTap,
        .feedback = fb,
        .fbCoef = feedbackFilterFor(fb, rate) });
}

void ChorusM_c::handlePrgChanged()
{
    request(GlideWet);
}

bool ChorusM_c::takeTargets()
{
    Targets_t t;
    if (!targets.tryTake(t))
        return false;
    if (wetGlideArmed && linesHeld && (t.halfTime != halfTime || t.wet != wet || t.feedback != feedback)) {
        // The voices sounding now fade out as they are; the new ones start
        // afresh, their taps at the new delay time.
        fading = Voice_t { readBase, sweepOffset1, sweepOffset2, sweepStep1, sweepStep2, wet, feedback,
            fbCoef, fbState };
        fadeLeft = fadeFrames;
        wetGlideLeft = 0;
        wetGlideArmed = false;
        halfTime = t.halfTime;
        resync = true;
        sweepOffset1 = sweepOffset2 = 0.0;
    }
    const double d = t.halfTime;
    const double delta = d - halfTime;
    if (delta != 0.0) {
        halfTime = d;
        readBase -= delta;
        sweepOffset1 += delta;
        sweepOffset2 += delta;
    }
    sweepStep1 = sweepStep1 < 0.0 ? -t.depth : t.depth;
    sweepStep2 = sweepStep2 < 0.0 ? -t.depth : t.depth;
    if (wetGlideArmed && t.wet != wet) {
        wetFrom = wet;
        wetGlideLeft = WetGlideFrames;
    }
    wetGlideArmed = false;
    wet = t.wet;
    feedback = t.feedback;
    fbCoef = t.fbCoef;
    return true;
}

void ChorusM_c::setWriteIndexForTest(int w)
{
    const int shift = w - writeIndex;
    writeIndex = w;
    readBase += shift;
}

void ChorusM_c::render(int n)
{
    PartRendering_c mark(*this);
    if (!linesReady.load() || !isActive())
        return;
    const unsigned asked = takeRequests();
    if (asked & ClearLines)
        clearLines();
    wetGlideArmed = wetGlideArmed || (asked & GlideWet) != 0;
    if ((asked & GlideWet) && linesHeld)
        holdLeft = latencyFrames(getSampleRate());
    if (holdLeft > 0)
        holdLeft = std::max(holdLeft - n, 0);
    else
        takeTargets();
    if (resync) {
        readBase = writeIndex - halfTime;
        resync = false;
    }
    renderStereo(n);
    if ((writeIndex & FoldIndex) != 0) {
        const int folded = writeIndex % lineLength + lineLength;
        readBase += folded - writeIndex;
        fading.readBase += folded - writeIndex;
        writeIndex = folded;
    }
}

void ChorusM_c::steerSweeps(double lim, double off1, double off2, double& step1, double& step2)
{
    const double ahead = SweepFrames;
    const auto bounce = [lim, ahead](double off, double& step) {
        if (off + ahead * step >= lim)
            step = -std::fabs(step);
        if (off + ahead * step <= -lim)
            step = std::fabs(step);
    };
    bounce(off1, step1);
    bounce(off2, step2);
    if ((step1 < 0.0) != (step2 < 0.0))
        return;
    // Both run the same way: at the second look in a row that finds them
    // so, unless they keep their order and differ, the one further out turns.
    const double a1 = std::fabs(off1);
    const double a2 = std::fabs(off2);
    const bool order = a1 < a2;
    if (!sweepArmed) {
        sweepArmed = true;
    } else if (!(order == sweepOrder && off1 != off2)) {
        if (a1 >= a2)
            step1 = -step1;
        else
            step2 = -step2;
        sweepArmed = false;
    }
    sweepOrder = order;
}

void ChorusM_c::renderStereo(int n)
{
    RenderBuffers_c buffers;
    float *outL = nullptr, *outR = nullptr, *inL = nullptr, *inR = nullptr;
    if (inBuf == nullptr || !buffers.write(outBuf, &outL, &outR) || !buffers.read(inBuf, &inL, &inR))
        return;
    linesHeld = true;
    if (fadeLeft > 0) {
        renderCrossfade(inL, inR, outL, outR, n);
        return;
    }
    // After a program change into lines that held nothing the new wet
    // share glides in from the one before: a jump would click in the
    // voices.
    double w = wet;
    float g = gainFor(w, feedback);
    int glideLeft = wetGlideLeft;
    const double glideFrom = wetFrom;
    const double lim = halfTime - 1.0;
    // The running state in locals for the loop: written through the output
    // pointers, members would be read again from memory every frame.
    const double fb = feedback, fc = fbCoef, ic = inCoef;
    const int m = mask;
    float* const lineL = leftLine;
    float* const lineR = rightLine;
    double base = readBase, off1 = sweepOffset1, off2 = sweepOffset2, step1 = sweepStep1, step2 = sweepStep2;
    StereoPair inRun = inState, fbRun = fbState;
    int write = writeIndex;
    // The sweeps are steered every SweepFrames frames of the lines, wherever
    // the sub-blocks end: the write index counts the frames (the line's
    // length is a multiple of SweepFrames, so folding it keeps the count).
    ModGrid::forEach<SweepFrames>(write % SweepFrames, n, [&](int from, int to, int, bool starts) {
        if (starts)
            steerSweeps(lim, off1, off2, step1, step2);
        for (int i = from; i < to; ++i) {
            if (glideLeft > 0) {
                --glideLeft;
                w = wet + (glideFrom - wet) * glideLeft / WetGlideFrames;
                g = gainFor(w, feedback);
            }
            // Both channels side by side where their arithmetic is the same.
            const StereoPair h = dryPair(StereoPair { inL[i], inR[i] }, inRun, ic);
            const Taps_t t = tapsAt(lineL, lineR, m, span, base, off1, off2);

            const StereoPair mixed
                = roundToFloat((StereoPair { t.l1 + t.l2, t.r1 + t.r2 } * w + h) * static_cast<double>(g));
            writeOut(outL, static_cast<float>(mixed[0]));
            writeOut(outR, static_cast<float>(mixed[1]));

            base += 1.0;
            off1 += step1;
            off2 += step2;

            // Subtracted, high-passed and softly clipped.
            const StereoPair fed = feedbackPair(h, StereoPair { t.l1, t.r1 }, fbRun, fb, fc);
            lineL[write & m] = flushTiny(static_cast<float>(fed[0]));
            lineR[write & m] = flushTiny(static_cast<float>(fed[1]));
            ++write;
        }
    });
    keepRun(base, off1, off2, step1, step2, write, inRun, fbRun);
    wetGlideLeft = glideLeft;
}

void ChorusM_c::keepRun(double base, double off1, double off2, double step1, double step2, int write,
    StereoPair inRun, StereoPair fbRun)
{
    readBase = base;
    sweepOffset1 = off1;
    sweepOffset2 = off2;
    sweepStep1 = step1;
    sweepStep2 = step2;
    writeIndex = write;
    inState = flushTinyPair(inRun);
    fbState = flushTinyPair(fbRun);
}

float ChorusM_c::gainFor(double w, double fb)
{
    return static_cast<float>(static_cast<float>(1.0 - 0.5 * w) * (1.0 - FeedbackGainDip * fb * w));
}

void ChorusM_c::renderCrossfade(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    const double w = wet, fb = feedback, fc = fbCoef, ic = inCoef;
    const float g = gainFor(w, fb);
    Voice_t& old = fading;
    const float gOld = gainFor(old.wet, old.feedback);
    const double lim = halfTime - 1.0;
    const int m = mask;
    float* const lineL = leftLine;
    float* const lineR = rightLine;
    const double frames = fadeFrames;
    int left = fadeLeft;
    double base = readBase, off1 = sweepOffset1, off2 = sweepOffset2, step1 = sweepStep1, step2 = sweepStep2;
    StereoPair inRun = inState, fbRun = fbState;
    int write = writeIndex;
    ModGrid::forEach<SweepFrames>(write % SweepFrames, n, [&](int from, int to, int, bool starts) {
        if (starts)
            steerSweeps(lim, off1, off2, step1, step2);
        for (int i = from; i < to; ++i) {
            const StereoPair h = dryPair(StereoPair { inL[i], inR[i] }, inRun, ic);
            const Taps_t t = tapsAt(lineL, lineR, m, span, base, off1, off2);
            StereoPair mixed = (StereoPair { t.l1 + t.l2, t.r1 + t.r2 } * w + h) * static_cast<double>(g);
            StereoPair fed = feedbackPair(h, StereoPair { t.l1, t.r1 }, fbRun, fb, fc);
            if (left > 0) {
                // The voices of the program before, at their own taps.
                const Taps_t o
                    = tapsAt(lineL, lineR, m, span, old.readBase, old.sweepOffset1, old.sweepOffset2);
                const StereoPair before
                    = (StereoPair { o.l1 + o.l2, o.r1 + o.r2 } * old.wet + h) * static_cast<double>(gOld);
                const StereoPair fedBefore
                    = feedbackPair(h, StereoPair { o.l1, o.r1 }, old.fbState, old.feedback, old.fbCoef);
                const double share = 1.0 - --left / frames;
                mixed = before + (mixed - before) * share;
                fed = roundToFloat(fedBefore + (fed - fedBefore) * share);
                old.readBase += 1.0;
                old.sweepOffset1 += old.sweepStep1;
                old.sweepOffset2 += old.sweepStep2;
            }
            mixed = roundToFloat(mixed);
            writeOut(outL, static_cast<float>(mixed[0]));
            writeOut(outR, static_cast<float>(mixed[1]));

            base += 1.0;
            off1 += step1;
            off2 += step2;
            lineL[write & m] = flushTiny(static_cast<float>(fed[0]));
            lineR[write & m] = flushTiny(static_cast<float>(fed[1]));
            ++write;
        }
    });
    keepRun(base, off1, off2, step1, step2, write, inRun, fbRun);
    fadeLeft = left;
    old.fbState = flushTinyPair(old.fbState);
}

double ChorusM_c::saturate(double x)
{
    return saturation(x, std::fabs(x));
}
