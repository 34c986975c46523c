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
    fbCoefGlide.jump(static_cast<float>(fbCoef));
    // Until cachePara publishes the set for the rate, render takes the last
    // one with the coefficient for it.
    Targets_t t = targets.read();
    t.fbCoef = fbCoef;
    targets.publish(t);
    // The dry signal's DC blocker turns at about 1 Hz (6 / 2 pi).
    inCoef = (1.0 / rate + 1.0 / rate) * 3.0;
    fadeFrames = std::max(static_cast<int>(rate * CrossfadeSeconds), 1);
}

std::span<float> ChorusM_c::getLine(int i)
{
    return lineOfPair(i, leftLine, rightLine, lineLength);
}

void ChorusM_c::initBuffer()
{
    request(ClearLines);
}

void ChorusM_c::restart()
{
    VariatorInst_c::restart();
    programArmed = false;
    if (!linesReady.load())
        return;
    // No settings taken yet, as in a new chorus: the first delay time taken
    // moves the sweeps' offsets out to it (the taps at the newest frame,
    // about to turn), where a new chorus's sweeps start.
    halfTime = wet = feedback = 0.0;
    clearLines();
}

void ChorusM_c::clearLines()
{
    writeIndex = lineLength;
    sweeps.readBase = writeIndex - halfTime;
    resync = true;
    // The sweeps start as a new instance's do, whichever way they ran
    // before: what plays after a switch-on never depends on what played
    // before it.
    sweeps.offset1 = sweeps.offset2 = 0.0;
    sweeps.step1 = std::fabs(sweeps.step1);
    sweeps.step2 = std::fabs(sweeps.step2);
    sweeps.order = sweeps.armed = false;
    // Nothing sounds that a glide would lead on from.
    timeGlide.jump(static_cast<float>(halfTime));
    wetGlide.jump(static_cast<float>(wet));
    feedbackGlide.jump(static_cast<float>(feedback));
    fbCoefGlide.jump(static_cast<float>(fbCoef));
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
    // Where a host's ramp has put each setting, between the steps too: so
    // a ramp moves the sound on a line, not in the steps of the parameter.
    const auto mix = [&](int a) { return p[a].getFlBetween() * (1.0 - b) + p[a + 1].getFlBetween() * b; };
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
    request(NewProgram);
}

void ChorusM_c::shiftHalfTime(Sweeps_t& s, double delta)
{
    s.readBase -= delta;
    s.offset1 += delta;
    s.offset2 += delta;
}

bool ChorusM_c::takeTargets()
{
    Targets_t t;
    if (!targets.tryTake(t))
        return false;
    const bool program = programArmed;
    programArmed = false;
    // Where a setting is now: on its way, or at the value last taken.
    const auto current = [](const Glide_c& g, double exact) { return g.isMoving() ? g.at(-1) : exact; };
    if (program && linesHeld && (t.halfTime != halfTime || t.wet != wet || t.feedback != feedback)) {
        // The voices sounding now fade out as they are; the new ones start
        // afresh, their taps at the new delay time.
        fading = Voice_t { sweeps, current(timeGlide, halfTime), current(wetGlide, wet),
            current(feedbackGlide, feedback), current(fbCoefGlide, fbCoef), fbState };
        fadeLeft = fadeFrames;
        halfTime = t.halfTime;
        timeGlide.jump(static_cast<float>(halfTime));
        resync = true;
        sweeps.offset1 = sweeps.offset2 = 0.0;
        wetGlide.jump(static_cast<float>(t.wet));
        feedbackGlide.jump(static_cast<float>(t.feedback));
        fbCoefGlide.jump(static_cast<float>(t.fbCoef));
    } else if (!linesHeld) {
        // Nothing has sounded since the lines were cleared: the settings
        // start where they are, only a loaded program's wet share glides
        // in from the one before, on a line as long at any block size.
        shiftHalfTime(sweeps, t.halfTime - halfTime);
        halfTime = t.halfTime;
        timeGlide.jump(static_cast<float>(halfTime));
        if (program)
            wetGlide.aim(static_cast<float>(t.wet), Glide_c::Frames);
        else
            wetGlide.jump(static_cast<float>(t.wet));
        feedbackGlide.jump(static_cast<float>(t.feedback));
        fbCoefGlide.jump(static_cast<float>(t.fbCoef));
    } else {
        const int frames = glideFrames();
        const double distance = std::fabs(t.halfTime - current(timeGlide, halfTime));
        timeGlide.aim(static_cast<float>(t.halfTime),
            std::max(frames, static_cast<int>(std::ceil(distance / TimePace))));
        halfTime = t.halfTime;
        wetGlide.aim(static_cast<float>(t.wet), frames);
        feedbackGlide.aim(static_cast<float>(t.feedback), frames);
        fbCoefGlide.aim(static_cast<float>(t.fbCoef), frames);
    }
    // The sweeps go on from where they are, at the new pace.
    sweeps.step1 = sweeps.step1 < 0.0 ? -t.depth : t.depth;
    sweeps.step2 = sweeps.step2 < 0.0 ? -t.depth : t.depth;
    wet = t.wet;
    feedback = t.feedback;
    fbCoef = t.fbCoef;
    return true;
}

void ChorusM_c::setWriteIndexForTest(int w)
{
    const int shift = w - writeIndex;
    writeIndex = w;
    sweeps.readBase += shift;
}

void ChorusM_c::render(int n)
{
    PartRendering_c mark(*this);
    if (!linesReady.load() || !isActive())
        return;
    const unsigned asked = takeRequests();
    if (asked & ClearLines)
        clearLines();
    programArmed = programArmed || (asked & NewProgram) != 0;
    if ((asked & NewProgram) && linesHeld)
        holdLeft = latencyFrames(getSampleRate());
    if (holdLeft > 0)
        holdLeft = std::max(holdLeft - n, 0);
    else
        takeTargets();
    if (resync) {
        sweeps.readBase = writeIndex - halfTime;
        resync = false;
    }
    renderStereo(n);
    if ((writeIndex & FoldIndex) != 0) {
        const int folded = writeIndex % lineLength + lineLength;
        sweeps.readBase += folded - writeIndex;
        fading.sweeps.readBase += folded - writeIndex;
        writeIndex = folded;
    }
}

void ChorusM_c::steerSweeps(double lim, Sweeps_t& s)
{
    const double ahead = SweepFrames;
    const auto bounce = [lim, ahead](double off, double& step) {
        if (off + ahead * step >= lim)
            step = -std::fabs(step);
        if (off + ahead * step <= -lim)
            step = std::fabs(step);
    };
    bounce(s.offset1, s.step1);
    bounce(s.offset2, s.step2);
    if ((s.step1 < 0.0) != (s.step2 < 0.0))
        return;
    // Both run the same way: at the second look in a row that finds them
    // so, unless they keep their order and differ, the one further out turns.
    const double a1 = std::fabs(s.offset1);
    const double a2 = std::fabs(s.offset2);
    const bool order = a1 < a2;
    if (!s.armed) {
        s.armed = true;
    } else if (!(order == s.order && s.offset1 != s.offset2)) {
        if (a1 >= a2)
            s.step1 = -s.step1;
        else
            s.step2 = -s.step2;
        s.armed = false;
    }
    s.order = order;
}

void ChorusM_c::renderStereo(int n)
{
    RenderBuffers_c buffers;
    float *outL = nullptr, *outR = nullptr, *inL = nullptr, *inR = nullptr;
    if (inBuf == nullptr || !buffers.write(outBuf, &outL, &outR) || !buffers.read(inBuf, &inL, &inR))
        return;
    linesHeld = true;
    Glide_c* const glides[] = { &timeGlide, &wetGlide, &feedbackGlide, &fbCoefGlide };
    if (fadeLeft > 0)
        renderVoices<true, true>(inL, inR, outL, outR, n);
    else if (std::any_of(
                 std::begin(glides), std::end(glides), [](const Glide_c* g) { return g->isMoving(); }))
        renderVoices<true, false>(inL, inR, outL, outR, n);
    else
        renderVoices<false, false>(inL, inR, outL, outR, n);
    for (Glide_c* g : glides)
        g->advance(n);
}

template <bool Moving, bool Fading>
void ChorusM_c::renderVoices(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    // The running state in locals for the loop: written through the output
    // pointers, members would be read again from memory every frame.
    double w = wet, fb = feedback, fc = fbCoef;
    float g = gainFor(w, fb);
    const Glide_c wetLine = wetGlide, feedbackLine = feedbackGlide, fbCoefLine = fbCoefGlide,
                  timeLine = timeGlide;
    // Half the delay as the frame before had it.
    double d = Moving ? timeLine.at(-1) : halfTime;
    const double ic = inCoef;
    const int m = mask;
    float* const lineL = leftLine;
    float* const lineR = rightLine;
    Sweeps_t now = sweeps;
    StereoPair inRun = inState, fbRun = fbState;
    int write = writeIndex;
    // The voices of the program before play on with what they had, their
    // share falling frame by frame.
    Sweeps_t was = fading.sweeps;
    StereoPair fbRunWas = fading.fbState;
    const double wWas = fading.wet, fbWas = fading.feedback, fcWas = fading.fbCoef;
    const float gWas = gainFor(wWas, fbWas);
    const double frames = fadeFrames;
    int left = fadeLeft;
    const auto moveOn = [](Sweeps_t& s) {
        s.readBase += 1.0;
        s.offset1 += s.step1;
        s.offset2 += s.step2;
    };
    // The sweeps are steered every SweepFrames frames of the lines, wherever
    // the sub-blocks end: the write index counts the frames (the line's
    // length is a multiple of SweepFrames, so folding it keeps the count).
    ModGrid::forEach<SweepFrames>(write % SweepFrames, n, [&](int from, int to, int, bool starts) {
        if (starts) {
            // The taps turn back a span short of the write index: what they
            // read between is written already.
            steerSweeps(d - span.frames, now);
            if (Fading && left > 0)
                steerSweeps(fading.halfTime - span.frames, was);
            // The filters' tails below the floor are silence, flushed where
            // a step starts: at the same frames wherever the sub-blocks end.
            inRun = flushTinyPair(inRun);
            fbRun = flushTinyPair(fbRun);
            if constexpr (Fading)
                fbRunWas = flushTinyPair(fbRunWas);
        }
        for (int i = from; i < to; ++i) {
            double delta = 0.0;
            if constexpr (Moving) {
                w = wetLine.at(i);
                fb = feedbackLine.at(i);
                fc = fbCoefLine.at(i);
                g = gainFor(w, fb);
                const double next = timeLine.at(i);
                delta = next - d;
                d = next;
            }
            // Both channels side by side where their arithmetic is the same.
            const StereoPair h = dryPair(StereoPair { inL[i], inR[i] }, inRun, ic);
            const Taps_t t = tapsAt(lineL, lineR, m, span, now.readBase, now.offset1, now.offset2);
            StereoPair mixed = (StereoPair { t.l1 + t.l2, t.r1 + t.r2 } * w + h) * static_cast<double>(g);
            // Subtracted, high-passed and softly clipped.
            StereoPair fed = feedbackPair(h, StereoPair { t.l1, t.r1 }, fbRun, fb, fc);
            if (Fading && left > 0) {
                const Taps_t o = tapsAt(lineL, lineR, m, span, was.readBase, was.offset1, was.offset2);
                const StereoPair before
                    = (StereoPair { o.l1 + o.l2, o.r1 + o.r2 } * wWas + h) * static_cast<double>(gWas);
                const StereoPair fedBefore
                    = feedbackPair(h, StereoPair { o.l1, o.r1 }, fbRunWas, fbWas, fcWas);
                const double share = 1.0 - --left / frames;
                mixed = before + (mixed - before) * share;
                fed = roundToFloat(fedBefore + (fed - fedBefore) * share);
                moveOn(was);
            }
            mixed = roundToFloat(mixed);
            writeOut(outL, static_cast<float>(mixed[0]));
            writeOut(outR, static_cast<float>(mixed[1]));

            moveOn(now);
            if constexpr (Moving)
                shiftHalfTime(now, delta);
            lineL[write & m] = flushTiny(static_cast<float>(fed[0]));
            lineR[write & m] = flushTiny(static_cast<float>(fed[1]));
            ++write;
        }
    });
    sweeps = now;
    writeIndex = write;
    inState = inRun;
    fbState = fbRun;
    if constexpr (Fading) {
        fading.sweeps = was;
        fading.fbState = fbRunWas;
        fadeLeft = left;
    }
}

float ChorusM_c::gainFor(double w, double fb)
{
    return static_cast<float>(static_cast<float>(1.0 - 0.5 * w) * (1.0 - FeedbackGainDip * fb * w));
}

double ChorusM_c::saturate(double x)
{
    return saturation(x, std::fabs(x));
}
