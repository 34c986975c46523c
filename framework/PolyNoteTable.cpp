/*
 * Assigns notes to a fixed table of voice entries and tracks each entry's state, along with counts
 * of sounding and held entries kept both for the whole table and for each owner. noteOn picks a
 * free entry or takes one back from an older note by age, then setStateNoteOn fills it. noteOff,
 * quickFadeOut and the setNoteStatus calls move entries between states, always through switchState
 * so the counts follow. Times come from the host's clock when there is a host, otherwise from the
 * OS clock. getFirstActiveNote must start a scan before getNextActiveNote continues it through the
 * shared iterator.
 */
#include "framework/PolyNoteTable.h"
#include "foundation/OsLib.h"
#include "framework/Milliseconds.h"

namespace {

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

bool isSounding(NoteState_t s)
{
    // Free and Kept entries do not count as sounding.
    return s == NoteState_t::Held || s == NoteState_t::Off || s == NoteState_t::QuickFade;
}

bool channelMatches(int a, int b)
{
    // AnyChannel on either side matches every channel.
    return a == b || a == PolyNoteTable_c::AnyChannel || b == PolyNoteTable_c::AnyChannel;
}

void clampCounts(NoteOwner_i* owner, int entryCount)
{
    // Keeps an owner's counts within 0..entryCount, with held never above sounding.
    NoteCounts_c& c = owner->getNoteCounts();
    c.sounding = clampInt(c.sounding, 0, entryCount);
    c.held = clampInt(c.held, 0, c.sounding);
}

} // namespace

PolyNoteTable_c::PolyNoteTable_c(int count, bool singleVoice_, NoteTableHost_i* host_)
    : host(host_)
    , entryCount(clampInt(count, 1, MaxEntries))
    , singleVoice(singleVoice_)
{
}

int PolyNoteTable_c::clampEntry(int entry) const
{
    // Out-of-range entries land on the first or last entry instead of being refused; for example,
    // -1 becomes 0.
    return clampInt(entry, 0, entryCount - 1);
}

int PolyNoteTable_c::now() const
{
    return Milliseconds::stamp(host ? host->getMilliseconds() : OsLib_c::getMilliseconds());
}

void PolyNoteTable_c::reset(bool withOwners)
{
    // Only owners that hold an entry have their counts zeroed; owner pointers and channels stay in
    // the entries.
    if (withOwners) {
        for (int i = 0; i < entryCount; ++i) {
            if (entries[i].owner) {
                NoteCounts_c& c = entries[i].owner->getNoteCounts();
                c.sounding = 0;
                c.held = 0;
            }
        }
    }
    for (int i = 0; i < entryCount; ++i) {
        PolyNote_c& e = entries[i];
        e.state = NoteState_t::Free;
        e.instrument = -1;
        e.note = -1;
        e.velocity = -1;
        e.onTime = Milliseconds::NotSet;
        e.offTime = Milliseconds::NotSet;
        e.late = false;
    }
    soundingCount = 0;
    heldCount = 0;
    // -2 ends any scan in progress.
    iterator = -2;
}

bool PolyNoteTable_c::otherHeldOnChannel(int entry, int channel) const
{
    for (int i = 0; i < entryCount; ++i) {
        if (i != entry && entries[i].state == NoteState_t::Held
            && channelMatches(entries[i].channel, channel))
            return true;
    }
    return false;
}

// The counts follow the states: an entry sounds in the held, off and fading
// states and is held in the held state; what it added to one owner moves to
// the next when a new owner takes it over.
void PolyNoteTable_c::switchState(int entry, NoteState_t state, NoteOwner_i* owner)
{
    PolyNote_c& e = entries[clampEntry(entry)];
    const bool toHeld = state == NoteState_t::Held;
    // A move to Held without an owner changes nothing at all.
    if (toHeld && !owner)
        return;
    const NoteState_t old = e.state;
    NoteOwner_i* from = e.owner;
    // Held takes the new owner; any other state keeps the current owner, falling back to the given
    // one when there is none.
    NoteOwner_i* to = toHeld ? owner : (from ? from : owner);
    const int oldSounding = isSounding(old), oldHeld = old == NoteState_t::Held;
    const int newSounding = isSounding(state), newHeld = toHeld;

    // For example, Held to Off adds 1 - 1 to sounding and 0 - 1 to held.
    soundingCount = clampInt(soundingCount + newSounding - oldSounding, 0, entryCount);
    heldCount = clampInt(heldCount + newHeld - oldHeld, 0, soundingCount);
    if (from == to) {
        if (to) {
            NoteCounts_c& c = to->getNoteCounts();
            c.sounding += newSounding - oldSounding;
            c.held += newHeld - oldHeld;
        }
    } else {
        if (from) {
            NoteCounts_c& c = from->getNoteCounts();
            c.sounding -= oldSounding;
            c.held -= oldHeld;
            clampCounts(from, entryCount);
        }
        if (to) {
            NoteCounts_c& c = to->getNoteCounts();
            c.sounding += newSounding;
            c.held += newHeld;
        }
    }
    // noteStarted is set only on entry into Held, and the first-note flag only when no other entry
    // on a matching channel is held.
    if (toHeld) {
        if (old != NoteState_t::Held)
            owner->getNoteCounts().noteStarted = true;
        if (!otherHeldOnChannel(clampEntry(entry), e.channel))
            owner->setFlagFirstNoteActive(clampInt(e.channel, 0, 15), true);
    }
    e.state = state;
    if (to) {
        e.owner = to;
        clampCounts(to, entryCount);
    }
}

void PolyNoteTable_c::setStateNoteOn(int instrument, NoteOwner_i* owner, int entry, const NoteC_c& note)
{
    entry = clampEntry(entry);
    PolyNote_c& e = entries[entry];
    if (owner)
        owner->setFlagFirstNoteActive(clampInt(note.channel, 0, 15), false);
    const int t = now();
    e.instrument = instrument;
    e.note = note.note;
    e.velocity = note.velocity;
    e.channel = note.channel;
    e.onTime = t;
    uint32_t longest = 0;
    for (int i = 0; i < entryCount; ++i) {
        const PolyNote_c& o = entries[i];
        // Only exact channel matches count here, not AnyChannel.
        if (i != entry && o.state == NoteState_t::Held && o.instrument == instrument
            && o.channel == note.channel) {
            const uint32_t age = Milliseconds::since(o.onTime, t);
            if (age > longest)
                longest = age;
        }
    }
    // The new note is late when another held note of the instrument on its channel has sounded
    // longer than LateMs.
    e.late = longest > static_cast<uint32_t>(LateMs);
    switchState(entry, NoteState_t::Held, owner);
    if (owner)
        e.owner = owner;
    e.offTime = Milliseconds::NotSet;
}

int PolyNoteTable_c::firstFree() const
{
    for (int i = 0; i < entryCount; ++i) {
        if (entries[i].state == NoteState_t::Free)
            return i;
    }
    return -1;
}

// Ages are taken back from now as unsigned differences, so the order holds
// across the clock's wrap; the first of equal ages wins.
template <typename Pass> int PolyNoteTable_c::oldest(NoteState_t state, Pass pass) const
{
    const int t = now();
    int found = -1;
    uint32_t best = 0;
    for (int i = 0; i < entryCount; ++i) {
        const PolyNote_c& e = entries[i];
        if (e.state != state || !pass(e))
            continue;
        // Released entries are aged from their release, and all others from their start.
        const uint32_t age = Milliseconds::since(state == NoteState_t::Off ? e.offTime : e.onTime, t);
        if (found < 0 || age > best) {
            found = i;
            best = age;
        }
    }
    return found;
}

int PolyNoteTable_c::findNoteToShutdown(int instrument, bool free)
{
    auto mine = [instrument](const PolyNote_c& e) { return e.instrument == instrument; };
    // The oldest released entry of the instrument goes first, then the oldest held one; with free
    // set it is freed at once.
    int found = oldest(NoteState_t::Off, mine);
    if (found < 0)
        found = oldest(NoteState_t::Held, mine);
    if (found >= 0 && free)
        switchState(found, NoteState_t::Free, entries[found].owner);
    return found;
}

int PolyNoteTable_c::reusePolyNote(int instrument, int note, int channel)
{
    auto sameNote = [=](const PolyNote_c& e) {
        return e.instrument == instrument && e.note == note && channelMatches(e.channel, channel);
    };
    auto sameChannel = [=](const PolyNote_c& e) {
        return e.instrument == instrument && channelMatches(e.channel, channel);
    };
    auto any = [](const PolyNote_c&) { return true; };
    // Search order: released entries with the same note, then released ones on the channel, then
    // held ones with the same note, then held ones on the channel, then any released entry, then
    // any held entry. Fading and Kept entries are never taken back.
    int found = oldest(NoteState_t::Off, sameNote);
    if (found < 0)
        found = oldest(NoteState_t::Off, sameChannel);
    if (found < 0)
        found = oldest(NoteState_t::Held, sameNote);
    if (found < 0)
        found = oldest(NoteState_t::Held, sameChannel);
    if (found < 0)
        found = oldest(NoteState_t::Off, any);
    if (found < 0)
        found = oldest(NoteState_t::Held, any);
    return found;
}

int PolyNoteTable_c::noteOn(int instrument, NoteOwner_i* owner, const NoteC_c& note, bool* reused, bool)
{
    if (reused)
        *reused = false;
    // Without an owner no entry is given, and -1 is returned.
    if (!owner)
        return -1;
    const NoteCounts_c& counts = owner->getNoteCounts();
    int entry = -1;
    auto reuse = [&]() {
        const int found = reusePolyNote(instrument, note.note, note.channel);
        if (found >= 0) {
            owner->noteVanishes(found, entries[found].note);
            if (reused)
                *reused = true;
        }
        return found;
    };
    if (owner->getFlagMonoMode()) {
        if (singleVoice) {
            // With a single voice, a free entry is used only while the owner has nothing sounding;
            // otherwise one is taken back.
            entry = counts.sounding == 0 ? firstFree() : reuse();
        } else if (counts.held > 0) {
            entry = reuse();
        } else {
            // No key held: the oldest note is faded rather than taken back, and the new note takes
            // a free entry.
            const int sounding = findNoteToShutdown(instrument, false);
            if (sounding >= 0 && host)
                host->quickFadeOutVoice(sounding);
            entry = firstFree();
        }
    } else {
        const int limit = owner->getVoiceLimit();
        // At most 16 passes, each freeing the instrument's oldest entry, while the owner sounds at
        // least twice its limit or the table is full. For example, with limit 4 the loop runs
        // while 8 or more sound.
        for (int i = 0; i < 16 && (counts.sounding >= 2 * limit || soundingCount >= entryCount); ++i) {
            const int freed = findNoteToShutdown(instrument, true);
            if (freed < 0)
                break;
            owner->noteVanishes(freed, entries[freed].note);
        }
        if (counts.sounding >= limit) {
            // The host is asked to fade the oldest entry; the entry stays in its state here.
            const int fading = findNoteToShutdown(instrument, false);
            if (fading >= 0 && host)
                host->quickFadeOutVoice(fading);
        }
        // When no entry is free, -1 is returned and no note starts.
        entry = firstFree();
    }
    if (entry >= 0)
        setStateNoteOn(instrument, owner, entry, note);
    return entry;
}

int PolyNoteTable_c::noteOff(int instrument, const NoteC_c& note)
{
    for (int i = 0; i < entryCount; ++i) {
        PolyNote_c& e = entries[i];
        // Releases only the first match; AnyChannel is honoured only on the incoming note's side.
        if (e.state == NoteState_t::Held && e.instrument == instrument && e.note == note.note
            && (e.channel == note.channel || note.channel == AnyChannel)) {
            // The release velocity replaces the start velocity.
            e.velocity = note.velocity;
            e.offTime = now();
            switchState(i, NoteState_t::Off, e.owner);
            return i;
        }
    }
    return -1;
}

void PolyNoteTable_c::quickFadeOut(int entry)
{
    switchState(entry, NoteState_t::QuickFade, entries[clampEntry(entry)].owner);
}

void PolyNoteTable_c::setNoteStatusUnused(int entry)
{
    switchState(entry, NoteState_t::Free, entries[clampEntry(entry)].owner);
}

void PolyNoteTable_c::setNoteStatusInst(int entry)
{
    switchState(entry, NoteState_t::Kept, entries[clampEntry(entry)].owner);
}

bool PolyNoteTable_c::getNote(int entry, NoteC_c* note) const
{
    const PolyNote_c& e = entries[clampEntry(entry)];
    // The fields are copied even for a free entry; the result tells whether it is in use.
    if (note) {
        note->note = e.note;
        note->velocity = e.velocity;
        note->channel = e.channel;
    }
    return e.state != NoteState_t::Free;
}

bool PolyNoteTable_c::isOn(int entry, int* instrument, int* note) const
{
    const PolyNote_c& e = entries[clampEntry(entry)];
    if (instrument)
        *instrument = e.instrument;
    if (note)
        *note = e.note;
    return e.state == NoteState_t::Held;
}

bool PolyNoteTable_c::isNoteToSwitchOff(int entry, int instrument, int* note) const
{
    const PolyNote_c& e = entries[clampEntry(entry)];
    if (note)
        *note = e.note;
    return e.instrument == instrument && isSounding(e.state);
}

int PolyNoteTable_c::findPolyNoteEntry(int instrument, int note, int channel) const
{
    for (int i = 0; i < entryCount; ++i) {
        const PolyNote_c& e = entries[i];
        // Exact channel only; Kept entries are found, but fading ones are not.
        if (e.instrument == instrument && e.note == note && e.channel == channel
            && (e.state == NoteState_t::Held || e.state == NoteState_t::Off || e.state == NoteState_t::Kept))
            return i;
    }
    return -1;
}

// Fading entries are not offered again, so fading out an instrument's
// entries one by one ends.
int PolyNoteTable_c::findPolyNoteEntryQuickFadeOut(int instrument) const
{
    for (int i = 0; i < entryCount; ++i) {
        const PolyNote_c& e = entries[i];
        if (e.instrument == instrument
            && (e.state == NoteState_t::Held || e.state == NoteState_t::Off
                || static_cast<int32_t>(e.state) > static_cast<int32_t>(NoteState_t::QuickFade)))
            return i;
    }
    return -1;
}

int PolyNoteTable_c::getLastTriggered() const
{
    const int t = now();
    int found = -1;
    uint32_t youngest = 0;
    for (int i = 0; i < entryCount; ++i) {
        const PolyNote_c& e = entries[i];
        // The entry with the smallest age since its start wins; free entries and entries with no
        // start time are skipped.
        if (e.state == NoteState_t::Free || e.onTime == Milliseconds::NotSet)
            continue;
        const uint32_t age = Milliseconds::since(e.onTime, t);
        if (found < 0 || age < youngest) {
            found = i;
            youngest = age;
        }
    }
    return found;
}

int PolyNoteTable_c::scanActive(int instrument, int* note, int endResult)
{
    for (int i = iterator + 1; i < entryCount; ++i) {
        const PolyNote_c& e = entries[i];
        if (e.state != NoteState_t::Free && e.instrument == instrument) {
            // An entry of the instrument with note -1 ends the scan as if no more were left.
            if (e.note == -1)
                break;
            iterator = i;
            if (note)
                *note = e.note;
            return i;
        }
    }
    // After the end, getNextActiveNote returns -1 until a new scan starts.
    iterator = -2;
    return endResult;
}

int PolyNoteTable_c::getFirstActiveNote(int instrument, int* note)
{
    // -3 means nothing sounds in the table; -2 means the instrument has no active entry.
    if (soundingCount == 0) {
        iterator = -2;
        return -3;
    }
    iterator = -1;
    return scanActive(instrument, note, -2);
}

int PolyNoteTable_c::getNextActiveNote(int instrument, int* note)
{
    if (iterator < 0)
        return -1;
    return scanActive(instrument, note, -1);
}
