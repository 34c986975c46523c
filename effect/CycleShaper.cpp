#include "effect/CycleShaper.h"

#include "effect/CycleHost.h"
#include "effect/Latency.h"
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

// Q(x)^4 approximates 16^x: +-1 gives +-24 dB. Q is a cubic fit of 2^x of
// its own, 2e-6 off CycleShaperChannel_c::pow2Cubic in its coefficients:
// one fit for both would move the sound of the equaliser or of the
// modulated shelf periods and follower speeds.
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
        // Num and Note numbers count steps of 10^-precision: "Pitch" -1200 is -12.00.
        p[Version].createNum(    { .name = "Version",                        .low = 200,   .high = 9900, .precision = 2, .def = 200 });
        p[Repeat].createNum(     { .name = "Instant Repeat  ",               .low = 0,     .high = 1000, .precision = 3, .def = 0 });
        p[Compress].createNum(   { .name = "Compress Dynamic",               .low = -100,  .high = 100,  .precision = 0, .def = 0 });
        p[Pitch].createNum(      { .name = "Pitch",                          .low = -1200, .high = 1200, .precision = 2, .def = 0 });
        p[WaveReplace].createNum({ .name = "Wave Replace",                   .low = 0,     .high = 127,  .precision = 0, .def = 0 });
        p[Fix].createNum(        { .name = "Frequency Fix",                  .low = 0,     .high = 127,  .precision = 0, .def = 0 });
        p[FixNote].createNote(   { .name = "Frequency Note",                 .low = 24,    .high = 108,  .precision = 0, .def = 60 });
        p[Track].createNum(      { .name = "Frequency Track",                .low = -127,  .high = 127,  .precision = 0, .def = 0 });
        p[SpeedUp].createNum(    { .name = "Freq Speed Up",                  .low = 1,     .high = 1000, .precision = 3, .def = 750 });
        p[EqLowFreq].createNum(  { .name = "EQ Low Freq",      .unit = "Hz", .low = 40,    .high = 1600, .precision = 0, .def = 400,  .logFactor = 4.0f });
        p[EqLowGain].createNum(  { .name = "EQ Low Gain",                    .low = -100,  .high = 100,  .precision = 2, .def = 0 });
        p[EqHighFreq].createNum( { .name = "EQ High Freq",     .unit = "Hz", .low = 400,   .high = 8000, .precision = 0, .def = 2000, .logFactor = 4.0f });
        p[EqHighGain].createNum( { .name = "EQ High Gain",                   .low = -100,  .high = 100,  .precision = 2, .def = 0 });
        p[Polyphony].createNum(  { .name = "Polyphony",                      .low = 0,     .high = 64,   .precision = 0, .def = 0 });
        p[PlayMode].createEnu(   { .name = "PlayMode",                       .low = 0,     .high = 2,    .width = 7,     .def = 2,    .entries = PlayModeItems });
        p[DryWet].createNum(     { .name = "Dry...Wet",                      .low = 0,     .high = 127,  .precision = 0, .def = 0 });
        p[LowCut].createNum(     { .name = "Highpass Filter",  .unit = "%",  .low = 0,     .high = 1000, .precision = 3, .def = 0 });
        p[HighCut].createNum(    { .name = "Lowpass  Filter",  .unit = "%",  .low = 0,     .high = 1000, .precision = 3, .def = 1000 });
        p[WetCtrl].createOnOff(  { .name = "High/Low WetCtrl",                                                           .def = 0 });
        p[SpeedDown].createNum(  { .name = "Freq Speed Down",                .low = 1,     .high = 1000, .precision = 3, .def = 500 });
        // clang-format on
        paraSet->spreadPara();
    }
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

void CycleShaper_c::cachePara(CacheReason_t reason, int /*set*/, int /*column*/)
{
    if (reason != CacheReason_t::Tempo)
        publishTargets();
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

std::span<float> CycleShaper_c::getLine(int i)
{
    return i == 0 ? left.getSampleRing() : i == 1 ? right.getSampleRing() : std::span<float>();
}

void CycleShaper_c::initBuffer()
{
    request(ClearChannels);
}

void CycleShaper_c::restart()
{
    VariatorInst_c::restart();
    if (renderReady.load() || passReady.load()) {
        left.clearAll();
        right.clearAll();
    }
    played = false;
    holdLeft = 0;
    settle = true;
    waitingCount = 0;
    takeAtOnce = true;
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
    publishTargets();
}

void CycleShaper_c::publishTargets()
{
    if (!ready || getSynth() == nullptr)
        return;
    Parameter_c* p = getRenderParaPtr(0);
    if (p == nullptr)
        return;
    const float rate = getSampleRate();
    const auto value = [p](int c) { return clampFl(p[c].getFl(), -1e4f, 1e4f); };
    const float a = fxAmount.load(std::memory_order_relaxed);
    CycleSettings_t t;

    // The settings the amount scales.
    const float compress = clampFl(value(Compress) * 0.01f, -1.0f, 1.0f);
    const float pitch = clampFl(value(Pitch) * (1.0f / 12.0f), -1.0f, 1.0f);
    const float f = clampFl(value(Fix) * By127, 0.0f, 1.0f) * a;
    const float r = clampFl(value(Repeat), 0.0f, 1.0f);
    const float w = clampFl(value(WaveReplace) * By127, 0.0f, 1.0f) * a;
    t.compressAmount = compress * a;
    t.pitchRatio = std::exp2(static_cast<double>(pitch * a));
    t.repeatAmount = a * r * r;
    t.waveReplaceAmount = w * w;
    // The gains between their steps, where a host's ramp has put them.
    const auto gain = [p, a](int c) { return eqGain(clampFl(p[c].getFlBetween(), -1.0f, 1.0f) * a); };
    t.eqLowGain = gain(EqLowGain);
    t.eqHighGain = gain(EqHighGain);
    t.fixAmount = f * f;

    // Cut filters, as 0..1 of the cut range: h is the high-pass ("Highpass
    // Filter"), the band's lower edge; l the low-pass ("Lowpass  Filter"),
    // its upper edge.
    const float h = clampFl(value(LowCut), 0.0f, 1.0f);
    const float l = clampFl(value(HighCut), 0.0f, 1.0f);
    float high, low;
    if (l > h) {
        t.bandPass = true;
        high = l * a + (1.0f - a);
        low = h * a;
    } else if (a > 0.0001f) {
        // The sides crossed: the band between them is rejected, narrowing
        // to nothing as the amount falls.
        t.bandPass = false;
        const float mid = (h + l) * 0.5f;
        high = (l - mid) * a + mid;
        low = mid - (mid - h) * a;
    } else {
        t.bandPass = false;
        low = 0.0f;
        high = 1.0f;
    }
    t.longestLength = cutLength(low, rate);
    t.shortestLength = cutLength(high, rate);

    // Those the channels take as they are.
    t.eqLowPeriod = so_fdiv(rate, clampFl(value(EqLowFreq), 40.0f, 1600.0f));
    t.eqHighPeriod = so_fdiv(rate, clampFl(value(EqHighFreq), 400.0f, 8000.0f));
    const int note = std::clamp(p[FixNote].getVal(), 24, 108);
    NoteFreqTable_c* table = getTuning();
    // Without the plug-in's tuning table the notes are equal-tempered.
    const float hz = table != nullptr ? table->get(static_cast<float>(note))
                                      : static_cast<float>(440.0 * std::exp2((note - 69) / 12.0));
    t.fixPeriod = so_fdiv(rate, hz);
    t.trackAmount = clampFl(value(Track) * By127, -1.0f, 1.0f);
    const float x = clampFl(value(SpeedUp), 0.001f, 1.0f);
    t.speedUpFactor = 1.0f - x * x * x;
    const float y = clampFl(value(SpeedDown), 0.001f, 1.0f);
    t.speedDownFactor = 1.001f / (1.001f - y * y * y);
    t.playMode = std::clamp(p[PlayMode].getVal(), 0, 2);
    targets.publish(Published_t { t, a, publishSerial.fetch_add(1, std::memory_order_relaxed) + 1 });
}

void CycleShaper_c::applySettings(const CycleSettings_t& s)
{
    static_cast<CycleSettings_t&>(left) = s;
    static_cast<CycleSettings_t&>(right) = s;
}

void CycleShaper_c::takeTargets(int n)
{
    if (targets.tryTake(taken) && taken.serial != takenSerial) {
        takenSerial = taken.serial;
        const bool newAmount = taken.amount != newestAmount;
        newestAmount = taken.amount;
        if (takeAtOnce) {
            waitingCount = 0;
        } else if (newAmount && waitingCount < WaitingSets) {
            const int at = (waitingFirst + waitingCount++) % WaitingSets;
            waiting[at] = Waiting_t { taken.settings,
                frameCount + static_cast<uint32_t>(latencyFrames(getSampleRate())) };
        } else if (waitingCount > 0) {
            // Behind a set on its way, a set of its amount waits with it
            // (and one that finds them all full with the newest).
            waiting[(waitingFirst + waitingCount - 1) % WaitingSets].settings = taken.settings;
        }
        if (waitingCount == 0)
            applySettings(taken.settings);
    }
    while (waitingCount > 0 && static_cast<int32_t>(waiting[waitingFirst].due - frameCount) <= 0) {
        applySettings(waiting[waitingFirst].settings);
        waitingFirst = (waitingFirst + 1) % WaitingSets;
        --waitingCount;
    }
    takeAtOnce = false;
    frameCount += static_cast<uint32_t>(n);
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
    const unsigned asked = takeRequests();
    if (asked & ClearChannels) {
        left.clearAll();
        right.clearAll();
        played = false;
        holdLeft = 0;
    }
    if ((asked & HoldSettings) && played) {
        holdLeft = latencyFrames(getSampleRate());
        left.inputChanged();
        right.inputChanged();
    }
    // Nothing plays that a new amount could meet out of time: the sets are
    // taken as they come; after a program's hold, its set at once.
    if (!played || (asked & HoldSettings))
        takeAtOnce = true;
    if (!shaping) {
        left.passThrough(inL, outL, n);
        right.passThrough(inR, outR, n);
        return;
    }
    // The input goes into the rings first: playback reads 0.05 s behind it.
    left.analyze(inL, n);
    right.analyze(inR, n);
    if (holdLeft > 0)
        holdLeft = std::max(holdLeft - n, 0);
    else
        takeTargets(n);
    if (settle || !played) {
        left.settle();
        right.settle();
        settle = false;
    }
    left.render(outL, n, glideFrames());
    right.render(outR, n, glideFrames());
    played = true;
}

void CycleShaper_c::startRender()
{
    VariatorInst_c::startRender();
    settle = true;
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
