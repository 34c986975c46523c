#include "effect/GloFil2.h"

#include "effect/CutoffCurve.h"
#include "effect/EffectHost.h"
#include "effect/FlushTiny.h"
#include "effect/Glide.h"
#include "effect/Latency.h"
#include "effect/StereoPair.h"
#include "framework/ChunkId.h"
#include "framework/InBuffer2.h"
#include "framework/ModGrid.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/RenderBuffers.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// The soft clip b - 0.02 b^3 rises only up to |b| = sqrt(1 / 0.06) and turns
// back beyond it, towards a runaway of alternating sign. Band states are
// held inside that range wherever they are written, so a hot input
// saturates the filter instead of blowing it up. A NaN passes the hold and
// is caught once per sample.
constexpr double BandHold = 4.0824829046386302;

// The two half-steps' low-pass outputs are summed at two thirds: about the
// level of the input in the pass band.
constexpr float HalfStepMix = 0.6666f;

// The stage angle per sample is pi f / rate; this is pi times 344.5 Hz, the
// cutoff at the middle of the curve, where its fourth power is 1.
constexpr double PiMiddleCutoff = 1082.2786691616836;

// A stage coefficient from a modulated cutoff. The curve reaches well
// beyond what low rates can carry; past a quarter turn the sine would fold
// the open filter back towards closed.
inline float stageCoefficient(double freqScale, float v)
{
    constexpr double QuarterTurn = 1.5707963267948966;
    constexpr double Sqrt2 = 1.414213562373095;
    return static_cast<float>(std::sin(std::min(freqScale * pow4(cutoffCurve(v)), QuarterTurn)) * Sqrt2);
}

inline float finiteOr0(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

float GloFil2_c::CoefficientCache_t::at(double k, float v)
{
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    if (bits != cutoffBits || k != scale) {
        coefficient = stageCoefficient(k, v);
        cutoffBits = bits;
        scale = k;
    }
    return coefficient;
}

GloFil2_c::~GloFil2_c() = default;

void GloFil2_c::create(EffectHost_i* plugin_, int base)
{
    plugin = plugin_;
    for (int i = 0; i < 4; ++i)
        modIdx[i] = base + i;
    vuDriver = std::make_unique<VUDriver_c>(plugin_, this, VUMeter, 4);
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

int GloFil2_c::getChunkId()
{
    return chunkIdOf("VGF2");
}

void GloFil2_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    createParaSet(slot, sets, Columns);
    if (Parameter_c* p = rowToDefine()) {
        // clang-format off
        // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
        p[Version].createNum(    { .name = "Version",                  .low = 200, .high = 9900, .precision = 2, .def = 200 });
        p[HPCutoff].createNum(   { .name = "HPCutoff",    .unit = "%", .low = 0,   .high = 1000, .precision = 3, .def = 0 });
        p[HPResonance].createNum({ .name = "HPResonance", .unit = "%", .low = 0,   .high = 1000, .precision = 3, .def = 0 });
        p[LPCutoff].createNum(   { .name = "LPCutoff",    .unit = "%", .low = 0,   .high = 1000, .precision = 3, .def = 1000 });
        p[LPResonance].createNum({ .name = "LPResonance", .unit = "%", .low = 0,   .high = 1000, .precision = 3, .def = 0 });
        p[VUMeter].createNum(    { .name = "VU Meter",    .unit = "%", .low = 0,   .high = 100,  .precision = 2, .def = 0 });
        // clang-format on
        // What the last blocks measured: chunks store the default.
        paraSet->markRunTime(VUMeter);
        paraSet->spreadPara();
    }
}

void GloFil2_c::setSampleRate(float rate)
{
    // Kept before the part's rate lets render in and caches: cachePara
    // may run on other threads than this one.
    freqScale.store(static_cast<double>(1.0f / rate) * PiMiddleCutoff, std::memory_order_relaxed);
    // The modulation delay: the latency in whole steps.
    programDelayFrames.store(
        latencyFrames(rate) / ModGrid::Frames * ModGrid::Frames, std::memory_order_relaxed);
    programFadeFrames.store(
        std::max(Glide_c::framesOf(ProgramFadeSeconds, rate), 1), std::memory_order_relaxed);
    VariatorInst_c::setSampleRate(rate);
}

void GloFil2_c::resume()
{
    VariatorInst_c::resume();
    clearRequested.store(true);
}

void GloFil2_c::handlePrgChanged()
{
    programChanged.store(true);
}

void GloFil2_c::cachePara(CacheReason_t reason, int /*set*/, int /*column*/)
{
    if (!ready || reason == CacheReason_t::Tempo)
        return;
    Parameter_c* p = getRenderParaPtr(0);
    if (p == nullptr)
        return;
    targets.publish(Targets_t { .hpCutoff = p[HPCutoff].getFl(),
        .lpCutoff = p[LPCutoff].getFl(),
        .hpResonance = p[HPResonance].getFl(),
        .lpResonance = p[LPResonance].getFl(),
        .freqScale = freqScale.load(std::memory_order_relaxed) });
    // From the stored values in double precision, so that 990 is 0.99
    // exactly; kept here so the audio thread never reads the table.
    fadeTime.store(static_cast<float>(resonanceFadeTime(p[LPResonance].getVal() / 1000.0)
                       + resonanceFadeTime(p[HPResonance].getVal() / 1000.0)),
        std::memory_order_relaxed);
}

void GloFil2_c::checkSetFlagReady()
{
    VariatorInst_c::checkSetFlagReady();
    ready = ready && paraSet != nullptr && sampleRate > 1000.0f && plugin != nullptr && modIdx[0] >= 0
        && modIdx[1] >= 0 && modIdx[2] >= 0 && modIdx[3] >= 0 && vuDriver != nullptr;
    renderReady.store(ready);
}

double GloFil2_c::resonanceFadeTime(double r)
{
    if (r > 0.99)
        return 360000.0;
    if (r >= 0.95)
        return 22500.0 * (r - 0.94) * (r - 0.94) + 0.1;
    return 0.1;
}

float GloFil2_c::getFadeTime()
{
    if (paraSet == nullptr)
        return 0.0f;
    return fadeTime.load(std::memory_order_relaxed);
}

const GloFil2_c::Targets_t& GloFil2_c::takeTargets()
{
    targets.tryTake(taken);
    return taken;
}

bool GloFil2_c::smoothGains(const float* hc, const float* hr, const float* lc, const float* lr,
    const float* glided, int phase, int n, double k, const Pace_t& pace, int jumpAt)
{
    bool jumped = false;
    const auto keep = [this](int j, bool line) {
        // The input is scaled down as the high-pass opens, by the gain's
        // sixth power, so that its pass band stays near unity.
        const float gH2 = gH * gH;
        const float inScale = (1.0f - gH2 * gH2 * gH2) * 0.5f;
        step[j] = { gH, qH, gL, qL, inScale, line ? lastStep.inScale : inScale, line };
        lastStep = step[j];
    };
    // A sub-block that starts inside a step goes on with its coefficients.
    const int first = phase != 0 ? 1 : 0;
    if (first != 0)
        step[0] = lastStep;
    const int steps = std::min(ModGrid::count(phase, n), Steps);
    const auto moved = [this](unsigned bits, int i) {
        return modIdx[i] >= 0 && modIdx[i] < 32 && (bits & (1u << modIdx[i])) != 0;
    };
    // The pace's share of the way to the modulated gain and damping per
    // step. The floors keep a stage from freezing (gain 0) or ringing on
    // undamped. A value the host's glide moved follows the glide's line,
    // smooth already, as it comes.
    for (int j = first; j < steps; ++j) {
        unsigned bits = glided != nullptr ? GlideSteps::bits(glided[j]) : 0u;
        const float hGain = highCoefficient.at(k, hc[j]);
        const float lGain = lowCoefficient.at(k, lc[j]);
        // Settings that arrive as they are (a program with the same filter)
        // go on without a fade.
        const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-5f; };
        if (j == jumpAt
            && !(near(gH, std::clamp(hGain, 0.00001f, 1.0f)) && near(gL, std::clamp(lGain, 0.00001f, 1.0f))
                && near(qH, std::clamp(1.0f - finiteOr0(hr[j]), 0.0001f, 1.0f))
                && near(qL, std::clamp(1.0f - finiteOr0(lr[j]), 0.0001f, 1.0f)))) {
            fadeStep = { gH, qH, gL, qL, lastStep.inScale, lastStep.inScale, false };
            bits = ~0u;
            jumped = true;
        }
        gH = std::clamp(moved(bits, 0) ? hGain : pace.gainMove * hGain + pace.gainKeep * gH, 0.00001f, 1.0f);
        qH = std::clamp(moved(bits, 1) ? 1.0f - finiteOr0(hr[j])
                                       : pace.dampKeep * qH + pace.dampMove * (1.0f - finiteOr0(hr[j])),
            0.0001f, 1.0f);
        gL = std::clamp(moved(bits, 2) ? lGain : pace.gainMove * lGain + pace.gainKeep * gL, 0.00001f, 1.0f);
        qL = std::clamp(moved(bits, 3) ? 1.0f - finiteOr0(lr[j])
                                       : pace.dampKeep * qL + pace.dampMove * (1.0f - finiteOr0(lr[j])),
            0.0001f, 1.0f);
        keep(j, moved(bits, 0));
    }
    return jumped;
}

namespace {

using Pair = StereoPair;

// Band states come in held already, and a held state stays inside the range
// through the clip, which rises monotonically up to the hold.
inline void softClipPair(Pair& band)
{
    band = band - 0.02 * band * band * band;
}

} // namespace

float GloFil2_c::filterStereo(const Step_t* steps, State_t& st, const float* inL, const float* inR,
    float* outL, float* outR, int phase, int n)
{
    float peak = 0.0f;
    // The states stay in registers through the loop.
    Pair low1 = st.low1, band1 = st.band1;
    Pair low2 = st.low2, band2 = st.band2;
    float prevL = st.prevL, prevR = st.prevR;
    float* writeL = outL;
    float* writeR = outR;
    ModGrid::forEach(phase, n, [&](int from, int to, int j, bool starts) {
        // A tail below the floor is silence, flushed where a step starts:
        // at the same frames wherever the sub-blocks end.
        if (starts) {
            low1 = flushTinyPair(low1);
            band1 = flushTinyPair(band1);
            low2 = flushTinyPair(low2);
            band2 = flushTinyPair(band2);
        }
        const Step_t& s = steps[j];
        const double gH = s.gH, qH = s.qH, gL = s.gL, qL = s.qL;
        // On a line the input scale moves frame by frame from the step
        // before's to the step's own; off one it holds the step's own.
        const float perFrame = s.line ? (s.inScale - s.inScaleFrom) * (1.0f / ModGrid::Frames) : 0.0f;
        float inScale = s.line
            ? s.inScaleFrom + perFrame * static_cast<float>((phase + from) % ModGrid::Frames + 1)
            : s.inScale;
        // One half-step of the high-pass into the low-pass. The band states
        // are held where the soft clip still rises.
        const auto halfStep = [&](Pair u) {
            const Pair high1 = u - low1 - qH * band1;
            const Pair high2 = high1 - low2 - qL * band2;
            band1 = clampPair(band1 + gH * high1, -BandHold, BandHold);
            low1 += gH * band1;
            band2 = clampPair(band2 + gL * high2, -BandHold, BandHold);
            low2 += gL * band2;
        };
        for (int i = from; i < to; ++i) {
            const float xl = inL[i], xr = inR[i];
            softClipPair(band1);
            softClipPair(band2);
            // Twice per sample: first on the mean of this sample and the one
            // before, then on this sample.
            halfStep(Pair { (xl + prevL) * inScale, (xr + prevR) * inScale });
            const float aL = static_cast<float>(low2[0]), aR = static_cast<float>(low2[1]);
            softClipPair(band1);
            softClipPair(band2);
            prevL = xl;
            prevR = xr;
            halfStep(Pair { xl * inScale, xr * inScale });
            inScale += perFrame;
            float yl = HalfStepMix * (aL + static_cast<float>(low2[0]));
            float yr = HalfStepMix * (aR + static_cast<float>(low2[1]));
            // A non-finite sample would stay in the states for good: the
            // channel starts again from silence instead.
            const Pair sum = low1 + band1 + low2 + band2;
            // One test for the usual case: where the sum with the output is
            // finite, every part of it is.
            if (!finitePair(sum + Pair { yl, yr })) {
                if (!std::isfinite(yl) || !std::isfinite(sum[0])) {
                    low1[0] = band1[0] = low2[0] = band2[0] = 0.0;
                    prevL = 0.0f;
                    yl = 0.0f;
                }
                if (!std::isfinite(yr) || !std::isfinite(sum[1])) {
                    low1[1] = band1[1] = low2[1] = band2[1] = 0.0;
                    prevR = 0.0f;
                    yr = 0.0f;
                }
            }
            // Added to what the splitter's dry path put there.
            const float sumL = outL[i] + yl;
            const float sumR = outR[i] + yr;
            writeOutR(writeL, sumL);
            writeOutR(writeR, sumR);
            peak = std::max({ peak, std::fabs(sumL), std::fabs(sumR) });
        }
    });
    st = State_t { low1, band1, low2, band2, prevL, prevR };
    return peak;
}

float GloFil2_c::fadeStereo(
    const Step_t* steps, const float* inL, const float* inR, float* outL, float* outR, int phase, int n)
{
    // Both filters on the same input, each into silence, then mixed.
    float oldL[MaxBlockSize] = {}, oldR[MaxBlockSize] = {}, newL[MaxBlockSize] = {}, newR[MaxBlockSize] = {};
    Step_t held[Steps];
    std::fill(std::begin(held), std::end(held), fadeStep);
    filterStereo(held, fadeState, inL, inR, oldL, oldR, phase, n);
    filterStereo(steps, state, inL, inR, newL, newR, phase, n);
    const float per = 1.0f / static_cast<float>(fadeFrames);
    float peak = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float w = fadeLeft > 0 ? 1.0f - static_cast<float>(fadeLeft) * per : 1.0f;
        fadeLeft = std::max(fadeLeft - 1, 0);
        const float l = outL[i] + oldL[i] + w * (newL[i] - oldL[i]);
        const float r = outR[i] + oldR[i] + w * (newR[i] - oldR[i]);
        outL[i] = l;
        outR[i] = r;
        peak = std::max({ peak, std::fabs(l), std::fabs(r) });
    }
    return peak;
}

void GloFil2_c::render(int n)
{
    if (plugin == nullptr || modIdx[0] < 0)
        return;
    const float* hc = plugin->getModSamplesDelayed(modIdx[0]);
    const float* hr = plugin->getModSamplesDelayed(modIdx[1]);
    const float* lc = plugin->getModSamplesDelayed(modIdx[2]);
    const float* lr = plugin->getModSamplesDelayed(modIdx[3]);
    if (hc == nullptr || hr == nullptr || lc == nullptr || lr == nullptr)
        return;
    const float* glided = glideIdx >= 0 ? plugin->getModSamplesDelayed(glideIdx) : nullptr;
    PartRendering_c mark(*this);
    if (!renderReady.load() || !isActive() || n > MaxBlockSize)
        return;
    RenderBuffers_c buffers;
    float *outL = nullptr, *outR = nullptr, *inL = nullptr, *inR = nullptr;
    if (outBuf == nullptr || !buffers.read(inBuf, &inL, &inR) || !buffers.write(outBuf, &outL, &outR))
        return;
    if (clearRequested.exchange(false)) {
        state = State_t {};
        sounded = false;
        arrivesIn = -1;
        fadeLeft = 0;
    }
    const int phase = plugin->getModPhase();
    // The loaded program's first modulation step starts with the next step
    // of the grid, and its values come through the modulation delay.
    if (programChanged.exchange(false) && sounded)
        arrivesIn = (ModGrid::Frames - phase) % ModGrid::Frames
            + programDelayFrames.load(std::memory_order_relaxed);
    const int arrival = arrivesIn >= 0 && arrivesIn < n ? arrivesIn : -1;
    arrivesIn = arrival >= 0 || arrivesIn < 0 ? -1 : arrivesIn - n;
    // A quarter of the way to the modulated gain, and 15 % of the way to the
    // modulated damping, per step: zipper-free under fast modulation.
    static constexpr Pace_t Modulation { 0.25f, 0.75f, 0.15f, 0.85f };
    const double k = takeTargets().freqScale;
    const int arrivalStep = arrival >= 0 ? (phase + arrival) / ModGrid::Frames : -1;
    const bool fadeStarts = smoothGains(hc, hr, lc, lr, glided, phase, n, k, Modulation, arrivalStep);
    sounded = true;
    float blockPeak = 0.0f;
    if (!fadeStarts && fadeLeft == 0) {
        blockPeak = filterStereo(step, state, inL, inR, outL, outR, phase, n);
    } else {
        // Up to the arrival the filter runs as it was; from there it goes
        // on with the old settings and fades out, as a new one fades in.
        const int from = fadeStarts ? arrival : 0;
        if (from > 0)
            blockPeak = filterStereo(step, state, inL, inR, outL, outR, phase, from);
        if (fadeStarts) {
            // The new high-pass starts from silence, as the program does:
            // the old one's states, moved under another coefficient, would
            // leave what it held back as an offset (a high-pass opened) or
            // ring out. The low-pass goes on from where it is, so that what
            // both pass goes on without a dip.
            fadeState = state;
            state.low1 = Pair {};
            state.band1 = Pair {};
            fadeFrames = programFadeFrames.load(std::memory_order_relaxed);
            fadeLeft = fadeFrames;
        }
        const int at = phase + from;
        blockPeak = std::max(blockPeak,
            fadeStereo(step + at / ModGrid::Frames, inL + from, inR + from, outL + from, outR + from,
                at % ModGrid::Frames, n - from));
    }
    buffers.release();
    vuDriver->updateVU(n < 1 ? 0.0f : blockPeak, n);
}
