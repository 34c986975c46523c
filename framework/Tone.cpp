#include "framework/Tone.h"

#include "foundation/Random.h"
#include "foundation/SafeDivision.h"
#include "framework/ModGrid.h"
#include "framework/Parameter.h"
#include "framework/Part.h"
#include "framework/SynGloIns.h"
#include "framework/SysGlo.h"
#include "framework/ToneHost.h"
#include "framework/ToneSource.h"

#include <cmath>
#include <cstring>

namespace {

// "Pitch Bend Up Amount" of the per-instrument settings.
constexpr int PitchBendUpColumn = 12;
// Semitones to units of 48 semitones.
constexpr float PerSemitone = 0.02083333f;
constexpr float Per127 = 0.007874016f;
// A 31-bit integer to 0..1.
constexpr float Per31Bits = 4.656613e-10f;
// Ticks wrap well before the counter could overflow, on a multiple of 64 so
// that the every-64-samples work keeps its rhythm.
constexpr int32_t TickWrap = 0x40000000;

float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

int clampi(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

Tone_c::Tone_c(bool useScaled_)
    : useScaled(useScaled_)
    , rndState(Qua::newRandomSeed())
{
    note.init();
    for (float*& d : modDest)
        d = &zero;
    for (float*& s : modSource)
        s = &one;
}

void Tone_c::setSampleRate(float sr)
{
    PartGroup_c::setSampleRate(sr);
    const float c = so_fdiv(1400.0f, sr);
    atCoef = std::isnan(c) ? 0.0025f : clampf(c, 0.0025f, 0.25f);
}

void Tone_c::create(ToneHost_i* synth_, Part_c* matrixPart_, int index, float* saveBlock_, float* liveBlock_,
    int liveBytes_, int amountBytes_)
{
    (void)index;
    if (synth_ == nullptr || matrixPart_ == nullptr)
        return;
    if (liveBytes_ != 0 && (saveBlock_ == nullptr || liveBlock_ == nullptr))
        return;
    // The copies run on the audio thread at every tick: counts that would
    // copy outside the amounts, or backwards, are refused here.
    if (liveBytes_ < 0 || amountBytes_ < 0 || amountBytes_ > static_cast<int>(sizeof(modAmount)))
        return;
    host = synth_;
    matrixPart = matrixPart_;
    saveBlock = saveBlock_;
    liveBlock = liveBlock_;
    liveBytes = liveBytes_;
    amountBytes = amountBytes_;
}

void Tone_c::prepProc(int idx, NoteC_c n, bool first, bool second)
{
    if (host == nullptr)
        return;
    voiceIdx = idx;
    instrument = host->getToneInstrument(idx);
    note = n;
    matrixRow = matrixPart != nullptr ? matrixPart->getRenderParaPtr(idx) : nullptr;
    tick = 0;

    const int key = clampi(n.note, 0, 127);
    const int vel = clampi(n.velocity, 0, 127);

    keyBi = static_cast<float>(key) * Per127 * 2.0f - 1.0f;
    keyCurve = clampf(2.0f * std::fabs(keyBi) * keyBi, -1.0f, 1.0f);
    keyOct = static_cast<float>(key - 60) * 0.020833334f;

    // "Vel Curve" 9 is linear, 0 exponential.
    const float e = std::exp(static_cast<float>(vel - 127) * 0.05f);
    const float c = clampf(static_cast<float>(host->getSysGloVal(0, SysGlo_c::VelCurve)) / 9.0f, 0.0f, 1.0f);
    velUni = (1.0f - c) * e + c * static_cast<float>(vel) * Per127;
    velBi = 2.0f * velUni - 1.0f;

    if (instrument != nullptr)
        setAftertouch(instrument->getToneAftertouch());
    atSmooth = atTarget;
    atSmoothSub = atSmooth - 1.0f;

    if (instrument != nullptr)
        alternate = instrument->getToneAlternate();
    rndUni = static_cast<float>(nextRandom31()) * Per31Bits;
    rndBi = 2.0f * (static_cast<float>(nextRandom31()) * Per31Bits) - 1.0f;

    PartGroup_c::prepProc(idx, Note_c(key, vel), first, second);

    bendUp = static_cast<float>(host->getSynGloInsVal(idx, PitchBendUpColumn)) * PerSemitone;
    const int down = host->getSynGloInsVal(idx, SynGloIns_c::PitchBendDown);
    // Below 0 the down range is linked to the up range.
    bendDown = down < 0 ? bendUp : static_cast<float>(down) * PerSemitone;
    const float factor = host->getPitchBendFactor();
    bendUp *= factor;
    bendDown *= factor;
}

int32_t Tone_c::nextRandom31()
{
    return static_cast<int32_t>(Qua::nextRandom(rndState) >> 33);
}

int Tone_c::slotValue(Part_c* part, int column)
{
    const Parameter_c* p = part->getParaPtr(voiceIdx, column);
    return p != nullptr ? p->getVal() : -1;
}

void Tone_c::precalcModulation(
    Part_c* part, int colSource, int colAmount, int colDest, int destBase, int slots, int amountDests)
{
    (void)colAmount; // the owner reads the amounts
    if (part == nullptr || part->getRenderParaPtr(voiceIdx) == nullptr)
        return;
    slots = clampi(slots, 0, MaxSlots);
    amountDests = clampi(amountDests, 0, slots);

    int srcOf[MaxSlots];
    int dstOf[MaxSlots];
    for (int i = 0; i < slots; ++i) {
        srcOf[i] = slotValue(part, colSource + i);
        dstOf[i] = slotValue(part, colDest + i);
    }
    // The amount slot i modulates, or -1.
    auto amountTarget = [&](int i) {
        const int64_t j = static_cast<int64_t>(dstOf[i]) - destBase;
        return dstOf[i] >= 0 && j >= 0 && j < amountDests ? static_cast<int>(j) : -1;
    };

    // A slot runs one level above the slot whose amount it modulates, so
    // that collecting from the top level down applies it first. Levels only
    // grow and stop at the cap, so even a ring of slots settles.
    int level[MaxSlots] = {};
    const int cap = amountDests + 1;
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < slots; ++i) {
            const int j = amountTarget(i);
            if (j < 0)
                continue;
            const int l = level[j] + 1 < cap ? level[j] + 1 : cap;
            if (l != level[i]) {
                level[i] = l;
                changed = true;
            }
        }
    }
    int top = 0;
    for (int i = 0; i < slots; ++i)
        top = level[i] > top ? level[i] : top;

    int count[ListCount] = {};
    for (int l = top; l >= 0; --l) {
        for (int i = 0; i < slots; ++i) {
            if (level[i] != l || srcOf[i] < 0 || dstOf[i] < 0)
                continue;
            const int s = clampi(srcOf[i], 0, MaxSources - 1);
            const int d = clampi(dstOf[i], 0, MaxDests - 1);
            float* src = modSource[s];
            float* amt = getModAmountPtr(i);
            float* dst = getModDestOffer(i, d);
            // A slot naming no defined destination would only write the
            // sink: it is left out, so that a stored program cannot make a
            // tick write anywhere the owner did not offer.
            if (src == nullptr || amt == nullptr || dst == nullptr || dst == &zero)
                continue;
            const bool add = getModDestIsAdd(d);
            const bool scaled = useScaled && getModSourceIsUni(s);
            ToneList_t which;
            if (destMark[d]) {
                which = add ? ToneList_t::MarkedAdd
                            : (scaled ? ToneList_t::MarkedScaled : ToneList_t::MarkedMultiply);
            } else if (isModSourcePre(part, i, colSource, colDest, slots, destBase, 0, amountDests)) {
                which = add ? ToneList_t::PreAdd : (scaled ? ToneList_t::PreScaled : ToneList_t::PreMultiply);
            } else {
                which = add ? ToneList_t::PostAdd
                            : (scaled ? ToneList_t::PostScaled : ToneList_t::PostMultiply);
            }
            const int w = static_cast<int>(which);
            ToneModList_t& out = lists[w];
            out.source[count[w]] = src;
            out.amount[count[w]] = amt;
            out.dest[count[w]] = dst;
            ++count[w];
        }
    }
    // At most 24 slots, so every list keeps an ending null.
    for (int w = 0; w < ListCount; ++w) {
        for (int k = count[w]; k < ToneModList_t::Entries; ++k) {
            lists[w].source[k] = nullptr;
            lists[w].amount[k] = nullptr;
            lists[w].dest[k] = nullptr;
        }
    }
}

bool Tone_c::isModSourcePre(
    Part_c* part, int slot, int colSource, int colDest, int slots, int destBase, int depth, int amountDests)
{
    if (part == nullptr || part->getRenderParaPtr(voiceIdx) == nullptr)
        return false;
    if (depth >= MaxPreDepth)
        return true;
    slots = clampi(slots, 0, MaxSlots);
    const int src = slotValue(part, colSource + slot);
    if (src < 0 || !srcIsPre[clampi(src, 0, MaxSources - 1)])
        return false;
    if (slot >= amountDests || destBase < 0)
        return true;
    // A slot whose amount moves during the pass cannot run once per pass:
    // every slot that modulates it, and every slot modulating those, must
    // be pre as well. Slots that are off change nothing and do not count.
    for (int j = 0; j < slots; ++j) {
        if (j == slot || slotValue(part, colDest + j) != static_cast<int64_t>(destBase) + slot)
            continue;
        const int sj = slotValue(part, colSource + j);
        if (sj < 0)
            continue;
        if (depth + 1 >= MaxPreDepth || !srcIsPre[clampi(sj, 0, MaxSources - 1)])
            return false;
        if (j >= amountDests)
            continue;
        for (int k = 0; k < slots; ++k) {
            if (k == j || slotValue(part, colDest + k) != static_cast<int64_t>(destBase) + j)
                continue;
            if (slotValue(part, colSource + k) < 0)
                continue;
            if (!isModSourcePre(part, k, colSource, colDest, slots, destBase, depth + 2, amountDests))
                return false;
        }
    }
    return true;
}

float* Tone_c::getModAmountPtr(int i)
{
    return i >= 0 && i < MaxAmounts ? &modAmount[i] : nullptr;
}

bool Tone_c::getModSourceIsUni(int s)
{
    return s >= 0 && s < MaxSources && srcIsUni[s];
}

bool Tone_c::getModSourceIsSub(int s)
{
    return s >= 0 && s < MaxSources && srcIsSub[s];
}

bool Tone_c::getModDestIsAdd(int d)
{
    return d >= 0 && d < MaxDests && destIsAdd[d];
}

float* Tone_c::getModDestOffer(int /*slot*/, int d)
{
    return d >= 0 && d < MaxDests ? modDest[d] : nullptr;
}

void Tone_c::defineModSource(int s, float* value, bool isPre, bool isUni, bool isSub)
{
    if (s < 0 || s >= MaxSources || value == nullptr)
        return;
    modSource[s] = value;
    srcIsPre[s] = isPre;
    srcIsUni[s] = isUni;
    srcIsSub[s] = isSub;
}

void Tone_c::defineModDest(int d, float* value, bool isAdd, bool mark)
{
    if (d < 0 || d >= MaxDests || value == nullptr)
        return;
    modDest[d] = value;
    destIsAdd[d] = isAdd;
    destMark[d] = mark;
}

int Tone_c::getModListLength(ToneList_t which) const
{
    const ToneModList_t& l = getModList(which);
    int n = 0;
    while (n < ToneModList_t::Entries && l.source[n] != nullptr)
        ++n;
    return n;
}

void Tone_c::applyAdd(const ToneModList_t& l)
{
    for (int i = 0; i < ToneModList_t::Entries && l.source[i] != nullptr; ++i)
        *l.dest[i] = *l.source[i] * *l.amount[i] + *l.dest[i];
}

void Tone_c::applyMultiply(const ToneModList_t& l)
{
    for (int i = 0; i < ToneModList_t::Entries && l.source[i] != nullptr; ++i)
        *l.dest[i] = (*l.source[i] * *l.amount[i] + 1.0f) * *l.dest[i];
}

// A unipolar source pulls the destination down by up to the amount: a
// positive amount acts where the source is low, a negative one where it is high.
void Tone_c::applyScaled(const ToneModList_t& l)
{
    for (int i = 0; i < ToneModList_t::Entries && l.source[i] != nullptr; ++i) {
        const float a = *l.amount[i];
        const float s = *l.source[i];
        const float f = a <= 0.0f ? s * a + 1.0f : 1.0f - (1.0f - s) * a;
        *l.dest[i] = *l.dest[i] * f;
    }
}

void Tone_c::premodulate()
{
    applyAdd(list(ToneList_t::PreAdd));
    applyMultiply(list(ToneList_t::PreMultiply));
    if (useScaled)
        applyScaled(list(ToneList_t::PreScaled));
    if (liveBytes != 0 && saveBlock != nullptr && liveBlock != nullptr)
        std::memcpy(saveBlock, liveBlock, static_cast<size_t>(liveBytes));
    if (amountBytes != 0)
        std::memcpy(modAmountSave, modAmount, static_cast<size_t>(amountBytes));
}

void Tone_c::modulate()
{
    modulateNoMatrix();
    // Every tick starts again from what premodulate left, so the per-tick
    // routings never pile up.
    if (liveBytes != 0 && saveBlock != nullptr && liveBlock != nullptr)
        std::memcpy(liveBlock, saveBlock, static_cast<size_t>(liveBytes));
    if (amountBytes != 0)
        std::memcpy(modAmount, modAmountSave, static_cast<size_t>(amountBytes));
    applyAdd(list(ToneList_t::PostAdd));
    applyMultiply(list(ToneList_t::PostMultiply));
    if (useScaled)
        applyScaled(list(ToneList_t::PostScaled));
}

void Tone_c::modulateNoMatrix()
{
    if (tick >= TickWrap)
        tick -= TickWrap;
    if (tick % 64 == 0) {
        atSmooth = (1.0f - atCoef) * atSmooth + atCoef * atTarget;
        atSmoothSub = atSmooth - 1.0f;
    }
    tick += ModGrid::Frames;
    if (tick % 64 == 0 && instrument != nullptr)
        instrument->updateMIDICCValues();
}

void Tone_c::setupDefinedCCSources(
    ToneSource_i* ins, int set, int srcMW, int srcMWSub, int srcAT, int srcATSub)
{
    if (ins == nullptr || host == nullptr)
        return;
    struct Choice {
        int column;
        ToneController_t fromCC; // items 5..8
        int src;
        int srcSub;
    };
    const Choice choices[2] = {
        { SysGlo_c::MWSource, ToneController_t::SourceA, srcMW, srcMWSub },
        { SysGlo_c::ATSource, ToneController_t::SourceB, srcAT, srcATSub },
    };
    for (const Choice& ch : choices) {
        const int item = clampi(host->getSysGloVal(set, ch.column), 0, 8);
        float* value = nullptr;
        float* valueSub = nullptr;
        if (item == 1) {
            value = &atSmooth;
            valueSub = &atSmoothSub;
        } else {
            ToneController_t c = ch.fromCC;
            if (item == 0)
                c = ToneController_t::ModWheel;
            else if (item == 2)
                c = ToneController_t::Breath;
            else if (item == 3)
                c = ToneController_t::Expression;
            else if (item == 4)
                c = ToneController_t::Foot;
            value = ins->getToneControllerPtr(c, false);
            valueSub = ins->getToneControllerPtr(c, true);
        }
        // defineModSource leaves out negative and too large numbers and
        // missing values.
        defineModSource(ch.src, value, true, true, false);
        defineModSource(ch.srcSub, valueSub, true, true, true);
    }
}
