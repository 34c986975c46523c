#include "effect/DelayVek.h"

#include "effect/FlushTiny.h"
#include "effect/FractToQuarterMultiple.h"
#include "foundation/BlockSize.h"
#include "foundation/SafeDivision.h"
#include "framework/ChunkId.h"
#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/RenderBuffers.h"
#include "framework/SampleMem.h"
#include "framework/Tempo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* SyncItems
    = " 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64 "
      "5/16 7/16 9/16 5/8 ";

// An echo has faded once it has fallen 160 dB: eight decades.
constexpr double FadeDecades = 8.0;
// Keeps the logarithm finite without feedback, where the fade lasts two
// passes of the lines.
constexpr double FeedbackFloor = 0.0001;
// Seconds every fade time adds to the passes of the lines.
constexpr double FadeMargin = 0.1;
// Frames of a line a synchronised time never reaches.
constexpr int LineReserve = 4;

} // namespace

DelayVek_c::~DelayVek_c()
{
    std::free(leftLine);
    std::free(rightLine);
}

int DelayVek_c::getChunkId()
{
    return chunkIdOf("VDV1");
}

void DelayVek_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    createParaSet(slot, sets, Columns);
    if (Parameter_c* p = rowToDefine()) {
        // clang-format off
        // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
        p[Version].createNum(  { .name = "Version",                     .low = 200,  .high = 9900, .precision = 2, .def = 200 });
        p[SyncLeft].createEnu( { .name = "Sync Left",  .unit = "Notes", .low = 4,    .high = 22,   .width = 5,     .def = 7,  .entries = SyncItems });
        p[SyncRight].createEnu({ .name = "Sync Right", .unit = "Notes", .low = 4,    .high = 22,   .width = 5,     .def = 10, .entries = SyncItems });
        p[Stereo].createNum(   { .name = "Stereo",     .unit = "%",     .low = -100, .high = 100,  .precision = 2, .def = 0 });
        p[Feedback].createNum( { .name = "Feedback",   .unit = "%",     .low = 0,    .high = 99,   .precision = 2, .def = 0,  .logFactor = 1.0f });
        p[Wet].createNum(      { .name = "Wet",        .unit = "%",     .low = 0,    .high = 100,  .precision = 2, .def = 0,  .logFactor = 1.0f });
        // clang-format on
        paraSet->spreadPara();
    }
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

void DelayVek_c::setSampleRate(float rate)
{
    if (isActive())
        allocateLines(rate);
    VariatorInst_c::setSampleRate(rate);
}

void DelayVek_c::setActive()
{
    VariatorInst_c::setActive();
    if (getSampleRate() > MinRate)
        allocateLines(getSampleRate());
}

void DelayVek_c::setInactive()
{
    // A render that starts from now on does nothing; the part's wait lets
    // the one in progress finish before the lines go.
    linesReady.store(false);
    ready = false;
    VariatorInst_c::setInactive();
    freeLines();
}

void DelayVek_c::freeLines()
{
    std::free(leftLine);
    std::free(rightLine);
    leftLine = nullptr;
    rightLine = nullptr;
}

void DelayVek_c::allocateLines(float rate)
{
    linesReady.store(false);
    ready = false;
    waitRenderLeft();
    freeLines();
    const double frames = static_cast<double>(rate) * LineSeconds;
    lineSize = frames > 0.0 && frames < 1e8 ? static_cast<int>(frames) : 0;
    // The lines come zero-filled.
    if (lineSize > 0) {
        leftLine = allocSampleMem(lineSize);
        rightLine = allocSampleMem(lineSize);
    }
    leftPos = rightPos = 0;
    Targets_t t = targets.read();
    t.leftLength = t.rightLength = 0;
    targets.publish(t);
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

void DelayVek_c::initBuffer()
{
    request(ClearLines);
}

void DelayVek_c::handlePrgChanged()
{
    request(FadeLines);
}

void DelayVek_c::clearLines()
{
    std::memset(leftLine, 0, sizeof(float) * static_cast<size_t>(lineSize));
    std::memset(rightLine, 0, sizeof(float) * static_cast<size_t>(lineSize));
    linesUsed = false;
}

void DelayVek_c::checkSetFlagReady()
{
    VariatorInst_c::checkSetFlagReady();
    ready = ready && hasLines() && getSampleRate() > MinRate && paraSet != nullptr && lineSize > 0;
    linesReady.store(ready);
}

void DelayVek_c::resume()
{
    VariatorInst_c::resume();
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

void DelayVek_c::setFxAmount(float a)
{
    fxAmount.store(std::clamp(a, 0.0f, 1.0f), std::memory_order_relaxed);
    publishTargets();
}

double DelayVek_c::syncTime(int v, int lineFrames, float rate)
{
    if (lineFrames <= LineReserve)
        return 0.0;
    double t = FractToQuarterMultiple(v) * 60.0 * RecBpm.load(std::memory_order_relaxed);
    if (!std::isfinite(t) || t <= 0.0)
        return 0.0;
    // Halved until it fits the line.
    while (lineFrames - LineReserve <= rate * t)
        t *= 0.5;
    return t;
}

void DelayVek_c::cachePara(CacheReason_t /*reason*/, int /*set*/, int /*column*/)
{
    // The tempo moves the lengths and the fade time; the whole set goes
    // out again with them.
    publishTargets();
}

void DelayVek_c::publishTargets()
{
    if (!ready || paraSet == nullptr)
        return;
    Parameter_c* p = getRenderParaPtr(0);
    if (p == nullptr)
        return;
    const float rate = getSampleRate();
    const double tLeft = syncTime(p[SyncLeft].getVal(), lineSize, rate);
    const double tRight = syncTime(p[SyncRight].getVal(), lineSize, rate);
    const auto length = [&](double t) {
        const int len = static_cast<int>(t * rate + 0.5);
        return std::clamp(len, 1, std::max(1, lineSize - 1));
    };

    const double fb = p[Feedback].getFl();
    // Loop passes for a 160 dB fall.
    const double decay = so_ddiv(-FadeDecades, std::log10(fb + FeedbackFloor));
    fadeTime.store(static_cast<float>((tLeft + tRight) * decay + FadeMargin), std::memory_order_relaxed);

    const double st = std::clamp(static_cast<double>(p[Stereo].getFl()), -1.0, 1.0);
    const double w = p[Wet].getFl() * (2.0 - std::fabs(st));
    const double a = fxAmount.load(std::memory_order_relaxed);
    const auto weight = [a](double v) { return static_cast<float>(a * v); };
    targets.publish(Targets_t { .feedback = static_cast<float>(fb * a),
        .leftToLeft = weight(w * (1.0 + st) / 2.0),
        .rightToLeft = weight(w * (1.0 - st) / 2.0),
        .leftToRight = weight(w * (1.0 - st) / 2.0),
        .rightToRight = weight(w * (1.0 + st) / 2.0),
        .leftLength = length(tLeft),
        .rightLength = length(tRight) });
}

float DelayVek_c::getFadeTime()
{
    if (paraSet == nullptr || !linesReady.load())
        return 0.0f;
    return fadeTime.load(std::memory_order_relaxed);
}

void DelayVek_c::render(int n)
{
    PartRendering_c mark(*this);
    if (!linesReady.load() || !isActive())
        return;
    const unsigned asked = takeRequests();
    if (asked & ClearLines) {
        clearLines();
        fadingOut = fadingIn = 0;
    } else if ((asked & FadeLines) && !linesUsed) {
        // Nothing rendered into them since they were cleared: nothing to fade.
        clearLines();
    } else if ((asked & FadeLines) && fadingOut == 0) {
        fadingOut = fadeFrames();
        fadingIn = 0;
    }
    RenderBuffers_c buffers;
    float *outL = nullptr, *outR = nullptr, *inL = nullptr, *inR = nullptr;
    if (inBuf == nullptr || !buffers.write(outBuf, &outL, &outR) || !buffers.read(inBuf, &inL, &inR))
        return;
    // The old echoes fade out with the settings they sounded with.
    if (fadingOut == 0)
        targets.tryTake(taken);
    linesUsed = true;
    if (fadingOut > 0 || fadingIn > 0) {
        renderFading(inL, inR, outL, outR, n);
        return;
    }
    const float fb = taken.feedback, ll = taken.leftToLeft, rl = taken.rightToLeft, lr = taken.leftToRight,
                rr = taken.rightToRight;
    int lenL = 0, lenR = 0;
    fitLengths(lenL, lenR);

    // In stretches where neither line wraps, as plain loops the compiler
    // vectorises: first the lines, with what they held kept aside, then the
    // outputs from that.
    float* const lineL = leftLine;
    float* const lineR = rightLine;
    int posL = leftPos, posR = rightPos;
    float heldL[MaxBlockSize], heldR[MaxBlockSize];
    for (int done = 0; done < n; done += MaxBlockSize) {
        const int m = std::min(n - done, MaxBlockSize);
        const float* const xL = inL + done;
        const float* const xR = inR + done;
        for (int from = 0; from < m;) {
            const int to = std::min({ m, from + lenL + 1 - posL, from + lenR + 1 - posR });
            float* const atL = lineL + posL - from;
            float* const atR = lineR + posR - from;
            for (int i = from; i < to; ++i) {
                const float l = atL[i];
                const float r = atR[i];
                // The left line takes the mono sum at unity gain.
                atL[i] = flushTiny((xL[i] + xR[i]) * 0.5f + fb * r);
                atR[i] = l;
                heldL[i] = l;
                heldR[i] = r;
            }
            posL += to - from;
            posR += to - from;
            if (posL > lenL)
                posL = 0;
            if (posR > lenR)
                posR = 0;
            from = to;
        }
        float* const yL = outL + done;
        float* const yR = outR + done;
        for (int i = 0; i < m; ++i) {
            yL[i] += ll * heldL[i] + rl * heldR[i];
            yR[i] += lr * heldL[i] + rr * heldR[i];
        }
    }
    leftPos = posL;
    rightPos = posR;
}

void DelayVek_c::fitLengths(int& lenL, int& lenR)
{
    // A length taken from another thread between sub-blocks never reaches
    // past the line.
    lenL = std::clamp(taken.leftLength, 0, lineSize - 1);
    lenR = std::clamp(taken.rightLength, 0, lineSize - 1);
    // Positions beyond a new length start over, as at the end of the line.
    if (leftPos > lenL)
        leftPos = 0;
    if (rightPos > lenR)
        rightPos = 0;
}

int DelayVek_c::fadeFrames() const
{
    return std::max(static_cast<int>(getSampleRate() * LineFadeSeconds), 1);
}

void DelayVek_c::renderFading(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    float fb = taken.feedback;
    int lenL = 0, lenR = 0;
    fitLengths(lenL, lenR);
    const float frames = static_cast<float>(fadeFrames());
    for (int i = 0; i < n; ++i) {
        float l = leftLine[leftPos];
        float r = rightLine[rightPos];
        float in = (inL[i] + inR[i]) * 0.5f;
        bool lastOut = false;
        if (fadingOut > 0) {
            lastOut = fadingOut == 1;
            // What the lines take now is cleared with them.
            const float g = static_cast<float>(--fadingOut) / frames;
            l *= g;
            r *= g;
        } else if (fadingIn > 0) {
            in *= 1.0f - static_cast<float>(--fadingIn) / frames;
        }
        leftLine[leftPos] = flushTiny(in + fb * r);
        rightLine[rightPos] = l;
        outL[i] += taken.leftToLeft * l + taken.rightToLeft * r;
        outR[i] += taken.leftToRight * l + taken.rightToRight * r;
        if (++leftPos > lenL)
            leftPos = 0;
        if (++rightPos > lenR)
            rightPos = 0;
        if (lastOut) {
            // Out of earshot: the old echoes go, the new input fades in, and
            // the new settings hold from the next frame on, wherever the
            // sub-blocks end.
            clearLines();
            linesUsed = true;
            fadingIn = fadeFrames();
            targets.tryTake(taken);
            fitLengths(lenL, lenR);
            fb = taken.feedback;
        }
    }
}
