/*
 * Keeps the MIDI-learn table in one parameter set of global columns followed by fixed-width
 * records, each field reached through column(). A touched control is packed into the atomic target
 * by setEditIdx; processCC then binds the next incoming controller to it through assignCC and
 * clears the target. At play time requestCC walks the records from a cursor, CCsetParameter writes
 * every match through the owner, and requestCCVal maps values back out for sendParameterCC.
 * postprocessParaChange turns "On/Off" and "Mode" into store, recall, clear, load and save,
 * rewriting records under tableLock and mirroring "Active Group" and "On/Off" into atomics.
 */
#include "framework/ECS2.h"

#include "foundation/OsLib.h"
#include "framework/LearnHost.h"
#include "framework/ParaSet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

float clamp01(float v)
{
    // Written this way round, NaN ends at 0 as well.
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Held for one scope; `taken` tells whether the table may be touched.
class TableLock {
public:
    // wait chooses between blocking until the lock is granted and a single try; only a lock that
    // was taken is released when the scope ends.
    TableLock(Lock_c& l, bool wait)
        : lock(l)
        , taken(wait ? l.getPermission() : l.getPermissionNow())
    {
    }
    ~TableLock()
    {
        if (taken)
            lock.releasePermission();
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    Lock_c& lock;
    const bool taken;
};


// MIDI's NRPN parameter-number LSB and MSB controllers; 96 and 97 below are Data Increment and
// Data Decrement.
constexpr int NrpnLsb = 98;
constexpr int NrpnMsb = 99;
constexpr int DataIncrement = 96;
constexpr int DataDecrement = 97;

} // namespace

// A null name leaves the key as just "ECS2"; every factory record starts empty, and that is what
// "Rest.Fact" copies into the table.
ECS2_c::ECS2_c(LearnHost_i* o, const char* name)
    : owner(o)
{
    storeKey = Qua::String_c(name != nullptr ? name : "");
    storeKey += "ECS2";
    for (CCAss_c& r : factory)
        r = CCAss_c::empty();
}

ECS2_c::~ECS2_c() { }

// Used for the part's own set and for the scratch set recall() reads into, so both share one
// column layout.
void ECS2_c::defineRow(Parameter_c* p)
{
    if (p == nullptr)
        return;
    // clang-format off
    // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
    p[0].createNum(  { .name = "Version",          .low = 200, .high = 9900, .precision = 2, .def = 200 });
    p[1].createOnOff({ .name = "On/Off",                                                     .def = 0 });
    // Items are packed at 9 characters each, in the order of LearnMode_t, so the value 3 is "Clear
    // All".
    p[2].createEnu(  { .name = "Mode",             .low = 0,   .high = 6,    .width = 9,     .def = 0,  .entries = "Off      Learn    Clear    Clear AllLoad     Save     Rest.Fact" });
    p[3].createNum(  { .name = "Active Group",     .low = 1,   .high = 5,    .precision = 0, .def = 1 });
    p[4].createNum(  { .name = "Glo Reserved1",    .low = 0,   .high = 1,    .precision = 0, .def = 0 });
    p[5].createOnOff({ .name = "Glo Reserved Sw0",                                           .def = 0 });
    p[6].createOnOff({ .name = "Glo Reserved Sw1",                                           .def = 0 });
    // clang-format on
    for (int r = 0; r < Records; ++r) {
        Parameter_c* q = p + column(r, 0);
        // clang-format off
        // Num numbers count steps of 10^-precision: "Max Par" 1000 is 100.0 (per cent).
        q[RecKey].createNum(    { .name = "CCIdx",   .low = 0,          .high = 999999999, .precision = 0, .def = 0 });
        // The sign carries the negative flag that requestCC reports; the entry is the absolute
        // value.
        q[RecEditIdx].createNum({ .name = "EditIdx", .low = -999999999, .high = 999999999, .precision = 0, .def = 0 });
        q[RecMinPar].createNum( { .name = "Min Par", .low = 0,          .high = 1000,      .precision = 1, .def = 0 });
        q[RecMaxPar].createNum( { .name = "Max Par", .low = 0,          .high = 1000,      .precision = 1, .def = 1000 });
        q[RecInsIdx].createNum( { .name = "Ins Idx", .low = 0,          .high = 1024,      .precision = 0, .def = 0 });
        q[RecMidiCh].createNum( { .name = "MIDI Ch", .low = 0,          .high = 15,        .precision = 0, .def = 0 });
        q[RecCurve].createNum(  { .name = "Curve",   .low = -9,         .high = 9,         .precision = 0, .def = 0 });
        // Items of 10 characters; 0 ("Unused") marks a free record, any value from 1 up a record
        // in use, and assignCC writes 1 ("Normal").
        q[RecMode].createEnu(   { .name = "Mode",    .low = 0,          .high = 4,         .width = 10,    .def = 0,   .entries = "Unused    Normal    Relative ARelative BRelative C" });
        q[RecMinCC].createNum(  { .name = "Min CC",  .low = 0,          .high = 127,       .precision = 0, .def = 0 });
        // Stored as 127 minus the top controller value, so the default 0 means 127 and a stored 27
        // means 100.
        q[RecMaxCC].createNum(  { .name = "Max CC",  .low = 0,          .high = 127,       .precision = 0, .def = 0 });
        q[RecGroup].createNum(  { .name = "Group",   .low = 0,          .high = 5,         .precision = 0, .def = 0 });
        // clang-format on
    }
}

// Creates one set of Columns parameters, defines it through defineRow and seeds activeGroup from
// it; without a set or a row to define, it returns before defining anything.
void ECS2_c::getParaSetPtr(ParaSet_c** slot)
{
    createParaSet(slot, 1, Columns);
    if (paraSet == nullptr)
        return;
    paraSet->setOrder(0);
    Parameter_c* p = rowToDefine();
    if (p == nullptr)
        return;
    defineRow(p);
    paraSet->spreadPara();
    activeGroup.store(paraSet->getParaVal(0, ActiveGroup));
}

// ---- records ----

bool ECS2_c::inUse(int record)
{
    // A record counts as in use when its Mode is above "Unused".
    return paraSet->getParaVal(0, column(record, RecMode)) >= 1;
}

bool ECS2_c::boundTo(int record, int instrument, int entry)
{
    // Compares the absolute EditIdx, since its sign is only the negative flag.
    return paraSet->getParaVal(0, column(record, RecInsIdx)) == instrument
        && std::abs(paraSet->getParaVal(0, column(record, RecEditIdx))) == entry;
}

// Negative indices are always refused; without an owner nothing else is, otherwise instruments
// from the owner's count up and entries the owner excludes are.
bool ECS2_c::refused(int instrument, int entry)
{
    if (instrument < 0 || entry < 0)
        return true;
    if (owner == nullptr)
        return false;
    return instrument >= owner->learnInstrumentCount() || owner->learnExcluded(entry);
}

// Out-of-range records are ignored. Parameter bounds are clamped to 0..1 and stored in
// thousandths, so 0.25 becomes 250; maxCC is clamped to 0..127 and stored inverted, so 100 becomes
// 27.
void ECS2_c::Cache2Para(int record, CCAss_c a)
{
    if (paraSet == nullptr || record < 0 || record >= Records)
        return;
    auto set = [&](int field, int v) { paraSet->setParaVal(0, column(record, field), v); };
    set(RecKey, a.key);
    set(RecEditIdx, a.editIdx);
    set(RecMinPar, static_cast<int>(std::lround(clamp01(a.minPar) * 1000.0f)));
    set(RecMaxPar, static_cast<int>(std::lround(clamp01(a.maxPar) * 1000.0f)));
    set(RecInsIdx, a.insIdx);
    set(RecMidiCh, a.midiCh);
    set(RecCurve, a.curve);
    set(RecMode, a.mode);
    set(RecMinCC, a.minCC);
    set(RecMaxCC, 127 - clampInt(a.maxCC, 0, 127));
    set(RecGroup, a.group);
}

// The inverse of Cache2Para: 250 thousandths read back as 0.25 and a stored Max CC of 27 as 100;
// without a set, or for an out-of-range record, the empty assignment comes back.
CCAss_c ECS2_c::Para2Cache(int record)
{
    CCAss_c a = CCAss_c::empty();
    if (paraSet == nullptr || record < 0 || record >= Records)
        return a;
    auto get = [&](int field) { return paraSet->getParaVal(0, column(record, field)); };
    a.key = get(RecKey);
    a.editIdx = get(RecEditIdx);
    a.minPar = static_cast<float>(get(RecMinPar)) * 0.001f;
    a.maxPar = static_cast<float>(get(RecMaxPar)) * 0.001f;
    a.minCC = get(RecMinCC);
    a.maxCC = 127 - get(RecMaxCC);
    a.insIdx = get(RecInsIdx);
    a.midiCh = get(RecMidiCh);
    a.curve = get(RecCurve);
    a.mode = get(RecMode);
    a.group = get(RecGroup);
    return a;
}

// Copies every later record one place up, all 11 fields, then empties the last, so the remaining
// records keep their order and free records gather at the end; record must lie within
// 0..Records-1.
void ECS2_c::removeRecord(int record)
{
    for (int r = record; r + 1 < Records; ++r)
        for (int f = 0; f < RecordParas; ++f)
            paraSet->setParaVal(0, column(r, f), paraSet->getParaVal(0, column(r + 1, f)));
    Cache2Para(Records - 1, CCAss_c::empty());
}

// A while rather than an if: after a removal record r holds the one that followed, which needs its
// own check. Callers hold tableLock.
void ECS2_c::dropRefusedRecords()
{
    // Each removal leaves a free record at the end, so this ends.
    for (int r = 0; r < Records; ++r)
        while (inUse(r)
            && refused(paraSet->getParaVal(0, column(r, RecInsIdx)),
                std::abs(paraSet->getParaVal(0, column(r, RecEditIdx)))))
            removeRecord(r);
}

// Besides emptying every record, forgets the last increment target and any half-sent NRPN address,
// so neither speeds up nor redirects the next controller.
void ECS2_c::clearAll()
{
    for (int r = 0; r < Records; ++r)
        Cache2Para(r, CCAss_c::empty());
    lastIncEntry = -1;
    lastIncInstrument = -1;
    lastIncTime = 0;
    nrpnPending = false;
    nrpnKey = 0;
}

// Writes a global column of set 0; callers check for the set first.
void ECS2_c::setGlobal(int parameter, int v)
{
    paraSet->setParaVal(0, parameter, v);
}

// ---- the settings store ----

void ECS2_c::store()
{
    // Nothing is stored without an owner or a set. The chunk is copied under the lock and handed
    // to the settings store only after the lock is released.
    if (owner == nullptr || paraSet == nullptr)
        return;
    std::unique_ptr<int[]> buf;
    int written = 0;
    {
        // The size depends on the records' item texts, which learning rewrites.
        TableLock held(tableLock, true);
        if (!held.taken)
            return;
        const int size = paraSet->getChunkSize(0);
        if (size <= 0)
            return;
        // Rounded up to whole ints with one to spare: with 4-byte ints, a size of 10 bytes gets
        // 10/4 + 1 = 3 ints, 12 bytes.
        buf.reset(new int[static_cast<size_t>(size) / sizeof(int) + 1]);
        written = paraSet->getChunk(buf.get(), size, 0);
    }
    // A chunk of no bytes leaves the stored table as it was.
    if (written > 0)
        OsLib_c::rememberChunk(storeKey.c_str(), buf.get(), written);
}

bool ECS2_c::recall()
{
    // Without an owner or a set the earlier result is returned and nothing, not even "On/Off", is
    // touched.
    if (owner == nullptr || paraSet == nullptr)
        return recalled;
    void* data = nullptr;
    int size = 0;
    if (OsLib_c::recallChunk(storeKey.c_str(), &data, &size) && data != nullptr) {
        const int64_t declared = ParaSet_c::declaredChunkSize(data, size, ChunkId);
        // Read aside first: what lands in the table is a whole, checked table.
        ParaSet_c read(ChunkId, 1, Columns);
        defineRow(read.getParaPtr(0));
        read.spreadPara();
        // Only a positive declared size that setChunk accepts reaches the table; otherwise the
        // records stay as they were.
        if (declared > 0 && read.setChunk(data, static_cast<int>(declared), 0) > 0) {
            TableLock held(tableLock, true);
            if (held.taken) {
                // Globals come over as read; the "On/Off" and "Mode" values among them are
                // overwritten after the block.
                for (int g = 0; g < Globals; ++g)
                    setGlobal(g, read.getParaVal(0, g));
                // to is the next destination record. A refused record in use is skipped and later
                // ones move up, so records 0 (kept), 1 (refused) and 2 (kept) land at 0 and 1.
                int to = 0;
                for (int r = 0; r < Records; ++r) {
                    const bool used = read.getParaVal(0, column(r, RecMode)) >= 1;
                    if (used
                        && refused(read.getParaVal(0, column(r, RecInsIdx)),
                            std::abs(read.getParaVal(0, column(r, RecEditIdx)))))
                        continue;
                    for (int f = 0; f < RecordParas; ++f)
                        paraSet->setParaVal(0, column(to, f), read.getParaVal(0, column(r, f)));
                    ++to;
                }
                // The places the skipped records left are emptied.
                for (; to < Records; ++to)
                    Cache2Para(to, CCAss_c::empty());
                recalled = true;
            }
        }
    }
    // The chunk from recallChunk is released whether or not it was read; free of a null pointer
    // does nothing.
    std::free(data);
    // Every path past the first check ends disarmed, with learning and "Mode" off and the group
    // copy refreshed.
    setGlobal(OnOff, 0);
    setGlobal(Mode, ModeOff);
    activeGroup.store(paraSet->getParaVal(0, ActiveGroup));
    armed.store(false);
    return recalled;
}

// ---- "On/Off" and "Mode" ----

void ECS2_c::postprocessParaChange(int set, int parameter)
{
    Part_c::postprocessParaChange(set, parameter);
    if (paraSet == nullptr)
        return;
    // Any change ends a pending clear; only choosing "Clear" below starts one again.
    clearPending.store(false);
    if (parameter == -1) {
        // A module file, a paste or a reset: outside data, checked like the
        // blob, and never a reason to start learning or act on a menu value.
        {
            TableLock held(tableLock, true);
            if (held.taken)
                dropRefusedRecords();
        }
        setGlobal(OnOff, 0);
        setGlobal(Mode, ModeOff);
    } else if (parameter == OnOff) {
        // Switching on loads the stored table, which forces "On/Off" back to 0, so it is set
        // again; switching off saves the table.
        if (paraSet->getParaOn(0, OnOff)) {
            recall();
            setGlobal(OnOff, 1);
        } else {
            store();
        }
    } else if (parameter == Mode) {
        switch (paraSet->getParaVal(0, Mode)) {
        // Choosing "Off" turns learning off and saves the table.
        case ModeOff:
            setGlobal(OnOff, 0);
            store();
            break;
        // Learning itself starts when armed follows "On/Off" at the end.
        case ModeLearn:
            setGlobal(OnOff, 1);
            break;
        // While the clear is pending, touched controls and learned controllers remove bindings
        // instead of making them.
        case ModeClear:
            setGlobal(OnOff, 1);
            clearPending.store(true);
            break;
        // Disarmed before the question, so nothing is learned while the user is asked; "Mode"
        // returns to "Off" whatever the answer.
        case ModeClearAll:
            setGlobal(OnOff, 0);
            armed.store(false);
            if (owner != nullptr
                && owner->learnAskUser(
                    "Clear ECS", "Do you want to clear all Controller Assigments of this instrument?")) {
                {
                    TableLock held(tableLock, true);
                    if (held.taken)
                        clearAll();
                }
                store();
            }
            setGlobal(Mode, ModeOff);
            break;
        // The owner exchanges the set with a file; afterwards refused records are dropped and the
        // result is saved. "Mode" ends at "Off" with or without an owner.
        case ModeLoad:
            setGlobal(OnOff, 0);
            armed.store(false);
            if (owner != nullptr) {
                owner->learnFileIO(this, 0, 0, "ECS");
                // Whatever the file held, learning stays off after a load.
                setGlobal(OnOff, 0);
                setGlobal(Mode, ModeOff);
                {
                    TableLock held(tableLock, true);
                    if (held.taken)
                        dropRefusedRecords();
                }
                store();
            }
            setGlobal(Mode, ModeOff);
            break;
        case ModeSave:
            setGlobal(OnOff, 0);
            armed.store(false);
            // The file holds the table at rest, not the menu's "Save".
            setGlobal(Mode, ModeOff);
            store();
            if (owner != nullptr)
                owner->learnFileIO(this, 0, 1, "ECS");
            break;
        // Factory records replace the table only on a yes answer; the table is then saved.
        case ModeRestFact:
            setGlobal(OnOff, 0);
            armed.store(false);
            if (owner != nullptr
                && owner->learnAskUser("Restore Factory ECS", "Do you want to restore the ECS factory settings?")) {
                {
                    TableLock held(tableLock, true);
                    if (held.taken) {
                        clearAll();
                        for (int r = 0; r < Records; ++r)
                            Cache2Para(r, factory[r]);
                    }
                }
                store();
            }
            setGlobal(Mode, ModeOff);
            break;
        default:
            break;
        }
    }
    // Both atomics follow the table after every change, including the whole-set and menu paths
    // above.
    activeGroup.store(paraSet->getParaVal(0, ActiveGroup));
    armed.store(paraSet->getParaOn(0, OnOff));
}

// ---- learning ----

void ECS2_c::getLearnTarget(int* instrument, int* entry) const
{
    // Instrument sits in the high 32 bits and entry in the low, so instrument 2, entry 5 is
    // 0x0000000200000005. A negative value such as -1 gives -1 for both.
    const int64_t t = target.load();
    if (instrument != nullptr)
        *instrument = t < 0 ? -1 : static_cast<int>(t >> 32);
    if (entry != nullptr)
        *entry = t < 0 ? -1 : static_cast<int>(t & 0xFFFFFFFF);
}

void ECS2_c::setEditIdx(int instrument, int entry)
{
    if (paraSet == nullptr)
        return;
    // With a clear pending, touching a control removes its bindings rather than targeting it; a
    // refused pair leaves the previous target in place.
    if (clearPending.load()) {
        clearAssignment(instrument, entry);
        return;
    }
    if (refused(instrument, entry))
        return;
    target.store((static_cast<int64_t>(instrument) << 32) | static_cast<uint32_t>(entry));
}

void ECS2_c::updateNrpn(int cc, int value)
{
    // Controller 98 replaces the low 7 bits of the key and 99 bits 7..13: 99 with 1, then 98 with
    // 5, gives 1*128 + 5 = 133.
    nrpnPending = true;
    if (cc == NrpnLsb)
        nrpnKey = (nrpnKey & ~0x7F) | value;
    else
        nrpnKey = (nrpnKey & 0x7F) | (value << 7);
}

void ECS2_c::processCC(int channel, int cc, int value)
{
    // Acts only while armed, for channels 0..15 and with a target set.
    if (paraSet == nullptr || !armed.load() || channel < 0 || channel > 15 || cc < 0)
        return;
    int instrument = -1;
    int entry = -1;
    getLearnTarget(&instrument, &entry);
    if (instrument < 0)
        return;
    // The lock is only tried: while the table is being rewritten, the controller is not learned.
    TableLock held(tableLock, false);
    if (!held.taken)
        return;
    value = clampInt(value, 0, 127);
    cc = clampInt(cc, 0, 127);
    int key = cc;
    // An NRPN address controller only moves the pending address and binds nothing.
    if (cc == NrpnLsb || cc == NrpnMsb) {
        updateNrpn(cc, value);
        return;
    }
    // Data Increment and Decrement bind the NRPN address. With none pending their value becomes
    // the key, so Data Increment with value 10 binds key 10 and leaves 10 as the address.
    if (cc == DataIncrement || cc == DataDecrement) {
        if (!nrpnPending)
            nrpnKey = value;
        key = nrpnKey;
    }
    // Group 0 makes the binding match in every group.
    assignCC(channel, key, instrument, entry, false, 0);
    // Only the target read above: a newer touch stays the target.
    int64_t seen = (static_cast<int64_t>(instrument) << 32) | static_cast<uint32_t>(entry);
    target.compare_exchange_strong(seen, -1);
}

int ECS2_c::assignCC(int channel, int key, int instrument, int entry, bool freeOnly, int group)
{
    // Records comes back for a refused pair or a busy lock, just as it does when the table is
    // full.
    if (paraSet == nullptr || refused(instrument, entry))
        return Records;
    TableLock held(tableLock, false);
    if (!held.taken)
        return Records;
    // Takes the first free record or, unless freeOnly, the first already bound to this pair, so
    // learning again rebinds in place. last ends at the record taken, or at Records-1 when none
    // was.
    int found = Records;
    int last = Records - 1;
    for (int r = 0; r < Records; ++r) {
        last = r;
        if (!inUse(r) || (!freeOnly && boundTo(r, instrument, entry))) {
            found = r;
            break;
        }
    }
    // With a clear pending nothing is written; the pair's bindings go only when the record
    // examined last holds one of them.
    if (clearPending.load()) {
        if (inUse(last) && boundTo(last, instrument, entry))
            clearAssignment(instrument, entry);
        return found;
    }
    if (found == Records)
        return Records;
    // Only key, channel, binding, Mode and group are written; the record's ranges and curve stay
    // as it holds them.
    auto set = [&](int field, int v) { paraSet->setParaVal(0, column(found, field), v); };
    set(RecKey, key);
    set(RecMidiCh, channel);
    set(RecEditIdx, entry);
    set(RecInsIdx, instrument);
    set(RecMode, 1);
    set(RecGroup, group);
    return found;
}

void ECS2_c::clearAssignment(int instrument, int entry)
{
    // The armed copy: the audio thread may get here while "On/Off" changes.
    if (paraSet == nullptr || !armed.load())
        return;
    TableLock held(tableLock, true);
    if (!held.taken)
        return;
    // Free records bind nothing; taking them too would never end for (0, 0).
    for (int r = 0; r < Records; ++r)
        while (inUse(r) && boundTo(r, instrument, entry))
            removeRecord(r);
}

// ---- matching ----

bool ECS2_c::requestCC(int channel, int cc, int value, int* record, int* instrument, int* entry, ECSCtrlUse_t* use,
    float* speed, bool* negative)
{
    // Matching continues from *record + 1, with values below -1 counting as -1.
    if (record == nullptr)
        return false;
    if (paraSet == nullptr) {
        *record = Records;
        return false;
    }
    value = clampInt(value, 0, 127);
    cc = clampInt(cc, 0, 127);
    // *use stays None for an address controller and when nothing matches.
    ECSCtrlUse_t u = ECSCtrlUse_t::None;
    if (use != nullptr)
        *use = u;
    int key = cc;
    if (cc == NrpnLsb || cc == NrpnMsb) {
        updateNrpn(cc, value);
        return false;
    }
    if (cc == DataIncrement || cc == DataDecrement) {
        u = cc == DataIncrement ? ECSCtrlUse_t::Increment : ECSCtrlUse_t::Decrement;
        if (!nrpnPending)
            nrpnKey = value;
        key = nrpnKey;
    } else {
        u = ECSCtrlUse_t::Normal;
    }
    const int group = activeGroup.load();
    int found = Records;
    // A record matches when it is in use, has the key and channel, and its group is 0 or the
    // active one: with group 2 active, groups 0 and 2 match and group 3 does not.
    for (int r = (*record < -1 ? -1 : *record) + 1; r < Records; ++r) {
        if (!inUse(r) || paraSet->getParaVal(0, column(r, RecKey)) != key
            || paraSet->getParaVal(0, column(r, RecMidiCh)) != channel)
            continue;
        const int g = paraSet->getParaVal(0, column(r, RecGroup));
        if (g != 0 && g != group)
            continue;
        found = r;
        break;
    }
    *record = found;
    if (found == Records)
        return false;
    const int ins = paraSet->getParaVal(0, column(found, RecInsIdx));
    const int edit = paraSet->getParaVal(0, column(found, RecEditIdx));
    if (use != nullptr)
        *use = u;
    if (instrument != nullptr)
        *instrument = ins;
    if (entry != nullptr)
        *entry = std::abs(edit);
    if (negative != nullptr)
        *negative = edit < 0;
    if (speed != nullptr)
        *speed = 0.0f;
    // Speed is given only for a repeat on the same instrument and entry. Times are the owner's
    // milliseconds, or 0 without an owner.
    if (u == ECSCtrlUse_t::Increment || u == ECSCtrlUse_t::Decrement) {
        const int now = owner != nullptr ? owner->learnMilliseconds() : 0;
        // The clock wraps at 32 bits: the difference is taken unsigned.
        double dt = static_cast<double>(static_cast<uint32_t>(now) - static_cast<uint32_t>(lastIncTime));
        if (dt < 1.0)
            dt = 1.0;
        if (dt > 1e9)
            dt = 1e9;
        if (std::abs(edit) == lastIncEntry && ins == lastIncInstrument && speed != nullptr) {
            // Repeats 25 ms apart give s = 1 and speed 1; 50 ms gives (0.5 - 0.05) / 0.95 ≈ 0.474
            // and speed ≈ 0.224; 500 ms and slower give 0.
            float s = static_cast<float>((25.0 / dt - 0.05) / 0.95);
            s = clamp01(s);
            *speed = s * s;
        }
        // Every increment or decrement match updates the history, so switching to another entry
        // starts over at speed 0.
        lastIncEntry = std::abs(edit);
        lastIncInstrument = ins;
        lastIncTime = now;
    }
    return true;
}

float ECS2_c::requestFl01(int record, int c)
{
    if (paraSet == nullptr)
        return 0.0f;
    // Out-of-range records are clamped to 0..Records-1 rather than refused.
    record = clampInt(record, 0, Records - 1);
    const int lo = paraSet->getParaVal(0, column(record, RecMinCC));
    const int hi = 127 - paraSet->getParaVal(0, column(record, RecMaxCC));
    const int L = lo < hi ? lo : hi;
    const int U = lo < hi ? hi : lo;
    c = clampInt(c, L, U);
    const int span = U - L;
    // A range of one value gives the middle.
    float f = 0.5f;
    if (span > 0) {
        // An odd count of values (an even span) maps straight, so 0..126 sends 63 to 0.5. An even
        // count splits at M and maps the halves to 0..0.5 and 0.5..1: for 0..127, M is 64, so 64
        // gives exactly 0.5, 63 about 0.492 and 127 gives 1.
        if ((span + 1) % 2 == 1) {
            f = static_cast<float>(c - L) / static_cast<float>(span);
        } else {
            const int M = L + (span + 1) / 2;
            if (c <= M)
                f = static_cast<float>(c - L) / static_cast<float>(M - L) * 0.5f;
            else
                f = static_cast<float>(c - M) / static_cast<float>(U - M) * 0.5f + 0.5f;
        }
    }
    // A reversed range runs downwards, as sending does: the controller at
    // "Min CC" gives "Min Par" either way.
    if (lo > hi)
        f = 1.0f - f;
    return requestFl01(record, f);
}

float ECS2_c::requestFl01(int record, float v)
{
    if (paraSet == nullptr)
        return 0.0f;
    record = clampInt(record, 0, Records - 1);
    const float minPar = static_cast<float>(paraSet->getParaVal(0, column(record, RecMinPar))) * 0.001f;
    const float maxPar = static_cast<float>(paraSet->getParaVal(0, column(record, RecMaxPar))) * 0.001f;
    // Min Par 200 and Max Par 800 thousandths map 0..1 onto 0.2..0.8; a Min Par above Max Par runs
    // the range downwards.
    return clamp01(v) * (maxPar - minPar) + minPar;
}

int ECS2_c::requestCCVal(int record, float p)
{
    if (paraSet == nullptr)
        return 0;
    record = clampInt(record, 0, Records - 1);
    const float minPar = static_cast<float>(paraSet->getParaVal(0, column(record, RecMinPar))) * 0.001f;
    const float maxPar = static_cast<float>(paraSet->getParaVal(0, column(record, RecMaxPar))) * 0.001f;
    const float pLo = minPar < maxPar ? minPar : maxPar;
    const float pHi = minPar < maxPar ? maxPar : minPar;
    // p is clamped into the range, with NaN going to its low end; equal bounds give t = 1.
    if (!(p >= pLo))
        p = pLo;
    if (p > pHi)
        p = pHi;
    const float t = minPar == maxPar ? 1.0f : clamp01((p - minPar) / (maxPar - minPar));
    const int lo = paraSet->getParaVal(0, column(record, RecMinCC));
    const int hi = 127 - paraSet->getParaVal(0, column(record, RecMaxCC));
    // n counts the controller values and carries the range's direction: 0..127 gives 128, 127..0
    // gives -128.
    const int n = hi > lo ? (hi - lo) + 1 : (hi - lo) - 1;
    int c;
    // The inverse of requestFl01. For 0..127, t = 0.5 gives trunc(64.25) = 64 and t = 1 gives 64 +
    // 63 = 127; for the odd count 0..126, t = 1 gives trunc(126.50) = 126.
    if (n % 2 != 0) {
        c = static_cast<int>(std::trunc(t * 0.9961f * static_cast<float>(n))) + lo;
    } else if (t <= 0.5f) {
        c = static_cast<int>(std::trunc(static_cast<float>(n) * t + 0.25f)) + lo;
    } else {
        const int m = n / 2 + lo;
        c = static_cast<int>(std::trunc((t - 0.5f) * 2.0f * static_cast<float>(hi - m))) + m;
    }
    // The result stays within the record's controller range, whichever way the range runs.
    return clampInt(c, lo < hi ? lo : hi, lo < hi ? hi : lo);
}

bool ECS2_c::getByIdx(int record, int* channel, int* key, int* instrument, int* entry)
{
    // False for a record not in use, so a loop over indices ends at the first free record.
    if (paraSet == nullptr || record < 0 || record >= Records || !inUse(record))
        return false;
    if (channel != nullptr)
        *channel = paraSet->getParaVal(0, column(record, RecMidiCh));
    if (key != nullptr)
        *key = paraSet->getParaVal(0, column(record, RecKey));
    if (instrument != nullptr)
        *instrument = paraSet->getParaVal(0, column(record, RecInsIdx));
    if (entry != nullptr)
        *entry = std::abs(paraSet->getParaVal(0, column(record, RecEditIdx)));
    return true;
}

bool ECS2_c::getByEdit(int instrument, int entry, int n, int* channel, int* key, int* record)
{
    if (paraSet == nullptr || n < 0)
        return false;
    for (int r = 0; r < Records; ++r) {
        if (!inUse(r) || !boundTo(r, instrument, entry))
            continue;
        // n counts the pair's records to pass over, so n = 1 returns the second.
        if (n-- > 0)
            continue;
        if (channel != nullptr)
            *channel = paraSet->getParaVal(0, column(r, RecMidiCh));
        if (key != nullptr)
            *key = paraSet->getParaVal(0, column(r, RecKey));
        if (record != nullptr)
            *record = r;
        return true;
    }
    return false;
}

// ---- learned controllers at work ----

float ECS2_c::incrementStep(float speed, int steps, float ownStep)
{
    // steps is the parameter's range width, clamped to 1..512.
    steps = clampInt(steps, 1, 512);
    speed = clamp01(speed);
    const float minimum = 1.00001f / static_cast<float>(steps);
    // Blends 0.05 at full speed with one step's worth at rest: speed 0.5 over 100 steps gives
    // 0.025 + 0.005 = 0.030.
    float step = speed * 0.05f + minimum * (1.0f - speed);
    if (step > 1.0f)
        step = 1.0f;
    if (step < minimum)
        step = minimum;
    ownStep = std::fabs(ownStep);
    // The parameter's own step wins when it is larger and at most 1.
    return ownStep > step && ownStep <= 1.0f ? ownStep : step;
}

void ECS2_c::CCsetParameter(int channel, int cc, int value)
{
    if (owner == nullptr || paraSet == nullptr)
        return;
    TableLock held(tableLock, false);
    if (!held.taken)
        return;
    // Starting at -1 makes requestCC begin at record 0; each pass resumes after the last match, so
    // every matching record is written.
    int record = -1;
    int instrument = 0;
    int entry = 0;
    ECSCtrlUse_t use = ECSCtrlUse_t::None;
    float speed = 0.0f;
    bool negative = false;
    while (requestCC(channel, cc, value, &record, &instrument, &entry, &use, &speed, &negative)) {
        Part_c* part = nullptr;
        int parameter = 0;
        int resolvedIns = 0;
        // Entries the owner cannot resolve to a part are skipped.
        if (!owner->learnResolve(entry, &part, &parameter, &resolvedIns) || part == nullptr)
            continue;
        float v = 0.0f;
        if (use == ECSCtrlUse_t::Normal) {
            // Normal maps the controller value through the record's controller and parameter
            // ranges.
            v = requestFl01(record, value);
        } else if (use == ECSCtrlUse_t::Increment || use == ECSCtrlUse_t::Decrement) {
            Parameter_c* p = part->getParaPtr(instrument, parameter);
            if (p == nullptr)
                continue;
            const int direction = use == ECSCtrlUse_t::Increment ? 1 : -1;
            const float d = incrementStep(
                speed, p->getHighValue() - p->getLowValue(), part->getParaStepChangeFl(parameter, direction));
            // Increment and decrement move the owner's current value of the entry by the step,
            // then pass the result through the record's parameter range.
            v = requestFl01(record, clamp01(owner->learnValue(entry) + static_cast<float>(direction) * d));
        } else {
            continue;
        }
        // The negative flag goes with the value for the owner to apply.
        owner->learnWrite(entry, part, instrument, parameter, v, negative);
    }
}

void ECS2_c::sendParameterCC(int instrument, int entry)
{
    // Acts only when the owner sends controllers out, and only if the lock is free at once.
    if (owner == nullptr || paraSet == nullptr || !owner->learnSends())
        return;
    TableLock held(tableLock, false);
    if (!held.taken)
        return;
    const float p = owner->learnValue(entry);
    int channel = 0;
    int key = 0;
    int record = 0;
    // Each record bound to the pair gets the entry's value in its own controller range.
    for (int n = 0; getByEdit(instrument, entry, n, &channel, &key, &record); ++n)
        // An NRPN binding has no controller number to send.
        if (key <= 127)
            owner->learnSend(channel, key, requestCCVal(record, p));
}

void ECS2_c::sendParameterCC()
{
    if (owner == nullptr || paraSet == nullptr || !owner->learnSends())
        return;
    TableLock held(tableLock, false);
    if (!held.taken)
        return;
    int channel = 0;
    int key = 0;
    int instrument = 0;
    int entry = 0;
    // Walks the records from 0 and stops at the first not in use, as getByIdx reports.
    for (int r = 0; getByIdx(r, &channel, &key, &instrument, &entry); ++r)
        if (key <= 127)
            owner->learnSend(channel, key, requestCCVal(r, owner->learnValue(entry)));
}
