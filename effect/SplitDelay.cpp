#include "effect/SplitDelay.h"

#include "effect/CutoffCurve.h"
#include "effect/EffectHost.h"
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

enum Line_t { LeakL = 0, LeakR = 1, DryL = 2, DryR = 3, MeterL = 4, MeterR = 5 };

// The modulated values move once per modulation step (ModGrid), keeping
// Keep of their last value each time at the reference rate: at other rates
// the same share per second.
constexpr float Keep = 0.75f;
// Times 1 / rate, the cutoff scale Ks: the smoothing settles the low-pass
// coefficient at Ks x P(x)^4 / (1 - Keep).
constexpr float CutoffScale = 5.38325f * 2.0f * 32.0f;

// What a rate makes of the low-pass. The filter steps once a frame, so its
// response comes from its coefficient and the frame time together: the
// same coefficient at half the frame time is an octave lower, and damped
// another way. At the reference rate the coefficients are as they are set;
// at a whole multiple of it the filter runs as that many filters taking
// turns, each at the reference rate's frame time, which answers to the same
// coefficients with the reference rate's response; between (44.1 and
// 88.2 kHz) each filter's coefficient is the one that keeps the response.
SplitDelay_c::Targets_t ratedFor(double rate)
{
    SplitDelay_c::Targets_t t;
    const double keep = keepPerStep(Keep, rate);
    t.keep = static_cast<float>(keep);
    // The settled coefficient stands for the reference rate's frame time
    // whatever the rate; its smoothing moves by the rate's share per step.
    t.cutoffScale = static_cast<float>(
        (1.0f / static_cast<float>(ReferenceRate)) * CutoffScale * ((1.0 - keep) / (1.0 - Keep)));
    t.strands = wholeReferenceFrames(rate, SplitDelay_c::MostStrands);
    t.strandRatio = ReferenceRate * t.strands / rate;
    return t;
}

// The coefficient that gives a strand at `ratio` times the reference
// rate's frame time the response the reference rate has for coefficient c.
// To second order in the frame time the filter is an analog two-pole of
// w0 = c rate sqrt(2 / ((1 - c)(2 - c))); this keeps w0, and with it the
// response within half a decibel to 16 kHz. The inverse of that w0 over the
// strand's rate is 4 w / (3 w + sqrt(w^2 + 16)).
double coefficientAt(double c, double ratio)
{
    if (!(c < 1.0))
        return 1.0;
    if (!(c > 0.0))
        return 0.0;
    const double w = ratio * c * std::sqrt(2.0 / ((1.0 - c) * (2.0 - c)));
    return 4.0 * w / (3.0 * w + std::sqrt(w * w + 16.0));
}

} // namespace

SplitDelay_c::~SplitDelay_c()
{
    for (float*& line : lines) {
        std::free(line);
        line = nullptr;
    }
}

void SplitDelay_c::create(EffectHost_i* plugin_, int base)
{
    plugin = plugin_;
    modBase = base;
    vuDriver = std::make_unique<VUDriver_c>(plugin_, this, VUMeter, 4);
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

int SplitDelay_c::getChunkId()
{
    return chunkIdOf("VSD0");
}

void SplitDelay_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    createParaSet(slot, sets, Columns);
    if (Parameter_c* p = rowToDefine()) {
        // clang-format off
        // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
        p[Version].createNum(    { .name = "Version",                   .low = 200, .high = 9900, .precision = 2, .def = 200 });
        p[Cutoff].createNum(     { .name = "Cutoff",       .unit = "%", .low = 0,   .high = 1000, .precision = 3, .def = 1000 });
        p[Leak].createNum(       { .name = "Leak",         .unit = "%", .low = 0,   .high = 1000, .precision = 3, .def = 1000 });
        p[Bypass].createNum(     { .name = "Bypass",       .unit = "%", .low = 0,   .high = 1000, .precision = 3, .def = 0 });
        p[InputVol].createVolume("Input Vol.", -24, 24, 0, true);
        p[VUMeter].createNum(    { .name = "VU Meter",     .unit = "%", .low = 0,   .high = 100,  .precision = 2, .def = 0 });
        p[StereoWidth].createNum({ .name = "Stereo Width", .unit = "%", .low = 0,   .high = 100,  .precision = 2, .def = 100 });
        // clang-format on
        // What the last blocks measured: chunks store the default.
        paraSet->markRunTime(VUMeter);
        paraSet->spreadPara();
    }
}

void SplitDelay_c::setSampleRate(float rate)
{
    // Kept before anything caches: cachePara may run on other threads.
    rateForCache.store(rate, std::memory_order_relaxed);
    programGlideFrames.store(Glide_c::framesOf(ProgramGlideSeconds, rate), std::memory_order_relaxed);
    programGlidePace.store(
        1.0f - std::exp(-1.0f / std::max(rate * ProgramGlideTimeConstant, 1.0f)), std::memory_order_relaxed);
    if (isActive()) {
        const float kept = sampleRate;
        sampleRate = rate;
        allocateBuffer();
        sampleRate = kept;
    }
    VariatorInst_c::setSampleRate(rate);
}

void SplitDelay_c::freeBuffer()
{
    linesReady.store(false);
    ready = false;
    waitRenderLeft();
    for (float*& line : lines) {
        std::free(line);
        line = nullptr;
    }
}

void SplitDelay_c::allocateBuffer()
{
    // The lines hold the latency the host is told, at every rate.
    freeBuffer();
    lineLength = latencyFrames(sampleRate);
    if (lineLength <= 0)
        return;
    bool all = true;
    for (float*& line : lines) {
        line = allocSampleMem(lineLength);
        all = all && line != nullptr;
    }
    if (!all)
        return;
    // The lines come zero-filled; the position must be valid before the
    // ready flag lets render in.
    linePos = 0;
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

std::span<float> SplitDelay_c::getLine(int i)
{
    if (i < 0 || i >= Lines || lines[i] == nullptr || lineLength <= 0)
        return {};
    return { lines[i], static_cast<size_t>(lineLength) };
}

void SplitDelay_c::initBuffer()
{
    request(ClearLines);
}

void SplitDelay_c::clearLines()
{
    linePos = 0;
    for (float* line : lines)
        std::memset(line, 0, sizeof(float) * static_cast<size_t>(lineLength));
}

void SplitDelay_c::restart()
{
    VariatorInst_c::restart();
    if (linesReady.load())
        clearLines();
    clearFilter();
    settle = true;
    glideLeft = 0;
    stepShares = lineFrom = Shares_t {};
    onLine = false;
}

void SplitDelay_c::clearFilter()
{
    smoothCut = 1.0f;
    for (int k = 0; k < MostStrands; ++k)
        lowOut[k] = lowSlope[k] = StereoPair {};
    lastDiff = StereoPair {};
    strand = 0;
}

void SplitDelay_c::startRender()
{
    VariatorInst_c::startRender();
    // What came before was silence: a glide from the values of another
    // time would only smear the first sound, on the dry path too.
    settle = true;
}

void SplitDelay_c::cachePara(CacheReason_t reason, int /*set*/, int /*column*/)
{
    if (!ready || reason == CacheReason_t::Tempo)
        return;
    Parameter_c* p = getRenderParaPtr(0);
    if (p == nullptr)
        return;
    Targets_t t = ratedFor(rateForCache.load(std::memory_order_relaxed));
    t.cutoff = p[Cutoff].getFl();
    t.leak = p[Leak].getFl();
    t.dryShare = p[Bypass].getFl();
    t.gain = p[InputVol].getVolBetween();
    // 0 % hears both sides in the middle, 100 % each side where it is.
    t.width = 0.5f + 0.5f * p[StereoWidth].getFl();
    targets.publish(t);
}

void SplitDelay_c::checkSetFlagReady()
{
    VariatorInst_c::checkSetFlagReady();
    bool all = true;
    for (float* line : lines)
        all = all && line != nullptr;
    ready = ready && paraSet != nullptr && sampleRate > MinRate && plugin != nullptr && modBase >= 0 && all
        && vuDriver != nullptr && lineLength > 0;
    linesReady.store(ready);
}

const SplitDelay_c::Targets_t& SplitDelay_c::takeTargets()
{
    targets.tryTake(taken);
    return taken;
}

void SplitDelay_c::render(int n)
{
    blockPeak = 0.0f;
    PartRendering_c mark(*this);
    if (!linesReady.load() || !isActive() || n > MaxBlockSize)
        return;
    const unsigned asked = takeRequests();
    if (asked & ClearLines)
        clearLines();
    if ((asked & ProgramGlide) && !settle) {
        // From where the last sub-block left the shares.
        glideLeft = programGlideFrames.load(std::memory_order_relaxed);
        glidePace = programGlidePace.load(std::memory_order_relaxed);
        glidingDry = stepShares.dry;
        glidingLeak = stepShares.leak;
    }
    const Mods_t mods { plugin->getModValues(modBase), plugin->getModValues(modBase + 1),
        plugin->getModValues(modBase + 2), volumeArray >= 0 ? plugin->getModValues(volumeArray) : nullptr,
        glideArray >= 0 ? plugin->getModValues(glideArray) : nullptr };
    if (mods.cutoff == nullptr || mods.leak == nullptr || mods.dry == nullptr || outBuf == nullptr
        || outBufR == nullptr || outBuf3 == nullptr || inBuf == nullptr)
        return;
    RenderBuffers_c buffers;
    float *inL = nullptr, *inR = nullptr, *mainL = nullptr, *mainR = nullptr;
    float *leakL = nullptr, *leakR = nullptr, *dryL = nullptr, *dryR = nullptr;
    if (!buffers.read(inBuf, &inL, &inR) || !buffers.write(outBuf, &mainL, &mainR)
        || !buffers.write(outBufR, &leakL, &leakR) || !buffers.write(outBuf3, &dryL, &dryR))
        return;
    const Targets_t& t = takeTargets();
    // A host's new gain or width moves across the rest of its block.
    if (settle) {
        gain.jump(t.gain);
        width.jump(t.width);
    } else {
        gain.aim(t.gain, glideFrames());
        width.aim(t.width, glideFrames());
    }
    Frames_t f;
    entrance(inL, inR, n, f);
    // The values move where a step starts, on the modulation's grid: a
    // sub-block that starts inside a step goes on with what its start made.
    // After silence they start where they settle, from the first frame.
    const int phase = plugin->getModPhase();
    ModGrid::forEach(phase, n, [&](int from, int to, int j, bool starts) {
        if (settle || starts)
            takeStep(mods, j, t);
        chainStretch(from, to, phase, starts, t, f);
    });
    gain.advance(n);
    width.advance(n);
    // The meter reads what the lines held before this sub-block writes them.
    blockPeak = meterPeak(n);
    writePaths(mainL, mainR, leakL, leakR, dryL, dryR, n, f);
    linePos = (linePos + n) % lineLength;
    buffers.release();
    vuDriver->updateVU(blockPeak, n);
}

void SplitDelay_c::entrance(const float* inL, const float* inR, int n, Frames_t& f)
{
    float g[MaxBlockSize], w[MaxBlockSize];
    gain.fill(g, n);
    width.fill(w, n);
    for (int i = 0; i < n; ++i) {
        // A sample that is not a number would stay in the low-pass and the
        // lines: it counts as silence.
        const float l = std::isfinite(inL[i]) ? inL[i] : 0.0f;
        const float r = std::isfinite(inR[i]) ? inR[i] : 0.0f;
        f.in[0][i] = l;
        f.in[1][i] = r;
        f.x[0][i] = (l * w[i] + r * (1.0f - w[i])) * g[i];
        f.x[1][i] = (r * w[i] + l * (1.0f - w[i])) * g[i];
    }
}

void SplitDelay_c::takeStep(const Mods_t& m, int j, const Targets_t& t)
{
    const float keep = t.keep, move = 1.0f - t.keep;
    const double cutStep = t.cutoffScale * pow4(cutoffCurve(m.cutoff[j]));
    // The low-pass coefficient where the smoothing comes to rest for it.
    const float cutRest = std::clamp(static_cast<float>(cutStep / (1.0f - keep)), 0.0f, 1.0f);
    const Shares_t before = stepShares;
    unsigned glided = 0;
    if (settle) {
        smoothCut = cutRest;
        smoothLeak = std::clamp(m.leak[j], 0.0f, 1.0f);
        smoothDry = std::clamp(m.dry[j], 0.0f, 1.0f);
        onLine = false;
        settle = false;
    } else {
        // Each moves a share of the way per step, which follows the
        // modulation without a zipper; a value the host's glide moved
        // follows the glide's line, smooth already, as it comes.
        glided = m.glided != nullptr ? GlideSteps::bits(m.glided[j]) : 0u;
        const auto moved = [glided](int array) { return array >= 0 && (glided & (1u << array)) != 0; };
        smoothCut = moved(modBase) ? cutRest
                                   : std::clamp(static_cast<float>(keep * smoothCut + cutStep), 0.0f, 1.0f);
        smoothLeak = moved(modBase + 1) ? std::clamp(m.leak[j], 0.0f, 1.0f)
                                        : std::clamp(keep * smoothLeak + move * m.leak[j], 0.0f, 1.0f);
        smoothDry = moved(modBase + 2) ? std::clamp(m.dry[j], 0.0f, 1.0f)
                                       : std::clamp(keep * smoothDry + move * m.dry[j], 0.0f, 1.0f);
        onLine = moved(modBase + 1) || moved(modBase + 2) || moved(volumeArray);
    }
    const float k = smoothLeak * smoothLeak * (1.0f - smoothDry);
    // The leak skips the chain, not the output volume: it goes into its
    // line with the volume of its step, as the chain's share of the same
    // frames comes out of the cycle shaper one latency later.
    stepShares = Shares_t { smoothDry, m.volume != nullptr ? k * m.volume[j] : k };
    lineFrom = before;
}

void SplitDelay_c::chainStretch(int from, int to, int phase, bool starts, const Targets_t& t, Frames_t& f)
{
    const int strands = t.strands;
    // A tail below the floor is silence, flushed where a step starts: at
    // the same frames wherever the sub-blocks end.
    if (starts) {
        for (int k = 0; k < strands; ++k) {
            lowOut[k] = flushTinyPair(lowOut[k]);
            lowSlope[k] = flushTinyPair(lowSlope[k]);
        }
    }
    const double cut = t.strandRatio == 1.0 ? smoothCut : coefficientAt(smoothCut, t.strandRatio);
    StereoPair d = lastDiff;
    if (strands == 1) {
        // The running state in locals for the loop: written through the
        // frames' arrays, members would be read again from memory every
        // frame.
        StereoPair low1 = lowOut[0], low2 = lowSlope[0];
        for (int i = from; i < to; ++i) {
            d = StereoPair { f.x[0][i], f.x[1][i] } - (low1 + low2);
            low2 += cut * d;
            low1 += cut * low2;
            f.low[0][i] = low1[0];
            f.low[1][i] = low1[1];
        }
        lowOut[0] = low1;
        lowSlope[0] = low2;
    } else {
        int turn = strand % strands;
        for (int i = from; i < to; ++i) {
            StereoPair& out = lowOut[turn];
            StereoPair& slope = lowSlope[turn];
            d = StereoPair { f.x[0][i], f.x[1][i] } - (out + slope);
            slope += cut * d;
            out += cut * slope;
            f.low[0][i] = out[0];
            f.low[1][i] = out[1];
            turn = turn + 1 == strands ? 0 : turn + 1;
        }
        strand = turn;
    }
    lastDiff = d;

    const Shares_t target = stepShares;
    const Shares_t start = lineFrom;
    const bool line = onLine;
    const float pace = glidePace;
    for (int i = from; i < to; ++i) {
        Shares_t s = target;
        if (line) {
            // The step on the glide's line, frame by frame.
            const float a = GlideSteps::share((phase + i) % ModGrid::Frames, ModGrid::Frames);
            s = Shares_t { start.dry + (target.dry - start.dry) * a,
                start.leak + (target.leak - start.leak) * a };
        }
        if (glideLeft > 0) {
            --glideLeft;
            glidingDry += (s.dry - glidingDry) * pace;
            glidingLeak += (s.leak - glidingLeak) * pace;
            s = Shares_t { glidingDry, glidingLeak };
        }
        f.wet[i] = 1.0f - s.dry;
        f.leak[i] = s.leak;
        f.dry[i] = s.dry;
    }
}

float SplitDelay_c::meterPeak(int n) const
{
    float peak = 0.0f;
    const float* const meterL = lines[MeterL];
    const float* const meterR = lines[MeterR];
    int pos = linePos;
    for (int i = 0; i < n; ++i) {
        peak = std::max({ peak, std::fabs(meterL[pos]), std::fabs(meterR[pos]) });
        if (++pos >= lineLength)
            pos = 0;
    }
    return peak;
}

void SplitDelay_c::writePaths(float* mainL, float* mainR, float* leakL, float* leakR, float* dryL,
    float* dryR, int n, const Frames_t& f)
{
    float* const meterL = lines[MeterL];
    float* const meterR = lines[MeterR];
    float* const leakLineL = lines[LeakL];
    float* const leakLineR = lines[LeakR];
    float* const dryLineL = lines[DryL];
    float* const dryLineR = lines[DryR];
    // Each output and each line in a loop of its own: few enough pointers
    // for the compiler to vectorise, and in the order the frames had.
    for (int i = 0; i < n; ++i) {
        mainL[i] += static_cast<float>(f.wet[i] * f.low[0][i]);
        mainR[i] += static_cast<float>(f.wet[i] * f.low[1][i]);
    }
    for (int from = 0, at = linePos; from < n; from = std::min(n, from + lineLength - at), at = 0) {
        // One stretch of the lines without their wrap.
        const int to = std::min(n, from + lineLength - at);
        const int shift = at - from;
        for (int i = from; i < to; ++i) {
            leakL[i] += leakLineL[i + shift];
            leakR[i] += leakLineR[i + shift];
        }
        for (int i = from; i < to; ++i) {
            dryL[i] += dryLineL[i + shift];
            dryR[i] += dryLineR[i + shift];
        }
        for (int i = from; i < to; ++i) {
            meterL[i + shift] = f.x[0][i];
            meterR[i + shift] = f.x[1][i];
        }
        for (int i = from; i < to; ++i) {
            leakLineL[i + shift] = static_cast<float>((f.x[0][i] - f.low[0][i]) * f.leak[i]);
            leakLineR[i + shift] = static_cast<float>((f.x[1][i] - f.low[1][i]) * f.leak[i]);
        }
        for (int i = from; i < to; ++i) {
            dryLineL[i + shift] = f.in[0][i] * f.dry[i];
            dryLineR[i + shift] = f.in[1][i] * f.dry[i];
        }
    }
}
