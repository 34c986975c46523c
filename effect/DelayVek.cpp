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
    writePos = 0;
    leftLag = rightLag = 1;
    crossing = 0;
    linesUsed = false;
    linesFresh = lineSize;
    // Render reads the fades' frames, so they are in place before it comes
    // back; the part's rate is written only after.
    const int fadeBefore = lineFadeFrames;
    lineFadeFrames = lineSize > 0 ? std::max(static_cast<int>(rate * LineFadeSeconds), 1) : 1;
    carryFades(fadeBefore);
    Targets_t t = targets.read();
    t.leftLength = t.rightLength = 0;
    targets.publish(t);
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

void DelayVek_c::carryFades(int fadeBefore)
{
    // A fade weighs its frames left by its frames in all: frames counted at
    // the old rate, weighed by the new rate's fade, would weigh far past 1
    // at a lower rate. The old echoes went with the old lines, so a fade-out
    // under way has nothing left to fade: it ends, and the input fades into
    // the new lines as it would have once the fade-out was over. A fade-in
    // under way goes on from the share it had reached.
    if (fadingOut > 0) {
        fadingOut = 0;
        fadingIn = lineFadeFrames;
    } else if (fadingIn > 0) {
        const long long left = static_cast<long long>(std::min(fadingIn, fadeBefore)) * lineFadeFrames;
        fadingIn = static_cast<int>((left + fadeBefore - 1) / fadeBefore);
    }
}

std::span<float> DelayVek_c::getLine(int i)
{
    return lineOfPair(i, leftLine, rightLine, lineSize);
}

void DelayVek_c::initBuffer()
{
    request(ClearLines);
}

void DelayVek_c::handlePrgChanged()
{
    request(FadeLines);
}

void DelayVek_c::startRender()
{
    VariatorInst_c::startRender();
    afterQuiet = true;
}

void DelayVek_c::clearLines()
{
    std::memset(leftLine, 0, sizeof(float) * static_cast<size_t>(lineSize));
    std::memset(rightLine, 0, sizeof(float) * static_cast<size_t>(lineSize));
    linesUsed = false;
    linesFresh = lineSize;
}

void DelayVek_c::forgetLines()
{
    // A pass over both lines at once (2 MB at 192 kHz) would take one block
    // past its period.
    linesUsed = false;
    linesFresh = 0;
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

void DelayVek_c::restart()
{
    VariatorInst_c::restart();
    if (!linesReady.load())
        return;
    clearLines();
    fadingOut = fadingIn = 0;
    writePos = 0;
    crossing = 0;
}

void DelayVek_c::setFxAmount(float a)
{
    fxAmount.store(std::clamp(a, 0.0f, 1.0f), std::memory_order_relaxed);
    publishTargets();
}

double DelayVek_c::syncTime(int v, int lineFrames, float rate, double recBpm)
{
    if (lineFrames <= LineReserve)
        return 0.0;
    double t = FractToQuarterMultiple(v) * 60.0 * recBpm;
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
    const double recBpm = getTempo().recBpm();
    const double tLeft = syncTime(p[SyncLeft].getVal(), lineSize, rate, recBpm);
    const double tRight = syncTime(p[SyncRight].getVal(), lineSize, rate, recBpm);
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
    targets.publish(Targets_t {
        .gain = { static_cast<float>(fb * a), weight(w * (1.0 + st) / 2.0), weight(w * (1.0 - st) / 2.0),
            weight(w * (1.0 - st) / 2.0), weight(w * (1.0 + st) / 2.0) },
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
    // Where the module starts after its run-on ran out, the echoes in the
    // lines fell out of earshot before it: a program change's fade-out,
    // asked for since or cut short by the run-on's end, has nothing left to
    // fade, and waiting for the sound that starts the module it would run
    // over that sound's attack and fade its echoes in. The new program
    // starts from silent lines, as in a new module.
    const bool changedInQuiet = afterQuiet && linesUsed && ((asked & FadeLines) || fadingOut > 0);
    afterQuiet = false;
    if ((asked & ClearLines) || changedInQuiet) {
        forgetLines();
        fadingOut = fadingIn = 0;
    } else if ((asked & FadeLines) && linesUsed && fadingOut == 0) {
        // Lines nothing was rendered into since they were cleared hold
        // nothing to fade, and need no clearing either: a program a host
        // gives at a switch-on (the startup preset too) costs the first
        // block no pass over them.
        fadingOut = fadeFrames();
        fadingIn = 0;
    }
    RenderBuffers_c buffers;
    float *outL = nullptr, *outR = nullptr, *inL = nullptr, *inR = nullptr;
    if (inBuf == nullptr || !buffers.write(outBuf, &outL, &outR) || !buffers.read(inBuf, &inL, &inR))
        return;
    for (int done = 0; done < n;) {
        int m = std::min(n - done, MaxBlockSize);
        // The old echoes fade out with the settings they sounded with, to
        // the frame where they are out of earshot, wherever the sub-blocks
        // end: there the old echoes go, the new input fades in, and the new
        // settings hold from the next frame on.
        if (fadingOut > 0)
            m = std::min(m, fadingOut);
        else
            takeTargets();
        const bool fading = fadingOut > 0;
        play(inL + done, inR + done, outL + done, outR + done, m);
        done += m;
        if (fading && fadingOut == 0) {
            forgetLines();
            fadingIn = fadeFrames();
        }
    }
}

void DelayVek_c::takeTargets()
{
    targets.tryTake(taken);
    // A length taken from another thread between sub-blocks never reaches
    // past the line.
    const int toLeft = std::clamp(taken.leftLength, 0, lineSize - 1) + 1;
    const int toRight = std::clamp(taken.rightLength, 0, lineSize - 1) + 1;
    if (!linesUsed) {
        for (int g = 0; g < Gains; ++g)
            gains[g].jump(taken.gain[g]);
        leftLag = toLeft;
        rightLag = toRight;
        crossing = 0;
        linesUsed = true;
        return;
    }
    const int frames = glideFrames();
    for (int g = 0; g < Gains; ++g)
        gains[g].aim(taken.gain[g], frames);
    if (crossing == 0 && (toLeft != leftLag || toRight != rightLag)) {
        leftLagBefore = leftLag;
        rightLagBefore = rightLag;
        leftLag = toLeft;
        rightLag = toRight;
        crossing = fadeFrames();
    }
}

namespace {

// The weights of a fade with `left` of its `frames` to go, falling a step a
// frame from (left - 1) / frames at frame 0 to 0 where it ends.
void fallingWeights(float* w, int left, int frames, int m)
{
    const float step = 1.0f / static_cast<float>(frames);
    for (int i = 0; i < m; ++i)
        w[i] = static_cast<float>(std::max(left - 1 - i, 0)) * step;
}

// Where a line is read `lag` frames behind the write position.
int behind(int writePos, int lag, int size)
{
    const int at = writePos - lag;
    return at < 0 ? at + size : at;
}

} // namespace

void DelayVek_c::play(const float* inL, const float* inR, float* outL, float* outR, int m)
{
    // Plain loops the compiler vectorises, each over the frames: what the
    // lines take, what they hold at their taps, the lines written, then the
    // outputs from what the taps held.
    float in[MaxBlockSize], heldL[MaxBlockSize], heldR[MaxBlockSize], fade[MaxBlockSize];
    float gain[Gains][MaxBlockSize];
    for (int i = 0; i < m; ++i)
        in[i] = (inL[i] + inR[i]) * 0.5f; // the left line takes the mono sum at unity gain
    if (fadingIn > 0) {
        fallingWeights(fade, fadingIn, fadeFrames(), m);
        for (int i = 0; i < m; ++i)
            in[i] -= fade[i] * in[i];
        fadingIn = std::max(fadingIn - m, 0);
    }
    for (int g = 0; g < Gains; ++g) {
        if (gains[g].isMoving())
            for (int i = 0; i < m; ++i)
                gain[g][i] = gains[g].at(i);
        else
            std::fill_n(gain[g], m, gains[g].getTarget());
        gains[g].advance(m);
    }
    if (crossing > 0)
        fallingWeights(fade, crossing, fadeFrames(), m);

    float* const lineL = leftLine;
    float* const lineR = rightLine;
    const float* const fb = gain[FeedbackGain];
    const int size = lineSize;
    // In stretches that neither reach the end of the line nor read what
    // they write.
    int shortest = std::min(leftLag, rightLag);
    if (crossing > 0)
        shortest = std::min({ shortest, leftLagBefore, rightLagBefore });
    for (int from = 0; from < m;) {
        const int readL = behind(writePos, leftLag, size);
        const int readR = behind(writePos, rightLag, size);
        // During a crossfade the lines are read where they were read
        // before, too, and that tap fades out.
        const int beforeL = behind(writePos, leftLagBefore, size);
        const int beforeR = behind(writePos, rightLagBefore, size);
        int to = std::min(
            { m, from + shortest, from + size - writePos, from + size - readL, from + size - readR });
        if (crossing > 0)
            to = std::min({ to, from + size - beforeL, from + size - beforeR });
        const float* const tapL = lineL + readL - from;
        const float* const tapR = lineR + readR - from;
        for (int i = from; i < to; ++i) {
            heldL[i] = tapL[i];
            heldR[i] = tapR[i];
        }
        // What the lines held when they were forgotten reads as silence: a
        // tap lag frames behind reads it until lag frames have been written.
        const auto stale = [&](int lag) { return std::clamp(lag - linesFresh, 0, to - from); };
        if (linesFresh < size) {
            std::fill_n(heldL + from, stale(leftLag), 0.0f);
            std::fill_n(heldR + from, stale(rightLag), 0.0f);
        }
        if (crossing > 0) {
            const float* const oldL = lineL + beforeL - from;
            const float* const oldR = lineR + beforeR - from;
            const int staleL = from + stale(leftLagBefore);
            const int staleR = from + stale(rightLagBefore);
            for (int i = from; i < to; ++i) {
                heldL[i] += fade[i] * ((i < staleL ? 0.0f : oldL[i]) - heldL[i]);
                heldR[i] += fade[i] * ((i < staleR ? 0.0f : oldR[i]) - heldR[i]);
            }
        }
        float* const atL = lineL + writePos - from;
        float* const atR = lineR + writePos - from;
        for (int i = from; i < to; ++i) {
            atL[i] = flushTiny(in[i] + fb[i] * heldR[i]);
            atR[i] = heldL[i];
        }
        writePos += to - from;
        if (writePos == size)
            writePos = 0;
        linesFresh = std::min(linesFresh + (to - from), size);
        from = to;
    }
    crossing = std::max(crossing - m, 0);
    if (fadingOut > 0) {
        // The old echoes fade out of the outputs; what the lines took
        // meanwhile is cleared with them.
        fallingWeights(fade, fadingOut, fadeFrames(), m);
        for (int i = 0; i < m; ++i) {
            heldL[i] *= fade[i];
            heldR[i] *= fade[i];
        }
        fadingOut -= m;
    }
    const float* const ll = gain[LeftToLeft];
    const float* const rl = gain[RightToLeft];
    const float* const lr = gain[LeftToRight];
    const float* const rr = gain[RightToRight];
    for (int i = 0; i < m; ++i) {
        outL[i] += ll[i] * heldL[i] + rl[i] * heldR[i];
        outR[i] += lr[i] * heldL[i] + rr[i] * heldR[i];
    }
}
