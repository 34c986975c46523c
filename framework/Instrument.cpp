/*
 * Turns one instrument's MIDI input into rendered audio. rememberEvent queues events in delta
 * order under eventLock, and processCore holds that lock for the whole block, rendering up to each
 * event's delta before handling the event. Rendering is cut at sixteenth-note boundaries by
 * checkFor16th. renderBSLC splits each slice into sub-blocks under programLock; each sub-block
 * renders this instrument's voices through the host, advances buffer offsets, delays modulation
 * values through rings and moves the sync phases. resetBuf rewinds the offsets at the end of the
 * block. Controllers are smoothed per sub-block from raw to applied values, and program loads take
 * programLock through lockProgramForLoad, which may first wait for the audio to fade.
 */
#include "framework/Instrument.h"

#include "foundation/OsLib.h"
#include "framework/AudioThreadMark.h"
#include "framework/GuiCommands.h"
#include "framework/Milliseconds.h"
#include "framework/SynGloIns.h"
#include "framework/Synth.h"
#include "framework/SysGlo.h"
#include "framework/Tempo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int PitchBendUp = 12; // instrument setting "Pitch Bend Up Amount"
constexpr int PitchBendLink = -1; // "Pitch Bend Down Amount" follows the up amount
constexpr int GuiProgram = 'M';
constexpr int GuiBank = 'N';
// The controller that "MW Source" and "AT Source" name.
constexpr int SourceCC[9] = { -1, -1, -1, -1, -1, 16, 17, 18, 19 };

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

double fract(double x)
{
    // Non-finite input gives 0, so a phase built from it stays in range; fract(2.75) is 0.75 and
    // fract(-0.25) is 0.75.
    if (!std::isfinite(x))
        return 0.0;
    return x - std::floor(x);
}

// x minus whole ones while above 1.
double wrapAboveOne(double x)
{
    // 2.3 loses ceil(1.3) = 2 and becomes 0.3; exactly 1.0 and 2.0 both end as 1.0, so 1 itself is
    // kept.
    if (x > 1.0)
        x -= std::ceil(x - 1.0);
    return x;
}

} // namespace

// Outputs are clamped to 1..6; endOut starts equal to that count, as for a first output of 0,
// until setOutIdx places the outputs.
Instrument_c::Instrument_c(int outputs_, bool keepLastVoice_)
    : outputs(clampInt(outputs_, 1, 6))
    , endOut(clampInt(outputs_, 1, 6))
    , keepLastVoice(keepLastVoice_)
{
    // Each entry pairs the applied value that voices read with the raw value that MIDI sets;
    // prepareMIDICCValues moves the first toward the second.
    smooth[SmoothPitch] = { &cc.pitchWheel, &rawPitchWheel, {} };
    smooth[SmoothMod] = { &cc.modWheel, &rawModWheel, {} };
    smooth[SmoothBreath] = { &cc.breath, &rawBreath, {} };
    smooth[SmoothFoot] = { &cc.foot, &rawFoot, {} };
    smooth[SmoothExpr] = { &cc.expression, &rawExpression, {} };
    smooth[SmoothSrcA] = { &cc.sourceA, &rawSourceA, {} };
    smooth[SmoothSrcB] = { &cc.sourceB, &rawSourceB, {} };
    for (int i = 0; i < Notes; ++i)
        noteStamp[i] = -1;
    MidiCCReset();
}

Instrument_c::~Instrument_c()
{
    freeModRings();
}

void Instrument_c::freeModRings()
{
    for (float*& ring : modRing) {
        delete[] ring;
        ring = nullptr;
    }
}

// ---- set-up ----

void Instrument_c::create(Synth* s, int index_, int maxVoices_, bool drumMode_)
{
    if (s == nullptr)
        return;
    owner = s;
    create(static_cast<InstrumentHost_i*>(s), index_, maxVoices_, drumMode_);
}

void Instrument_c::create(InstrumentHost_i* h, int index_, int maxVoices_, bool drumMode_)
{
    if (h == nullptr)
        return;
    sustainList.reset();
    sustainCapacity = 0;
    sustainCount = 0;
    maxVoices = std::max(maxVoices_, 0);
    voiceLimit = maxVoices;
    host = h;
    index = index_;
    drumMode = drumMode_;
    acceptChVol = true;
    // Twice the voices, counted without overflow.
    const long long room = 2LL * maxVoices;
    // The sustain list holds twice the voices, so 16 voices give 32 entries. A count above 1 << 20
    // or a failed allocation leaves capacity 0, and sustainNote then refuses, so note-offs pass
    // straight through.
    if (room > 0 && room <= 1 << 20) {
        sustainList.reset(new (std::nothrow) NoteC_c[room]);
        if (sustainList)
            sustainCapacity = static_cast<int32_t>(room);
    }
    MidiDataReset();
}

void Instrument_c::computeSamplesPer16th()
{
    if (sampleRate <= 1000.0f || host == nullptr)
        return;
    const double recBpm = host->getRecBpm();
    // Frames per sixteenth: at 44100 Hz, with getRecBpm returning 0.01 and resolution 1, s = 44100
    // * 15 * 0.01 = 6615.
    const double s = double(sampleRate) * 15.0 * recBpm * resolution16th;
    // A stretch is at least a frame long, so a sixteenth is too.
    if (std::isfinite(s))
        samplesPer16th.store(std::max(s, 1.0), std::memory_order_relaxed);
}

void Instrument_c::setSampleRate(float sr)
{
    Part_c::setSampleRate(sr);
    computeSamplesPer16th();
}

void Instrument_c::notifyBPMChange()
{
    Part_c::notifyBPMChange();
    computeSamplesPer16th();
}

void Instrument_c::setResolution16th(double r)
{
    if (!std::isfinite(r))
        return;
    resolution16th = std::clamp(r, 0.0833, 16.01);
    computeSamplesPer16th();
}

void Instrument_c::resume()
{
    for (double& p : syncPhase)
        p = 0.0;
    modPhase = 0;
    // The modulation of before the switch-off is not delayed into the
    // sound after it: the rings start as new ones do.
    clearModDelay();
    PartGroup_c::resume();
}

void Instrument_c::setOutIdx(int i)
{
    firstOut = i;
    endOut = i + outputs;
}

void Instrument_c::setFlagAccChVol(bool on)
{
    acceptChVol = on;
    // Turning acceptance off zeroes the applied volume but keeps the received one, so turning it
    // back on restores the last CC 7 level.
    cc.chVolApplied = on ? cc.chVolReceived : 0.0f;
}

void Instrument_c::setVoiceLimit(int n)
{
    for (int i = 0; i < Notes; ++i) {
        noteStamp[i] = -1;
        noteRecord[i].init();
    }
    voiceLimit = clampInt(n, 0, maxVoices);
}

void Instrument_c::setFlagFirstNoteActive(int channel, bool on)
{
    firstNoteActive[clampChannel(channel)] = on;
}

bool Instrument_c::getFlagFirstNoteActive(int channel)
{
    return firstNoteActive[clampChannel(channel)];
}

void Instrument_c::setLastTriggered(int channel, Tone_c* tone)
{
    lastTriggered[clampChannel(channel)] = tone;
}

bool Instrument_c::getLastTriggered(int channel, int* voice, Tone_c** tone)
{
    if (voice != nullptr)
        *voice = -1;
    if (tone != nullptr)
        *tone = nullptr;
    Tone_c* t = lastTriggered[clampChannel(channel)];
    if (t == nullptr)
        return false;
    if (tone != nullptr)
        *tone = t;
    // The voice is found by searching the host's tones. A tone that no voice holds leaves voice at
    // -1, and the call still returns true.
    if (voice != nullptr && host != nullptr) {
        const int count = host->getVoiceCount();
        for (int v = 0; v < count; ++v)
            if (host->getTone(v) == t) {
                *voice = v;
                break;
            }
    }
    return true;
}

void Instrument_c::setSyncStepUp(int i, double rate)
{
    if (i >= 0 && i < SyncPhases)
        sync[i].rate.store(std::isfinite(rate) ? std::max(rate, 0.0) : 0.0, std::memory_order_relaxed);
}

void Instrument_c::setSyncToSong(int i, bool on)
{
    if (i >= 0 && i < SyncPhases)
        syncToSong[i].store(on, std::memory_order_relaxed);
}

void Instrument_c::setSyncStart(int i, double start, bool relative)
{
    if (i >= 0 && i < SyncPhases && std::isfinite(start)) {
        sync[i].start = start;
        sync[i].relative = relative;
    }
}

void Instrument_c::offerSync(int a, int b, int c)
{
    // With s = 6615, a = 4, b = 100 and c = 2000, the position becomes 8100 mod 6615 + 2 = 1487.
    const double s = samplesPer16th.load(std::memory_order_relaxed);
    if (s <= 0.0)
        return;
    // In double: the product of a bar count and a length overflows int.
    posIn16th = std::fmod(double(c) * double(a) + double(b), s) + 2.0;
}

void Instrument_c::quickFadeOutVoice(int voice)
{
    if (host != nullptr)
        host->quickFadeOutVoice(voice);
}

// ---- event queue ----

void Instrument_c::rememberEvent(int delta, const unsigned char* bytes)
{
    if (!receiveMidi.load() || bytes == nullptr)
        return;
    // Events may come from the audio thread: a busy queue (being emptied or
    // rendered) drops the event, as a full one does.
    if (!eventLock.getPermissionNow())
        return;
    if (delta < 0)
        delta = 0;
    int count = eventCount.load();
    // Behind every event with a delta up to its own: equal deltas keep
    // their arrival order.
    int at = count;
    // Searching back from the end keeps delta order: with deltas 0, 10, 10 and 30, a new 10 lands
    // after both 10s and before the 30.
    while (at > 0 && events[at - 1].delta > delta)
        --at;
    // When the queue is full, the shift moves its last event into the final slot, which the capped
    // count then excludes, so the event latest in delta order is lost.
    const int last = std::min(count, EventSlots - 1);
    for (int i = last; i > at; --i)
        events[i] = events[i - 1];
    events[at].delta = delta;
    events[at].bytes[0] = bytes[0];
    events[at].bytes[1] = bytes[1];
    events[at].bytes[2] = bytes[2];
    ++count;
    // The last slot only ever holds the event that falls off.
    if (count >= EventSlots)
        count = EventSlots - 1;
    eventCount.store(count);
    eventLock.releasePermission();
}

void Instrument_c::ReceiveMIDI(bool on)
{
    if (receiveMidi.load() && !on) {
        // The notes end while the queue is held: the block, which takes the
        // queue for its whole length, cannot render them half-ended.
        if (eventLock.getPermission()) {
            eventCount.store(0);
            if (host != nullptr)
                host->hardNoteOff(index);
            eventLock.releasePermission();
        }
    }
    receiveMidi.store(on);
}

// ---- block ----

void Instrument_c::processCore(int frames)
{
    // An instrument that is silent, has no queued events and is not set to always render skips the
    // block.
    if (!renderingFlag.load() && eventCount.load() == 0 && !alwaysRender)
        return;
    if (frames < 1)
        return;
    blockPos = 0;
    hostBlockFrames = host != nullptr ? std::max(host->hostBlockFramesLeft(), frames) : frames;
    // When blocks come, for a load that waits for the audio thread.
    const int32_t now = Milliseconds::stamp(OsLib_c::getMilliseconds());
    const int32_t last = lastBlockMs.exchange(now);
    // blockPeriodMs, capped at 1000, is the gap between block starts; lockProgramForLoad uses it
    // to judge whether blocks have stopped.
    if (last != Milliseconds::NotSet)
        blockPeriodMs.store(static_cast<int32_t>(std::min<uint32_t>(Milliseconds::since(last, now), 1000u)));
    blockThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    if (!eventLock.getPermissionNow()) {
        renderHeld(frames);
        return;
    }
    inBlock = true;
    const int count = eventCount.load();
    const bool continues = host != nullptr && host->hostBlockContinues();
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        // With frames 256, an event at delta 300 stays queued with delta 44 for the next slice.
        if (continues && events[i].delta >= frames) {
            // A later slice of the host's block: the events are in delta
            // order, so the kept ones stay in order at the front.
            events[kept] = events[i];
            events[kept].delta -= frames;
            ++kept;
            continue;
        }
        // An event past the block runs at its end; nothing renders past it.
        renderUpTo(std::min(events[i].delta, frames));
        processMidi(events[i].bytes, true);
    }
    renderUpTo(frames);
    // resetBuf rewinds the offsets and input read positions by frames, undoing the incBuf steps
    // made across the block.
    resetBuf(frames);
    eventCount.store(kept);
    eventLock.releasePermission();
    inBlock = false;
}

void Instrument_c::renderUpTo(int target)
{
    // Each pass renders up to the next sixteenth boundary or to the target, whichever is nearer.
    while (blockPos < target) {
        const int before = blockPos;
        renderBSL(checkFor16th(target - blockPos));
        if (blockPos <= before)
            break; // a renderBSL that moved nothing would never finish
    }
}

int Instrument_c::checkFor16th(int n)
{
    const double s = samplesPer16th.load(std::memory_order_relaxed);
    // A boundary reached in an earlier slice is handled first: next16th runs and the position
    // wraps into the new sixteenth.
    if (posIn16th >= s) {
        next16th();
        posIn16th -= s;
    }
    // A slice that would cross a boundary is cut to end just past it. With s = 6615, posIn16th
    // 6600 and n 256, n becomes floor(15) + 1 = 16, and the next call sees 6616 and runs next16th.
    if (double(n) + posIn16th > s)
        n = std::max(int(std::floor(s - posIn16th)) + 1, 1);
    posIn16th += n;
    return n;
}

void Instrument_c::renderBSLC(int n)
{
    if (n < 1)
        return;
    // While a program load holds the lock, the slice is still moved through the buffers, so
    // blockPos reaches the block length and resetBuf rewinds by the right amount.
    if (!programLock.getPermissionNow()) {
        renderHeld(n);
        incBuf(n);
        blockPos += n;
        return;
    }
    const bool paraTaken = parameterLock.getPermissionNow();
    while (n > 0) {
        const int most = std::min(n, static_cast<int>(MaxSubBlock));
        // cutSubBlock may shorten a sub-block, but the clamp keeps it between 1 and most, so the
        // loop ends.
        const int m = std::clamp(cutSubBlock(most), 1, most);
        renderAll(m);
        incBuf(m);
        blockPos += m;
        n -= m;
    }
    if (paraTaken)
        parameterLock.releasePermission();
    programLock.releasePermission();
}

namespace {

// The program loads under way on this thread: only the outermost waits for
// the fade, an inner one holds the lock already.
thread_local int loadDepth = 0;

} // namespace

bool Instrument_c::lockProgramForLoad(bool audioKeptOut)
{
    loadsWaiting.fetch_add(1);
    // No wait happens on the audio thread, on the thread that ran the last block, for a nested
    // load, or when the caller has already kept the audio out.
    const bool wait = !audioKeptOut && loadDepth == 0 && fadesForLoads() && !AudioThreadMark_c::isCurrent()
        && blockThread.load(std::memory_order_relaxed) != std::this_thread::get_id();
    if (wait) {
        const int32_t start = OsLib_c::getMilliseconds();
        while (!quietForLoad.load()) {
            const int32_t now = OsLib_c::getMilliseconds();
            const int32_t last = lastBlockMs.load();
            // No block to come that would fade (a host that stopped, or
            // never started, calling its audio thread), or waited enough.
            const uint32_t gap = 2u * static_cast<uint32_t>(blockPeriodMs.load()) + 10u;
            if (last == Milliseconds::NotSet || Milliseconds::since(last, now) > gap
                || Milliseconds::since(start, now) > static_cast<uint32_t>(LoadFadeWaitMs))
                break;
            OsLib_c::xSleep(1);
        }
    }
    // False means no lock was taken. On true, the caller pairs the call with unlockProgramForLoad,
    // which undoes the depth, the lock and the count.
    if (!programLock.getPermission()) {
        loadsWaiting.fetch_sub(1);
        return false;
    }
    ++loadDepth;
    return true;
}

void Instrument_c::unlockProgramForLoad()
{
    --loadDepth;
    programLock.releasePermission();
    loadsWaiting.fetch_sub(1);
}

void Instrument_c::incBuf(int n)
{
    if (host == nullptr)
        return;
    // Two input read positions advance together with every input and output buffer's offset, so
    // the next sub-block reads and writes after this one.
    for (int c = 0; c < 2; ++c) {
        float** p = host->getInputReadPos(c);
        if (p != nullptr && *p != nullptr)
            *p += n;
    }
    for (int i = 0; InBuffer2_c* b = getInBuf(i); ++i)
        host->incOffs(b, n);
    for (int i = 0; InBuffer2_c* b = getOutBuf(i); ++i)
        host->incOffs(b, n);
}

void Instrument_c::resetBuf(int frames)
{
    // Rewinds exactly what incBuf advanced, provided the slices of the block add up to frames.
    if (host == nullptr)
        return;
    for (int c = 0; c < 2; ++c) {
        float** p = host->getInputReadPos(c);
        if (p != nullptr && *p != nullptr)
            *p -= frames;
    }
    for (int i = 0; InBuffer2_c* b = getInBuf(i); ++i)
        host->resetOffs(b);
    for (int i = 0; InBuffer2_c* b = getOutBuf(i); ++i)
        host->resetOffs(b);
}

void Instrument_c::renderAll(int n)
{
    // A silent instrument still moves its sync and modulation phases, so they stay in time for the
    // next note.
    if (!renderingFlag.load() || host == nullptr) {
        renderSyncPhase(n);
        advanceModPhase(n);
        return;
    }
    prepareMIDICCValues(n);
    host->prepCycleBuffers(n, false);
    // The most recent entry is rendered last, and only when it is one of
    // this instrument's: the note table's latest may belong to another.
    const int last = host->getLastTriggered();
    bool lastIsMine = false;
    int note = -1;
    int entry = host->getFirstActiveNote(index, &note);
    // Entries below -2 end the walk, -1 and -2 are passed over, and the guard caps the walk at the
    // voice count plus two steps.
    for (int guard = host->getVoiceCount() + 2; entry >= -2 && guard > 0; --guard) {
        if (entry >= 0) {
            if (entry == last)
                lastIsMine = true;
            else
                renderOne(n, entry, false);
        }
        entry = host->getNextActiveNote(index, &note);
    }
    // The latest note renders after the others, with keepLastVoice passed as keep; r is the voice
    // it left half-finished, or -1.
    const int r = lastIsMine ? renderOne(n, last, keepLastVoice) : -1;
    if (modDelay > 0)
        delayModValues(n);
    render(n);
    // render has just updated renderingFlag; when nothing sounds any more, the kept voice is
    // finished too.
    if (keepLastVoice && !renderingFlag.load() && r >= 0)
        host->finishVoice(r);
    syncMIDICCValues();
    renderSyncPhase(n);
    advanceModPhase(n);
}

int Instrument_c::renderOne(int n, int voice, bool keep)
{
    if (host == nullptr)
        return -1;
    const int state = host->getNoteState(voice);
    host->prepCycleBuffers(n, true);
    startMIDICCValues();
    InstrumentVoice_i* tone = host->getToneVoice(voice);
    if (tone == nullptr)
        return -1;
    tone->setKeep(keep);
    if (!tone->render(n))
        return -1;
    // With keepLastVoice and fewer than two voices sounding, the voice is only half-finished and
    // returned, for renderAll to finish once the instrument falls silent; in state NoteKept with
    // one voice sounding, it is finished instead.
    if (keepLastVoice && counts.sounding < 2) {
        if (state == InstrumentHost_i::NoteKept && counts.sounding >= 1) {
            host->finishVoice(voice);
            return -1;
        }
        host->semifinishVoice(voice);
        legato = false;
        return voice;
    }
    host->finishVoice(voice);
    return -1;
}

void Instrument_c::render(int /*n*/)
{
    renderingFlag.store(counts.sounding > 0);
}

// ---- controller smoothing ----

void Instrument_c::prepareMIDICCValues(int n)
{
    const float rate = sampleRate;
    // k grows as the sample rate falls: at 44100 Hz, k = 1400 / 44100 ≈ 0.032; it stays within
    // 0.0025..0.25.
    float k = rate > 0.0f ? 1400.0f / rate : 0.25f;
    k = std::clamp(k, 0.0025f, 0.25f);
    // One smoothing step per 64 frames, at most two: 64 frames give 1 step, and 65 or more give 2.
    smoothSteps = std::clamp((n + 63) / 64, 1, 2);
    for (Smoothed_t& s : smooth) {
        const float t = *s.raw;
        // Each step moves a k part of the way to the raw value: going from 0 toward 1 with k
        // 0.032, step 0 is 0.032 and step 1 about 0.063.
        s.step[0] = *s.value * (1.0f - k) + t * k;
        if (smoothSteps == 2)
            s.step[1] = s.step[0] * (1.0f - k) + t * k;
    }
    smoothNext = 0;
}

void Instrument_c::updateMIDICCValues()
{
    if (smoothNext > 1)
        smoothNext = 1;
    const int i = smoothNext;
    setPitchWheel(smooth[SmoothPitch].step[i]);
    for (int s = SmoothMod; s < SmoothCount; ++s)
        *smooth[s].value = smooth[s].step[i];
    setSubModValues();
    ++smoothNext;
}

void Instrument_c::syncMIDICCValues()
{
    // At the end of the sub-block the applied values are set to its last step, which the next
    // prepareMIDICCValues starts from.
    const int i = std::clamp(smoothSteps - 1, 0, 1);
    setPitchWheel(smooth[SmoothPitch].step[i]);
    for (int s = SmoothMod; s < SmoothCount; ++s)
        *smooth[s].value = smooth[s].step[i];
    setSubModValues();
}

// The applied values jump to the raw ones with no glide; noteOnCore uses this when a note starts a
// silent instrument.
void Instrument_c::jumpToRaw()
{
    setPitchWheel(rawPitchWheel);
    for (int s = SmoothMod; s < SmoothCount; ++s)
        *smooth[s].value = *smooth[s].raw;
    setSubModValues();
}

void Instrument_c::setPitchWheel(float p)
{
    cc.pitchWheel = p;
    cc.pitchWheelPos = std::max(p, 0.0f);
    cc.pitchWheelNeg = std::max(-p, 0.0f);
}

// The minus-one copies range -1..0; getToneControllerPtr hands them out when minusOne is set.
void Instrument_c::setSubModValues()
{
    cc.modWheelM1 = cc.modWheel - 1.0f;
    cc.breathM1 = cc.breath - 1.0f;
    cc.footM1 = cc.foot - 1.0f;
    cc.expressionM1 = cc.expression - 1.0f;
    cc.sourceAM1 = cc.sourceA - 1.0f;
    cc.sourceBM1 = cc.sourceB - 1.0f;
}

// ---- modulation delay ----

void Instrument_c::defineModDelay(int steps)
{
    steps = std::max(steps, 0);
    // The audio thread only renders under the program lock: while it is held
    // here, no render reads a ring that is being replaced.
    const bool locked = programLock.getPermission();
    freeModRings();
    modDelay = steps;
    // The ring length is the delay plus ModRingExtra; each ring gets 11 more floats, ten of which
    // mirror its first ten.
    modRingLen = steps + ModRingExtra;
    if (steps != 0) {
        for (int s = 0; s < delayedSources; ++s)
            modRing[s] = new (std::nothrow) float[modRingLen + 11];
    }
    clearModDelay();
    if (locked)
        programLock.releasePermission();
}

void Instrument_c::clearModDelay()
{
    // The rings start as nothing but zeros.
    for (float* ring : modRing) {
        if (ring != nullptr)
            std::fill(ring, ring + modRingLen + 11, 0.0f);
    }
    for (int i = 0; i < InstrumentHost_i::ModSources; ++i) {
        modLast[i] = 0;
        // A run of the full ring length with last value 0 marks each ring as all zeros, so zero
        // input that never changes writes nothing.
        modRun[i] = modRingLen;
    }
    // The first step goes to position L and is read L steps later, from 0.
    modLatest = modDelay - 1;
    modRead = 0;
}

void Instrument_c::delayModValues(int n)
{
    if (host == nullptr || modRingLen <= 0 || n < 1)
        return;
    const int N = modRingLen;
    // Value 0 is the step the sub-block starts in. Inside a step, an earlier
    // sub-block wrote it: only the steps that start in this one are new.
    const int q = modPhase != 0 ? 1 : 0;
    const int steps = std::min(ModGrid::count(modPhase, n), InstrumentHost_i::ModSteps);
    // With modDelay 4 and N of 20, a fresh ring has modLatest 3. A sub-block that starts on a step
    // boundary and spans three steps gets first 4, writes positions 4 to 6, sets modRead to 0 and
    // sets modLatest to 6.
    const int first = (modLatest + 1 - q) % N; // the position of value 0
    // Values q..steps-1 go to the ring from `start` on, wrapping at N at
    // most once (count <= 10 < N).
    const int count = steps - q;
    const int start = (modLatest + 1) % N;
    const int head = std::min(count, N - start);
    // The ten values past the end mirror the first ten; only a write there
    // breaks the mirror.
    const bool mirror = count > 0 && (start < InstrumentHost_i::ModSteps || head < count);
    for (int s = 0; s < delayedSources; ++s) {
        float* ring = modRing[s];
        if (ring == nullptr)
            continue;
        const float* values = host->getModValues(s);
        if (values == nullptr || count <= 0)
            continue;
        const float* in = values + q;
        uint32_t last = modLast[s];
        int32_t run = modRun[s];
        // Most sources hold one value in all ten places: five 64-bit
        // compares settle them.
        static_assert(InstrumentHost_i::ModSteps == 10);
        uint64_t p[5];
        std::memcpy(p, values, sizeof(p));
        const uint64_t t = static_cast<uint64_t>(last) << 32 | last;
        // All ten values, including one already stored, are compared as five pairs against last
        // repeated in both halves; only when that fails are the new values compared one by one.
        bool same = ((p[0] ^ t) | (p[1] ^ t) | (p[2] ^ t) | (p[3] ^ t) | (p[4] ^ t)) == 0;
        if (!same) {
            same = true;
            for (int j = 0; j < count; ++j)
                same &= std::bit_cast<uint32_t>(in[j]) == last;
        }
        // A ring all of this value keeps it: nothing to write.
        if (same && run >= N)
            continue;
        for (int j = 0; j < head; ++j)
            ring[start + j] = in[j];
        for (int j = head; j < count; ++j)
            ring[j - head] = in[j];
        if (mirror)
            std::memcpy(ring + N, ring, sizeof(float) * InstrumentHost_i::ModSteps);
        // run counts the trailing values equal to last, capped at N; once it reaches N, the ring
        // holds nothing else.
        for (int j = 0; j < count; ++j) {
            const uint32_t bits = std::bit_cast<uint32_t>(in[j]);
            run = bits == last ? run + 1 : 1;
            last = bits;
        }
        modLast[s] = last;
        modRun[s] = std::min(run, N);
    }
    // Reads start modDelay positions behind value 0, wrapped into 0..N-1 even when the difference
    // is negative.
    modRead = ((first - modDelay) % N + N) % N;
    if (count > 0)
        modLatest = (modLatest + count) % N;
}

float* Instrument_c::getModSamplesDelayed(int source)
{
    return delayedValues(source);
}

// ---- sync phases ----

void Instrument_c::renderSyncPhase(int n)
{
    for (int i = 0; i < SyncPhases; ++i) {
        // Each phase moves by rate times frames and drops whole cycles: 0.9 plus 0.001 * 256 gives
        // 1.156, stored as 0.156.
        double p = wrapAboveOne(syncPhase[i] + sync[i].rate.load(std::memory_order_relaxed) * n);
        if (p < 0.0 || !std::isfinite(p))
            p = 0.0;
        syncPhase[i] = p;
    }
}

bool Instrument_c::getPosInBar(int* barFrames, int* posFrames, int* numerator, int* denominator, int* bar)
{
    PosInBar_t at;
    bool playing = false;
    if (host != nullptr) {
        playing = host->getPosInBar(&at.barFrames, &at.posFrames, &at.numerator, &at.denominator, &at.bar);
        at.advance(getSongBlockPos());
    }
    at.copyTo(barFrames, posFrames, numerator, denominator, bar);
    return playing;
}

int Instrument_c::SyncModInt()
{
    int spb = 0, pos = 0, num = 4, den = 4, bar = 0;
    const bool playing = getPosInBar(&spb, &pos, &num, &den, &bar);
    if (!placeSyncPhases(AllSyncPhases, spb, pos, bar))
        return 0;
    return playing ? 1 : 0;
}

bool Instrument_c::placeSyncPhases(unsigned which, int spb, int pos, int bar)
{
    if (spb <= 0 || pos < 0)
        return false;
    for (int i = 0; i < SyncPhases; ++i) {
        const double rate = sync[i].rate.load(std::memory_order_relaxed);
        if ((which & (1u << i)) == 0 || !syncToSong[i].load(std::memory_order_relaxed) || !(rate > 0.0))
            continue;
        // a is the phase reached pos frames in. When a bar is not close to a whole number of
        // cycles, the earlier bars add their fraction: with spb * rate = 1.25 and bar 3, 0.75 is
        // added.
        const double a = fract(double(pos) * rate);
        const double b = fract(double(spb) * rate);
        double phase0 = a;
        // In double: bars times samples per bar overflow int within hours.
        if (b > 0.01 && b < 0.99)
            phase0 += fract(double(bar) * double(spb) * rate);
        if (phase0 < 0.0)
            phase0 += std::ceil(-phase0);
        phase0 = wrapAboveOne(phase0);
        double offset = sync[i].applied;
        // A new offset is taken only while no voice sounds, so sounding voices keep the offset
        // they started with.
        if (counts.sounding == 0) {
            // A relative start puts the phase at start at this moment: start 0.25 with phase0 0.6
            // gives offset 0.65, and the phase becomes wrapAboveOne(1.25) = 0.25.
            offset = sync[i].relative ? sync[i].start + 1.0 - phase0 : sync[i].start;
            sync[i].applied = offset;
        }
        syncPhase[i] = wrapAboveOne(phase0 + offset);
    }
    return true;
}

// ---- MIDI ----

void Instrument_c::processMidi(const unsigned char* bytes, bool checkWanted)
{
    if (host == nullptr || bytes == nullptr || !receiveMidi.load())
        return;
    if (SynGloIns_c* ins = host->getSynGloIns())
        ins->setParaOn(0, SynGloIns_c::AnyMidiReceived, true);
    host->showActivity(index);
    const int status = bytes[0];
    const int channel = status & 0x0F;
    // Data bytes index 128-entry tables: only their 7 bits count.
    const int d1 = bytes[1] & 0x7F;
    const int d2 = bytes[2] & 0x7F;
    SysGlo_c* sys = host->getSysGlo();
    const bool acceptProgram = sys != nullptr && sys->getParaOn(0, SysGlo_c::AcceptProgramChange);
    const int kind = status & 0xF0;
    switch (kind) {
    case 0x90:
        // A note-on with velocity 0 falls through to note-off; with checkWanted set, the host may
        // refuse a note-on for this instrument.
        if (d2 > 0) {
            NoteC_c n;
            n(d1, d2, channel);
            if (checkWanted && !host->InstrumentWants(index, n))
                break;
            noteOn(n);
            cc.lastNote = d1 / 127.0f;
            break;
        }
        [[fallthrough]];
    case 0x80: {
        NoteC_c n;
        n(d1, d2, channel);
        noteOff(n);
        break;
    }
    case 0xA0: {
        // Poly pressure goes to the voice that holds that folded note on that channel; with no
        // such voice it does nothing.
        const int entry = host->findPolyNoteEntry(index, foldNote(d1), channel);
        if (entry >= 0)
            if (InstrumentVoice_i* v = host->getToneVoice(entry))
                v->setAftertouch(d2 / 127.0f);
        break;
    }
    case 0xB0: {
        unsigned char masked[3]
            = { bytes[0], static_cast<unsigned char>(d1), static_cast<unsigned char>(d2) };
        // Controller 0 is ignored, 32 becomes a bank command for the interface, 123 and above end
        // the channel's notes, and only instrument 0 passes the remaining controllers on to the
        // host.
        if (d1 == 0)
            break;
        if (d1 == 32) {
            if (acceptProgram)
                host->holdCmdtoGUI(GuiBank, index, d2);
        } else if (d1 >= 123) {
            AllNotesOff(channel);
        } else {
            if (index == 0)
                host->processMidiCC(masked);
            processMidiCC(channel, d1, d2);
        }
        break;
    }
    case 0xC0:
        if (acceptProgram)
            host->holdCmdtoGUI(GuiProgram, index, d1);
        break;
    case 0xD0:
        setMIDIGlobalAftertouch(d1 / 127.0f);
        break;
    case 0xE0: {
        // The 14-bit value maps to -1..1 with 8192 as 0: 0 gives -1, 4096 gives -0.5 and 16383
        // gives 1. Only the raw value is set here; smoothing applies it.
        const int v = d2 * 128 + d1;
        if (v < 8192)
            rawPitchWheel = v / 8192.0f - 1.0f;
        else if (v > 8192)
            rawPitchWheel = (v - 8192) / 8191.0f;
        else
            rawPitchWheel = 0.0f;
        break;
    }
    case 0xF0: {
        unsigned char copy[3] = { bytes[0], bytes[1], bytes[2] };
        host->processMidiFx(copy);
        break;
    }
    default:
        break;
    }
    // Any message other than a controller resets the pairing, so the next CC 100 or 101 starts a
    // new number.
    if (kind != 0xB0)
        rpnPairing = true;
}

void Instrument_c::processMidiCC(int channel, int controller, int value)
{
    if (host == nullptr)
        return;
    channel = clampChannel(channel);
    controller &= 0x7F;
    value &= 0x7F;
    const float f = value / 127.0f;
    bool sourceTest = false;
    switch (controller) {
    case 1:
        rawModWheel = f;
        host->holdCmdtoGUI(CmdModWheel, channel, value);
        break;
    case 2:
        rawBreath = f;
        break;
    case 4:
        rawFoot = f;
        break;
    case 6:
        // Data entry sets the pitch-bend up amount to the value, with the down amount following
        // it, when the last complete number was 0.
        if (rpnPairing && rpnNumber == 0)
            if (SynGloIns_c* ins = host->getSynGloIns()) {
                ins->setParaVal(index, PitchBendUp, value);
                ins->setParaVal(index, SynGloIns_c::PitchBendDown, PitchBendLink);
            }
        break;
    case 7:
        // The volume is kept as an offset from full: 127 gives 0 and 0 gives -1.
        cc.chVolReceived = f - 1.0f;
        if (acceptChVol)
            cc.chVolApplied = cc.chVolReceived;
        break;
    case 10:
        // Value 64 is exactly the centre; without the special case, 2 * 64 / 127 - 1 would give
        // about 0.008.
        cc.pan = value == 64 ? 0.0f : 2.0f * f - 1.0f;
        break;
    case 11:
        rawExpression = f;
        break;
    case 16:
    case 17:
    case 18:
    case 19:
        cc.general[controller - 16] = 2.0f * f - 1.0f;
        sourceTest = true;
        break;
    case 38:
        break;
    case 64:
        handleSustainPedal(channel, value > 31);
        break;
    case 100:
    case 101: {
        // The two halves of a parameter number may come in either order: the first of a pair sets
        // rpnNumber and the second adds its part, so 101 = 0 then 100 = 0 gives 0.
        const int part = controller == 101 ? value * 128 : value;
        if (!rpnPairing) {
            rpnNumber += part;
            rpnPairing = true;
        } else {
            rpnNumber = part;
            rpnPairing = false;
        }
        break;
    }
    case 121:
        MidiCCReset();
        break;
    default:
        sourceTest = true;
        break;
    }
    if (sourceTest)
        if (SysGlo_c* sys = host->getSysGlo()) {
            // The MW and AT source settings pick a controller: settings 0 to 4 name none, and 5 to
            // 8 name controllers 16 to 19, which also set general.
            const int mw = clampInt(sys->getParaVal(0, SysGlo_c::MWSource), 0, 8);
            const int at = clampInt(sys->getParaVal(0, SysGlo_c::ATSource), 0, 8);
            if (SourceCC[mw] == controller)
                rawSourceA = f;
            if (SourceCC[at] == controller)
                rawSourceB = f;
        }
}

void Instrument_c::setMIDIGlobalAftertouch(float p)
{
    // Channel pressure is applied at once, without smoothing, and passed to each active voice of
    // this instrument.
    rawPressure = p;
    cc.pressure = p;
    if (host == nullptr)
        return;
    int note = -1;
    int entry = host->getFirstActiveNote(index, &note);
    for (int guard = host->getVoiceCount() + 2; entry >= -2 && guard > 0; --guard) {
        if (entry >= 0)
            if (InstrumentVoice_i* v = host->getToneVoice(entry))
                v->setAftertouch(p);
        entry = host->getNextActiveNote(index, &note);
    }
}

// ---- notes ----

int Instrument_c::foldNote(int note)
{
    // Notes are moved by octaves into 0..120: 127 becomes 115 and -1 becomes 11.
    while (note > 120)
        note -= 12;
    if (note < 0)
        note += 12 * ((-note + 11) / 12);
    return note;
}

NoteC_c Instrument_c::foldedNote(NoteC_c n)
{
    n.note = foldNote(n.note);
    return n;
}

void Instrument_c::noteOn(NoteC_c n)
{
    // The sync phases are placed from the song position before the note starts.
    SyncModInt();
    noteOnCore(n, n);
}

void Instrument_c::noteOnCore(NoteC_c n, NoteC_c unfolded)
{
    if (host == nullptr)
        return;
    // A note that starts a silent instrument takes the controllers' raw values at once, rather
    // than gliding from stale applied values.
    if (!renderingFlag.load()) {
        jumpToRaw();
        renderingFlag.store(true);
    }
    NoteC_c folded = n;
    folded.note = foldNote(n.note);
    if (drumMode) {
        host->DrumNoteOn(index, folded, unfolded);
    } else {
        if (getFlagMonoMode())
            folded.velocity = getLegatoVelocity(n);
        // Kept under the number as played, which the note-off looks up too.
        const int played = clampNote(n.note);
        noteStamp[played] = host->getMilliseconds();
        noteRecord[played] = folded;
        host->noteOn(index, folded, unfolded);
    }
    alternate = -alternate;
    legato = false;
}

int Instrument_c::getLegatoVelocity(NoteC_c n)
{
    // The lowest-numbered note with a stamp wins, not the most recent one; with no note held, the
    // note's own velocity is used.
    for (int i = 0; i < Notes; ++i)
        if (noteStamp[i] != -1)
            return std::max(noteRecord[i].velocity, 0);
    return n.velocity;
}

void Instrument_c::noteOff(NoteC_c n)
{
    const int ch = clampChannel(n.channel);
    // With the pedal down, the note-off is kept on the sustain list, unless the list is full.
    if (sustainPedal[ch] && sustainNote(n))
        return;
    noteOffCore(n);
}

void Instrument_c::noteOffCore(NoteC_c n)
{
    if (host == nullptr)
        return;
    if (getFlagMonoMode())
        handleMonoNoteOff(n);
    else
        host->noteOff(index, foldedNote(n));
}

void Instrument_c::handleMonoNoteOff(NoteC_c n)
{
    if (host == nullptr)
        return;
    const int own = clampNote(n.note);
    int best = -1;
    for (int i = 0; i < Notes; ++i) {
        if (i == own || noteStamp[i] <= 0)
            continue;
        if (best < 0 || noteStamp[i] > noteStamp[best])
            best = i;
    }
    // The most recent other held note is restarted only if the released one was at least as
    // recent: hold 60 then 64 and release 64, and 60 plays again; release 60 instead, and nothing
    // restarts.
    if (best >= 0 && noteStamp[own] >= noteStamp[best]) {
        const NoteC_c& r = noteRecord[best];
        if (r.note >= 0)
            host->noteOn(index, r, r);
    }
    host->noteOff(index, foldedNote(n));
    clearOneMR(own);
}

void Instrument_c::clearOneMR(int note)
{
    note = clampNote(note);
    noteStamp[note] = -1;
    noteRecord[note].init();
}

void Instrument_c::noteVanishes(int voice, int /*note*/)
{
    legato = host != nullptr && host->getNoteState(voice) == InstrumentHost_i::NoteHeld;
}

bool Instrument_c::sustainNote(NoteC_c n)
{
    if (!sustainList || sustainCount >= sustainCapacity)
        return false;
    sustainList[sustainCount++] = n;
    return true;
}

void Instrument_c::handleSustainPedal(int channel, bool down)
{
    channel = clampChannel(channel);
    if (sustainPedal[channel] && !down)
        unsustainNotes(channel);
    sustainPedal[channel] = down;
}

void Instrument_c::unsustainNotes(int channel)
{
    if (!sustainList)
        return;
    // Notes on this channel get their note-off; the others are packed to the front in their order.
    int kept = 0;
    for (int i = 0; i < sustainCount; ++i) {
        const NoteC_c n = sustainList[i];
        if (n.channel == channel)
            noteOffCore(n);
        else
            sustainList[kept++] = n;
    }
    sustainCount = kept;
}

void Instrument_c::AllNotesOff(int channel)
{
    if (host == nullptr)
        return;
    host->AllNotesOff(index);
    if (channel >= Channels) {
        for (int c = 0; c < Channels; ++c)
            AllNotesOff(c);
        return;
    }
    channel = clampChannel(channel);
    if (sustainPedal[channel])
        unsustainNotes(channel);
    sustainPedal[channel] = false;
}

// ---- resets ----

void Instrument_c::MidiReset()
{
    AllNotesOff(Channels);
    MidiDataReset();
}

void Instrument_c::MidiCCReset()
{
    rawModWheel = 0.0f;
    rawPressure = 0.0f;
    rawPitchWheel = 0.0f;
    rawBreath = 0.0f;
    rawFoot = 0.0f;
    rawSourceA = 0.0f;
    rawSourceB = 0.0f;
    rawExpression = 1.0f;
    cc.modWheel = 0.0f;
    cc.pressure = 0.0f;
    setPitchWheel(0.0f);
    cc.expression = rawExpression;
    cc.foot = rawFoot;
    cc.breath = rawBreath;
    cc.sourceA = 0.0f;
    cc.sourceB = 0.0f;
    // The smoothing starts from where the values now are.
    for (Smoothed_t& s : smooth)
        s.step[0] = s.step[1] = s.step[2] = *s.value;
    setSubModValues();
}

void Instrument_c::MidiDataReset()
{
    // Beyond the controller reset, this empties the queue and the sustain list and zeroes volume,
    // pan, the general controllers, the pedals and the note memory.
    eventCount.store(0);
    MidiCCReset();
    cc.breath = 0.0f;
    cc.foot = 0.0f;
    cc.chVolApplied = 0.0f;
    cc.chVolReceived = 0.0f;
    cc.pan = 0.0f;
    for (float& g : cc.general)
        g = 0.0f;
    rawBreath = 0.0f;
    rawFoot = 0.0f;
    setSubModValues();
    for (int c = 0; c < Channels; ++c) {
        sustainPedal[c] = false;
        firstNoteActive[c] = false;
        lastTriggered[c] = nullptr;
    }
    cc.lastNote = 60.0f / 127.0f;
    for (int i = 0; i < Notes; ++i) {
        noteStamp[i] = -1;
        noteRecord[i].init();
    }
    sustainCount = 0;
}

// ---- what a voice reads ----

float* Instrument_c::getToneControllerPtr(ToneController_t c, bool minusOne)
{
    // The pointers lead into cc, which lives as long as the instrument, so a voice reads each
    // applied value as it changes; a controller not listed gives null.
    switch (c) {
    case ToneController_t::ModWheel:
        return minusOne ? &cc.modWheelM1 : &cc.modWheel;
    case ToneController_t::Breath:
        return minusOne ? &cc.breathM1 : &cc.breath;
    case ToneController_t::Expression:
        return minusOne ? &cc.expressionM1 : &cc.expression;
    case ToneController_t::Foot:
        return minusOne ? &cc.footM1 : &cc.foot;
    case ToneController_t::SourceA:
        return minusOne ? &cc.sourceAM1 : &cc.sourceA;
    case ToneController_t::SourceB:
        return minusOne ? &cc.sourceBM1 : &cc.sourceB;
    }
    return nullptr;
}
