/*
 * Keeps a learned chord of up to eight note and velocity pairs in the part's parameter set, and
 * turns each incoming note into that chord. cachePara tracks the operating mode and empties the
 * chord when Learn is entered. rememberNote then appends notes, and removeDoubleNotes keeps the
 * entries unique. getNextOnNote and getNextOffNote are called in loops, one output note per call,
 * and share one iterator member, so a sequence begun with *first set must run out before another
 * starts. The notes a note-on produced are flagged per incoming note and channel, and the matching
 * note-off walks those flags.
 */
#include "effect/ChordMem.h"

#include "framework/ChunkId.h"
#include "framework/ParaSet.h"
#include "framework/Parameter.h"

#include <algorithm>

namespace {

int clampNote(int n)
{
    return std::clamp(n, 0, 127);
}

int clampChannel(int c)
{
    return std::clamp(c, 0, 15);
}

} // namespace

ChordMem_c::~ChordMem_c() { }

int ChordMem_c::getChunkId()
{
    return chunkIdOf("CMM1");
}

void ChordMem_c::getParaSetPtr(ParaSet_c** slot, int sets)
{
    createParaSet(slot, sets, Columns);
    if (Parameter_c* p = rowToDefine()) {
        static const char* const noteNames[MaxNotes]
            = { "Note 0", "Note 1", "Note 2", "Note 3", "Note 4", "Note 5", "Note 6", "Note 7" };
        static const char* const veloNames[MaxNotes]
            = { "Velo 0", "Velo 1", "Velo 2", "Velo 3", "Velo 4", "Velo 5", "Velo 6", "Velo 7" };
        // Default chord is 60, 64, 67, with the unused entries on 60; "Polyphony" defaults to 1,
        // so only the first entry is counted.
        static const int chord[MaxNotes] = { 60, 64, 67, 60, 60, 60, 60, 60 };
        // clang-format off
        // Num and Note numbers count steps of 10^-precision: "Version" 200 is 2.00.
        p[Version].createNum(  { .name = "Version",   .low = 200,     .high = 9900,     .precision = 2, .def = 200 });
        p[OnOff].createOnOff(  { .name = "On/Off",                                                      .def = 0 });
        p[OpMode].createEnu(   { .name = "Op.Mode",   .low = ModeOff, .high = ModePlay, .width = 5,     .def = ModeOff, .entries = "Off  LearnPlay " });
        p[Polyphony].createNum({ .name = "Polyphony", .low = 0,       .high = MaxNotes, .precision = 0, .def = 1 });
        // clang-format on
        for (int k = 0; k < MaxNotes; ++k) {
            // clang-format off
            p[noteColumn(k)].createNote({ .name = noteNames[k], .low = 0, .high = 127, .precision = 0, .def = chord[k] });
            p[veloColumn(k)].createNum( { .name = veloNames[k], .low = 0, .high = 127, .precision = 0, .def = 100 });
            // clang-format on
        }
        paraSet->spreadPara();
    }
    ReadyThenCache(CacheReason_t::SwitchedOn);
}

void ChordMem_c::cachePara(CacheReason_t reason, int /*set*/, int /*column*/)
{
    // A tempo change carries nothing this part caches.
    if (reason == CacheReason_t::Tempo || renderPara == nullptr)
        return;
    previousOpMode = opMode;
    opMode = std::clamp(renderPara[OpMode].getVal(), int(ModeOff), int(ModePlay));
    // Learning starts a new chord.
    if (previousOpMode != ModeLearn && opMode == ModeLearn)
        renderPara[Polyphony].setVal(0);
}

void ChordMem_c::postprocessParaChange(int set, int column)
{
    // The whole-set case (-1) also drops repeated notes before the base class handles the change.
    if (column == -1 && paraSet != nullptr) {
        // A program saved while learning comes up off, before the mode is
        // cached: cached as a change into "Learn", it would empty the chord
        // the program brought.
        if (paraSet->getParaVal(set, OpMode) == ModeLearn) {
            paraSet->setParaOn(set, OnOff, false);
            paraSet->setParaVal(set, OpMode, ModeOff);
        }
        removeDoubleNotes(set);
    }
    Part_c::postprocessParaChange(set, column);
    if (paraSet == nullptr)
        return;
    // OnOff and OpMode mirror each other: any mode but Off shows as on, and switching on selects
    // Play, never Learn.
    switch (column) {
    case OpMode:
        paraSet->setParaOn(set, OnOff, paraSet->getParaVal(set, OpMode) != ModeOff);
        break;
    case OnOff:
        setParaVal(set, OpMode, paraSet->getParaOn(set, OnOff) ? ModePlay : ModeOff);
        break;
    default:
        break;
    }
}

void ChordMem_c::rememberNote(NoteC_c n)
{
    if (renderPara == nullptr)
        return;
    Parameter_c* p = renderPara;
    const int count = p[Polyphony].getVal();
    // A chord already holding eight notes ignores further notes, though the count still goes
    // through deduplication.
    if (count >= 0 && count < MaxNotes) {
        p[noteColumn(count)].setVal(n.note);
        p[veloColumn(count)].setVal(n.velocity);
        p[Polyphony].setVal(count + 1);
    }
    removeDoubleNotes();
}

void ChordMem_c::removeDoubleNotes()
{
    removeDoubleNotes(outIdx);
}

void ChordMem_c::removeDoubleNotes(int set)
{
    Parameter_c* p = paraAt(set, 0);
    if (p == nullptr)
        return;
    int count = std::clamp(p[Polyphony].getVal(), 0, MaxNotes);
    for (int i = 0; i < count; ++i) {
        // j is not advanced after a removal, because the shift moves a new entry into slot j. For
        // example, 60, 64, 60, 67 (count 4) becomes 60, 64, 67 with count 3, and the first
        // occurrence always stays.
        for (int j = i + 1; j < count;) {
            if (p[noteColumn(j)].getVal() != p[noteColumn(i)].getVal()) {
                ++j;
                continue;
            }
            // Slots past the new count keep their old values; only Polyphony hides them.
            for (int k = j; k + 1 < count; ++k) {
                p[noteColumn(k)].setVal(p[noteColumn(k + 1)].getVal());
                p[veloColumn(k)].setVal(p[veloColumn(k + 1)].getVal());
            }
            --count;
        }
    }
    p[Polyphony].setVal(count);
}

bool ChordMem_c::getNextOnNote(bool* first, NoteC_c incoming, NoteC_c* out)
{
    if (renderPara == nullptr || first == nullptr || out == nullptr)
        return false;
    const Parameter_c* p = renderPara;
    // This is the record of started notes for this incoming note and channel; out-of-range keys
    // are clamped onto the edge entries.
    Flags128_c& flags = started[clampNote(incoming.note)][clampChannel(incoming.channel)];
    if (*first) {
        flags.clearAll();
        iterator = 0;
        *first = false;
    }
    // A count of 0 still yields entry 0, so an empty chord plays the incoming note itself.
    const int count = std::clamp(p[Polyphony].getVal(), 1, MaxNotes);
    // Outside Play (Off or Learn) exactly one note comes out, from entry 0, which leaves the
    // incoming note untransposed.
    const bool more = opMode == ModePlay ? iterator < count : iterator == 0;
    if (!more)
        return false;
    const int i = iterator;
    // Far outside the note range, a wild number cannot overflow or make
    // the octave fold spin.
    const int in = std::clamp(static_cast<int>(incoming.note), -1000, 1000);
    // Entries are intervals from entry 0: with the chord 60, 64, 67, an incoming 62 gives 62, 66,
    // 69.
    int note = in + p[noteColumn(i)].getVal() - p[noteColumn(0)].getVal();
    // Negative notes fold into the lowest octave, so -5 becomes 7; notes above 127 drop by
    // octaves, so 130 becomes 118.
    if (note < 0)
        note = ((note % 12) + 12) % 12;
    while (note > 127)
        note -= 12;
    const int inVelocity = std::clamp(static_cast<int>(incoming.velocity), -1000, 1000);
    // Velocities likewise follow entry 0's offsets, kept in 1..127 so that no output note-on has
    // velocity 0.
    const int velocity
        = std::clamp(inVelocity + p[veloColumn(i)].getVal() - p[veloColumn(0)].getVal(), 1, 127);
    *out = NoteC_c(note, velocity, incoming.channel);
    flags.set(clampNote(note));
    ++iterator;
    return true;
}

bool ChordMem_c::getNextOffNote(bool* first, NoteC_c incoming, NoteC_c* out)
{
    if (renderPara == nullptr || first == nullptr || out == nullptr)
        return false;
    // The flags are not cleared here; the next note-on of the same note and channel clears them.
    const Flags128_c& flags = started[clampNote(incoming.note)][clampChannel(incoming.channel)];
    if (*first) {
        iterator = 0;
        *first = false;
    }
    // Flagged notes come out in ascending order, each with velocity 0 on the incoming channel.
    while (iterator < 128 && !flags.isSet(iterator))
        ++iterator;
    if (iterator >= 128)
        return false;
    *out = NoteC_c(iterator, 0, incoming.channel);
    ++iterator;
    return true;
}
