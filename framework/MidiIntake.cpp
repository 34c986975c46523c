/*
 * Stateless helpers over caller-supplied data. dataCount feeds decode, which checks a host's
 * four-byte event. insOnCh feeds NoteFilter_c::wants, which tests channel, key and velocity.
 * chokeTargets picks which instruments a drum note cuts, and editorNoteBytes builds the bytes of a
 * note the editor plays. The two zone look-ups share the counts helper to skip ranges that cannot
 * collide.
 */
#include "framework/MidiIntake.h"

namespace {

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A range counts only for another instrument that is unmuted and narrower than the full range;
// with fullLo 0 and fullHi 127, an untouched 0..127 range is ignored.
bool counts(const ZoneRange_c& r, int i, int instrument, int fullLo, int fullHi)
{
    return i != instrument && !r.muted && !(r.lo == fullLo && r.hi == fullHi);
}

} // namespace

int MidiIntake_c::dataCount(unsigned char status)
{
    if (status < 0x80)
        return -1;
    // Program change (0xC_) and channel pressure (0xD_) carry one data byte; the other channel
    // messages carry two.
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    case 0xF0:
        break;
    default:
        return 2;
    }
    // System common and real-time: 0xF2 has two data bytes, 0xF1 and 0xF3 have one, the rest none.
    switch (status) {
    case 0xF0: // system exclusive travels in events of its own
    case 0xF7:
        return -1;
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

bool MidiIntake_c::decode(const unsigned char* bytes, unsigned char* out)
{
    if (!bytes || !out)
        return false;
    const int count = dataCount(bytes[0]);
    if (count < 0)
        return false;
    // Only the bytes the message uses are checked: 0xC3 0x05 0x90 passes, and its unused third
    // byte comes out as 0.
    for (int i = 1; i <= count; ++i) {
        if (bytes[i] & 0x80)
            return false;
    }
    out[0] = bytes[0];
    out[1] = count >= 1 ? bytes[1] & 0x7F : 0;
    out[2] = count >= 2 ? bytes[2] & 0x7F : 0;
    return true;
}

bool MidiIntake_c::insOnCh(int insChIdx, int channel)
{
    // Channel 20 is heard as 15 and -1 as 0.
    const int ch = clampInt(channel, 0, 15);
    return insChIdx == AllChannels || insChIdx == ch;
}

bool NoteFilter_c::wants(const NoteC_c& note) const
{
    return MidiIntake_c::insOnCh(insChIdx, note.channel) && note.note >= keyLo && note.note <= keyHi
        && note.velocity >= veloLo && note.velocity <= veloHi;
}

int MidiIntake_c::chokeTargets(int instrument, const int* chokes, int count, int* out, bool* before)
{
    if (before)
        *before = false;
    if (!chokes || !out || count < 1 || instrument < 0 || instrument >= count)
        return 0;
    const int c = chokes[instrument];
    switch (c) {
    // For example, with count 8, value 2 on instrument 0 targets 7, and value 3 on instrument 7
    // targets 0.
    case 1:
        if (before)
            *before = true;
        out[0] = instrument;
        return 1;
    case 2:
        out[0] = (instrument + count - 1) % count;
        return 1;
    case 3:
        out[0] = (instrument + 1) % count;
        return 1;
    case 4:
    case 5:
    case 6:
    case 7:
    // Values 4..8 are groups: every other instrument with the same value is choked, so out needs
    // at most count - 1 slots.
    case 8: {
        int n = 0;
        for (int i = 0; i < count; ++i) {
            if (i != instrument && chokes[i] == c)
                out[n++] = i;
        }
        return n;
    }
    default:
        return 0;
    }
}

void MidiIntake_c::editorNoteBytes(NoteC_c* note, bool padVelocity, unsigned char* out)
{
    // The clamped values are written back, so the caller's note matches what is sent.
    note->note = clampInt(note->note, 0, 127);
    note->velocity = clampInt(note->velocity, 0, 127);
    note->channel = clampInt(note->channel, 0, 15);
    // For example, velocity 64 is sent as 64 with padVelocity and as 127 without; velocity 0 gives
    // status 0x80 + channel, a note-off.
    const int velocity = note->velocity == 0 ? 0 : (padVelocity ? note->velocity : 127);
    out[0] = static_cast<unsigned char>((velocity == 0 ? 0x80 : 0x90) + note->channel);
    out[1] = static_cast<unsigned char>(note->note);
    out[2] = static_cast<unsigned char>(velocity);
    out[3] = 0;
}

int Zones_c::overlapHi(const ZoneRange_c* ranges, int count, int instrument, int v, int fullLo, int fullHi)
{
    // Starts at v + 1 so that no overlap gives v + 1; among ranges holding v the smallest lo wins,
    // e.g. v 60 with 50..70 and 55..80 gives 50.
    int found = v + 1;
    bool any = false;
    for (int i = 0; ranges && i < count; ++i) {
        const ZoneRange_c& r = ranges[i];
        if (counts(r, i, instrument, fullLo, fullHi) && r.lo <= v && v < r.hi && (!any || r.lo < found)) {
            found = r.lo;
            any = true;
        }
    }
    return found;
}

int Zones_c::overlapLo(const ZoneRange_c* ranges, int count, int instrument, int v, int fullLo, int fullHi)
{
    // Mirror of overlapHi: v 60 with 40..70 and 30..65 gives 70, and no match gives 59.
    int found = v - 1;
    bool any = false;
    for (int i = 0; ranges && i < count; ++i) {
        const ZoneRange_c& r = ranges[i];
        if (counts(r, i, instrument, fullLo, fullHi) && r.lo < v && v <= r.hi && (!any || r.hi > found)) {
            found = r.hi;
            any = true;
        }
    }
    return found;
}
