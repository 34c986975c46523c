/*
 * Binds a sound-making part to its host and to a table of parameters. Almost every get and set,
 * addressed by set and column, is forwarded to the ParaSet_c. After each write,
 * postprocessParaChange asks the host to re-cache and moves any linked fraction partner column. A
 * note passes through prepProc, which stores the note, its key and velocity scaling factors and
 * the render row of that voice. Switching uses the atomic flags active and rendering. A table that
 * createParaSet or allocPara made itself is owned and deleted with the part.
 */
#include "framework/Part.h"

#include "foundation/OsLib.h"
#include "foundation/SafeDivision.h"
#include "framework/ParaSet.h"
#include "framework/PartHost.h"
#include "framework/Tempo.h"

#include <cmath>
#include <cstring>

namespace {

int clampInt(int v, int lo, int hi)
{
    // Below lo gives lo, above hi gives hi; lo must not exceed hi.
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

Part_c::Part_c() { }

Part_c::~Part_c()
{
    // Only a table this part created in an empty slot is deleted; a table found already in the
    // slot belongs to whoever made it.
    if (ownsParaSet)
        delete paraSet;
}

// ---- group operations ----

void Part_c::setSampleRate(float sr)
{
    PartGroup_c::setSampleRate(sr);
    twoByRate = so_fdiv(2.0f, sr);
    // Capped at 1: 48000 gives about 0.919, while 22050 would give 2 and is cut to 1.
    rateRatio = so_fdiv(44100.0f, sr);
    if (rateRatio > 1.0f)
        rateRatio = 1.0f;
    // Readiness is checked again first, so a part not yet ready caches nothing.
    ReadyThenCache(CacheReason_t::SampleRate);
}

void Part_c::suspend()
{
    PartGroup_c::suspend();
    // The buffer is cleared only once the part is ready.
    if (ready)
        initBuffer();
}

void Part_c::resume()
{
    PartGroup_c::resume();
}

void Part_c::resetPara()
{
    if (paraSet != nullptr)
        paraSet->resetAll();
}

void Part_c::prepProc(int idx, Note_c n, bool first, bool second)
{
    PartGroup_c::prepProc(idx, n, first, second);
    // The group state is prepared first, then this part's own overload stores the note.
    prepProc(idx, n, first);
}

void Part_c::NoteOff(int idx, Note_c n)
{
    PartGroup_c::NoteOff(idx, n);
    // The next note must pass through prepProc again before it is rendered.
    prepared = false;
}

// ---- binding ----

int Part_c::create(PartHost_i* s, NoteFreqTable_c* t)
{
    if (s == nullptr)
        return 0;
    synth = s;
    const uint32_t id = static_cast<uint32_t>(getChunkId());
    for (int i = 0; i < 4; ++i)
        chunkName[i] = static_cast<char>((id >> (24 - 8 * i)) & 0xFF);
    chunkName[4] = 0;
    tuning = t;
    // The caller gets the chunk id, or 0 when no host was given.
    return static_cast<int>(id);
}

const SongTempo_c& Part_c::getTempo() const
{
    // Without a host, the tempo is the unbound one.
    return synth != nullptr ? synth->getTempo() : SongTempo_c::unbound();
}

void Part_c::createParaSet(ParaSet_c** slot, int sets, int columns)
{
    if (slot == nullptr)
        return;
    // A shared slot: the first caller creates the table and owns it, and later callers only point
    // at it.
    if (*slot == nullptr) {
        *slot = new ParaSet_c(getChunkId(), sets, columns);
        ownsParaSet = true;
    }
    paraSet = *slot;
}

Parameter_c* Part_c::rowToDefine()
{
    // Gives row 0 only while the table is still undefined, so a part's column definitions run just
    // once per table.
    if (paraSet == nullptr || paraSet->getParaDefined())
        return nullptr;
    return paraSet->getParaPtr(0);
}

bool Part_c::allocPara(ParaSet_c** slot, int sets, int columns)
{
    if (slot == nullptr)
        return false;
    bool created = false;
    // Like createParaSet with the other table type, but it also reports whether this call created
    // the table.
    if (*slot == nullptr) {
        *slot = new ParaSetMCFACT_c(getChunkId(), sets, columns);
        ownsParaSet = true;
        created = true;
    }
    paraSet = *slot;
    return created;
}

void Part_c::resetPara(int fromSet, int toSet)
{
    if (paraSet == nullptr)
        return;
    PartGroup_c::resetPara();
    // resetSSE gets the raw range; only the loop below is clamped.
    paraSet->resetSSE(fromSet, toSet);
    // Only sets the table has: a wild range must not spin for billions of
    // sets that do not exist.
    const int first = fromSet < 0 ? 0 : fromSet;
    const int end = toSet > paraSet->getSetCount() ? paraSet->getSetCount() : toSet;
    for (int s = first; s < end; ++s)
        postprocessParaChange(s, -1);
}

// ---- table access ----

Parameter_c* Part_c::paraAt(int set, int column)
{
    // Only the column is checked here; a set the table lacks must come back null from getParaPtr,
    // and that null is passed on.
    if (paraSet == nullptr || column < 0 || column >= paraSet->getParaCount())
        return nullptr;
    Parameter_c* row = paraSet->getParaPtr(set);
    // A set's row points at its first column, with the columns following contiguously.
    return row != nullptr ? row + column : nullptr;
}

Parameter_c* Part_c::getParaPtr(int set, int column)
{
    return paraAt(set, column);
}

Parameter_c* Part_c::getRenderParaPtr(int set)
{
    return paraSet != nullptr ? paraSet->getParaPtr(set) : nullptr;
}

int Part_c::getChunkSize(int set)
{
    return paraSet != nullptr ? paraSet->getChunkSize(set) : 0;
}

int Part_c::getChunk(int* buf, int size, int set)
{
    return paraSet != nullptr ? paraSet->getChunk(buf, size, set) : 0;
}

void Part_c::setPara01(int set, int column, float x)
{
    if (paraSet == nullptr)
        return;
    paraSet->setPara01(set, column, x);
    // Every setter writes first and then post-processes, so the host caches the new value and
    // linked columns follow it.
    postprocessParaChange(set, column);
}

void Part_c::setParaVal(int set, int column, int v)
{
    if (paraSet == nullptr)
        return;
    paraSet->setParaVal(set, column, v);
    postprocessParaChange(set, column);
}

void Part_c::setParaOn(int set, int column, bool on)
{
    if (paraSet == nullptr)
        return;
    paraSet->setParaOn(set, column, on);
    postprocessParaChange(set, column);
}

void Part_c::setParaCharPtr(int set, int column, const char* text)
{
    if (paraSet == nullptr)
        return;
    paraSet->setParaCharPtr(set, column, text);
    postprocessParaChange(set, column);
}

void Part_c::setParaString(int set, int column, Qua::String_c text)
{
    if (paraSet == nullptr)
        return;
    paraSet->setParaString(set, column, text);
    postprocessParaChange(set, column);
}

void Part_c::setParaPath(int set, int column, Tool::Disk::Path_c path)
{
    if (paraSet == nullptr)
        return;
    paraSet->setParaPath(set, column, path);
    postprocessParaChange(set, column);
}

float Part_c::getPara01(int set, int column)
{
    return paraSet != nullptr ? paraSet->getPara01(set, column) : 0.0f;
}

float Part_c::getParaFl(int set, int column)
{
    return paraSet != nullptr ? paraSet->getParaFl(set, column) : 0.0f;
}

int Part_c::getParaVal(int set, int column)
{
    return paraSet != nullptr ? paraSet->getParaVal(set, column) : 0;
}

bool Part_c::getParaOn(int set, int column)
{
    return paraSet != nullptr && paraSet->getParaOn(set, column);
}

float Part_c::getParaDef(int set, int column)
{
    return paraSet != nullptr ? paraSet->getParaDef(set, column) : 0.0f;
}

int Part_c::getEnuIdx(int set, int column, const char* text)
{
    return paraSet != nullptr ? paraSet->getEnuIdx(set, column, text) : 0;
}

float Part_c::getParaVol(int set, int column)
{
    return paraSet != nullptr ? paraSet->getParaVol(set, column) : 0.0f;
}

void Part_c::getParaCharPtr(int set, int column, char* dst, int size)
{
    if (paraSet != nullptr) {
        paraSet->getParaCharPtr(set, column, dst, size);
    } else if (dst != nullptr && size > 0) {
        // Without a table, dst becomes an empty text whenever it has room.
        dst[0] = 0;
    }
}

void Part_c::getParaString(int set, int column, Qua::String_c* out)
{
    if (paraSet != nullptr)
        paraSet->getParaString(set, column, out);
}

void Part_c::getParaPath(int set, int column, Tool::Disk::Path_c* out)
{
    if (paraSet != nullptr)
        paraSet->getParaPath(set, column, out);
}

void Part_c::getParaUnit(int set, int column, char* dst)
{
    if (paraSet != nullptr)
        paraSet->getParaUnit(set, column, dst);
}

void Part_c::getDisplay(int set, int column, Qua::String_c& out)
{
    if (paraSet != nullptr)
        paraSet->getDisplay(set, column, out);
}

void Part_c::getParaName(int set, int column, char* dst)
{
    if (paraSet != nullptr)
        paraSet->getParaName(set, column, dst);
}

float Part_c::getParaStepChangeFl(int column, int direction)
{
    return paraSet != nullptr ? paraSet->getParaStepChangeFl(column, direction) : 0.0f;
}

void Part_c::setParaHiVal(int set, int column, int v)
{
    if (paraSet != nullptr)
        paraSet->setParaHiVal(set, column, v);
}

void Part_c::setParaLoVal(int set, int column, int v)
{
    if (paraSet != nullptr)
        paraSet->setParaLoVal(set, column, v);
}

void Part_c::lockPara(bool lock)
{
    if (paraSet != nullptr)
        paraSet->lockPara(lock);
}

void Part_c::dupPara(int set, int only, int column, Part_c* dst, int dstColumn)
{
    // only = -1 copies any column, otherwise just that one column; the copy goes through dst's
    // setPara01, so dst runs its own post-processing.
    if (dst == nullptr || (only != -1 && only != column))
        return;
    dst->setPara01(set, dstColumn, getPara01(set, column));
}

// ---- parameter changes ----

void Part_c::setFractRelation(int i, int a, int b, bool isTime)
{
    // An index out of range overwrites the first or last relation slot instead.
    i = clampInt(i, 0, FractRelations - 1);
    fractFirst[i] = a;
    fractSecond[i] = b;
    fractIsTime[i] = isTime;
}

void Part_c::setFreqFractRelation(int i, int a, int b)
{
    setFractRelation(i, a, b, false);
}

void Part_c::setTimeFractRelation(int i, int a, int b)
{
    setFractRelation(i, a, b, true);
}

void Part_c::postprocessParaChange(int set, int column)
{
    // The group hook runs even before the part is ready.
    if (column == -1)
        postprocessParaChangeGroup(set);
    // Before the part is ready, or without a host, nothing is cached and no partner moves.
    if (!ready || synth == nullptr)
        return;
    synth->cachePara(CacheReason_t::ParaChanged, set, this, column);
    if (column < 0)
        return;
    // Every relation naming this column on either side is updated, so a column in two relations
    // moves both partners.
    for (int i = 0; i < FractRelations; ++i)
        if (fractFirst[i] == column || fractSecond[i] == column)
            updateFreqFract(set, column, fractFirst[i], fractSecond[i], fractIsTime[i]);
}

// Column a is continuous (a frequency or a time), column b a stepped
// alternative whose lowest value means off; while b is on, moving either
// moves the other.
void Part_c::updateFreqFract(int set, int column, int a, int b, bool isTime)
{
    if (column < 0 || b < 0)
        return;
    Parameter_c* pb = paraAt(set, b);
    // While b sits at its lowest value it is off, and neither column drags the other.
    if (pb == nullptr || pb->getVal() <= pb->getLowValue())
        return;
    if (column == a) {
        Parameter_c* pa = paraAt(set, a);
        if (pa == nullptr)
            return;
        // m is 1 over b's value count; with low 0 and high 4, m is 0.2, and a's 0, 0.5 and 1 map
        // to 0.2, 0.6 and 1, never reaching b's bottom.
        const float m = so_fdiv(1.0f, static_cast<float>(pb->getHighValue() - pb->getLowValue() + 1));
        float f = pa->getFl01();
        if (isTime)
            f = 1.0f - f;
        // b is written directly rather than through setPara01, so this does not re-enter
        // postprocessParaChange; the editor and cache are updated here instead.
        pb->setFl01((1.0f - m) * f + m);
        if (synth != nullptr) {
            synth->updateEditor(this, b, set, false, true);
            synth->cachePara(CacheReason_t::ParaChanged, set, this, b);
        }
    } else if (column == b && a >= 0) {
        Parameter_c* pa = paraAt(set, a);
        if (pa == nullptr)
            return;
        float f = pb->getFl01();
        if (isTime)
            f = 1.0f - f;
        // Again a direct write, so the change does not bounce back to b.
        pa->setFl01(f);
        if (synth != nullptr) {
            synth->updateEditor(this, a, set, false, true);
            synth->cachePara(CacheReason_t::ParaChanged, set, this, a);
        }
    }
}

// ---- morph lists ----

void Part_c::defineMorphParaList(const int* list)
{
    morphList.clear();
    if (list == nullptr)
        return;
    // The list ends at its first negative entry; a null list leaves it empty.
    for (const int* p = list; *p >= 0; ++p)
        morphList.push_back(*p);
}

void Part_c::copyMorphPara(int set, bool second)
{
    for (int p : morphList) {
        Parameter_c* first = paraAt(set, p);
        Parameter_c* next = paraAt(set, p + 1);
        if (first == nullptr || next == nullptr)
            continue;
        // Columns p and p + 1 form a pair: second copies p into p + 1, otherwise p + 1 into p.
        if (second)
            next->setVal(first->getVal());
        else
            first->setVal(next->getVal());
    }
}

void Part_c::holdMorphPara(int set, bool second)
{
    // Any earlier hold is dropped first, so a call that returns early leaves no hold.
    morphHold.reset();
    if (paraSet == nullptr || paraSet->getParaPtr(set) == nullptr || morphList.empty())
        return;
    auto hold = std::make_unique<MorphHold_t>();
    for (int p : morphList) {
        Parameter_c* para = paraAt(set, second ? p + 1 : p);
        if (para == nullptr)
            continue;
        // Each column is stored beside its value, so skipped columns do not shift the pairing on
        // restore.
        hold->columns.push_back(p);
        hold->values.push_back(para->getVal());
    }
    morphHold = std::move(hold);
}

void Part_c::unholdMorphPara(int set, bool second)
{
    // Restoring keeps the hold, so the same values can be restored again.
    if (morphHold == nullptr)
        return;
    for (size_t i = 0; i < morphHold->columns.size(); ++i) {
        const int p = morphHold->columns[i];
        Parameter_c* para = paraAt(set, second ? p + 1 : p);
        if (para != nullptr)
            para->setVal(morphHold->values[i]);
    }
}

// ---- notes ----

void Part_c::prepProc(int idx, Note_c n, bool /*first*/)
{
    n.limitOff();
    // Out-of-range output indices are clamped to 0..MaxOutIdx.
    outIdx = clampInt(idx, 0, MaxOutIdx);
    note = n;
    // The factor 0.010416667 is 1/96: note 84 with centre key 60 gives 0.25, which
    // applyKeyboardScaling turns into a gain of 2^(8 x 0.25) = 4 at amount 1.
    keyScale = static_cast<float>(note.note - centerKey) * 0.010416667f;
    // A cubic in x, raised to the fourth power: about 0.25 at velocity 0,
    // 1 at 63.5 and 4 at 127.
    const double x = note.velocity * 0.031496 - 2.0;
    const double y
        = 1.0 + 0.173804692740267 * x + 0.0155045803798573 * x * x + 0.000837907344980747 * x * x * x;
    velScale = static_cast<float>(y * y * y * y);
    renderPara = getRenderParaPtr(idx);
    // Routing through the host happens only when the buffer is not fixed and the part is routed.
    if (!outBufFixed && routed && synth != nullptr)
        synth->setRoute(this, idx);
    // Each note starts from zeroed working state.
    std::memset(noteWork, 0, sizeof noteWork);
    prepared = true;
}

void Part_c::setCenterKey(int key)
{
    // The centre key stays within 24..96.
    centerKey = clampInt(key, 24, 96);
}

void Part_c::applyKeyboardScaling(float* v, float amount)
{
    if (v == nullptr)
        return;
    *v *= std::exp2(8.0f * keyScale * amount);
}

void Part_c::applyVelocityScaling(float* v, float amount)
{
    if (v == nullptr)
        return;
    // A positive amount scales up linearly and a negative one divides: with velScale 4, amount 0.5
    // gives x2.5 and amount -0.5 gives /2.5.
    if (amount > 0.0f)
        *v *= (velScale - 1.0f) * amount + 1.0f;
    else
        *v = so_fdiv(*v, 1.0f - (velScale - 1.0f) * amount);
    // Written this way round, NaN ends at 0 as well.
    if (!(*v >= 0.0f))
        *v = 0.0f;
    else if (*v > 1e9f)
        *v = 1e9f;
}

// ---- switching ----

void Part_c::setActive()
{
    active.store(true);
    // The flag is set before caching, so the cache already sees the part as active.
    cachePara(CacheReason_t::SwitchedOn, -1, -1);
}

void Part_c::setInactive()
{
    active.store(false);
    // Blocks until the rendering flag clears; called from the thread that holds that flag, it
    // would never return.
    while (rendering.load())
        OsLib_c::xSleep(5);
}

void Part_c::notifyBPMChange()
{
    // A tempo change is cached only for a part that is both active and ready.
    if (active.load() && ready)
        cachePara(CacheReason_t::Tempo, -1, -1);
}

void Part_c::ReadyThenCache(CacheReason_t r)
{
    // checkSetFlagReady may set ready, and caching follows only if it did.
    checkSetFlagReady();
    if (ready)
        cachePara(r, -1, -1);
}

// ---- buffers ----

void Part_c::setOutBufFixed(InBuffer2_c* b, InBuffer2_c* r)
{
    outBuf = b;
    outBufR = r;
    // A fixed buffer makes prepProc skip routing through the host.
    outBufFixed = true;
}

void Part_c::setOutBuf(int idx, InBuffer2_c* b, InBuffer2_c* r)
{
    // Buffers meant for another output index are ignored.
    if (idx != outIdx)
        return;
    outBuf = b;
    outBufR = r;
}
