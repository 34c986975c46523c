#include "effect/CycleShaper.h"

#include "effect/CycleHost.h"
#include "effect/WaveROM3C2.h"
#include "foundation/BlockSize.h"
#include "foundation/SafeDivision.h"
#include "framework/ChunkId.h"
#include "framework/InBuffer2.h"
#include "framework/NoteFreqTable.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"
#include "framework/RenderBuffers.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* PlayModeItems = "Locked Filled Blended";
constexpr float By127 = 0.007874016f;
// A cut filter setting s stands for 21.533 * 1024^s Hz.
constexpr double CutBaseHz = 21.533000946044922;

// A stored value held inside its range, even when a chunk put it outside.
float clampFl(float v, float lo, float hi)
{
    return v > lo ? (v < hi ? v : hi) : lo;
}

// Q(x)^4 approximates 16^x: +-1 gives +-24 dB.
float eqGain(double x)
{
    const double q
        = 1.0 + 0.695218770961068 * x + 0.2480732860777168 * x * x + 0.05362607007876781 * x * x * x;
    return static_cast<float>(q * q * q * q);
}

// The period in frames of a cut filter setting; 0 (no limit) at the top.
float cutLength(double s, float rate)
{
    if (s > 0.999)
        return 0.0f;
    return so_fdiv(rate, static_cast<float>(std::exp2(s * 10.0) * CutBaseHz));
}

} // namespace

void CycleShaper_c::create(CycleHost_i* plugin, WaveROM3C2_c* w, int32_t base)
{
    if (plugin == nullptr)
        return;
    // The channels replace their voices: no render may be inside them.
    renderReady.store(false);
    passReady.store(false);
    ready = false;
    waitRenderLeft();
    waves = w;
    left.create(0, w, plugin, base);
    right.create(1, w, plugin, base);
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

int CycleShaper_c::getChunkId()
{
    return chunkIdOf("VGS1");
}

void CycleShaper_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    createParaSet(slot, sets, Columns);
    if (Parameter_c* p = rowToDefine()) {
        // clang-format off
        // createNum:            name                unit  log   low    high  prec    default        width
        // createEnu:            name                unit  low   high   width default items          alternatives
        p[Version].createNum(    "Version",          "",   0.0f, 200,   9900, 2,      200,           0);
        p[Repeat].createNum(     "Instant Repeat  ", "",   0.0f, 0,     1000, 3,      0,             0);
        p[Compress].createNum(   "Compress Dynamic", "",   0.0f, -100,  100,  0,      0,             0);
        p[Pitch].createNum(      "Pitch",            "",   0.0f, -1200, 1200, 2,      0,             0);
        p[WaveReplace].createNum("Wave Replace",     "",   0.0f, 0,     127,  0,      0,             0);
        p[Fix].createNum(        "Frequency Fix",    "",   0.0f, 0,     127,  0,      0,             0);
        p[FixNote].createNote("Frequency Note", 24, 108, 0, 60);
        p[Track].createNum(      "Frequency Track",  "",   0.0f, -127,  127,  0,      0,             0);
        p[SpeedUp].createNum(    "Freq Speed Up",    "",   0.0f, 1,     1000, 3,      750,           0);
        p[EqLowFreq].createNum(  "EQ Low Freq",      "Hz", 4.0f, 40,    1600, 0,      400,           0);
        p[EqLowGain].createNum(  "EQ Low Gain",      "",   0.0f, -100,  100,  2,      0,             0);
        p[EqHighFreq].createNum( "EQ High Freq",     "Hz", 4.0f, 400,   8000, 0,      2000,          0);
        p[EqHighGain].createNum( "EQ High Gain",     "",   0.0f, -100,  100,  2,      0,             0);
        p[Polyphony].createNum(  "Polyphony",        "",   0.0f, 0,     64,   0,      0,             0);
        p[PlayMode].createEnu(   "PlayMode",         "",   0,    2,     7,    2,      PlayModeItems, nullptr);
        p[DryWet].createNum(     "Dry...Wet",        "",   0.0f, 0,     127,  0,      0,             0);
        p[LowCut].createNum(     "Highpass Filter",  "%",  0.0f, 0,     1000, 3,      0,             0);
        p[HighCut].createNum(    "Lowpass  Filter",  "%",  0.0f, 0,     1000, 3,      1000,          0);
        p[WetCtrl].createOnOff("High/Low WetCtrl", 0);
        p[SpeedDown].createNum(  "Freq Speed Down",  "",   0.0f, 1,     1000, 3,      500,           0);
        // clang-format on
        paraSet->spreadPara();
    }
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

void CycleShaper_c::cachePara(CacheReason_t reason, int /*set*/, int /*column*/)
{
    if (reason == CacheReason_t::Tempo || !ready || getSynth() == nullptr)
        return;
    Parameter_c* p = getRenderParaPtr(0);
    if (p == nullptr)
        return;
    const float rate = getSampleRate();
    const auto value = [p](int c) { return clampFl(p[c].getFl(), -1e4f, 1e4f); };

    compress.store(clampFl(value(Compress) * 0.01f, -1.0f, 1.0f), std::memory_order_relaxed);
    pitch.store(clampFl(value(Pitch) * (1.0f / 12.0f), -1.0f, 1.0f), std::memory_order_relaxed);
    fix.store(clampFl(value(Fix) * By127, 0.0f, 1.0f), std::memory_order_relaxed);
    repeat.store(clampFl(value(Repeat), 0.0f, 1.0f), std::memory_order_relaxed);
    waveReplace.store(clampFl(value(WaveReplace) * By127, 0.0f, 1.0f), std::memory_order_relaxed);
    eqLowGain.store(clampFl(value(EqLowGain), -1.0f, 1.0f), std::memory_order_relaxed);
    eqHighGain.store(clampFl(value(EqHighGain), -1.0f, 1.0f), std::memory_order_relaxed);
    lowCut.store(clampFl(value(LowCut), 0.0f, 1.0f), std::memory_order_relaxed);
    highCut.store(clampFl(value(HighCut), 0.0f, 1.0f), std::memory_order_relaxed);

    eqLowPeriod.store(so_fdiv(rate, clampFl(value(EqLowFreq), 40.0f, 1600.0f)), std::memory_order_relaxed);
    eqHighPeriod.store(so_fdiv(rate, clampFl(value(EqHighFreq), 400.0f, 8000.0f)), std::memory_order_relaxed);
    const int note = std::clamp(p[FixNote].getVal(), 24, 108);
    NoteFreqTable_c* table = getTuning();
    // Without the plug-in's tuning table the notes are equal-tempered.
    const float hz = table != nullptr ? table->get(static_cast<float>(note))
                                      : static_cast<float>(440.0 * std::exp2((note - 69) / 12.0));
    fixPeriod.store(so_fdiv(rate, hz), std::memory_order_relaxed);
    trackAmount.store(clampFl(value(Track) * By127, -1.0f, 1.0f), std::memory_order_relaxed);
    const float x = clampFl(value(SpeedUp), 0.001f, 1.0f);
    speedUpFactor.store(1.0f - x * x * x, std::memory_order_relaxed);
    const float y = clampFl(value(SpeedDown), 0.001f, 1.0f);
    speedDownFactor.store(1.001f / (1.001f - y * y * y), std::memory_order_relaxed);
    playMode.store(std::clamp(p[PlayMode].getVal(), 0, 2), std::memory_order_relaxed);
}

void CycleShaper_c::setSampleRate(float rate)
{
    // Too low a rate leaves everything as it is, not even stored; so does
    // one the channels would refuse.
    if (!(rate > MinRate) || !(rate <= 1.0e6f))
        return;
    renderReady.store(false);
    passReady.store(false);
    ready = false;
    waitRenderLeft();
    left.setSampleRate(rate);
    right.setSampleRate(rate);
    // Stores the rate and recaches, so that the periods follow it.
    VariatorInst_c::setSampleRate(rate);
}

void CycleShaper_c::checkSetFlagReady()
{
    VariatorInst_c::checkSetFlagReady();
    const bool rings = ready && left.isReady() && right.isReady() && getSampleRate() > MinRate;
    ready = rings && getSampleRate() > ReadyRate && paraSet != nullptr;
    renderReady.store(ready);
    passReady.store(rings && !ready);
}

void CycleShaper_c::prepProc(int idx, Note_c n, bool first)
{
    VariatorInst_c::prepProc(idx, n, first);
    if (getRenderPara() != nullptr)
        cachePara(CacheReason_t::NoteStarted, idx, -1);
}

void CycleShaper_c::resume()
{
    VariatorInst_c::resume();
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

void CycleShaper_c::setInactive()
{
    const bool wasActive = isActive();
    // Returns once no render is inside the channels.
    VariatorInst_c::setInactive();
    if (wasActive && (ready || passReady.load())) {
        left.initBuffer();
        right.initBuffer();
    }
}

void CycleShaper_c::setFxAmount(float a)
{
    fxAmount.store(a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f, std::memory_order_relaxed);
}

void CycleShaper_c::takeTargets()
{
    // Each published value once, for both channels alike.
    const float a = fxAmount.load(std::memory_order_relaxed);
    const float rate = getSampleRate();
    const float r = repeat.load(std::memory_order_relaxed);
    const float w = waveReplace.load(std::memory_order_relaxed) * a;
    const float f = fix.load(std::memory_order_relaxed) * a;
    const double compressAmount = compress.load(std::memory_order_relaxed) * a;
    const double pitchRatio = std::exp2(static_cast<double>(pitch.load(std::memory_order_relaxed) * a));
    const float lowGain = eqGain(eqLowGain.load(std::memory_order_relaxed) * a);
    const float highGain = eqGain(eqHighGain.load(std::memory_order_relaxed) * a);

    // Cut filters, as 0..1 of the cut range: h is the high-pass ("Highpass
    // Filter"), the band's lower edge; l the low-pass ("Lowpass  Filter"),
    // its upper edge.
    const float h = lowCut.load(std::memory_order_relaxed);
    const float l = highCut.load(std::memory_order_relaxed);
    bool bandPass;
    float high, low;
    if (l > h) {
        bandPass = true;
        high = l * a + (1.0f - a);
        low = h * a;
    } else if (a > 0.0001f) {
        // The sides crossed: the band between them is rejected, narrowing
        // to nothing as the amount falls.
        bandPass = false;
        const float mid = (h + l) * 0.5f;
        high = (l - mid) * a + mid;
        low = mid - (mid - h) * a;
    } else {
        bandPass = false;
        low = 0.0f;
        high = 1.0f;
    }

    // The settings the amount leaves alone go to both channels as they are.
    const float lowPeriod = eqLowPeriod.load(std::memory_order_relaxed);
    const float highPeriod = eqHighPeriod.load(std::memory_order_relaxed);
    const float fixAt = fixPeriod.load(std::memory_order_relaxed);
    const float track = trackAmount.load(std::memory_order_relaxed);
    const float speedUp = speedUpFactor.load(std::memory_order_relaxed);
    const float speedDown = speedDownFactor.load(std::memory_order_relaxed);
    const int32_t mode = playMode.load(std::memory_order_relaxed);

    for (CycleShaperChannel_c* ch : { &left, &right }) {
        ch->eqLowPeriod = lowPeriod;
        ch->eqHighPeriod = highPeriod;
        ch->fixPeriod = fixAt;
        ch->trackAmount = track;
        ch->speedUpFactor = speedUp;
        ch->speedDownFactor = speedDown;
        ch->playMode = mode;
        ch->compressAmount = compressAmount;
        ch->pitchRatio = pitchRatio;
        ch->repeatAmount = a * r * r;
        ch->waveReplaceAmount = w * w;
        ch->eqLowGain = lowGain;
        ch->eqHighGain = highGain;
        ch->fixAmount = f * f;
        ch->bandPass = bandPass;
        ch->longestLength = cutLength(low, rate);
        ch->shortestLength = cutLength(high, rate);
    }
}

void CycleShaper_c::render(int n)
{
    PartRendering_c mark(*this);
    const bool shaping = renderReady.load();
    if (!(shaping || passReady.load()) || !isActive() || n < 1 || n > MaxBlockSize)
        return;
    float* outL = nullptr;
    float* outR = nullptr;
    float* inL = nullptr;
    float* inR = nullptr;
    RenderBuffers_c buffers;
    if (inBuf == nullptr || !buffers.write(outBuf, &outL, &outR) || !buffers.read(inBuf, &inL, &inR)
        || outL == nullptr || outR == nullptr || inL == nullptr || inR == nullptr)
        return;
    if (!shaping) {
        left.passThrough(inL, outL, n);
        right.passThrough(inR, outR, n);
        return;
    }
    // The input goes into the rings first: playback reads 0.05 s behind it.
    left.analyze(inL, n);
    right.analyze(inR, n);
    takeTargets();
    left.render(outL, n);
    right.render(outR, n);
}

void CycleShaper_c::getModInfo(int32_t n, float pitchOut[], float volumeOut[])
{
    // Outside render, but read behind the same gate: the rings must be
    // neither replaced nor cleared meanwhile.
    PartRendering_c mark(*this);
    if (!renderReady.load() || !isActive())
        return;
    left.getModInfo(n, pitchOut, volumeOut);
    right.getModInfo(n, pitchOut, volumeOut);
}
