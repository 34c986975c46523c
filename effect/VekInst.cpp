#include "effect/VekInst.h"

#include "effect/FlushTiny.h"
#include "effect/VekGlo.h"
#include "effect/VekTone.h"
#include "framework/InBuffer2.h"
#include "framework/ModGrid.h"
#include "framework/Parameter.h"
#include "framework/RenderBuffers.h"
#include "framework/Tempo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

// The cycle shaper reads the voice's arrays from its base on, the glides'
// last.
static_assert(CycleShaper_c::ModBase + CycleShaperChannel_c::ModGlided == VekTone_c::GlideArray);

VekInst_c::VekInst_c()
    : InstrumentWithSeq_c(2)
    , bypass(new float[2 * BypassFrames]())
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
    splitter.setVolumeArray(VekTone_c::OutputVolumeArray);
    splitter.setGlideArray(VekTone_c::GlideArray);
    splitter.prepProc(index_, note, false);
    delay.prepProc(index_, note, false);
    shaper.create(plugin->getCycleHost(), plugin->getWavePart(), CycleShaper_c::ModBase);
    shaper.prepProc(index_, note, false);
    chorus.prepProc(index_, note, false);
    filter.create(plugin->getEffectHost(), 3);
    filter.setGlideArray(VekTone_c::GlideArray);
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
    bool all = true;
    for (float*& r : rings) {
        r = static_cast<float*>(std::malloc(sizeof(float) * (static_cast<size_t>(ccLength) + 1)));
        all = all && r != nullptr;
    }
    clearRings();
    ccReady.store(all);
}

void VekInst_c::clearRings()
{
    ccWrite = ccMask;
    ccBase = ccWrite;
    ccStep = 0;
    ccFirst = 0;
    for (float* r : rings) {
        if (r != nullptr)
            std::fill(r, r + ccLength, 0.0f);
    }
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
        setDelayedSources(VekTone_c::Arrays);
        defineModDelay(static_cast<int>(rate * 0.05f * (1.0f / ModGrid::Frames)));
        // The latency the host is told; a line too short for it, or a
        // sub-block longer than it, leaves the bypass silent.
        const int latency = static_cast<int>(rate * 0.05f);
        bypassDelay.store(latency < BypassFrames && latency >= MaxBlockSize ? latency : 0);
        fadeStep.store(1.0f / std::max(rate * LoadFadeSeconds, 1.0f));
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
    // The switch-on keeps the audio thread out (as Instrument_c::resume's
    // clearing of the modulation's delay relies on): the chain starts as a
    // new one starts here, and the first block after it has nothing to
    // clear, which at a high rate took longer than a short block lasts.
    Instrument_c::resume();
    restart();
    for (VariatorBase_c* module : chain())
        module->takeRestart();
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

namespace {

// Whether either side of the input sounds at frame i.
bool loudAt(const float* const in[2], int i)
{
    return std::fabs(in[0][i]) > InBuffer2_c::SilentLevel || std::fabs(in[1][i]) > InBuffer2_c::SilentLevel;
}

} // namespace

bool VekInst_c::chainInput(const float* in[2]) const
{
    float** left = host != nullptr ? host->getInputReadPos(0) : nullptr;
    float** right = host != nullptr ? host->getInputReadPos(1) : nullptr;
    if (plugin == nullptr || plugin->getChainInBuf() == nullptr || left == nullptr || right == nullptr
        || *left == nullptr || *right == nullptr)
        return false;
    in[0] = *left;
    in[1] = *right;
    return true;
}

int VekInst_c::cutSubBlock(int n)
{
    // The switching is decided frame by frame, as though each frame were a
    // sub-block of its own: the splitter is on at every frame where the
    // input sounds, each later module while the one before it renders.
    const float* in[2] = {};
    const bool input = chainInput(in);
    const auto loud = [&in](int i) { return loudAt(in, i); };
    int m = input ? splitter.framesAlike(loud, n) : splitter.framesAlike(false, n);
    bool on = splitter.rendersNext(input && loudAt(in, 0));
    VariatorBase_c* const rest[] = { &delay, &shaper, &chorus, &filter };
    for (VariatorBase_c* module : rest) {
        m = module->framesAlike(on, m);
        on = module->rendersNext(on);
    }
    return m;
}

void VekInst_c::render(int n)
{
    // The last frame at which the input sounds, -1 for none.
    int lastLoud = -1;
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
        const float* sound[2] = { *left, *right };
        for (lastLoud = n - 1; lastLoud >= 0 && !loudAt(sound, lastLoud);)
            --lastLoud;
    }
    // Around a load the chain's output is mixed with the bypass: what the
    // output held before the chain adds into it stays apart. After a hold
    // the chain's lines join the audio from before it to the audio after
    // it, a seam that comes out one latency later: the bypass sounds until
    // it has.
    const bool loadWaits = isLoadWaiting();
    const bool chainOut = loadWaits || chainHeldBack > 0;
    chainHeldBack = std::max(chainHeldBack - n, 0);
    const bool fading = chainOut || chainGain < 1.0f;
    float held[2][MaxBlockSize];
    if (fading) {
        RenderBuffers_c outputs;
        float* arrays[2] = {};
        float* out[2] = {};
        if (hostArrays(arrays, out, outputs)) {
            std::copy_n(out[0], n, held[0]);
            std::copy_n(out[1], n, held[1]);
        } else {
            std::fill_n(held[0], n, 0.0f);
            std::fill_n(held[1], n, 0.0f);
        }
    }
    for (VariatorBase_c* module : chain())
        module->setHostBlockLeft(getHostBlockLeft());
    // Sub-blocks are cut where a module switches (cutSubBlock): each
    // renders all of this one or none of it.
    bool on = splitter.renderTo(lastLoud, n);
    if (!on && splitter.getVUDriver() != nullptr)
        splitter.idleVU(n);
    on = delay.render(on, n);
    on = shaper.render(on, n);
    on = chorus.render(on, n);
    on = filter.render(on, n);
    if (!on && filter.getVUDriver() != nullptr)
        filter.idleVU(n);
    setFlagRendering(true);

    if (fading) {
        RenderBuffers_c outputs;
        float* arrays[2] = {};
        float* out[2] = {};
        if (hostArrays(arrays, out, outputs)) {
            const float* prior[2] = { held[0], held[1] };
            mixBypass(arrays, out, prior, n, chainOut ? 0.0f : 1.0f);
        }
    } else if (left != nullptr && right != nullptr && *left != nullptr && *right != nullptr) {
        float* const arrays[2] = { *left, *right };
        mixBypass(arrays, nullptr, nullptr, n, 1.0f);
    }
    setQuietForLoad(loadWaits && chainGain == 0.0f);
}

void VekInst_c::restart()
{
    clearRings();
    std::fill_n(bypass.get(), 2 * BypassFrames, 0.0f);
    bypassPos = 0;
    chainGain = 1.0f;
    chainHeldBack = 0;
}

void VekInst_c::renderHeld(int n)
{
    RenderBuffers_c outputs;
    float* arrays[2] = {};
    float* out[2] = {};
    if (!hostArrays(arrays, out, outputs))
        return;
    // Without the chain only the bypass sounds: at once where no load asked
    // for the fade (whatever else holds the lock). What the output held
    // stays.
    chainGain = 0.0f;
    chainHeldBack = bypassDelay.load(std::memory_order_relaxed);
    for (int done = 0; done < n; done += MaxBlockSize) {
        const int m = std::min(n - done, static_cast<int>(MaxBlockSize));
        float* const in[2] = { arrays[0] + done, arrays[1] + done };
        float* const to[2] = { out[0] + done, out[1] + done };
        mixBypass(in, to, to, m, 0.0f);
    }
    if (isLoadWaiting())
        setQuietForLoad(true);
}

bool VekInst_c::hostArrays(float* in[2], float* out[2], RenderBuffers_c& outputs)
{
    float** left = host != nullptr ? host->getInputReadPos(0) : nullptr;
    float** right = host != nullptr ? host->getInputReadPos(1) : nullptr;
    InBuffer2_c* outBuf = plugin != nullptr ? plugin->getChainOutBuf() : nullptr;
    if (left == nullptr || right == nullptr || *left == nullptr || *right == nullptr || outBuf == nullptr)
        return false;
    in[0] = *left;
    in[1] = *right;
    return outputs.write(outBuf, &out[0], &out[1]);
}

void VekInst_c::mixBypass(
    float* const in[2], float* const out[2], const float* const prior[2], int n, float target)
{
    const int delay = bypassDelay.load(std::memory_order_relaxed);
    float* const line[2] = { bypass.get(), bypass.get() + BypassFrames };
    if (out != nullptr) {
        const float step = fadeStep.load(std::memory_order_relaxed);
        float g = chainGain;
        for (int i = 0; i < n; ++i) {
            g = target > g ? std::min(g + step, target) : std::max(g - step, target);
            const int at = (bypassPos + i - delay) & (BypassFrames - 1);
            for (int c = 0; c < 2; ++c) {
                const float dry = delay > 0 ? line[c][at] : 0.0f;
                out[c][i] = prior[c][i] + g * (out[c][i] - prior[c][i]) + (1.0f - g) * dry;
            }
        }
        chainGain = g;
    }
    // Read a latency back before written: the latency is longer than any
    // sub-block.
    const int head = std::min(n, BypassFrames - bypassPos);
    for (int c = 0; c < 2; ++c) {
        std::copy_n(in[c], head, line[c] + bypassPos);
        std::copy_n(in[c] + head, n - head, line[c]);
    }
    bypassPos = (bypassPos + n) & (BypassFrames - 1);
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
    if (internalNoteOn)
        return;
    internalNoteOn = true;
    plugin->raiseAudioEntry();
    InstrumentWithSeq_c::noteOn(NoteC_c(InternalNote, InternalVelocity, 0));
    plugin->lowerAudioEntry();
}

void VekInst_c::stopArps()
{
    // Whether the sequencers hold the note is ours to know: the note table
    // counts it only while a note sounds, and a load or a reset may have
    // ended that one already.
    if (plugin == nullptr || !internalNoteOn)
        return;
    internalNoteOn = false;
    // The player's sustain pedal, which the audio thread handles, never
    // holds the internal note: held, it would stay on the pedal's list
    // through a load, and the pedal's release would stop the sequencers on
    // the audio thread, outside the program lock.
    plugin->raiseAudioEntry();
    releaseNote(NoteC_c(InternalNote, InternalVelocity, 0));
    plugin->lowerAudioEntry();
}

void VekInst_c::followSong(unsigned phases, int samplesPerBar, int position, int bar)
{
    PosInBar_t at;
    at.barFrames = samplesPerBar;
    at.posFrames = position;
    at.bar = bar;
    at.advance(getSongBlockPos());
    placeSyncPhases(phases, at.barFrames, at.posFrames, at.bar);
    for (int slot = 1; slot <= 2; ++slot)
        if (seqs[slot] != nullptr)
            seqs[slot]->followSong(at.barFrames, at.posFrames, at.bar);
}

void VekInst_c::syncArps(int samplesPerBar, int position, int bar)
{
    for (int slot = 1; slot <= 2; ++slot)
        if (seqs[slot] != nullptr)
            seqs[slot]->fullReset(true);
    // A host's position near the end of the int range must not wrap.
    const int at = static_cast<int>(std::clamp(static_cast<long long>(getSongBlockPos()) + position,
        static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)));
    for (int slot = 1; slot <= 2; ++slot)
        if (seqs[slot] != nullptr)
            seqs[slot]->fullSync(samplesPerBar, at, bar);
}
