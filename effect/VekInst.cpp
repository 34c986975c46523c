#include "effect/VekInst.h"

#include "effect/FlushTiny.h"
#include "effect/VekGlo.h"
#include "effect/VekTone.h"
#include "framework/InBuffer2.h"
#include "framework/ModGrid.h"
#include "framework/Parameter.h"
#include "framework/RenderBuffers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

VekInst_c::VekInst_c()
    : InstrumentWithSeq_c(2)
{
    seqs[0] = new StepSeq_c(100);
    seqs[1] = new StepSeq_c(60);
    seqs[2] = new StepSeq_c(60);
    InstrumentWithSeq_c::create();
    definePart(0, &splitter);
    definePart(1, &delay);
    definePart(2, &shaper);
    definePart(3, &chorus);
    definePart(4, &filter);
    // One voice: the instrument plays mono.
    setFlagMono(true);
}

VekInst_c::~VekInst_c()
{
    freeRings();
}

void VekInst_c::create(VekHost_i* plugin_, int index_, VekGlo_c* glo_)
{
    if (plugin_ == nullptr || glo_ == nullptr)
        return;
    glo = glo_;
    plugin = plugin_;
    InstrumentWithSeq_c::create(plugin->getInstrumentHost(), index_, 1, false);
    gloParams = glo->getRenderParaPtr(index_);
    if (gloParams == nullptr)
        return;
    const Note_c note(InternalNote, InternalVelocity);
    splitter.create(plugin->getEffectHost(), 0);
    splitter.prepProc(index_, note, false);
    delay.prepProc(index_, note, false);
    shaper.create(plugin->getCycleHost(), plugin->getWavePart(), CycleShaper_c::ModBase);
    shaper.prepProc(index_, note, false);
    chorus.prepProc(index_, note, false);
    filter.create(plugin->getEffectHost(), 3);
    filter.prepProc(index_, note, false);
}

// ---- controller rings ----

void VekInst_c::freeRings()
{
    ccReady.store(false);
    for (float*& r : rings) {
        std::free(r);
        r = nullptr;
    }
}

void VekInst_c::allocRings(float rate)
{
    ccDelay = static_cast<int32_t>(rate * 0.05f * ccDelayFactor + 0.5f);
    ccLength = 1;
    while (ccLength < ccDelay + 40)
        ccLength *= 2;
    ccMask = ccLength - 1;
    ccWrite = ccMask;
    ccBase = ccWrite;
    ccStep = 0;
    ccFirst = 0;
    bool all = true;
    for (float*& r : rings) {
        r = static_cast<float*>(std::malloc(sizeof(float) * (static_cast<size_t>(ccLength) + 1)));
        if (r == nullptr)
            all = false;
        else
            std::fill(r, r + ccLength, 0.0f);
    }
    ccReady.store(all);
}

void VekInst_c::setSampleRate(float rate)
{
    // The audio thread renders only under the program lock and skips its
    // sub-blocks while another thread holds it: the modules, the rings and
    // the modulation delay change while no render is under way.
    if (!getProgramLock().getPermission())
        return;
    Instrument_c::setSampleRate(rate);
    // A rate no host runs at would size the rings from nonsense: the
    // running ones stay.
    if (rate >= 1.0f && rate <= 1.0e6f) {
        freeRings();
        allocRings(rate);
        // The modules' latency of 50 ms, in 8-frame steps. The modules read
        // only the effect's own arrays delayed.
        setDelayedSources(VekTone_c::ModArrays);
        defineModDelay(static_cast<int>(rate * 0.05f * 0.125f));
    }
    getProgramLock().releasePermission();
}

void VekInst_c::prepareMIDICCValues(int n)
{
    if (!ccReady.load())
        return;
    const float raw[Rings] = { rawPitchWheel, rawModWheel, rawBreath, rawFoot, rawExpression };
    // One value for each modulation step that starts in this sub-block, on
    // the modulation's grid: the voice's steps read them.
    const int phase = getModPhase();
    ccFirst = phase != 0 ? 1 : 0;
    ccStep = ccFirst;
    ccBase = ccWrite;
    for (int k = ModGrid::count(phase, n) - ccFirst; k > 0; --k) {
        ++ccWrite;
        for (int r = 0; r < Rings; ++r)
            rings[r][ccWrite & ccMask] = flushTiny((rings[r][(ccWrite - 1) & ccMask] + raw[r]) * 0.5f);
    }
}

void VekInst_c::updateMIDICCValues()
{
    if (!ccReady.load())
        return;
    // D steps behind what was written before the voice's step, whichever
    // of the sub-block's steps that is.
    const int i = (ccBase + ccStep - ccFirst - ccDelay) & ccMask;
    cc.pitchWheel = rings[RingPitch][i];
    cc.modWheel = rings[RingMod][i];
    cc.breath = rings[RingBreath][i];
    cc.foot = rings[RingFoot][i];
    cc.expression = rings[RingExpr][i];
}

void VekInst_c::syncMIDICCValues()
{
    if (!ccReady.load())
        return;
    ccWrite %= ccLength;
}

// ---- lifecycle ----

void VekInst_c::resume()
{
    Instrument_c::resume();
    startArps();
}

void VekInst_c::suspend()
{
    InstrumentWithSeq_c::suspend();
    stopArps();
}

void VekInst_c::ReceiveMIDI(bool on)
{
    // The sequenced instrument's version resets the sequencers, which the
    // internal note keeps running.
    Instrument_c::ReceiveMIDI(on);
}

// ---- the chain ----

void VekInst_c::render(int n)
{
    bool silent = true;
    InBuffer2_c* in = plugin != nullptr ? plugin->getChainInBuf() : nullptr;
    float** left = host != nullptr ? host->getInputReadPos(0) : nullptr;
    float** right = host != nullptr ? host->getInputReadPos(1) : nullptr;
    if (in != nullptr && left != nullptr && right != nullptr && *left != nullptr && *right != nullptr) {
        // The read positions move along the host block with every sub-block.
        float* arrays[2] = { *left, *right };
        in->setBufPtr(arrays);
        in->prepCycle(n);
        // The host's samples are in the arrays already: a write taken and
        // closed marks them written.
        RenderBuffers_c entrance;
        float* l = nullptr;
        float* r = nullptr;
        entrance.write(in, &l, &r);
        entrance.release();
        silent = in->isSilent();
    }
    bool on = splitter.render(!silent, n);
    if (!on && splitter.getVUDriver() != nullptr)
        splitter.idleVU(n);
    on = delay.render(on, n);
    on = shaper.render(on, n);
    on = chorus.render(on, n);
    on = filter.render(on, n);
    if (!on && filter.getVUDriver() != nullptr)
        filter.idleVU(n);
    setFlagRendering(true);
}

InBuffer2_c* VekInst_c::getOutBuf(int i)
{
    return i == 0 && plugin != nullptr ? plugin->getChainOutBuf() : nullptr;
}

// ---- sequencers ----

float VekInst_c::getArpNoteLength()
{
    if (gloParams == nullptr)
        return InstrumentWithSeq_c::getArpNoteLength();
    const float m = cc.modWheel;
    return m * gloParams[VekGlo_c::ArpNoteLength2].getFl01()
        + gloParams[VekGlo_c::ArpNoteLength1].getFl01() * (1.0f - m);
}

void VekInst_c::setArpModSource(int slot, float v, bool modOnly)
{
    InstrumentWithSeq_c::setArpModSource(
        slot, std::clamp((v * 127.0f - 60.0f) * 0.020833334f, -1.0f, 1.0f), modOnly);
}

void VekInst_c::startArps()
{
    if (plugin == nullptr)
        return;
    setFlagReceiveMIDI(true);
    if (getHeldNotes() >= 1)
        return;
    plugin->raiseAudioEntry();
    InstrumentWithSeq_c::noteOn(NoteC_c(InternalNote, InternalVelocity, 0));
    plugin->lowerAudioEntry();
}

void VekInst_c::stopArps()
{
    if (plugin == nullptr || getHeldNotes() < 1)
        return;
    // The player's sustain pedal, which the audio thread handles, never
    // holds the internal note: held, it would stay on the pedal's list
    // through a load, and the pedal's release would stop the sequencers on
    // the audio thread, outside the program lock.
    plugin->raiseAudioEntry();
    releaseNote(NoteC_c(InternalNote, InternalVelocity, 0));
    plugin->lowerAudioEntry();
}

void VekInst_c::syncArps(int samplesPerBar, int position, int bar)
{
    for (int slot = 1; slot <= 2; ++slot)
        if (seqs[slot] != nullptr)
            seqs[slot]->fullReset(true);
    // A host's position near the end of the int range must not wrap.
    const int at = static_cast<int>(std::clamp(static_cast<long long>(getBlockPos()) + position,
        static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
    for (int slot = 1; slot <= 2; ++slot)
        if (seqs[slot] != nullptr)
            seqs[slot]->fullSync(samplesPerBar, at, bar);
}
