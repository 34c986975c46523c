#include "effect/GloFil2.h"

#include "effect/CutoffCurve.h"
#include "effect/EffectHost.h"
#include "effect/FlushTiny.h"
#include "framework/ChunkId.h"
#include "framework/InBuffer2.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"

#include <algorithm>
#include <cmath>

namespace {

// The soft clip b - 0.02 b^3 rises only up to |b| = sqrt(1 / 0.06) and turns
// back beyond it, towards a runaway of alternating sign. Band states are
// held inside that range wherever they are written, so a hot input
// saturates the filter instead of blowing it up. A NaN passes the hold and
// is caught once per sample.
constexpr double BandHold = 4.0824829046386302;

inline double hold(double band)
{
    return std::clamp(band, -BandHold, BandHold);
}

inline void softClip(double& band)
{
    band = hold(band);
    band = band - 0.02 * band * band * band;
}

// A stage coefficient from a modulated cutoff. The curve reaches well
// beyond what low rates can carry; past a quarter turn the sine would fold
// the open filter back towards closed.
inline float stageCoefficient(double freqScale, float v)
{
    constexpr double QuarterTurn = 1.5707963267948966;
    return static_cast<float>(
        std::sin(std::min(freqScale * pow4(cutoffCurve(v)), QuarterTurn)) * 1.414213562373095);
}

inline float finiteOr0(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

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
        //                       name           unit log   low  high  prec default width
        p[Version].createNum(    "Version",     "",  0.0f, 200, 9900, 2,   200,    0);
        p[HPCutoff].createNum(   "HPCutoff",    "%", 0.0f, 0,   1000, 3,   0,      0);
        p[HPResonance].createNum("HPResonance", "%", 0.0f, 0,   1000, 3,   0,      0);
        p[LPCutoff].createNum(   "LPCutoff",    "%", 0.0f, 0,   1000, 3,   1000,   0);
        p[LPResonance].createNum("LPResonance", "%", 0.0f, 0,   1000, 3,   0,      0);
        p[VUMeter].createNum(    "VU Meter",    "%", 0.0f, 0,   100,  2,   0,      0);
        // clang-format on
        // What the last blocks measured: chunks store the default.
        paraSet->markRunTime(VUMeter);
        paraSet->spreadPara();
    }
}

void GloFil2_c::setSampleRate(float rate)
{
    // Written before the part's rate lets render in.
    freqScale.store(static_cast<double>(1.0f / rate) * 1082.2786691616836, std::memory_order_relaxed);
    VariatorInst_c::setSampleRate(rate);
}

void GloFil2_c::resume()
{
    VariatorInst_c::resume();
    clearRequested.store(true);
}

void GloFil2_c::cachePara(CacheReason_t reason, int /*set*/, int /*column*/)
{
    if (!ready || reason == CacheReason_t::Tempo)
        return;
    Parameter_c* p = getRenderParaPtr(0);
    if (p == nullptr)
        return;
    hpCutoff.store(p[HPCutoff].getFl(), std::memory_order_relaxed);
    lpCutoff.store(p[LPCutoff].getFl(), std::memory_order_relaxed);
    hpResonance.store(p[HPResonance].getFl(), std::memory_order_relaxed);
    lpResonance.store(p[LPResonance].getFl(), std::memory_order_relaxed);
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

double GloFil2_c::halfStep(Channel_t& ch, double u)
{
    ch.high1 = u - ch.low1 - qH * ch.band1;
    ch.high2 = ch.high1 - ch.low2 - qL * ch.band2;
    ch.band1 = hold(ch.band1 + gH * ch.high1);
    ch.low1 += gH * ch.band1;
    ch.band2 = hold(ch.band2 + gL * ch.high2);
    ch.low2 += gL * ch.band2;
    return ch.low2;
}

void GloFil2_c::clearChannel(Channel_t& ch, float& prev)
{
    ch = Channel_t {};
    prev = 0.0f;
}

float GloFil2_c::settle(Channel_t& ch, float& prev, float y)
{
    if (std::isfinite(y) && std::isfinite(ch.low1 + ch.band1 + ch.low2 + ch.band2))
        return y;
    clearChannel(ch, prev);
    return 0.0f;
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
    PartRendering_c mark(*this);
    if (!renderReady.load() || !isActive() || n > MaxBlockSize)
        return;
    float *outL = nullptr, *outR = nullptr, *inL = nullptr, *inR = nullptr;
    if (outBuf == nullptr || inBuf == nullptr || !inBuf->wantReadStereo(&inL, &inR))
        return;
    if (!outBuf->wantWriteStereo(&outL, &outR))
        return;
    if (clearRequested.exchange(false)) {
        clearChannel(left, prevL);
        clearChannel(right, prevR);
    }
    const double k = freqScale.load(std::memory_order_relaxed);
    float blockPeak = 0.0f;
    for (int i = 0; i < n; ++i) {
        if ((i & 7) == 0) {
            const int j = i / 8;
            gH = std::clamp(0.25f * stageCoefficient(k, hc[j]) + 0.75f * gH, 0.00001f, 1.0f);
            const float gH2 = gH * gH;
            inScale = (1.0f - gH2 * gH2 * gH2) * 0.5f;
            qH = std::clamp(0.85f * qH + 0.15f * (1.0f - finiteOr0(hr[j])), 0.0001f, 1.0f);
            gL = std::clamp(0.25f * stageCoefficient(k, lc[j]) + 0.75f * gL, 0.00001f, 1.0f);
            qL = std::clamp(0.85f * qL + 0.15f * (1.0f - finiteOr0(lr[j])), 0.0001f, 1.0f);
        }
        const float xl = inL[i];
        const float xr = inR[i];
        for (Channel_t* ch : { &left, &right }) {
            softClip(ch->band1);
            softClip(ch->band2);
        }
        const float aL = static_cast<float>(halfStep(left, (xl + prevL) * inScale));
        const float aR = static_cast<float>(halfStep(right, (xr + prevR) * inScale));
        for (Channel_t* ch : { &left, &right }) {
            softClip(ch->band1);
            softClip(ch->band2);
        }
        prevL = xl;
        prevR = xr;
        const float bL = static_cast<float>(halfStep(left, xl * inScale));
        const float bR = static_cast<float>(halfStep(right, xr * inScale));
        // A non-finite sample would stay in the states for good: the
        // channel starts again from silence instead.
        const float yl = outL[0] + settle(left, prevL, 0.6666f * (aL + bL));
        const float yr = outR[0] + settle(right, prevR, 0.6666f * (aR + bR));
        writeOutR(outL, yl);
        writeOutR(outR, yr);
        blockPeak = std::max({ blockPeak, std::fabs(yl), std::fabs(yr) });
    }
    for (Channel_t* ch : { &left, &right }) {
        ch->low1 = flushTiny(ch->low1);
        ch->band1 = flushTiny(ch->band1);
        ch->low2 = flushTiny(ch->low2);
        ch->band2 = flushTiny(ch->band2);
    }
    outBuf->doneWriteStereo();
    vuDriver->updateVU(n < 1 ? 0.0f : blockPeak, n);
}
