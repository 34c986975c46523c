#include "effect/VekTone.h"

#include "effect/FlushTiny.h"
#include "effect/ReferenceRate.h"
#include "effect/VekGlo.h"
#include "effect/VekInst.h"
#include "framework/Parameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// The gain of one 0.2 dB step of "Output Vol.".
constexpr double VolumeStep = 1.0233738422393799;

float clamp01(double v)
{
    return std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, 0.0, 1.0));
}

static_assert(VekTone_c::Slots == VekGlo_c::UsedSlots);
static_assert(VekTone_c::OutputVolumeArray < VekTone_c::SettingArrays);
// Every array's bit fits the glides' array, whose values a float holds whole.
static_assert(VekTone_c::ModArrays <= 24);

} // namespace

VekTone_c::VekTone_c()
    : Tone_c(true)
    , pitchFollow(new float[MaxBlockSize]())
    , volumeFollow(new float[MaxBlockSize]())
{
    for (int i = 0; i < Lfos; ++i) {
        definePart(i, &lfo[i]);
        lfo[i].setPtr(&lfoValue[i], &lfoIncrement[i], &lfoCounter[i]);
    }
}

VekTone_c::~VekTone_c() = default;

void VekTone_c::create(VekToneHost_i* plugin_, VekGlo_c* glo_, int index)
{
    if (plugin_ == nullptr)
        return;
    Tone_c::create(plugin_->getToneHost(), glo_, index, baseSave, base, static_cast<int>(sizeof(base)),
        AmountDests * static_cast<int>(sizeof(float)));
    plugin = plugin_;
    glo = glo_;
    createModMatrix();
}

void VekTone_c::createModMatrix()
{
    vekInst = plugin != nullptr ? plugin->getVekInstrument(0) : nullptr;
    if (vekInst == nullptr)
        return;
    for (int d = 0; d < MaxAmounts; ++d)
        defineModDest(d, &zero, false, false);
    for (int d = 0; d < ModArrays; ++d)
        defineModDest(d, &base[DestArray[d]], d != OutputVolumeDest, false);
    for (int d = 0; d < AmountDests; ++d)
        defineModDest(ModArrays + d, &modAmount[d], true, false);

    // A stored source number the list does not name reads silence rather
    // than the framework's constant.
    for (int s = VekGlo_c::Sources; s < MaxSources; ++s)
        defineModSource(s, &silent, true, false, false);
    MidiCCValues_t* cc = vekInst->getMidiCCValues();
    struct Source {
        float* value;
        bool pre;
        bool uni;
    };
    const Source sources[VekGlo_c::Sources] = {
        { &pitchFollowSource, false, false },
        { &volumeFollowSource, false, true },
        { &noteSource, true, false },
        { &cc->pitchWheel, true, false },
        { &cc->modWheel, true, true },
        { &cc->breath, true, true },
        { &cc->foot, true, true },
        { &cc->expression, true, true },
        { &lfoValue[0], false, false },
        { &lfoValue[1], false, false },
        { &stepMod[0], false, false },
        { &stepMod[1], false, false },
        { &one, true, true },
    };
    for (int s = 0; s < VekGlo_c::Sources; ++s)
        defineModSource(s, sources[s].value, sources[s].pre, sources[s].uni, false);
}

void VekTone_c::setModArray(int a, float* values)
{
    if (a >= 0 && a < Arrays)
        modArray[a] = values;
}

void VekTone_c::recompile()
{
    precalcModulation(glo, VekGlo_c::ModSource, VekGlo_c::ModAmount, VekGlo_c::ModDest, ModArrays,
        VekGlo_c::UsedSlots, AmountDests);
}

void VekTone_c::setSampleRate(float rate)
{
    Tone_c::setSampleRate(rate);
    // A quarter of the way per step at the reference rate, and after a
    // program change a twenty-fifth.
    const double keep = keepPerStep(0.75, rate), programKeep = keepPerStep(0.96, rate);
    volumeKeep = static_cast<float>(keep);
    volumeMove = static_cast<float>(1.0 - keep);
    programVolumeKeep = static_cast<float>(programKeep);
    programVolumeMove = static_cast<float>(1.0 - programKeep);
}

void VekTone_c::resume()
{
    Tone_c::resume();
    restartAsked.store(true);
}

void VekTone_c::restart()
{
    // Nothing has sounded that the output volume or the settings would
    // glide on from.
    smoothedVolume = 1.0f;
    volumeGlideSteps = 0;
    stepped = false;
    stepUnderWay = false;
    jumpSettings = true;
    controllersMoved = false;
}

void VekTone_c::prepProc(int voice, NoteC_c n, bool first, bool second)
{
    if (plugin == nullptr || vekInst == nullptr || glo == nullptr)
        return;
    Tone_c::prepProc(voice, n, first, second);
    stepUnderWay = false;
    // A voice starts from the settings as they are.
    jumpSettings = true;
    if (matrixRow == nullptr)
        return;
    lfo[0].setSyncPhase(vekInst->getSyncPhase(0));
    lfo[1].setSyncPhase(vekInst->getSyncPhase(1));
    recompile();
}

bool VekTone_c::render(int n)
{
    if (vekInst == nullptr)
        return false;
    n = std::clamp(n, 0, MaxBlockSize);
    if (restartAsked.load(std::memory_order_relaxed) && restartAsked.exchange(false))
        restart();
    // Matrix edits take effect within RefreshFrames.
    const int phase = vekInst->getModPhase();
    const int starting = ModGrid::count(phase, n) - (phase != 0 && stepUnderWay ? 1 : 0);
    if (tick / RefreshFrames != (tick + starting * StepFrames) / RefreshFrames)
        recompile();
    takeTargets();
    renderMod(n);
    return false;
}

void VekTone_c::takeTargets()
{
    for (int i = 0; i < Lfos; ++i) {
        if (lfoSyncRequest[i].exchange(false, std::memory_order_relaxed))
            lfo[i].setSyncPhase(vekInst->getSyncPhase(i));
    }
}

void VekTone_c::renderMod(int n)
{
    // A loaded program's volume glides in over ProgramVolumeSeconds: at the
    // pace that follows the modulation a change of some decibels steps.
    // Before any sound there is nothing to glide from.
    if (glo != nullptr && glo->takeProgramChanged()) {
        if (stepped)
            volumeGlideSteps = static_cast<int32_t>(getSampleRate() * ProgramVolumeSeconds) / StepFrames;
        // The modules glide into a loaded program their own way.
        jumpSettings = true;
    }
    // The steps keep the instrument's grid of 8 frames, however the host's
    // blocks cut it: a sub-block that starts inside a step goes on with the
    // values an earlier one worked out for it, and only the steps that start
    // in this one are worked out here, at their first frame. So every source
    // (the LFOs above all) moves one step per 8 frames at any block size.
    const int phase = vekInst->getModPhase();
    const int entries = std::min(ModGrid::count(phase, n), static_cast<int>(ModArrayEntries));
    int first = 0;
    if (phase != 0 && stepUnderWay) {
        for (int a = 0; a < Arrays; ++a) {
            if (modArray[a] != nullptr)
                modArray[a][0] = stepValues[a];
        }
        first = 1;
    }
    stepIndex = first;
    // The first frame of each step worked out here: the one frame of it
    // every sub-block that holds the step has (a voice that starts inside a
    // step takes the sub-block's first).
    stepFrame = std::max(first * StepFrames - phase, 0);
    premodulate();
    controllersMoved = false;
    int steps = entries - first;
    followPos = first * StepFrames - phase;
    followFrames = n;
    if (followNeeded) {
        std::fill(pitchFollow.get(), pitchFollow.get() + n, 0.0f);
        std::fill(volumeFollow.get(), volumeFollow.get() + n, 0.0f);
        vekInst->getCycleShaper().getModInfo(n, pitchFollow.get(), volumeFollow.get());
    }

    while (steps > 0) {
        const int k = std::clamp(std::min({ steps, lfoCounter[0], lfoCounter[1] }), 1, steps);
        rampMod(k);
        for (int i = 0; i < Lfos; ++i) {
            lfoCounter[i] -= k;
            if (lfoCounter[i] < 1)
                lfo[i].goNextPhase();
        }
        steps -= k;
    }
    for (int a = 0; a < Arrays; ++a) {
        if (modArray[a] != nullptr)
            stepValues[a] = modArray[a][entries - 1];
    }
    stepUnderWay = true;
    for (Glide_c& g : glide)
        g.advance(n);
}

void VekTone_c::premodulate()
{
    if (matrixRow == nullptr || vekInst == nullptr || glo == nullptr)
        return;
    takeSettings();
    applyBases();
}

void VekTone_c::takeSettings()
{
    const Parameter_c* p = matrixRow;
    const double a = clamp01(vekInst->getEffectAmount());
    float aim[Glides];
    followNeeded = false;
    for (int s = 0; s < Slots; ++s) {
        aim[SettingArrays + s]
            = std::clamp(p[VekGlo_c::ModAmount + s].getFl(), -1.0f, 1.0f) * static_cast<float>(a);
        const int src = p[VekGlo_c::ModSource + s].getVal();
        followNeeded = followNeeded || src == VekGlo_c::PitchFollow || src == VekGlo_c::VolumeFollow;
    }
    // A slot's amount moves the array of its destination, and a slot that
    // sets the depth of one of the first slots that slot's array too.
    const auto arrayOf = [p](int s) {
        const int d = p[VekGlo_c::ModDest + s].getVal();
        return d >= 0 && d < ModArrays ? 1u << DestArray[d] : 0u;
    };
    for (int s = 0; s < Slots; ++s) {
        const int d = p[VekGlo_c::ModDest + s].getVal();
        glideArrays[SettingArrays + s]
            = arrayOf(s) | (d >= ModArrays && d < ModArrays + AmountDests ? arrayOf(d - ModArrays) : 0u);
    }

    // Each module's values whole, as it last published them.
    const SplitDelay_c::Targets_t& split = vekInst->getSplitter().takeTargets();
    const GloFil2_c::Targets_t& filter = vekInst->getOutputFilter().takeTargets();
    const auto resonance = [a](double r) {
        const double x = a * clamp01(r);
        return static_cast<float>((2.0 - x) * x);
    };
    aim[0] = static_cast<float>((1.0 - a) + a * clamp01(split.cutoff));
    aim[1] = static_cast<float>(1.0 - (1.0 - clamp01(split.leak)) * a);
    aim[2] = clamp01(split.dryShare);
    aim[3] = static_cast<float>(clamp01(filter.hpCutoff) * a);
    aim[4] = resonance(filter.hpResonance);
    aim[5] = static_cast<float>(clamp01(filter.lpCutoff) * a + (1.0 - a));
    aim[6] = resonance(filter.lpResonance);
    const Parameter_c& volume = p[VekGlo_c::OutputVol];
    // Between two steps where a host's ramp has put it: on a line between
    // their gains.
    const Parameter_c::Between_t at = volume.getBetween();
    const int steps = std::clamp(at.step, volume.getLowValue(), volume.getHighValue());
    double gain = std::pow(VolumeStep, steps * a);
    if (at.share > 0.0f)
        gain += (std::pow(VolumeStep, (steps + 1) * a) - gain) * at.share;
    // The bottom step is silence: a gain of its own decibels would let the
    // chain be heard at "-oo dB". Toward no effect amount it opens as every
    // other step does, to 0 dB.
    aim[OutputVolumeArray] = static_cast<float>(volume.getVol() > 0.0f ? gain : gain * (1.0 - a));

    // A value the host writes before its block moves across the block: a
    // ramp written once a block plays as a line, a jump as a short one.
    const int blockLeft = vekInst->getHostBlockLeft();
    const int gainFrames = Glide_c::framesFor(blockLeft);
    const int filterFrames = Glide_c::framesFor(blockLeft, Glide_c::sweepFrames(getSampleRate()));
    settingsMove = false;
    for (int i = 0; i < Glides; ++i) {
        Glide_c& g = glide[i];
        // The input filter's cutoff and the output filter's four settings
        // sweep filters; the others are gains, and so are the slots'
        // amounts, which scale what they add.
        const bool filter = i == 0 || (i >= 3 && i <= 6);
        if (jumpSettings) {
            g.jump(aim[i]);
            glideAtStep[i] = aim[i];
        } else {
            g.aim(aim[i], filter ? filterFrames : gainFrames);
        }
        // Until a step has the glide's end, which moves it too.
        settingsMove = settingsMove || g.isMoving() || glideAtStep[i] != g.getTarget();
    }
    jumpSettings = false;

    const float last = vekInst->getMidiCCValues()->lastNote;
    // The last note is kept as note / 127: this is (note - 60) / 48, one
    // unit per four octaves from middle C.
    noteSource = std::isnan(last) ? 0.0f : std::clamp(last * 2.6458333f - 1.25f, -1.0f, 1.0f);
}

void VekTone_c::applyBases()
{
    std::fill(std::begin(base), std::end(base), 0.0f);
    for (int i = 0; i < SettingArrays; ++i)
        base[i] = glide[i].at(stepFrame);
    base[12] = 1.0f; // the EQ gains are factors
    base[14] = 1.0f;
    for (int s = 0; s < Slots; ++s)
        modAmount[s] = glide[SettingArrays + s].at(stepFrame);
    Tone_c::premodulate();
}

float VekTone_c::followValue(const float* buffer) const
{
    const int at = std::max(followPos, 0);
    return at < followFrames ? flushTiny(buffer[at]) : 0.0f;
}

void VekTone_c::rampMod(int steps)
{
    if (vekInst == nullptr)
        return;
    for (int step = 0; step < steps; ++step) {
        // The controllers, sources that hold still through a pass, moved at
        // the step before: the pass's values are made again from here on, as
        // a sub-block starting here would. Settings on their way move the
        // base values at every step.
        if (controllersMoved && matrixRow != nullptr && glo != nullptr) {
            takeSettings();
            applyBases();
        } else if (settingsMove) {
            applyBases();
        }
        controllersMoved = false;
        for (int i = 0; i < Lfos; ++i)
            lfoValue[i] += lfoIncrement[i];
        if (followNeeded) {
            pitchFollowSource = followValue(pitchFollow.get());
            volumeFollowSource = followValue(volumeFollow.get());
        }
        followPos += StepFrames;
        stepMod[0] = vekInst->getArpModSource(1);
        stepMod[1] = vekInst->getArpModSource(2);
        vekInst->setControllerStep(stepIndex);

        modulate();
        // Every 64 frames the tick has the instrument refresh its controllers.
        controllersMoved = getTick() % 64 == 0;

        // Which arrays the glides moved since the step before.
        unsigned moved = 0;
        for (int i = 0; settingsMove && i < Glides; ++i) {
            const float v = glide[i].at(stepFrame);
            if (v != glideAtStep[i])
                moved |= glideArrays[i];
            glideAtStep[i] = v;
        }
        // The output volume moves a quarter of the way per step at the
        // reference rate (volumeKeep): a jump of it would click. After a
        // program change a twenty-fifth. On the
        // host's glide it follows the glide's line, which the module plays
        // frame by frame.
        if (volumeGlideSteps > 0) {
            --volumeGlideSteps;
            smoothedVolume
                = flushTiny(programVolumeKeep * smoothedVolume + programVolumeMove * base[OutputVolumeArray]);
        } else if (moved & (1u << OutputVolumeArray)) {
            smoothedVolume = flushTiny(base[OutputVolumeArray]);
        } else {
            smoothedVolume = flushTiny(volumeKeep * smoothedVolume + volumeMove * base[OutputVolumeArray]);
        }
        stepped = true;
        for (int a = 0; a < ModArrays; ++a) {
            if (modArray[a] != nullptr)
                modArray[a][stepIndex] = base[a];
        }
        if (modArray[OutputVolumeArray] != nullptr)
            modArray[OutputVolumeArray][stepIndex] = smoothedVolume;
        if (modArray[GlideArray] != nullptr)
            modArray[GlideArray][stepIndex] = GlideSteps::value(moved);
        stepIndex = std::min(stepIndex + 1, ModArrayEntries - 1);
        stepFrame += StepFrames;
    }
}
