/*
 * Renders a channel's output by playing stored input cycles through a pool of voices, each reading
 * a delayed sample ring with linear interpolation. render splits each call into sub-blocks of at
 * most MaxBlockSize frames. In Locked mode updateClock starts a voice whenever the delayed input
 * position reaches a new complete cycle; the other modes start the next voice when one ends
 * (WaveEndHandler), and renderMore fills frames no voice reached. Voice starts go through
 * startCyclePlayback and prepareCP, which derive rate and eq gain from per-step start modulation
 * and may blend into the following cycle or repeat a louder one. renderCore walks a pending-voice
 * bitmask, while per-step compression and volume gains are worked out once per sub-block and
 * carried into the next.
 */
#include "effect/CycleHost.h"
#include "effect/CycleShaperChannel.h"
#include "effect/FloorInt.h"
#include "foundation/BlockSize.h"
#include "foundation/SafeDivision.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Clamps to [-1, 1]; modulation inputs and amounts are kept to this range before they are raised
// to powers or cubed.
double clampUnit(double x)
{
    return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
}

// Upper bound on compressorGain's result, so a large stored cycle gain cannot be applied without
// limit.
constexpr float GainCap = 1024.0f;
// Frame positions closer than this are one.
constexpr double SameFrame = 1e-6;

} // namespace

void CycleShaperChannel_c::render(float out[], int32_t n, int32_t glideFrames)
{
    forgetModInputs();
    // Nothing is written, not even silence, when there are no voices, no output or the channel is
    // not ready; the mod inputs are still forgotten first.
    if (n < 1 || voices == nullptr || out == nullptr || !isReady())
        return;
    // A host's new gains and compression move across the rest of its block,
    // the compression as a sweep.
    eqLowGlide.aim(eqLowGain, glideFrames);
    eqHighGlide.aim(eqHighGain, glideFrames);
    compressGlide.aim(
        (float)compressAmount, Glide_c::framesFor(glideFrames, Glide_c::sweepFrames(sampleRate)));
    // Voices start only inside one sub-block; a longer call is taken in
    // sub-blocks (its input is analysed already, and is ahead of playback).
    for (int32_t done = 0; done < n;) {
        // Example: with a MaxBlockSize of 128, n = 300 is taken as sub-blocks of 128, 128 and 44
        // frames.
        int32_t m = std::min(n - done, (int32_t)MaxBlockSize);
        float* o = out + done;
        // renderVoiceOn compares a voice's next start frame with this to decide whether the next
        // voice starts now or at frame 0 of the following sub-block.
        subBlockLength = m;
        // A voice that ended on the previous sub-block's last frame left its successor to start
        // here, at frame 0, with the overshoot it measured.
        if (waveEndPending)
            WaveEndHandler(0, pendingOvershoot);
        waveEndPending = false;
        renderedUpTo = 0;
        renderPending = 0;
        // Every voice still marked started is rendered from the sub-block's start; renderCore
        // clears each bit as it renders that voice.
        for (int i = 0; i < Voices; ++i)
            renderPending |= uint64_t(voices[i].started) << i;
        if (playMode == Locked) {
            updateClock(o, m);
        } else {
            renderStretch(o, 0, m);
            // If every voice ended before the sub-block's end without a successor, renderMore
            // searches the remaining frames for a new cycle.
            if ((playMode == Filled || playMode == Blended) && renderedUpTo < m)
                renderMore(o, m);
        }
        // Outside the frame scans, all input written so far counts as known.
        knownBefore = INT32_MAX;
        writeCounter += m;
        rebase();
        done += m;
    }
    // The next sub-block goes on from this one's last step.
    if (host != nullptr && n <= MaxBlockSize) {
        if (!stepGainsKnown)
            workOutStepGains();
        // The last modulation step this block reaches, capped at ModSteps; its gains, line flag
        // and compression amount at its first frame become the carry that workOutStepGains copies
        // into a next block's step that began earlier.
        const int last = std::min(ModGrid::count(modPhase, n), ModSteps) - 1;
        carry = StepCarry_t { stepCube[last], stepCubeFrom[last], stepVolume[last], stepVolumeFrom[last],
            (lineSteps & (1u << last)) != 0, compressAt(last * ModGrid::Frames - modPhase) };
        carryKnown = true;
    }
    // The glides move on by the whole call, after every sub-block has read them at its own frames.
    eqLowGlide.advance(n);
    eqHighGlide.advance(n);
    compressGlide.advance(n);
}

// Locked mode: a voice starts on each frame where the delayed input position enters a different
// complete cycle passing the cut, while fewer than LockedVoiceLimit voices are active.
void CycleShaperChannel_c::updateClock(float out[], int32_t n)
{
    int32_t from = 0;
    for (int32_t f = 0; f < n; ++f) {
        // Input up to this frame's write position counts as known, so a cycle is complete only if
        // written by now.
        knownBefore = writeCounter + f;
        int32_t number = getCompleteCycleAt(getDelayedPos(f));
        // A cycle is handled only on the frame it first appears; lastClockedCycle is also set for
        // a negative number or a rejected cycle, so those are not tested again on following
        // frames.
        if (number == lastClockedCycle)
            continue;
        refreshCutBounds(f);
        if (number >= 0 && passesCut(getCycle(number))) {
            // The voices sound up to this frame first: those that ended
            // before it are free again, and no longer count.
            renderStretch(out, from, f);
            from = f;
            if (activeVoices < LockedVoiceLimit) {
                // The repeat modulation adds up to a quarter: an amount of 0.5 with input 1 gives
                // 0.75.
                float rep = repeatAmount + 0.25f * getModInput(ModRepeat, f);
                bool repeats = false;
                // Hysteresis on the repeat: a value under 0.0001 is taken only when no repeat is
                // in effect; otherwise the running repeat is cleared and this cycle plays plainly.
                if (rep >= 0.0001f || effectiveRepeat < 0.0001f) {
                    effectiveRepeat = rep;
                    repeats = rep > 0.0001f;
                } else {
                    clearRepeat();
                }
                if (repeats)
                    RepeatHandlerClock(f, number);
                else
                    startCyclePlayback(number, f, 0.0, false);
            }
        }
        lastClockedCycle = number;
    }
    // The frames after the last start, or the whole sub-block when nothing started.
    renderStretch(out, from, n);
}

// Renders the voices over frames [from, to) of out; stretchStart lets renderCore and renderVoiceOn
// map sub-block frames and the modulation grid onto this stretch, and is reset to 0 afterwards.
void CycleShaperChannel_c::renderStretch(float out[], int32_t from, int32_t to)
{
    if (to <= from)
        return;
    stretchStart = from;
    renderCore(out + from, to - from);
    stretchStart = 0;
}

// Returns how many frames after frame f's delayed position the index ring first changes to a
// complete cycle passing the cut, searching at most limit frames, and writes that cycle's number;
// returns -1 with number -1 when none is found. Each run of one index is tested once, and negative
// positions are skipped. Example: if q0+1 to q0+39 hold the current cycle and q0+40 a complete
// next one, it returns 40.
int32_t CycleShaperChannel_c::findNextCycle(int32_t f, int32_t limit, int32_t* number)
{
    // Only in render, where the rings are there.
    const int32_t* const index = indexRing;
    int32_t q0 = getDelayedPos(f);
    int32_t before = index[q0 & ringMask];
    int32_t tested = -1;
    for (int32_t d = 1; d <= limit; ++d) {
        int32_t here = index[(q0 + d) & ringMask];
        if (here != before && here != tested && q0 + d >= 0) {
            tested = here;
            const CycleInfo_c* c = getCycle(here);
            if (c != nullptr && isCompleteNow(c) && passesCut(c)) {
                *number = here;
                return d;
            }
        }
        before = here;
    }
    *number = -1;
    return -1;
}

// Gives the start modulation for frame f, cached per modulation step in startMods with one bit of
// startModsKnown per step.
const CycleShaperChannel_c::StartMods_t& CycleShaperChannel_c::startModsAt(int32_t f)
{
    // Frames outside the sub-block, or no host, get the unmodulated set, worked out afresh each
    // time.
    if (host == nullptr || f < 0 || f >= MaxBlockSize) {
        const float none[ModInputs] = {};
        workOutStartMods(unmodulated, none);
        return unmodulated;
    }
    // As getModInput, with its checks once for all inputs.
    if (!modInputsAsked)
        askModInputs();
    const int step = modStep(f);
    const uint32_t bit = 1u << step;
    if ((startModsKnown & bit) == 0) {
        // Those a voice start reads; the others stay 0 here.
        constexpr int Read[] = { ModPitch, ModTrack, ModFix, ModNote, ModEqHighFreq, ModEqHighGain,
            ModEqLowFreq, ModEqLowGain, ModSpeedDown, ModSpeedUp };
        float in[ModInputs] = {};
        for (int k : Read)
            in[k] = inputAt(modInputs[k], step);
        // Inputs that rest give the set of the step before.
        if (!lastStartModsValid || std::memcmp(in, lastStartInputs, sizeof in) != 0) {
            workOutStartMods(lastStartMods, in);
            std::memcpy(lastStartInputs, in, sizeof in);
            lastStartModsValid = true;
        }
        startMods[step] = lastStartMods;
        startModsKnown |= bit;
    }
    return startMods[step];
}

// Maps raw inputs to factors after clamping them to [-1, 1]: pitch input 1 gives exp2(2) = 4 and
// -1 gives 0.25; note input 1 gives exp2(-4) = 1/16. Track, fix and the eq gains pass through
// unclamped.
void CycleShaperChannel_c::workOutStartMods(StartMods_t& m, const float in[ModInputs])
{
    m.pitchFactor = std::exp2(2.0 * clampUnit(in[ModPitch]));
    m.track = in[ModTrack];
    m.fix = in[ModFix];
    m.noteFactor = std::exp2(-4.0 * clampUnit(in[ModNote]));
    const double hp = pow2Cubic(-clampUnit(in[ModEqHighFreq]));
    m.eqHighScale = hp * hp;
    m.eqHighGain = in[ModEqHighGain];
    const double lp = pow2Cubic(-clampUnit(in[ModEqLowFreq]));
    m.eqLowScale = lp * lp;
    m.eqLowGain = in[ModEqLowGain];
    m.speedDown = pow2Cubic(clampUnit(in[ModSpeedDown]));
    m.speedUp = pow2Cubic(clampUnit(in[ModSpeedUp]));
}

// Claims the first free voice for a complete cycle and works out its rate and eq gain at frame f;
// returns nullptr when the cycle is missing or incomplete, every voice is busy, or prepare leaves
// the voice without a cycle.
PlayInfo_c* CycleShaperChannel_c::prepareCP(int32_t number, int32_t f, double phase, bool track)
{
    if (records == nullptr || voices == nullptr)
        return nullptr;
    CycleInfo_c* c = getCycle(number);
    if (c == nullptr || !isCompleteNow(c))
        return nullptr;
    const StartMods_t& mod = startModsAt(f);
    // Only the main voice tracks; a blend partner is prepared with track false.
    if (track)
        trackPeriod(mod, (int32_t)(float)c->getExactLength());
    PlayInfo_c* voice = nullptr;
    for (int i = 0; i < Voices && voice == nullptr; ++i)
        if (voices[i].isFree())
            voice = &voices[i];
    if (voice == nullptr)
        return nullptr;
    double length = c->getExactLength();

    double t = clampUnit(trackAmount + mod.track);
    // Before any period was tracked the cycle's own length stands for it.
    double tracked = trackedPeriod > 0.0f ? trackedPeriod : length;
    double T = tracked;
    if (t < 0.0) {
        // Against the input: the played period moves the other way.
        T = (float)(2.0 * (sampleRate / tracked) * 0.05);
        t = -t;
    }
    // x blends from the cycle's own length (0) to the fixed or tracked period (1); t then weighs
    // fixPeriod scaled by the note against T.
    double x = std::clamp(fixAmount + mod.fix, 0.0, 1.0);
    double target = (1.0 - x) * length + x * (fixPeriod * mod.noteFactor * (1.0 - t) + T * t);
    // rate is ring frames read per output frame: a 100-frame cycle with a 200-frame target gives
    // 0.5 before pitchRatio and the pitch factor, so one pass lasts 200 frames.
    double rate = pitchRatio * so_ddiv(length, target) * mod.pitchFactor;

    float hq = (float)(mod.eqHighScale * eqHighPeriod);
    // The high gain applies only to cycles shorter than the scaled high period, the low gain only
    // to cycles longer than the scaled low period; a cycle can take both, multiplied.
    double g = hq > length ? eqHighGlide.at(f) * mod.eqHighGain : 1.0;
    float lq = (float)(mod.eqLowScale * eqLowPeriod);
    if (length > lq)
        g = eqLowGlide.at(f) * mod.eqLowGain * g;

    voice->prepare(number, c, f, rate, (float)g, phase, track);
    return voice->cycle != nullptr ? voice : nullptr;
}

// Starts a voice on cycle number at frame f with the given phase, plus a blend partner when asked
// and allowed; noBlend is always false afterwards.
void CycleShaperChannel_c::startCyclePlayback(int32_t number, int32_t f, double phase, bool blend)
{
    float replace = std::clamp(waveReplaceAmount + getModInput(ModReplace, f), 0.0f, 1.0f);
    PlayInfo_c* voice = prepareCP(number, f, phase, true);
    if (voice == nullptr) {
        noBlend = false;
        return;
    }
    // The note chooses the replacing oscillator's table: without replacement
    // the oscillator is never heard, and neither is looked for.
    auto startVoice = [&](PlayInfo_c* v) {
        float hz = sampleRate / (float)v->passLength;
        // Note 60 is used when no replacement sounds or there is no host.
        int note = replace > 0.0f && host != nullptr ? host->getNoteNr(hz) : 60;
        v->start(note, phase, replace);
        // Marking the voice pending lets renderCore render it in the current stretch: in this pass
        // if its index comes after the voice being rendered, else in the next.
        renderPending |= uint64_t(1) << (v - voices);
        ++activeVoices;
    };
    // The partner is started before the main voice, from the same start frame.
    if (blend && !noBlend) {
        PlayInfo_c* partner = startBlendedCP(voice, phase);
        if (partner != nullptr && partner->cycle != nullptr)
            startVoice(partner);
    }
    if (noBlend) {
        // A repeat has just ended: the voice ends where the next input cycle
        // begins.
        int32_t limit = (int32_t)voice->passLength + 2;
        int32_t next;
        int32_t L = findNextCycle(voice->startFrame, limit, &next);
        if (L < 0)
            L = limit;
        // fixPitch gets the distance to the next input cycle plus the phase, times 1.0001; when
        // none lies within limit, limit is used.
        voice->fixPitch((L + phase) * 1.0001, phase);
    }
    if (voice->cycle != nullptr)
        startVoice(voice);
    noBlend = false;
}

// Shapes a voice to end where the next input cycle begins. If that cycle begins well before the
// pass ends (ratio under 0.98), a partner on it is prepared, both get one pass length between the
// two, and their volumes crossfade by the ratio. Example: P = 100, phase 0, next cycle 40 frames
// on, partner pass 80: ratio 0.4, target 80 * 0.6 + 100 * 0.4 = 88, volumes 0.4 and 0.6.
PlayInfo_c* CycleShaperChannel_c::startBlendedCP(PlayInfo_c* voice, double phase)
{
    if (voice == nullptr || voice->cycle == nullptr)
        return nullptr;
    int32_t limit = (int32_t)voice->passLength + 2;
    int32_t next;
    int32_t found = findNextCycle(voice->startFrame, limit, &next);
    // With no cycle found, L = passLength + 2 exceeds d for any non-negative phase, so the check
    // below returns.
    double L = found >= 0 ? found : limit;
    double P = voice->passLength;
    double d = P - phase;
    // A next cycle that starts where this pass ends (a crossing on a frame)
    // meets it; rounding in P and the phase must not read that as a
    // little early.
    if (L >= d - SameFrame)
        return nullptr;
    double ratio = L / d;
    if (ratio < 0.98 && found >= 0) {
        PlayInfo_c* partner = prepareCP(next, voice->startFrame, phase, false);
        if (partner == nullptr)
            return nullptr;
        double target = partner->passLength * (1.0 - ratio) + P * ratio;
        // A next cycle at most one frame away on a pass longer than 7.5 frames takes the partner's
        // length plus L instead of the weighted mix.
        if (L <= 1.0 && P > 7.5)
            target = partner->passLength + L;
        voice->fixPitch(target, phase);
        partner->fixPitch(target, phase);
        voice->fixBlendVolume(ratio);
        partner->fixBlendVolume(1.0 - ratio);
        return partner;
    }
    // From 0.98 up the gap is too small to blend; the voice alone is set to end at the next cycle.
    voice->fixPitch(L, phase);
    return nullptr;
}

// Starts repeating cycle number: it plays once now, and repeatCounter = 10000^r sets how long it
// is held: r of 0 gives 1, 0.5 gives 100, 1 gives 10000.
void CycleShaperChannel_c::RepeatStarter(int32_t number, int32_t f, double phase)
{
    startCyclePlayback(number, f, phase, false);
    repeatCycle = number;
    float rep = repeatAmount + 0.25f * getModInput(ModRepeat, f);
    double r = 0.0;
    if (rep >= 0.0001f || effectiveRepeat < 0.0001f) {
        effectiveRepeat = rep;
        r = std::clamp((double)rep, 0.0, 1.0);
    } else {
        clearRepeat();
    }
    repeatCounter = std::pow(10000.0, r);
    repeatStartFrame = getDelayedPos(f);
}

// Runs at a voice end while repeating. With the counter at 1 or less a new filtered cycle starts a
// fresh repeat; otherwise a louder cycle at the position takes over, or the held cycle plays again
// and the counter shrinks by 0.9. Example: from 100 it takes 44 replays to reach 1 or below (100 *
// 0.9^44 is about 0.97).
void CycleShaperChannel_c::RepeatHandler(int32_t f, double phase)
{
    if (repeatCounter <= 1.0) {
        int32_t n = cycleAtFiltered(getDelayedPos(f));
        if (n >= 0)
            RepeatStarter(n, f, phase);
        return;
    }
    int32_t n = louderCycleAt(getDelayedPos(f));
    if (n < 0) {
        startCyclePlayback(repeatCycle, f, phase, false);
        repeatCounter *= 0.9;
    } else {
        RepeatStarter(n, f, phase);
    }
}

// Locked-mode counterpart: the clock's new cycle replaces the held one unless the counter still
// runs, both cycles exist and the new one's peak is lower.
void CycleShaperChannel_c::RepeatHandlerClock(int32_t f, int32_t number)
{
    CycleInfo_c* fresh = getCycle(number);
    CycleInfo_c* repeated = getCycle(repeatCycle);
    if (repeatCounter > 1.0 && fresh != nullptr && repeated != nullptr
        && fresh->getPeak() < repeated->getPeak()) {
        startCyclePlayback(repeatCycle, f, 0.0, false);
        repeatCounter *= 0.9;
    } else {
        RepeatStarter(number, f, 0.0);
    }
}

// Called at the frame after a continuing voice ended, with its overshoot as the new phase; chooses
// between a plain start, a blended start in Blended mode, and repeat handling.
void CycleShaperChannel_c::WaveEndHandler(int32_t f, double overshoot)
{
    if (playMode != Filled && playMode != Blended)
        return;
    decideAt(f);
    float before = effectiveRepeat;
    float rep = repeatAmount + 0.25f * getModInput(ModRepeat, f);
    if (rep < 0.0001f && effectiveRepeat >= 0.0001f) {
        clearRepeat();
        rep = 0.0f;
    }
    // noBlend marks a repeat just ending (rep now exactly 0 after a nonzero one), so the next
    // voice is cut at the next input cycle instead of blended.
    noBlend = rep == 0.0f && before != 0.0f;
    effectiveRepeat = rep;
    if (rep <= 0.0001f) {
        int32_t n = cycleAtFiltered(getDelayedPos(f));
        if (n >= 0)
            startCyclePlayback(n, f, overshoot, playMode == Blended);
    } else {
        RepeatHandler(f, overshoot);
    }
}

double CycleShaperChannel_c::compressAt(int32_t f) const
{
    // Settled, the setting itself, in its own precision.
    if (!compressGlide.isMoving())
        return compressAmount;
    const float g = compressGlide.at(f);
    // Once the glide reaches its float target the double setting is returned, so a settled value
    // equals compressAmount exactly.
    return g == compressGlide.getTarget() ? compressAmount : (double)g;
}

// Works out each modulation step's cubed compression and volume, the values of the step before for
// ramps, which steps ramp (lineSteps) and whether every step holds one gain (stepGainsUniform).
void CycleShaperChannel_c::workOutStepGains()
{
    const float* compress = modInput(ModCompress);
    const float* volume = modInput(ModVolume);
    const float* glided = modInput(ModGlided);
    // The arrays of the volume and the compression.
    const auto bitOf = [this](int input) {
        const int array = modBase + input;
        // Input arrays outside 0 to 31 get no bit and never mark a glided gain.
        return array >= 0 && array < 32 ? 1u << array : 0u;
    };
    const uint32_t gainBits = bitOf(ModVolume) | bitOf(ModCompress);
    stepGainsUniform = true;
    lineSteps = 0;
    const bool gliding = compressGlide.isMoving();
    // The compression's amount at the step before's first frame.
    double amountBefore = carry.amount;
    for (int step = 0; step < ModSteps; ++step) {
        // first is the step's first frame in this sub-block; it is negative when the step began in
        // the sub-block before.
        const int32_t first = step * ModGrid::Frames - modPhase;
        if (first < 0 && carryKnown) {
            // The step began in the sub-block before: it goes on as it was.
            stepCube[step] = carry.cube;
            stepVolume[step] = carry.volume;
            stepCubeFrom[step] = carry.cubeFrom;
            stepVolumeFrom[step] = carry.volumeFrom;
            lineSteps |= uint32_t(carry.line) << step;
        } else {
            const double amount = gliding ? compressAt(first) : compressAmount;
            // The compression input adds up to half: amount 0.5 with input 1 gives c = 1, cubed 1;
            // amount 0.5 alone gives 0.125.
            const double c = clampUnit(amount + 0.5 * inputAt(compress, step));
            stepCube[step] = c * c * c;
            stepVolume[step] = inputAt(volume, step);
            // The first step has values before it only when a carry is known; without one it never
            // ramps.
            const bool before = step > 0 || carryKnown;
            stepCubeFrom[step] = step > 0 ? stepCube[step - 1] : carry.cube;
            stepVolumeFrom[step] = step > 0 ? stepVolume[step - 1] : carry.volume;
            const bool glidedGain = glided != nullptr && (GlideSteps::bits(glided[step]) & gainBits) != 0;
            // A step ramps from the previous values when its gain is glided or the compression
            // amount differs from the step before.
            if (before && (glidedGain || amount != amountBefore))
                lineSteps |= 1u << step;
            amountBefore = amount;
        }
        stepGainsUniform
            = stepGainsUniform && stepCube[step] == stepCube[0] && stepVolume[step] == stepVolume[0];
    }
    // A ramp anywhere makes the gains non-uniform, so renderVoiceOn updates them at every step.
    stepGainsUniform = stepGainsUniform && lineSteps == 0;
    stepGainsKnown = true;
}

// Scales the cycle's stored gain by the cubed compression: c3 of 1 gives the full gain, 0 gives 1,
// and a negative c3 divides. Example: gain 3 with c3 0.5 gives 2; with c3 -0.5 it gives 1 / (1 +
// 1) = 0.5.
double CycleShaperChannel_c::compressorGain(const CycleInfo_c* cycle, double c3)
{
    double g0 = cycle->gain - 1.0;
    double g = c3 >= 0.0 ? g0 * c3 + 1.0 : 1.0 / (1.0 - g0 * c3);
    return std::min(g, (double)GainCap);
}

// Renders every pending voice over the stretch in passes until a pass renders none, and returns
// whether any rendered. Voices started by a voice ending are rendered in the same call; voices due
// after the stretch, and voices still started, stay pending for the next stretch.
bool CycleShaperChannel_c::renderCore(float out[], int32_t n)
{
    bool any = false;
    if (host != nullptr && !stepGainsKnown)
        workOutStepGains();
    // The voices that sound on past this stretch, for the next one.
    uint64_t goOn = 0;
    for (;;) {
        bool rendered = false;
        // The pending voices in order; one started on the way joins this
        // pass when it comes after the voice that started it, else the next.
        const auto nextPending = [this](int from) {
            const uint64_t rest = renderPending & (~uint64_t(0) << from);
            return rest == 0 ? Voices : std::countr_zero(rest);
        };
        for (int i = nextPending(0); i < Voices; i = nextPending(i + 1)) {
            PlayInfo_c* v = &voices[i];
            renderPending &= ~(uint64_t(1) << i);
            // Where the voice starts in this stretch; one due later waits.
            const int32_t s = std::max(v->startFrame - stretchStart, 0);
            if (v->cycle == nullptr)
                continue;
            if (s >= n) {
                goOn |= uint64_t(1) << i;
                continue;
            }
            float r = v->continues ? v->getWaveReplacePercent() : 0.0f;
            // Wave replacement is added before the voice itself, and only for a continuing voice.
            if (r > 0.0001f)
                renderWaveReplace(v, out, s, n, r);
            int32_t e = stretchStart + renderVoice(v, out, s, n);
            // renderedUpTo holds sub-block frames, the furthest any voice reached; renderMore
            // starts from it.
            renderedUpTo = std::max(renderedUpTo, e);
            rendered = true;
            goOn |= uint64_t(v->started) << i;
        }
        if (!rendered) {
            renderPending = goOn;
            return any;
        }
        any = true;
    }
}

// Fills frames after the last voice ended: finds the next frame whose delayed position lies in a
// new complete cycle passing the cut, starts a voice there and renders it, repeating until the
// sub-block is covered, no cycle is found, or rendering makes no progress.
void CycleShaperChannel_c::renderMore(float out[], int32_t n)
{
    int32_t f = renderedUpTo;
    while (f < n) {
        int32_t found = -1, tested = -2;
        for (int32_t q = f; q < n && found < 0; ++q) {
            knownBefore = writeCounter + q;
            int32_t m = getCompleteCycleAt(getDelayedPos(q));
            // tested starts at -2 so the first frame is looked at even when it has no cycle (-1).
            if (m == tested)
                continue;
            tested = m;
            if (m >= 0)
                refreshCutBounds(q);
            if (m >= 0 && passesCut(getCycle(m))) {
                found = m;
                f = q;
            }
        }
        if (found < 0)
            return;
        // Only the voices started here: the others rendered already.
        renderPending = 0;
        startCyclePlayback(found, f, 0.0, playMode == Blended);
        if (!renderCore(out, n))
            return;
        // Without progress past the start frame the loop would not end, so it stops here.
        if (renderedUpTo <= f)
            return;
        f = renderedUpTo;
    }
}

int32_t CycleShaperChannel_c::renderVoice(PlayInfo_c* v, float out[], int32_t s, int32_t n)
{
    // The ramping renderer is used only when some step ramps and there is a host.
    return lineSteps != 0 && host != nullptr ? renderVoiceOn<true>(v, out, s, n)
                                             : renderVoiceOn<false>(v, out, s, n);
}

template <bool Lines>
int32_t CycleShaperChannel_c::renderVoiceOn(PlayInfo_c* v, float out[], int32_t s, int32_t n)
{
    // Later stretches render this voice from their first frame.
    v->startFrame = 0;
    // The voice's share leaves out the part given to the replacing oscillator.
    const double share = (double)v->volume * v->blendVolume * (1.0 - v->getWaveReplacePercent());
    // The gain moves where a modulation step starts, unless the steps all
    // hold one; on a step's line, frame by frame.
    const int32_t stepAt = modPhase + stretchStart;
    // With uniform gains, or no host, the gain is taken once at s and not updated.
    const int32_t moves = host != nullptr && !stepGainsUniform ? 0 : n;
    StepGain_t gain { 0.0f, 0.0f };
    if (host != nullptr)
        gain = Lines ? voiceGainOver(v, share, (stepAt + s) / ModGrid::Frames, (stepAt + s) % ModGrid::Frames)
                     : StepGain_t { voiceGainAt(v, share, (stepAt + s) / ModGrid::Frames), 0.0f };
    double p = v->position;
    for (int32_t j = s; j < n; ++j) {
        if (j > s && j >= moves && (stepAt + j) % ModGrid::Frames == 0)
            gain = Lines ? voiceGainOver(v, share, (stepAt + j) / ModGrid::Frames, 0)
                         : StepGain_t { voiceGainAt(v, share, (stepAt + j) / ModGrid::Frames), 0.0f };
        // Linear interpolation in the ring: p = 10.25 gives 0.75 of sample 10 and 0.25 of sample
        // 11; ringMask wraps both indices.
        int64_t i = floorToInt(p);
        double frac = p - (double)i;
        double value = sampleRing[(int32_t)(i & ringMask)] * (1.0 - frac)
            + sampleRing[(int32_t)((i + 1) & ringMask)] * frac;
        out[j] += (float)value * gain.at;
        if (Lines)
            gain.at += gain.perFrame;
        p += v->rate;
        if (p >= v->end) {
            // Overshoot is in output frames: end 100, p 100.3, rate 0.6 gives 0.5, the phase the
            // next voice starts with.
            double overshoot = (p - v->end) / v->rate;
            const bool continues = v->continues;
            // Free before the next voice starts, as when the next starts
            // only with the next sub-block.
            v->finish();
            activeVoices = std::max(activeVoices - 1, 0);
            if (continues) {
                // The next voice starts on the frame after, in this
                // sub-block or at the start of the next.
                const int32_t next = stretchStart + j + 1;
                if (next >= subBlockLength) {
                    // Its own overshoot, whatever other voices end here.
                    waveEndPending = true;
                    pendingOvershoot = overshoot;
                } else {
                    WaveEndHandler(next, overshoot);
                }
            }
            // Returns the stretch frame after the last one written, so renderCore knows how far
            // the voice reached.
            return j + 1;
        }
    }
    v->position = p;
    return n;
}

// Adds the replacing oscillator over [s, n) at share of the voice's volume, ramping the gain per
// frame, and clamps each sum to plus or minus 128; it follows the voice's position only to stop at
// its end, without storing it.
void CycleShaperChannel_c::renderWaveReplace(PlayInfo_c* v, float out[], int32_t s, int32_t n, float share)
{
    const int32_t stepAt = modPhase + stretchStart;
    const double voiceShare = (double)v->volume * share;
    StepGain_t gain { 0.0f, 0.0f };
    if (host != nullptr)
        gain = voiceGainOver(v, voiceShare, (stepAt + s) / ModGrid::Frames, (stepAt + s) % ModGrid::Frames);
    double p = v->position;
    for (int32_t j = s; j < n; ++j) {
        if (host != nullptr && j > s && (stepAt + j) % ModGrid::Frames == 0)
            gain = voiceGainOver(v, voiceShare, (stepAt + j) / ModGrid::Frames, 0);
        float sum = out[j] + v->osc.renderOne() * gain.at;
        gain.at += gain.perFrame;
        out[j] = std::clamp(sum, -128.0f, 128.0f);
        p += v->rate;
        if (p >= v->end)
            break;
    }
}
