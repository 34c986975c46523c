// The plug-in object's MIDI intake and note calls: host events into the
// instruments, notes into the note table and its voices, the resets.
#include "foundation/OsLib.h"
#include "framework/AudioThreadMark.h"
#include "framework/Instrument.h"
#include "framework/MidiIntake.h"
#include "framework/PartGroup.h"
#include "framework/Synth.h"
#include "framework/Tone.h"

namespace {

// Clamps v into lo to hi, with lo expected not above hi; for example clampInt(130, 0, 127) gives
// 127 and clampInt(-3, 0, 127) gives 0.
int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

// A slot may hold any part group that takes MIDI (a product's own kind, a
// test's recorder), not only an Instrument_c.
MidiInstrument_i* Synth::getMidiInstrument(int instrument) const
{
    return dynamic_cast<MidiInstrument_i*>(getInstrument(instrument));
}

// Gives null when the voice slot holds something that is not a NoteVoice_i; every caller here
// checks for that before use.
NoteVoice_i* Synth::getNoteVoice(int voice) const
{
    return dynamic_cast<NoteVoice_i*>(getVoice(voice));
}

int Synth::getMilliseconds()
{
    return OsLib_c::getMilliseconds();
}

// Every path returns 1, whether the list was empty, dropped during loading, or taken in.
VstInt32 Synth::processEvents(VstEvents* events)
{
    if (events == nullptr || events->numEvents <= 0) {
        return 1;
    }
    AudioThreadMark_c mark;
    // As a block does: announced before "loading" is looked at, so a resume
    // or bank load either waits for the intake or the intake sees it.
    inBlock.store(true);
    // The entry count goes up before the load check, and on a load both marks are undone and the
    // whole list is dropped, not deferred.
    audioEntryCounter.fetch_add(1);
    if (loading.load()) {
        audioEntryCounter.fetch_sub(1);
        inBlock.store(false);
        return 1;
    }
    // This flag marks only the span in which events are handed to the instruments, inside the
    // wider inBlock span.
    inEventIntake.store(true);
    // The list is as long as numEvents says, past its declared two.
    VstEvent* const* list = events->events;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        VstEvent* e = list[i];
        // Null entries and non-MIDI event kinds are skipped silently.
        if (e != nullptr && e->type == kVstMidiType) {
            VstMidiEvent* m = reinterpret_cast<VstMidiEvent*>(e);
            rememberEvent(m->deltaFrames, reinterpret_cast<unsigned char*>(m->midiData));
        }
    }
    inEventIntake.store(false);
    audioEntryCounter.fetch_sub(1);
    inBlock.store(false);
    return 1;
}

// One channel message can go to several instruments: each one whose channel setting accepts the
// channel gets its own copy.
void Synth::rememberEvent(int delta, unsigned char* bytes)
{
    unsigned char msg[4] = {};
    // A message that MidiIntake_c cannot decode is dropped here.
    if (!MidiIntake_c::decode(bytes, msg)) {
        return;
    }
    // A message can only be played from the start of the block on.
    delta = delta < 0 ? 0 : delta;
    // System messages carry no channel, so they go to instrument 0 only, and only if that slot
    // takes MIDI.
    if (msg[0] >= 0xF0) {
        if (MidiInstrument_i* ins = getMidiInstrument(0)) {
            ins->rememberEvent(delta, msg);
        }
        return;
    }
    for (int i = 0; i < numIns; ++i) {
        if (InsOnCh(msg[0] & 0x0F, i)) {
            if (MidiInstrument_i* ins = getMidiInstrument(i)) {
                ins->rememberEvent(delta, msg);
            }
        }
    }
}

bool Synth::InsOnCh(int channel, int instrument)
{
    if (instrument < 0 || instrument >= numIns) {
        return false;
    }
    // Whether an instrument listens on a channel is decided from its InsChIdx setting alone; an
    // instrument index outside the slots never matches.
    return MidiIntake_c::insOnCh(synGloIns.getParaVal(instrument, SynGloIns_c::InsChIdx), channel);
}

bool Synth::InstrumentWants(int instrument, NoteC_c note)
{
    if (instrument < 0 || instrument >= numIns) {
        return false;
    }
    // The filter combines the instrument's channel setting with its key and velocity zones, all
    // read fresh from the per-instrument settings on each call.
    NoteFilter_c f;
    f.insChIdx = synGloIns.getParaVal(instrument, SynGloIns_c::InsChIdx);
    f.keyLo = synGloIns.getParaVal(instrument, SynGloIns_c::NoteLo);
    f.keyHi = synGloIns.getParaVal(instrument, SynGloIns_c::NoteHi);
    f.veloLo = synGloIns.getParaVal(instrument, SynGloIns_c::VeloLo);
    f.veloHi = synGloIns.getParaVal(instrument, SynGloIns_c::VeloHi);
    return f.wants(note);
}

// Returns the note table entry, which also serves as the voice index, or -1 when there are no
// instruments, the slot takes no MIDI, the instrument or its group is muted, or the table gives no
// entry; an index past the end is clamped, so 20 with 8 instruments plays on 7.
int Synth::noteOn(int instrument, NoteC_c note, NoteC_c unfolded)
{
    if (numIns < 1) {
        return -1;
    }
    instrument = clampInt(instrument, 0, numIns - 1);
    MidiInstrument_i* owner = getMidiInstrument(instrument);
    if (owner == nullptr || synGloIns.getParaVal(instrument, SynGloIns_c::Mute) != 0
        || InsIsGrpMuted(instrument)) {
        return -1;
    }
    bool reused = false;
    const int entry = polyNoteTable.noteOn(instrument, owner, note, &reused, false);
    if (entry < 0) {
        return -1;
    }
    // NotesOn mirrors the owner's sounding count and is set only after the table has taken the
    // note.
    synGloIns.setParaVal(instrument, SynGloIns_c::NotesOn, owner->getNoteCounts().sounding);
    showActivity(instrument);
    prepProc(instrument, entry, reused, unfolded);
    if (Instrument_c* ins = getInstrumentObject(instrument)) {
        ins->setLastTriggered(note.channel, getTone(entry));
    }
    return entry;
}

void Synth::prepProc(int instrument, int voice, bool reused, NoteC_c /*unfolded*/)
{
    MidiInstrument_i* owner = getMidiInstrument(instrument);
    NoteVoice_i* v = getNoteVoice(voice);
    if (owner == nullptr || v == nullptr) {
        return;
    }
    NoteC_c note;
    polyNoteTable.getNote(voice, &note);
    // Glide needs all four: legato flag, a reused entry, mono mode and a voice limit under 2; a
    // fresh entry never glides.
    const bool glide
        = owner->getFlagMonoLegato() && reused && owner->getFlagMonoMode() && owner->getVoiceLimit() < 2;
    v->prepProc(instrument, note, reused, glide);
}

void Synth::noteOff(int instrument, NoteC_c note)
{
    MidiInstrument_i* owner = getMidiInstrument(instrument);
    // Every held entry of the note goes off; each found entry leaves the
    // held state, so the walk ends.
    for (int entry = polyNoteTable.noteOff(instrument, note); entry >= 0;
         entry = polyNoteTable.noteOff(instrument, note)) {
        if (owner != nullptr) {
            synGloIns.setParaVal(instrument, SynGloIns_c::NotesOn, owner->getNoteCounts().sounding);
        }
        showActivity(instrument);
        if (NoteVoice_i* v = getNoteVoice(entry)) {
            NoteC_c off = note;
            // The release carries the velocity stored in the entry rather than the velocity of the
            // off message.
            off.velocity = polyNoteTable.getEntry(entry).velocity;
            v->NoteOff(instrument, off);
        }
    }
}

void Synth::DrumNoteOn(int instrument, NoteC_c note, NoteC_c unfolded)
{
    if (numIns < 1) {
        return;
    }
    instrument = clampInt(instrument, 0, numIns - 1);
    // Both arrays hold MaxInstruments items, so numIns must not exceed that.
    int chokes[MaxInstruments];
    int targets[MaxInstruments];
    for (int i = 0; i < numIns; ++i) {
        chokes[i] = synGloIns.getParaVal(i, SynGloIns_c::Choke);
    }
    bool before = false;
    const int n = MidiIntake_c::chokeTargets(instrument, chokes, numIns, targets, &before);
    // chokeTargets decides whether the choked instruments fade before or after the new note
    // starts; either way, each target gets the same quick fade.
    if (before) {
        for (int i = 0; i < n; ++i) {
            quickFadeOutIns(targets[i]);
        }
    }
    noteOn(instrument, note, unfolded);
    if (!before) {
        for (int i = 0; i < n; ++i) {
            quickFadeOutIns(targets[i]);
        }
    }
}

// keep moves the entry into the state set by setNoteStatusInst and leaves the owner alone;
// otherwise the entry is freed and the owner learns the note vanished.
void Synth::finishVoiceCore(int voice, bool keep)
{
    if (numIns < 1 || voice < 0 || voice >= polyNoteTable.getEntryCount()) {
        return;
    }
    const PolyNote_c& e = polyNoteTable.getEntry(voice);
    NoteOwner_i* owner = e.owner;
    if (owner == nullptr) {
        return;
    }
    if (keep) {
        polyNoteTable.setNoteStatusInst(voice);
    } else {
        polyNoteTable.setNoteStatusUnused(voice);
        owner->noteVanishes(voice, e.note);
    }
    if (e.instrument >= 0 && e.instrument < numIns) {
        synGloIns.setParaVal(e.instrument, SynGloIns_c::NotesOn, owner->getNoteCounts().sounding);
        showActivity(e.instrument);
    }
}

void Synth::semifinishVoice(int voice)
{
    // Entries already in the Kept state are left as they are, so a second call on the same voice
    // changes nothing.
    if (voice >= 0 && voice < polyNoteTable.getEntryCount()
        && polyNoteTable.getState(voice) != ::NoteState_t::Kept) {
        finishVoiceCore(voice, true);
    }
}

void Synth::quickFadeOutVoice(int voice)
{
    if (voice < 0 || voice >= polyNoteTable.getEntryCount()) {
        return;
    }
    // The table state changes first, so the sounding count read next already leaves this entry
    // out; the voice's own fade comes last.
    polyNoteTable.quickFadeOut(voice);
    const PolyNote_c& e = polyNoteTable.getEntry(voice);
    if (e.owner != nullptr && e.instrument >= 0 && e.instrument < numIns) {
        synGloIns.setParaVal(e.instrument, SynGloIns_c::NotesOn, e.owner->getNoteCounts().sounding);
        showActivity(e.instrument);
    }
    if (NoteVoice_i* v = getNoteVoice(voice)) {
        v->quickFadeOut();
    }
}

void Synth::quickFadeOutIns(int instrument)
{
    // Each round takes an entry out of the states the look-up offers.
    for (int round = 0; round < PolyNoteTable_c::MaxEntries; ++round) {
        const int entry = polyNoteTable.findPolyNoteEntryQuickFadeOut(instrument);
        if (entry < 0) {
            return;
        }
        quickFadeOutVoice(entry);
    }
}

void Synth::AllNotesOff(int instrument)
{
    // Nothing sounding means nothing to release, so the entry walk is skipped.
    if (polyNoteTable.getSoundingCount() == 0) {
        return;
    }
    for (int i = 0; i < polyNoteTable.getEntryCount(); ++i) {
        const PolyNote_c& e = polyNoteTable.getEntry(i);
        // 16 selects every instrument; otherwise only held entries of the given instrument go off.
        if (e.state != ::NoteState_t::Held || (instrument != 16 && e.instrument != instrument)) {
            continue;
        }
        const int owner = e.instrument;
        const NoteC_c note(e.note, e.velocity, e.channel);
        // noteOff releases every held entry of that note, so later entries of the same note are no
        // longer held when the walk reaches them.
        noteOff(owner, note);
        if (MidiInstrument_i* ins = getMidiInstrument(owner)) {
            ins->clearOneMR(note.note);
        }
    }
}

void Synth::hardNoteOff(int instrument)
{
    for (int i = 0; i < polyNoteTable.getEntryCount(); ++i) {
        // The table alone picks which entries are finished; no release message goes to the voices
        // here.
        if (polyNoteTable.isNoteToSwitchOff(i, instrument, nullptr)) {
            finishVoice(i);
        }
    }
}

void Synth::MidiReset()
{
    for (int i = 0; i < numIns; ++i) {
        MidiInstrument_i* ins = getMidiInstrument(i);
        // The walk stops at the first slot that takes no MIDI, so slots after it are not reset.
        if (ins == nullptr) {
            break;
        }
        ins->MidiReset();
    }
    // Held notes are released before the table is reset, so voices still get their note-offs.
    AllNotesOff(16);
    polyNoteTable.reset(true);
    // Notes queued from the editor would start again after the reset.
    rtCmdBuffer.resetMIDI();
}

void Synth::processMidiFx(unsigned char* bytes)
{
    // Only a first byte of 0xFF acts; any other byte is ignored.
    if (bytes != nullptr && bytes[0] == 0xFF) {
        MidiReset();
    }
}

void Synth::holdProcNoteOn(int instrument, NoteC_c* note, bool viaQueue)
{
    if (note == nullptr) {
        return;
    }
    unsigned char bytes[4];
    MidiIntake_c::editorNoteBytes(note, sysGlo.getParaVal(0, SysGlo_c::PadVelocity) != 0, bytes);
    // The three bytes pack low byte first: status 0x90, note 60 and velocity 100 give 0x643C90.
    const int packed = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
    queueCommand(CmdRing_t::Audio, viaQueue ? 'Q' : 'X', instrument, packed, true);
}

void Synth::triggerNote(int /*instrument*/, Note_c note)
{
    if (getInstrument(0) == nullptr) {
        return;
    }
    // Editor notes always go to instrument 0 on channel 0, with note and velocity clamped into 0
    // to 127.
    NoteC_c n(clampInt(note.note, 0, 127), clampInt(note.velocity, 0, 127), 0);
    holdProcNoteOn(0, &n, true);
    if (Instrument_c* ins = getInstrumentObject(0)) {
        ins->setFlagRendering(true);
    }
}

namespace {

// Ranges of every instrument, for the zone look-ups (not on the audio thread).
int overlap(Synth* synth, SynGloIns_c* sgi, int count, int instrument, int v, bool key, bool high)
{
    // Ranges are built for the first count instruments; a group mute counts as muted just like the
    // instrument's own Mute.
    ZoneRange_c ranges[Synth::MaxInstruments];
    for (int i = 0; i < count; ++i) {
        ranges[i].lo = sgi->getParaVal(i, key ? SynGloIns_c::NoteLo : SynGloIns_c::VeloLo);
        ranges[i].hi = sgi->getParaVal(i, key ? SynGloIns_c::NoteHi : SynGloIns_c::VeloHi);
        ranges[i].muted = sgi->getParaVal(i, SynGloIns_c::Mute) != 0 || synth->InsIsGrpMuted(i);
    }
    // Key zones span 0 to 127, velocity zones 1 to 127.
    const int fullLo = key ? 0 : 1;
    return high ? Zones_c::overlapHi(ranges, count, instrument, v, fullLo, 127)
                : Zones_c::overlapLo(ranges, count, instrument, v, fullLo, 127);
}

} // namespace

// The four zone getters differ only in choosing keys or velocities and the low or high edge.
int Synth::getOverlapNoteLo(int instrument, int value)
{
    return overlap(this, &synGloIns, numIns, instrument, value, true, false);
}

int Synth::getOverlapNoteHi(int instrument, int value)
{
    return overlap(this, &synGloIns, numIns, instrument, value, true, true);
}

int Synth::getOverlapVeloLo(int instrument, int value)
{
    return overlap(this, &synGloIns, numIns, instrument, value, false, false);
}

int Synth::getOverlapVeloHi(int instrument, int value)
{
    return overlap(this, &synGloIns, numIns, instrument, value, false, true);
}

void Synth::setFlagAccChVol(int instrument, bool on)
{
    // Nothing happens when the slot holds no Instrument_c.
    if (Instrument_c* ins = getInstrumentObject(instrument)) {
        ins->setFlagAccChVol(on);
    }
}
