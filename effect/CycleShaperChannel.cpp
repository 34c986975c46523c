#include "effect/CycleShaperChannel.h"

#include "effect/CycleHost.h"
#include "effect/Latency.h"
#include "foundation/BlockSize.h"
#include "foundation/SafeDivision.h"
#include "framework/SampleMem.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

float clampUnit(float x)
{
    return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
}

// A length limit in whole frames; held inside the 32-bit range.
int32_t toFrames(double x)
{
    if (!(x > -2.0e9))
        return -2000000000;
    if (x > 2.0e9)
        return 2000000000;
    return (int32_t)x;
}

// What the ring keeps of a host sample: numbers that are not finite, and
// values too small to matter, could otherwise carry NaN or denormals into
// the crossings and the playback; values beyond any signal level are held
// where every later gain still stays finite.
float cleanSample(float x)
{
    if (!(std::fabs(x) >= 1e-30f))
        return 0.0f;
#if defined(__SSE2__)
    // x is a number here: the processor's max and min compare, one
    // instruction each, hold it as the comparisons below do.
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(x), _mm_set_ss(-1e8f)), _mm_set_ss(1e8f)));
#else
    return x > 1e8f ? 1e8f : (x < -1e8f ? -1e8f : x);
#endif
}

} // namespace

CycleShaperChannel_c::CycleShaperChannel_c()
    : delay(latencyFrames(44100.0f))
    , sampleRateRec(1.0f / 44100.0f)
{
}

CycleShaperChannel_c::~CycleShaperChannel_c()
{
    std::free(sampleRing);
    std::free(indexRing);
    delete[] records;
    delete[] voices;
}

void CycleShaperChannel_c::create(int32_t channel, CycleWaves_i* w, CycleHost_i* h, int32_t base)
{
    channelIndex = channel;
    modBase = base;
    forgetModInputs();
    waves = w;
    host = h;
    // A rate set before create has fixed the delay already.
    double longest = voices != nullptr ? voices[0].longestPass : delay - 2;
    delete[] voices;
    voices = new (std::nothrow) PlayInfo_c[Voices];
    for (int i = 0; voices != nullptr && i < Voices; ++i) {
        voices[i].osc.setWaves(w);
        voices[i].longestPass = longest;
    }
    activeVoices = 0;
}

void CycleShaperChannel_c::setSampleRate(float rate)
{
    if (!(rate >= 2.0f && rate <= 1.0e6f))
        return;
    sampleRate = rate;
    allocateBuffer(rate);
    delay = latencyFrames(rate);
    if (voices != nullptr)
        for (int i = 0; i < Voices; ++i)
            voices[i].longestPass = delay - 2;
    sampleRateRec = so_fdiv(1.0f, rate);
}

void CycleShaperChannel_c::allocateBuffer(float rate)
{
    if (!(rate >= 2.0f && rate <= 1.0e6f))
        return;
    int32_t length = 1;
    while (length < (int32_t)rate)
        length <<= 1;
    std::free(sampleRing);
    std::free(indexRing);
    indexRing = nullptr;
    ringLength = 0;
    ringMask = 0;
    sampleRing = allocSampleMem(length);
    if (sampleRing == nullptr)
        return;
    indexRing = (int32_t*)std::malloc(sizeof(int32_t) * (size_t)length);
    if (indexRing == nullptr) {
        std::free(sampleRing);
        sampleRing = nullptr;
        return;
    }
    ringLength = length;
    ringMask = length - 1;
    initBuffer();
    delete[] records;
    recordCount = (int32_t)(unsigned)(rate * 1000.0 * 0.001);
    records = recordCount > 0 ? new (std::nothrow) CycleInfo_c[recordCount] : nullptr;
    if (records == nullptr) {
        delete[] records;
        records = nullptr;
        recordCount = 0;
    }
    clearCycles();
}

void CycleShaperChannel_c::clearAll()
{
    initBuffer();
    clearCycles();
}

void CycleShaperChannel_c::clearCycles()
{
    cycleCount = 0;
    lastClockedCycle = -1;
    trackedPeriod = -1.0f;
    clearRepeat();
    if (voices != nullptr)
        for (int i = 0; i < Voices; ++i)
            voices[i].finish();
    activeVoices = 0;
    renderPending = 0;
    waveEndPending = false;
    // Nothing plays: the next voices start at the gains as set.
    settle();
}

void CycleShaperChannel_c::settle()
{
    eqLowGlide.jump(eqLowGain);
    eqHighGlide.jump(eqHighGain);
    compressGlide.jump((float)compressAmount);
    carryKnown = false;
}

void CycleShaperChannel_c::initBuffer()
{
    if (sampleRing != nullptr)
        std::fill(sampleRing, sampleRing + ringLength, 0.0f);
    if (indexRing != nullptr)
        std::fill(indexRing, indexRing + ringLength, -1);
    writeCounter = 0;
    changedAt = -1;
    halfSign = 0.0;
    silenceHold = 0;
    quietSeen = false;
}

void CycleShaperChannel_c::askModInputs()
{
    host->getModSamplesDelayedRange(modBase, ModInputs, modInputs);
    modPhase = std::clamp(host->getModPhase(), 0, 7);
    modInputsAsked = true;
}

bool CycleShaperChannel_c::isQuiet(float x) const
{
    return std::fabs(x) < QuietLevel;
}

// ---- analysis ----

void CycleShaperChannel_c::analyze(const float* samples, int32_t n)
{
    forgetModInputs();
    if (!isReady() || samples == nullptr)
        return;
    // Ready once, ready for the whole call: the checks stay out of the loop.
    const bool detecting = records != nullptr;
    float* const ring = sampleRing;
    int32_t* const index = indexRing;
    const int32_t mask = ringMask;
    int32_t f = writeCounter;
    for (int32_t i = 0; i < n; ++i, ++f) {
        float x = cleanSample(samples[i]);
        ring[f & mask] = x;
        index[f & mask] = detecting ? detect(f, x) : -1;
    }
}

void CycleShaperChannel_c::passThrough(const float* samples, float out[], int32_t n)
{
    if (!isReady() || samples == nullptr || out == nullptr || n < 1)
        return;
    float* const ring = sampleRing;
    const int32_t mask = ringMask;
    // In first: at rates where the delay is shorter than a sub-block, the
    // reads reach into this one.
    for (int32_t i = 0; i < n; ++i) {
        ring[(writeCounter + i) & mask] = cleanSample(samples[i]);
        indexRing[(writeCounter + i) & mask] = -1;
    }
    const int32_t from = getDelayedPos(0);
    for (int32_t i = 0; i < n; ++i)
        out[i] += ring[(from + i) & mask];
    writeCounter += n;
    rebase();
}

int32_t CycleShaperChannel_c::detectCycle(int32_t f, float x)
{
    if (records == nullptr || !isReady())
        return -1;
    return detect(f, x);
}

bool CycleShaperChannel_c::continueCycleDetect(int32_t f, float x)
{
    if (records == nullptr || !isReady())
        return false;
    return continueDetect(f, x);
}

int32_t CycleShaperChannel_c::detect(int32_t f, float x)
{
    int32_t c = cycleCount;
    bool quiet = isQuiet(x);
    if (quiet && silenceHold > 0) {
        if (--silenceHold == 0) {
            continueDetect(f, x);
            halfSign = 0.0;
            quietSeen = false;
        }
        return c;
    }
    if (!quiet)
        silenceHold = 0;
    if (halfSign == 0.0) {
        if (quiet)
            return -1;
        records[c % recordCount].setStart(c, f, 0.0);
        halfSign = x > 0.0f ? 1.0 : -1.0;
        halfPeak = std::fabs(x);
        quietSeen = false;
        return c;
    }
    double s = x * halfSign;
    // A quiet sample belongs to the half-wave it interrupts, whatever its
    // sign: one that only touches zero on the way to the next half-wave
    // leaves the crossing to the next sample, which places it exactly,
    // instead of ending the cycle as silence would.
    if (s >= 0.0 || quiet) {
        if (!quiet || !quietSeen) {
            if (quiet)
                quietSeen = true;
            if (s > halfPeak)
                halfPeak = (float)s;
            return c;
        }
        bool completed = continueDetect(f, x);
        quietSeen = false;
        if (!completed) {
            // The first half-wave ended in silence: the cycle waits a moment
            // for its second half before silence closes it.
            silenceHold = (int32_t)(sampleRate * 0.0005f) + 1;
            return c;
        }
        halfSign = 0.0;
        return -1;
    }
    bool completed = continueDetect(f, x);
    quietSeen = false;
    if (!completed) {
        halfSign = -halfSign;
        return c;
    }
    halfSign = x > 0.0f ? 1.0 : -1.0;
    // The crossing frame already belongs to the next cycle.
    return cycleCount;
}

bool CycleShaperChannel_c::continueDetect(int32_t f, float x)
{
    CycleInfo_c& record = records[cycleCount % recordCount];
    float prev = sampleRing[(f - 1) & ringMask];
    record.setMax((float)(halfPeak * halfSign));
    bool completed = record.setNextZeroCross(f - 1, prev, x);
    if (completed) {
        if (record.getLength() < delay - 5) {
            ++cycleCount;
        } else {
            // Too long to be played behind the fixed delay: forget it, and
            // let the next cycle take its number.
            for (int32_t i = 0; i < ringLength; ++i)
                if (indexRing[i] == cycleCount)
                    indexRing[i] = -1;
            record.init();
        }
        if (!isQuiet(x)) {
            float a = std::fabs(prev);
            double fraction = so_fdiv(a, a + std::fabs(x));
            if ((double)(f - 1) + fraction == (double)(f - 1)) {
                // The crossing lies on the sample before (one that is zero,
                // or too small to place it anywhere else): that frame opens
                // the next cycle, so that a read at the crossing finds the
                // cycle that starts there.
                records[cycleCount % recordCount].setStart(cycleCount, f - 1, fraction);
                indexRing[(f - 1) & ringMask] = cycleCount;
            } else {
                records[cycleCount % recordCount].setStart(cycleCount, f, fraction - 1.0);
            }
        }
    }
    halfPeak = std::fabs(x);
    return completed;
}

// ---- queries ----

float CycleShaperChannel_c::getSampleAt(int32_t frame) const
{
    return sampleRing != nullptr ? sampleRing[frame & ringMask] : 0.0f;
}

void CycleShaperChannel_c::makeCutBounds(int32_t f)
{
    double mL = 0.0, mH = 0.0;
    if (host != nullptr && f >= 0 && f < MaxBlockSize) {
        const float* low = modInput(ModLowCut);
        cutBoundsStep = modStep(f);
        mL = clampUnit(inputAt(low, cutBoundsStep));
        mH = clampUnit(inputAt(modInput(ModHighCut), cutBoundsStep));
    }
    const CutBoundsKey key { std::bit_cast<uint64_t>(mL), std::bit_cast<uint64_t>(mH),
        std::bit_cast<uint32_t>(longestLength), std::bit_cast<uint32_t>(shortestLength) };
    if (cutBoundsValid && key == cutBoundsKey)
        return;
    double pl = pow2Cubic(-mL);
    double ph = pow2Cubic(-mH);
    cutLongest = toFrames((double)((float)(pl * pl) * longestLength) + 0.25);
    cutShortest = toFrames((double)((float)(ph * ph) * shortestLength) + 0.25);
    cutBoundsKey = key;
    cutBoundsValid = true;
}

bool CycleShaperChannel_c::passesCut(const CycleInfo_c* c) const
{
    if (c == nullptr)
        return false;
    int32_t length = c->getLength();
    if (bandPass)
        return length > cutLongest ? false : length >= cutShortest;
    return length <= cutLongest ? true : length >= cutShortest;
}

bool CycleShaperChannel_c::checkFiltered(int32_t number)
{
    if (getCycle(number) == nullptr)
        return false;
    refreshCutBoundsAfresh();
    return passesCut(getCycle(number));
}

int32_t CycleShaperChannel_c::getCycleIdxAt_Filtered(int32_t p)
{
    refreshCutBoundsAfresh();
    return cycleAtFiltered(p);
}

int32_t CycleShaperChannel_c::cycleAtFiltered(int32_t p)
{
    if (p < 0 || !isReady())
        return -1;
    int32_t n = getCompleteCycleAt(p);
    if (n < 0)
        return -1;
    if (passesCut(getCycle(n)))
        return n;
    int32_t last = n;
    int32_t lowest = std::max(p - ringLength, 0);
    for (int32_t q = p - 1; q > lowest; --q) {
        int32_t m = indexRing[q & ringMask];
        if (m == last || m == -1)
            continue;
        last = m;
        CycleInfo_c* c = getCycle(m);
        if (c != nullptr && isCompleteNow(c) && passesCut(c))
            return m;
    }
    return -1;
}

int32_t CycleShaperChannel_c::louderCycleAvailable(int32_t p)
{
    refreshCutBoundsAfresh();
    return louderCycleAt(p);
}

int32_t CycleShaperChannel_c::louderCycleAt(int32_t p)
{
    if (!isReady())
        return -1;
    CycleInfo_c* repeated = getCycle(repeatCycle);
    float best = repeated != nullptr ? repeated->getPeak() : 0.0f;
    int32_t candidate = -1;
    int32_t last = -2;
    // Never more than one ring: older frames hold newer audio.
    int32_t from = std::max(repeatStartFrame + 1, p - ringLength + 1);
    for (int32_t q = from; q <= p; ++q) {
        int32_t m = getCompleteCycleAt(q);
        if (m == last)
            continue;
        last = m;
        if (m < 0 || !passesCut(getCycle(m)))
            continue;
        float peak = getCycle(m)->getPeak();
        if (peak > best) {
            best = peak;
            candidate = m;
        }
    }
    return candidate;
}

void CycleShaperChannel_c::trackFreq(int32_t f, int32_t period)
{
    trackPeriod(startModsAt(f), period);
}

void CycleShaperChannel_c::trackPeriod(const StartMods_t& mod, int32_t period)
{
    float p = (float)period;
    if (trackedPeriod < 0.0f)
        trackedPeriod = p;
    if (p > trackedPeriod) {
        double q = mod.speedDown;
        trackedPeriod = std::min(p, (float)(trackedPeriod * ((speedDownFactor - 1.0) * q * q + 1.0)));
    } else {
        double q = mod.speedUp;
        trackedPeriod = std::max(p, (float)(trackedPeriod * (1.0 - q * q * (1.0 - speedUpFactor))));
    }
    if (!std::isfinite(trackedPeriod))
        trackedPeriod = p;
}

void CycleShaperChannel_c::getModInfo(int32_t n, float pitch[], float volume[])
{
    forgetModInputs();
    if (!isReady() || pitch == nullptr || volume == nullptr)
        return;
    int32_t last = -2;
    // A cycle that closed too lately to count yet may count a frame later.
    bool notYet = false;
    float p = 0.25f, v = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t at = getDelayedPos(i);
        int32_t number = indexRing[at & ringMask];
        // Asked before this sub-block is analysed: a cycle counts once it
        // closed a whole sub-block before its frame, which every way of
        // cutting the blocks has seen by then.
        knownBefore = writeCounter + i - MaxBlockSize;
        // For a latency after a program change the delayed position holds
        // what the program before took in, and its chain may have kept
        // nothing of what the new one plays then: followed, a tone that
        // opens the new program's filter would stay shut out that long.
        // The new input's cycles stand in, the newest known, once there is
        // one.
        if (changedAt >= 0 && at >= changedAt)
            changedAt = -1;
        if (changedAt >= 0) {
            const int32_t since = newestCycleSince(changedAt);
            if (since >= 0)
                number = since;
        }
        if (number != last || notYet) {
            last = number;
            CycleInfo_c* c = getCycle(number);
            const bool complete = c != nullptr && isCompleteNow(c);
            notYet = c != nullptr && c->isComplete() && !complete;
            if (!complete) {
                p = 0.25f;
                v = 0.0f;
            } else {
                float hz = so_fdiv(sampleRate, (float)c->getExactLength());
                int note = host != nullptr ? host->getNoteNr(hz) : 60;
                p = std::clamp((note * 0.016666668f - 1.0f) * 0.5f, -0.5f, 0.5f);
                v = c->getPeak() * 0.5f;
            }
        }
        pitch[i] += p;
        volume[i] += v;
    }
    knownBefore = INT32_MAX;
}

int32_t CycleShaperChannel_c::newestCycleSince(int32_t from)
{
    const int32_t frame = knownBefore - 1;
    if (frame < from)
        return -1;
    const int32_t at = indexRing[frame & ringMask];
    for (int32_t number = at; number >= 0 && number >= at - 1; --number) {
        const CycleInfo_c* c = getCycle(number);
        if (c != nullptr && c->startFrame >= from && isCompleteNow(c))
            return number;
    }
    return -1;
}

void CycleShaperChannel_c::clearRepeat()
{
    repeatCycle = -1;
    repeatCounter = 0.0;
    repeatStartFrame = -1;
    effectiveRepeat = 0.0f;
}

void CycleShaperChannel_c::rebase(int32_t limit)
{
    if (!isReady() || limit < 1)
        return;
    const int32_t Limit = limit;
    if (writeCounter >= Limit) {
        // A whole number of rings, so every frame keeps its ring slot.
        int32_t shift = (writeCounter / 2) & ~ringMask;
        writeCounter -= shift;
        if (repeatStartFrame >= 0)
            repeatStartFrame -= shift;
        if (changedAt >= 0)
            changedAt = std::max(changedAt - shift, 0);
        for (int32_t i = 0; i < recordCount; ++i) {
            CycleInfo_c& r = records[i];
            if (r.number < 0)
                continue;
            r.startFrame -= shift;
            r.startCross -= shift;
            if (r.endFrame != -1) {
                r.endFrame -= shift;
                r.endCross -= shift;
            }
            if (r.middleCross != -1.0)
                r.middleCross -= shift;
        }
        if (voices != nullptr)
            for (int i = 0; i < Voices; ++i)
                if (!voices[i].isFree()) {
                    voices[i].begin -= shift;
                    voices[i].end -= shift;
                    voices[i].position -= shift;
                }
    }
    if (cycleCount >= Limit && recordCount > 0) {
        // A whole number of record rings, so every cycle keeps its record.
        int32_t shift = (cycleCount / 2) / recordCount * recordCount;
        cycleCount -= shift;
        for (int32_t i = 0; i < ringLength; ++i)
            if (indexRing[i] >= 0)
                indexRing[i] = indexRing[i] >= shift ? indexRing[i] - shift : -1;
        for (int32_t i = 0; i < recordCount; ++i) {
            if (records[i].number >= shift)
                records[i].number -= shift;
            else
                records[i].init();
        }
        auto move = [shift](int32_t& n) { n = n >= shift ? n - shift : -1; };
        move(repeatCycle);
        move(lastClockedCycle);
        if (voices != nullptr)
            for (int i = 0; i < Voices; ++i)
                if (!voices[i].isFree())
                    move(voices[i].number);
    }
}
