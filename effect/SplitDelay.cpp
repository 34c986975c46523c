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
    glidePace = 1.0f - std::exp(-1.0f / std::max(rate * ProgramGlideTimeConstant, 1.0f));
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

void SplitDelay_c::resume()
{
    VariatorInst_c::resume();
    request(ClearFilter);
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
    if (asked & ClearFilter)
        clearFilter();
    if ((asked & ProgramGlide) && !settle) {
        // From where the last sub-block left the shares.
        programGlide = static_cast<int>(sampleRate * ProgramGlideSeconds);
        glidingDry = smoothDry;
        glidingLeak = lastLeakGain;
    }
    const float* modC = plugin->getModValues(modBase);
    const float* modL = plugin->getModValues(modBase + 1);
    const float* modB = plugin->getModValues(modBase + 2);
    const float* modV = volumeArray >= 0 ? plugin->getModValues(volumeArray) : nullptr;
    if (modC == nullptr || modL == nullptr || modB == nullptr || outBuf == nullptr || outBufR == nullptr
        || outBuf3 == nullptr || inBuf == nullptr)
        return;
    RenderBuffers_c buffers;
    float *inL = nullptr, *inR = nullptr, *mainL = nullptr, *mainR = nullptr;
    float *leakL = nullptr, *leakR = nullptr, *dryL = nullptr, *dryR = nullptr;
    if (!buffers.read(inBuf, &inL, &inR) || !buffers.write(outBuf, &mainL, &mainR)
        || !buffers.write(outBufR, &leakL, &leakR) || !buffers.write(outBuf3, &dryL, &dryR))
        return;
    const Targets_t& t = takeTargets();
    if (settle)
        gain.jump(t.gain);
    else
        gain.aim(t.gain);
    const float w = t.width;
    const float kc = t.cutoffScale;
    const float keep = t.keep, move = 1.0f - t.keep;
    const int strands = t.strands;
    const double strandRatio = t.strandRatio;
    // The running state in locals for the loop: written through the output
    // pointers, members would be read again from memory every frame.
    float cut = smoothCut, leakSmooth = smoothLeak, drySmooth = smoothDry, peak = blockPeak;
    float k = leakSmooth * leakSmooth * (1.0f - drySmooth);
    float* const meterL = lines[MeterL];
    float* const meterR = lines[MeterR];
    float* const leakLineL = lines[LeakL];
    float* const leakLineR = lines[LeakR];
    float* const dryLineL = lines[DryL];
    float* const dryLineR = lines[DryR];
    // First the entrance and the low-pass, frame by frame; then the lines,
    // whose frames do not depend on one another, in plain loops the
    // compiler can vectorise.
    float inAt[2][MaxBlockSize], xAt[2][MaxBlockSize], wetAt[MaxBlockSize], leakAt[MaxBlockSize],
        dryAt[MaxBlockSize];
    double lowAt[2][MaxBlockSize];
    StereoPair low1 = lowOut[0], low2 = lowSlope[0], d = lastDiff;
    int turn = strand % strands;
    // The glides move where a step starts, on the modulation's grid: a
    // sub-block that starts inside a step goes on with what its start made.
    // After silence they start where they settle, from the first frame.
    ModGrid::forEach(plugin->getModPhase(), n, [&](int from, int to, int j, bool starts) {
        // A tail below the floor is silence, flushed where a step starts:
        // at the same frames wherever the sub-blocks end.
        if (starts) {
            low1 = flushTinyPair(low1);
            low2 = flushTinyPair(low2);
            if (strands > 1) {
                for (int k = 0; k < strands; ++k) {
                    lowOut[k] = flushTinyPair(lowOut[k]);
                    lowSlope[k] = flushTinyPair(lowSlope[k]);
                }
            }
        }
        if (settle || starts) {
            const double cutStep = kc * pow4(cutoffCurve(modC[j]));
            if (settle) {
                // Where the glides below come to rest for these values.
                cut = std::clamp(static_cast<float>(cutStep / (1.0f - keep)), 0.0f, 1.0f);
                leakSmooth = std::clamp(modL[j], 0.0f, 1.0f);
                drySmooth = std::clamp(modB[j], 0.0f, 1.0f);
                settle = false;
            } else {
                cut = std::clamp(static_cast<float>(keep * cut + cutStep), 0.0f, 1.0f);
                leakSmooth = std::clamp(keep * leakSmooth + move * modL[j], 0.0f, 1.0f);
                drySmooth = std::clamp(keep * drySmooth + move * modB[j], 0.0f, 1.0f);
            }
            k = leakSmooth * leakSmooth * (1.0f - drySmooth);
        }
        // The leak skips the chain, not the output volume: it goes into its
        // line with the volume of its step, as the chain's share of the same
        // frames comes out of the cycle shaper one latency later.
        const float leakGain = modV != nullptr ? k * modV[j] : k;
        lastLeakGain = leakGain;
        const double cutD = strandRatio == 1.0 ? cut : coefficientAt(cut, strandRatio);
        for (int i = from; i < to; ++i) {
            // The chain's entrance: a sample that is not a number would stay
            // in the low-pass and the lines, so it counts as silence.
            const float l = std::isfinite(inL[i]) ? inL[i] : 0.0f;
            const float r = std::isfinite(inR[i]) ? inR[i] : 0.0f;
            const float g = gain.at(i);
            const float xl = (l * w + r * (1.0f - w)) * g;
            const float xr = (r * w + l * (1.0f - w)) * g;
            if (strands == 1) {
                d = StereoPair { xl, xr } - (low1 + low2);
                low2 += cutD * d;
                low1 += cutD * low2;
            } else {
                StereoPair& out = lowOut[turn];
                StereoPair& slope = lowSlope[turn];
                d = StereoPair { xl, xr } - (out + slope);
                slope += cutD * d;
                out += cutD * slope;
                low1 = out;
                turn = turn + 1 == strands ? 0 : turn + 1;
            }
            inAt[0][i] = l;
            inAt[1][i] = r;
            xAt[0][i] = xl;
            xAt[1][i] = xr;
            lowAt[0][i] = low1[0];
            lowAt[1][i] = low1[1];
            if (programGlide > 0) {
                --programGlide;
                glidingDry += (drySmooth - glidingDry) * glidePace;
                glidingLeak += (leakGain - glidingLeak) * glidePace;
                wetAt[i] = 1.0f - glidingDry;
                leakAt[i] = glidingLeak;
                dryAt[i] = glidingDry;
            } else {
                wetAt[i] = 1.0f - drySmooth;
                leakAt[i] = leakGain;
                dryAt[i] = drySmooth;
            }
        }
    });
    // The meter reads what the line held before this block writes it.
    int pos = linePos;
    for (int i = 0; i < n; ++i) {
        peak = std::max({ peak, std::fabs(meterL[pos]), std::fabs(meterR[pos]) });
        if (++pos >= lineLength)
            pos = 0;
    }
    // Each output and each line in a loop of its own: few enough pointers
    // for the compiler to vectorise, and in the order the frames had.
    for (int i = 0; i < n; ++i) {
        mainL[i] += static_cast<float>(wetAt[i] * lowAt[0][i]);
        mainR[i] += static_cast<float>(wetAt[i] * lowAt[1][i]);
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
            meterL[i + shift] = xAt[0][i];
            meterR[i + shift] = xAt[1][i];
        }
        for (int i = from; i < to; ++i) {
            leakLineL[i + shift] = static_cast<float>((xAt[0][i] - lowAt[0][i]) * leakAt[i]);
            leakLineR[i + shift] = static_cast<float>((xAt[1][i] - lowAt[1][i]) * leakAt[i]);
        }
        for (int i = from; i < to; ++i) {
            dryLineL[i + shift] = inAt[0][i] * dryAt[i];
            dryLineR[i + shift] = inAt[1][i] * dryAt[i];
        }
    }
    smoothCut = cut;
    gain.advance(n);
    smoothLeak = leakSmooth;
    smoothDry = drySmooth;
    blockPeak = peak;
    linePos = pos;
    lastDiff = d;
    if (strands == 1) {
        lowOut[0] = low1;
        lowSlope[0] = low2;
    }
    strand = turn;
    buffers.release();
    vuDriver->updateVU(blockPeak, n);
}
